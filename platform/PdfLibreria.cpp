#include "platform/PdfLibreria.h"

#include <dlfcn.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/PdfModuleApi.h"

namespace vv::pdf {

namespace {

constexpr const char* kModulo = "varuvaro-pdf.so";

// The module beside the program, loaded by the first merge or signature and
// kept for the life of the process. nullptr, with the reason in `*error`,
// when it cannot be used; a failure is not kept, so that a resident process
// finds a module installed after it started.
const VvPdfModule* Modulo(std::string* error) {
  static const VvPdfModule* tabla = nullptr;
  if (tabla) return tabla;
  std::string fallo;
  // Always a full path: a bare name would let dlopen search the system's
  // library folders for a module of that name.
  std::string programa = ProgramPath();
  std::string ruta = DirOf(programa) + kModulo;
  void* h = programa.empty() ? nullptr : dlopen(ruta.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (programa.empty()) {
    fallo = "no se conoce la carpeta del programa";
  } else if (!h) {
    const char* e = dlerror();
    fallo = e ? e : ruta;
  } else if (auto f = reinterpret_cast<VvPdfModuleTableFn>(dlsym(h, "VvPdfModuleTable")); !f) {
    fallo = ruta + ": sin tabla de entrada";
  } else if (f()->version != VV_PDF_MODULE_VERSION) {
    fallo = ruta + ": versi\xF3n distinta del programa";
  } else {
    tabla = f();
  }
  *error = fallo;
  return tabla;
}

void Recoge(void* ctx, const char* datos, size_t n) { static_cast<std::string*>(ctx)->assign(datos, n); }

// The signing time as a PDF date in local time with its offset from UTC.
std::string FechaPdf() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char fecha[32], zona[8];
  std::strftime(fecha, sizeof fecha, "D:%Y%m%d%H%M%S", &tm);
  std::strftime(zona, sizeof zona, "%z", &tm);  // "+0100"
  std::string z(zona);
  if (z.size() != 5) return std::string(fecha) + "Z";
  return std::string(fecha) + z.substr(0, 3) + "'" + z.substr(3, 2) + "'";
}

// The certificate file named in the settings: a relative path is taken from
// the program's directory, and the name is found without regard to case
// (installations come from Windows).
std::string RutaCertificado(const std::string& pfx) {
  std::string ruta = pfx;
  for (char& c : ruta)
    if (c == '\\') c = '/';
  if (!ruta.empty() && ruta[0] != '/') ruta = DirOf(ProgramPath()) + ruta;
  if (!FileExists(ruta))
    if (auto hallado = FindFileNoCase(DirOf(ruta), BaseName(ruta))) return *hallado;
  return ruta;
}

std::string MensajeFirma(int codigo) {
  switch (codigo) {
    case kFirmaEntradaIlegible: return "El fichero a firmar no es un PDF legible";
    case kFirmaCertificadoIlegible: return "No se puede leer el certificado de firma";
    case kFirmaClaveIncorrecta: return "La clave del certificado de firma no es correcta o no contiene clave privada";
    case kFirmaSalidaNoGrabable: return "No se puede grabar el fichero firmado";
    case kFirmaSinModulo: return "No se puede cargar el m\xF3" "dulo de firma PDF";
    default: return "No se ha podido firmar el fichero";
  }
}

int Firma(const std::string& entrada, const std::string& salida, const DatosFirma& firma, std::string* detalle) {
  auto falla = [detalle](int codigo, const std::string& que) {
    *detalle = que;
    return codigo;
  };
  std::optional<std::string> pdf = ReadWholeFile(entrada);
  if (!pdf) return falla(kFirmaEntradaIlegible, entrada);
  std::string rutaPfx = RutaCertificado(firma.pfx);
  std::optional<std::string> pfx = firma.pfx.empty() ? std::nullopt : ReadWholeFile(rutaPfx);
  if (!pfx) return falla(kFirmaCertificadoIlegible, rutaPfx);
  const VvPdfModule* m = Modulo(detalle);
  if (!m) return kFirmaSinModulo;

  // PKCS#12 keys are derived from the password's Unicode characters, which
  // OpenSSL reads as UTF-8 (Windows exports them from the same characters).
  std::string clave = Utf8De1252(firma.clave);
  std::string razon = Utf8De1252(firma.razon), sitio = Utf8De1252(firma.sitio);
  std::string contacto = Utf8De1252(firma.contacto), campo = Utf8De1252(firma.campo);
  std::string fecha = FechaPdf();
  VvPdfSignature datos{pfx->data(), pfx->size(), clave.c_str(), razon.c_str(), sitio.c_str(),
                       contacto.c_str(), campo.c_str(), fecha.c_str(), firma.pades ? 1 : 0};
  std::string firmado;
  char error[512] = "";
  int r = m->sign(pdf->data(), pdf->size(), &datos, Recoge, &firmado, error, sizeof error);
  if (r != kFirmaHecha) return falla(r, error);
  // Through a temporary file and a rename: a failed write leaves no
  // half-signed report under the final name.
  if (!WriteFileAtomic(salida, firmado)) return falla(kFirmaSalidaNoGrabable, salida);
  return kFirmaHecha;
}

}  // namespace

void AnadeDocumento(const std::string& ruta, const std::string& documento) {
  std::optional<std::string> informe = ReadWholeFile(ruta);
  if (!informe) throw Error("No se puede leer el informe para unirle un documento");
  std::string detalle;
  const VvPdfModule* m = Modulo(&detalle);
  if (!m) {
    Escribe("AnadeDocumento: " + detalle);
    throw Error("No se puede cargar el m\xF3" "dulo de uni\xF3n de PDF");
  }
  std::string unido;
  char error[512] = "";
  int r = m->merge(informe->data(), informe->size(), documento.data(), documento.size(), Recoge, &unido, error,
                   sizeof error);
  if (r != kVvMergeDone) {
    Escribe(std::string("AnadeDocumento: ") + error);
    if (r == kVvMergeBadDocument) throw Error("El documento adjunto no es un PDF v\xE1lido");
    if (r == kVvMergeBadReport) throw Error("El informe no es un PDF v\xE1lido");
    throw Error("No se ha podido unir el documento al informe");
  }
  if (!WriteFileAtomic(ruta, unido)) throw Error("No se puede grabar el informe con el documento adjunto");
}

int FirmaFichero(const std::string& entrada, const std::string& salida, const DatosFirma& firma,
                 std::string* mensaje) {
  std::string detalle;
  int r = kFirmaFallida;
  try {
    r = Firma(entrada, salida, firma, &detalle);
  } catch (const std::exception& e) {
    detalle = e.what();
  }
  if (r != kFirmaHecha) {
    std::string texto = MensajeFirma(r) + (detalle.empty() ? "" : " (" + detalle + ")");
    Escribe("FirmaFichero: " + texto);
    if (mensaje) *mensaje = texto;
  }
  return r;
}

}  // namespace vv::pdf
