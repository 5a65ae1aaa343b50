#include "kernel/NucleusIni.h"

#include <optional>

#include "kernel/ListaValores.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace vv {

namespace {

// A settings file larger than this is not a settings file.
constexpr size_t kMaxIni = 1 << 20;

int Numero(const std::string& texto) { return static_cast<int>(IntDef(Trim(texto), -1)); }

// A time limit in seconds, from 1 to an hour; anything else is the default.
int Segundos(const std::string& texto, int defecto) {
  long long n = IntDef(Trim(texto), -1);
  return n >= 1 && n <= 3600 ? static_cast<int>(n) : defecto;
}

void TomaPrimeraParte(AjustesNucleo& a, const ListaValores& t) {
  auto v = [&](const std::string& n) { return t.Valor(n); };
  a.FIRMAPDF = v("FIRMAPDF");
  a.PUERTO = v("PUERTO");
  a.USADOS = v("USADOS");
  a.USAUNO = v("USAUNO");
  a.QUITARPREFIJOS = Trim(v("QUITARPREFIJOS"));
  a.WEB = v("WEB");
  a.WEB1 = v("WEB1");
  a.BLOQUEO = v("BLOQUEO");
  a.INCI = Trim(v("INCI"));
  a.DOBLE = Trim(v("DOBLE"));
  a.USADECIMAL = Trim(v("USADECIMAL")) == "S";
  a.T3000 = v("T3000");
  a.SQLTOP = v("SQLTOP");
  a.SQLNULO = v("SQLNULO");
  a.formato = v("formato");
  a.C_cliente = v("C_cliente");
  a.C_clienteN = Numero(a.C_cliente);
  a.Tipo = Upper(v("Tipo"));
  a.condicion = Trim(v("condicion"));
  a.global = v("global");
  a.inicial = v("inicial");
  for (int n = 0; n < 10; ++n) a.SEXO[n] = Trim(v("SEXO" + std::to_string(n)));
  a.base = v("base");
}

void TomaSegundaParte(AjustesNucleo& a, const ListaValores& t) {
  auto v = [&](const std::string& n) { return t.Valor(n); };
  for (int n = 0; n < 10; ++n) a.DEMO[n] = v("DEMO" + std::to_string(n));
  for (int n = 0; n < 5; ++n) a.EXTRA[n] = v("EXTRA" + std::to_string(n));
  a.C_urgente = Numero(v("C_urgente"));
  a.C_firmante = Numero(v("C_firmante"));
  a.Labo_Nombre = v("Labo_Nombre");
  a.version = v("version");
  a.TipoWeb = v("TipoWeb");
  a.TiempoConexion = Segundos(v("TiempoConexion"), a.TiempoConexion);
  a.TiempoConsulta = Segundos(v("TiempoConsulta"), a.TiempoConsulta);
  a.TiempoBloqueo = Segundos(v("TiempoBloqueo"), a.TiempoBloqueo);
  a.TiempoBloqueoPeticion = Segundos(v("TiempoBloqueoPeticion"), a.TiempoBloqueoPeticion);
  a.PWDDEFECTO = v("PWDDEFECTO");
  if (a.PWDDEFECTO.empty()) a.PWDDEFECTO = kPwdDefecto;
}

}  // namespace

AjustesNucleo LeeAjustesNucleo(const std::string& dirPrograma) {
  AjustesNucleo a;
  std::optional<std::string> texto;
  if (auto ruta = FindFileNoCase(dirPrograma, "nucleus.ini")) texto = ReadWholeFile(*ruta);
  if (!texto || texto->size() > kMaxIni) {
    a.base = kBaseDefecto;
    a.T3000 = kT3000Defecto;
    a.formato = kFormatoDefecto;
    a.PWDDEFECTO = kPwdDefecto;
    return a;
  }
  a.leido = true;
  ListaValores lista(*texto);
  TomaPrimeraParte(a, lista);
  TomaSegundaParte(a, lista);
  return a;
}

}  // namespace vv
