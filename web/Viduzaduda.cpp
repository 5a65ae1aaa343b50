#include "web/Viduzaduda.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "kernel/Formato.h"
#include "kernel/KestoHTML.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/PdfCanvas.h"
#include "report/DMImprime.h"

namespace vv {

namespace {
TVIDUZADUDA* g_actual = nullptr;
// The stamp file of a folder's last purge, and the time between two purges.
const char* const kSelloPurga = ".purga";
constexpr std::time_t kIntervaloPurga = 60;
}  // namespace

TVIDUZADUDA& Viduzaduda() {
  if (!g_actual) throw Error("No hay módulo de sesión");
  return *g_actual;
}

bool HayViduzaduda() { return g_actual != nullptr; }

TVIDUZADUDA::TVIDUZADUDA(std::string dirPrograma) : DirPrograma(std::move(dirPrograma)) {
  if (!DirPrograma.empty() && DirPrograma.back() != '/') DirPrograma += '/';
  g_actual = this;
}

TVIDUZADUDA::~TVIDUZADUDA() {
  // The typesetter draws on the writer and the engine reads the kernel: they
  // go first.
  kesto_.reset();
  pdf_.reset();
  imprime_.reset();
  nucleo_.reset();
  if (g_actual == this) g_actual = nullptr;
}

void TVIDUZADUDA::LeeConfiguracion() {
  if (chdir(DirPrograma.c_str()) == 0) Escribe("Directorio actual: " + DirPrograma);
  DirPlantillas = DirPrograma;
  LeeSustituciones();
  DirTmp = DirPrograma + "tmp/";
  MakeDir(DirTmp);
  DirPDF = DirPrograma + "pdf/";
  Escribe(DirPrograma);
  // Session files live beside the program's directory: /web/cgi-bin/ keeps
  // them in /web/sesion/.
  std::string sinBarra = DirPrograma.substr(0, DirPrograma.size() - 1);
  DirSesion = DirOf(sinBarra) + "sesion/";
  UrlPDF = "pdf/";
  LeeAjustes();
  // The kernel reads its own settings; the database opens when the request
  // first needs it (the dispatcher's check, for every request but the login
  // page), so that a request that needs none does not pay for it.
  nucleo_ = std::make_unique<Tnucleus>(DirPrograma, Tnucleus::Apertura::AlUsarla);
  VacioSQL = nucleo_->EsOracle() ? "'-'" : "''";
  for (size_t i = 0; i < NombresDemo.size(); ++i)
    if (NombresDemo[i].empty()) NombresDemo[i] = nucleo_->Ajustes().DEMO[i];
}

void TVIDUZADUDA::LeeSustituciones() {
  Sustituciones.clear();
  Filtro.clear();
  FiltroB.clear();
  auto path = FindFileNoCase(DirPrograma, "zod.txt");
  if (!path) return;
  auto text = ReadWholeFile(*path);
  if (!text) return;
  for (const std::string& linea : SplitLines(*text)) {
    size_t eq = linea.find('=');
    if (eq == std::string::npos) continue;
    std::string nombre = linea.substr(0, eq);
    std::string valor = linea.substr(eq + 1);
    if (nombre == "@FILTRO") Filtro = valor;
    else if (nombre == "@FILTROB") FiltroB = valor;
    Sustituciones.emplace_back(nombre, valor);
  }
}

void TVIDUZADUDA::LeeAjustes() {
  IniFile ini;
  if (auto path = FindFileNoCase(DirPrograma, FicheroAjustes())) ini = IniFile::Load(*path);
  Tiempo = static_cast<int>(ini.LeeEntero("ACCESO", "TIEMPO", 15));
  MaxIntentos = static_cast<int>(ini.LeeEntero("ACCESO", "INTENTOS", 5));
  TiempoPeticion = static_cast<int>(ini.LeeEntero("ACCESO", "TIEMPOPETICION", kTiempoPeticion));
  SecretoPeticion = ini.Lee("CLAVES", "PETICION", "");
  VigenciaPeticion = static_cast<int>(ini.LeeEntero("ACCESO", "VIGENCIAPETICION", 10));
  PaginaPrincipal = ini.Lee("ACCESO", "PRINCIPAL", "varuvaro.htm");
  BotonMenu = ini.Lee("ACCESO", "MENU", "");
  BotonSalir = ini.Lee("ACCESO", "SALIR", "");
  std::string cat = ini.Lee("ACCESO", "CATALOGO", "S");
  CatalogoLibre = !cat.empty() && cat[0] == 'S';
  std::string dep = ini.Lee("ACCESO", "DEPURACION", "N");
  DepuracionVisible = !dep.empty() && (dep[0] == 'S' || dep[0] == 's');
  for (int i = 0; i < 10; ++i) NombresDemo[static_cast<size_t>(i)] = ini.Lee("DEMOS", std::to_string(i), "");
  // Several web servers over one database share the session folder (and
  // the generated files, so that any of them serves a link to one).
  DirSesion = Carpeta(ini.Lee("CARPETAS", "SESION", ""), DirSesion);
  DirPDF = Carpeta(ini.Lee("CARPETAS", "PDF", ""), DirPDF);
}

// A folder of the settings: its default when empty, beside the program when
// relative, always with the closing slash the folder names carry.
std::string TVIDUZADUDA::Carpeta(const std::string& ajuste, const std::string& defecto) const {
  if (ajuste.empty()) return defecto;
  std::string c = ajuste[0] == '/' ? ajuste : DirPrograma + ajuste;
  if (c.back() != '/') c += '/';
  return c;
}

std::string TVIDUZADUDA::AplicaSustituciones(const std::string& texto) const {
  std::string t = texto;
  for (const auto& [buscar, poner] : Sustituciones) t = ReemplazaTexto(t, buscar, poner, kReemplazaTodo);
  return t;
}

// The kernel's connection, opened on first use, or again when a failed
// check dropped it.
db::Connection& TVIDUZADUDA::Conexion() {
  Tnucleus& n = Nucleo();
  if (!n.Conectado()) n.Reconecta();
  return n.Conexion();
}

Tnucleus& TVIDUZADUDA::Nucleo() const {
  if (!nucleo_) throw Error("El n\xFA" "cleo de datos no est\xE1 creado");
  return *nucleo_;
}

void TVIDUZADUDA::CierraConexion() { Nucleo().CierraConexion(); }

TDMImprime& TVIDUZADUDA::Imprime() {
  if (!imprime_) {
    Conexion();
    imprime_ = std::make_unique<TDMImprime>(Nucleo());
  }
  return *imprime_;
}

TKestoHTML& TVIDUZADUDA::Kesto() {
  if (!kesto_) kesto_ = std::make_unique<TKestoHTML>();
  return *kesto_;
}

PdfCanvas& TVIDUZADUDA::PDF() {
  if (!pdf_) pdf_ = std::make_unique<PdfCanvas>();
  return *pdf_;
}

PdfCanvas& TVIDUZADUDA::NuevoPDF() {
  if (kesto_) kesto_->LienzoPDF = nullptr;
  pdf_ = std::make_unique<PdfCanvas>();
  return *pdf_;
}

std::string TVIDUZADUDA::TextoSws() const {
  auto ruta = FindFileNoCase(DirPrograma, "sws.ini");
  auto texto = ruta ? ReadWholeFile(*ruta) : std::nullopt;
  if (!texto) throw Error("No existe el fichero sws.ini");
  return *texto;
}

void TVIDUZADUDA::Reinicia() {
  Depuracion = true;
  PidPaciente.clear();
  HtmlSalida.clear();
  FicheroPDF.clear();
  MensajeError.clear();
  Aviso.clear();
  TokenSesion.clear();
  Usuario.Reinicia();
}

namespace {

// Whether the folder is due for a purge: its stamp file (hidden, so no mask
// of the purge matches it) is older than a minute or missing; it is touched
// at once, so the other requests of that minute skip the folder. Two
// processes that both find it due both purge, which does no harm.
bool TocaPurgar(const std::string& dir) {
  std::string sello = dir + kSelloPurga;
  struct stat st {};
  if (stat(sello.c_str(), &st) == 0 && st.st_mtime > std::time(nullptr) - kIntervaloPurga &&
      st.st_mtime <= std::time(nullptr))
    return false;
  int fd = open(sello.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kModoPrivado);
  if (fd >= 0) {
    futimens(fd, nullptr);
    close(fd);
  }
  return true;
}

}  // namespace

// Old generated files and sessions go, but a folder is looked through at
// most once a minute: with thousands of sessions a scan per request would
// cost every request more than its own work.
void TVIDUZADUDA::PurgaFicheros() {
  if (TocaPurgar(DirPDF)) {
    BorraAntiguos(DirPDF + "*.pdf", 3);
    BorraAntiguos(DirPDF + "*.csv", 3);
    // The unsigned copy a report leaves while it is signed, and the files a
    // report or batch is written to before it is finished, when the process
    // writing them died: complete reports nobody may keep.
    BorraAntiguos(DirPDF + "*.pdf.bak", 3);
    BorraAntiguos(DirPDF + "*.pdf.tmp", 3);
    BorraAntiguos(DirPDF + "~*", 3);
  }
  if (TocaPurgar(DirTmp)) BorraAntiguos(DirTmp + "*.*", 6);
  // The kernel's numbered temporary files and the report barcodes go to TMP/
  // beside the program, a folder apart from tmp/ where names keep their case.
  std::string tmpNucleo = DirPrograma + "TMP/";
  if (IsDirectory(tmpNucleo) && TocaPurgar(tmpNucleo)) BorraAntiguos(tmpNucleo + "*.*", 6);
  if (TocaPurgar(DirSesion)) {
    BorraAntiguos(DirSesion + "*.AUTH", 720);
    // A session being written has a temporary name until it is renamed; one
    // left by a process that died in between would stay for ever.
    BorraAntiguos(DirSesion + "*.AUTH.tmp*", 720);
    BorraAntiguos(DirSesion + "*.SALIDA", 720);
  }
}

}  // namespace vv
