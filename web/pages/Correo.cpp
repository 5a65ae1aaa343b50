#include "web/pages/Correo.h"

#include <exception>
#include <string>

#include "platform/Correo.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

// Attachments are documents of the site, and never large.
constexpr size_t kMaxAdjunto = 20 * 1024 * 1024;
constexpr int kTiempoPorDefecto = 20;

struct TrabajoCorreo {
  SettingsText claves;
  std::string cuerpo;
};

// Splits the job at its "texto:" line: settings before, body after.
TrabajoCorreo LeeTrabajo(const std::string& trabajo) {
  std::string ajustes, cuerpo;
  bool enCuerpo = false;
  for (const std::string& linea : SplitLines(trabajo)) {
    if (enCuerpo) {
      cuerpo += linea + "\r\n";
    } else if (EqualsNoCase(Trim(linea), "texto:")) {
      enCuerpo = true;
    } else {
      ajustes += linea + "\r\n";
    }
  }
  return {SettingsText(ajustes), cuerpo};
}

// The secure channel the job asks for; false for a name that is none of them.
bool Seguridad(const std::string& ssl, const std::string& puerto, bool conUsuario, mail::Security& s) {
  std::string v = Upper(Trim(ssl));
  if (puerto == "587") v = "TLSV1";
  if (v.empty()) s = conUsuario ? mail::Security::kStartTls : mail::Security::kNone;
  else if (v == "TLSV1") s = mail::Security::kStartTls;
  else if (v == "SSL" || v == "SSL23" || v == "SSL3") s = mail::Security::kImplicit;
  else return false;
  return true;
}

// Reads the file to attach when it lies inside one of the site's folders.
void Adjunto(TVIDUZADUDA& m, const std::string& ruta, mail::Message& msg) {
  auto real = CanonicalPath(ruta, m.DirPrograma);
  bool dentro = false;
  for (const std::string* dir : {&m.DirPrograma, &m.DirPDF, &m.DirTmp, &m.DirPlantillas})
    if (real && !dir->empty() && IsInsideDir(*dir, *real)) dentro = true;
  if (!dentro) throw Error("Correo: el adjunto " + Recorta(ruta) + " no est\xE1 en el sitio");
  auto datos = ReadWholeFile(*real);
  if (!datos || datos->size() > kMaxAdjunto) throw Error("Correo: no se puede leer el adjunto " + Recorta(ruta));
  msg.attachmentName = BaseName(*real);
  msg.attachment = std::move(*datos);
}

void Servidor(TVIDUZADUDA& m, mail::Server& s) {
  auto ini = FindFileNoCase(m.DirPrograma, FicheroAjustes());
  IniFile ajustes = ini ? IniFile::Load(*ini) : IniFile();
  std::string ca = Trim(ajustes.Lee("CORREO", "CA"));
  if (!ca.empty()) s.caFile = ca[0] == '/' ? ca : m.DirPrograma + ca;
  long long seg = ajustes.LeeEntero("CORREO", "TIEMPO", kTiempoPorDefecto);
  if (seg < 1 || seg > 120) seg = kTiempoPorDefecto;
  s.timeoutMs = static_cast<int>(seg * 1000);
}

bool Envia(TVIDUZADUDA& m, const std::string& trabajo) {
  TrabajoCorreo t = LeeTrabajo(trabajo);
  const SettingsText& k = t.claves;
  mail::Message msg;
  msg.to = Trim(k.Valor("a"));
  if (msg.to.empty()) return true;
  msg.from = Trim(k.Valor("correo"));
  msg.fromName = msg.from;
  // The patient's own address, with no display name: a fixed name would
  // greet every patient as someone else.
  msg.toName.clear();
  msg.subject = Trim(k.Valor("asunto"));
  msg.html = t.cuerpo;
  mail::Server s;
  s.host = Trim(k.Valor("SMTPSRV"));
  s.user = k.Valor("SMTPUSR");
  s.password = k.Valor("SMTPPWD");
  std::string puerto = Trim(k.Valor("PORT"));
  s.port = static_cast<int>(puerto.empty() ? 25 : IntDef(puerto, -1));
  std::string ssl = k.Valor("SSL");
  if (!Seguridad(ssl, puerto, !s.user.empty(), s.security)) {
    Escribe("Metodo SSL \"" + Recorta(ssl) + "\" no encontrado");
    return false;
  }
  Servidor(m, s);
  std::string insertar = Trim(k.Valor("insertar"));
  if (!insertar.empty()) Adjunto(m, insertar, msg);
  Escribe("Puerto: " + std::to_string(s.port));
  Escribe("a: " + Recorta(msg.to));
  Escribe(Recorta(msg.subject));
  mail::Send(s, msg);
  Escribe("envio ok");
  return true;
}

}  // namespace

bool EnviaCorreo(TVIDUZADUDA& m, const std::string& trabajo) {
  try {
    return Envia(m, trabajo);
  } catch (const std::exception& e) {
    Escribe(std::string("Error enviando correo: ") + e.what());
    return false;
  }
}

}  // namespace vv
