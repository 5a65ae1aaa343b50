#include "web/Despachador.h"


#include <cstdio>
#include <ctime>
#include <string>

#include "kernel/Nucleus.h"
#include "kernel/Fechas.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Tcp.h"
#include "kernel/Cifrado.h"
#include "web/Auditoria.h"
#include "web/Derechos.h"
#include "web/FicherosGenerados.h"
#include "platform/Log.h"
#include "web/Login.h"
#include "web/Perfil.h"
#include "web/Plantillas.h"
#include "web/Sesion.h"
#include "web/TokenFormulario.h"
#include "web/Viduzaduda.h"
#include "web/pages/AccesoDni.h"
#include "web/pages/Administracion.h"
#include "web/pages/Catalogo.h"
#include "web/pages/Envios.h"
#include "web/pages/Evolucion.h"
#include "web/pages/Formularios.h"
#include "web/pages/Informes.h"
#include "web/pages/Listas.h"
#include "web/pages/Monitor.h"
#include "web/pages/Peticiones.h"
#include "web/pages/NoDisponible.h"
#include "web/pages/ServicioInformes.h"

namespace vv {

namespace {

// Positions of ACCIONES whose handling the dispatcher selects.
enum Posicion {
  kAcceso = 0, kLista = 2, kListaNombre = 3, kInforme = 4, kInformeC = 6, kPeticionLT = 9, kHistoria = 10,
  kPeticion = 11, kPeticionV = 12, kCatalogo = 14, kMonitor = 16, kUsr = 17, kGrupo = 18, kUsrLis = 19,
  kGrupoLis = 20, kGrupoIni = 23, kAyudaPruebas = 25, kPdf = 28, kEvolucion = 29,
};

// Longest answer of the look-up host and longest request id of a signed link.
constexpr size_t kMaxLineasHost = 500;
constexpr size_t kMaxIdPeticion = 64;
// The look-up host gets 5 s to accept and 5 s to answer: a clerk waits on it.
constexpr int kEsperaHostMs = 5000;

std::string Campo(TVIDUZADUDA& m, std::string_view nombre) { return m.ListCampos.Valor(nombre); }

// The refusal names the user only when there is one to name.
std::string AccesoNoValido(TVIDUZADUDA& m) {
  if (Recorta(m.Usuario.Codigo).empty()) return "Acceso no v\xE1lido";
  return "Acceso no v\xE1lido: (" + m.Usuario.Codigo + ")";
}

// A refused session or login: the login page with the reason.
std::string Rechaza(TVIDUZADUDA& m, const std::string& mensaje) {
  m.MensajeError = AccesoNoValido(m) + "   " + mensaje;
  return "index.htm";
}

// What the login page says after Salir, and to any later request of that
// session (the browser's Back): the user left, nothing expired.
const char* const kHaSalido = "Ha salido del portal";

// A session that is over (expired, closed or unknown): the login page tells
// the user what to do next, keeping the reason for whoever reads the screen.
std::string SesionTerminada(TVIDUZADUDA& m, const std::string& motivo) {
  m.MensajeError = "Sesi\xF3n caducada: vuelva a entrar (" + motivo + ")";
  return "index.htm";
}

// Step 3: the request gets a working connection before anything uses it. A
// connection opened here has just been proven by the opening itself; one
// already open (a process that answers more than one request) may have been
// dropped since (database restarted, network cut) and is probed. Either
// failure drops it and opens it again with the stored credentials read anew.
void CompruebaConexion(TVIDUZADUDA& m) {
  try {
    if (m.Nucleo().Conectado()) db::Query q(m.Conexion(), "select * from accesos", {}, 1);
    else m.Conexion();
  } catch (const std::exception& e) {
    Escribe(e.what());
    m.CierraConexion();
    Escribe("intenta abrir base");
    m.Conexion();
    Escribe("abierta");
  }
}

// A request id names a file in DirPDF: only letters, digits, "-" and "_".
bool IdSeguro(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdPeticion) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

void PdfNoExiste(TVIDUZADUDA& m, const std::string& id) {
  Escribe("No existe el pdf de la peticion " + Recorta(id));
  m.HtmlSalida = ProducePlantilla(m, "PdfNoexiste.html");
}

// Algorithm of the signed request-PDF link (no ACCION, field PETICION): a
// peer stored the PDF of a test request and signs links to it.
void PeticionFirmada(TVIDUZADUDA& m) {
  std::string id = Campo(m, "PETICION");
  if (!IdSeguro(id)) return PdfNoExiste(m, id);
  std::string pdf = m.Conexion().Scalar("SELECT PDF FROM PDFCINSERT WHERE ID=?", {id}).value_or("");
  if (pdf.empty()) return PdfNoExiste(m, id);
  std::string c1 = Campo(m, "C1");
  Escribe("fecha: " + Recorta(c1));
  std::string digitos;
  std::string sello = SelloPeticion(c1, &digitos);
  Escribe("fecha: " + digitos);
  Escribe("fecha: " + sello);
  std::string firma = FirmaPeticion(id, Campo(m, "USR"), sello, m.SecretoPeticion);
  if (!IgualesTiempoConstante(UpperAscii(Campo(m, "C2")), firma)) return PdfNoExiste(m, id);
  // A link is good for minutes: one copied from a log or a browser's history
  // must not open the request's PDF later.
  if (!SelloVigente(digitos, m.VigenciaPeticion, static_cast<long long>(std::time(nullptr)))) {
    Escribe("Enlace de la peticion caducado o con fecha futura");
    return PdfNoExiste(m, id);
  }
  if (pdf.rfind("B64", 0) == 0) {
    Escribe("es base64");
    pdf = DecodificaBase64(std::string_view(pdf).substr(3));
  }
  // The web server serves the folder without a session: the name must not
  // be one anybody can make from the request's number.
  std::string ruta = m.DirPDF + id + "-" + ParteAleatoria() + ".pdf";
  GrabaFichero(ruta, pdf);
  m.FicheroPDF = ruta;
}

ClavesCifrado Claves(TVIDUZADUDA& m) {
  auto ini = FindFileNoCase(m.DirPrograma, FicheroAjustes());
  return ini ? LeeClavesCifrado(*ini) : ClavesPorDefecto();
}

// The analysis number and date named by a report link code; both empty when
// the code is empty or not one.
void LeeEnlace(TVIDUZADUDA& m, std::string& sid, std::string& fecha) {
  sid.clear();
  fecha.clear();
  std::string kode = Campo(m, "KODE");
  if (kode.empty()) return;
  if (!DescomponeEnlace(LeeCodigoEnlace(kode, Claves(m).enlace), sid, fecha)) {
    sid.clear();
    fecha.clear();
  }
}

// Steps shared by the two report links: the session named by SESSION is
// checked without a password. Returns false (and the refusal page) when refused.
bool SesionDeEnlace(TVIDUZADUDA& m, std::string& pagina) {
  m.HtmlSalida.clear();
  m.Usuario.VerInformes = true;
  m.Usuario.Valida = true;
  m.Usuario.SesionId = Campo(m, "SESSION");
  Escribe(m.IPCliente + " - ");
  std::string mensaje;
  if (!ValidaSesion(m, "", m.IPCliente, mensaje)) {
    pagina = Rechaza(m, mensaje);
    return false;
  }
  m.Usuario.ConLogo = true;
  return true;
}

// A file name made of the user's code: only its safe characters.
std::string NombreFichero(std::string_view codigo) {
  std::string s;
  for (char c : codigo)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') s += c;
  return s;
}

void LimitaPaciente(TVIDUZADUDA& m);

// The link's centre is only logged: the session decides which centre's or
// patient's reports the service is asked for.
std::string InformeServicioExterno(TVIDUZADUDA& m) {
  std::string pagina = "*";
  if (!SesionDeEnlace(m, pagina)) return pagina;
  std::string centro = Campo(m, "CENTRO");
  Escribe("Centro: " + Recorta(centro));
  std::string sid, fecha;
  LeeEnlace(m, sid, fecha);
  m.CodigoInforme = m.Usuario.Codigo;
  LimitaPaciente(m);
  std::string mensaje;
  std::string pdf = ObtenInforme(m, centro, sid, fecha, mensaje);
  if (pdf.empty()) {
    m.FicheroPDF.clear();
    pagina = "-";
    m.HtmlGenerado = mensaje;
  } else {
    // The folder is served without a session: the name ends with 128
    // random bits, which nobody can guess.
    std::string ruta = m.DirPDF + NombreFichero(m.Usuario.Codigo) + ParteAleatoria() + ".pdf";
    GrabaFichero(ruta, pdf);
    m.FicheroPDF = ruta;
  }
  if (!m.HtmlGenerado.empty()) pagina = "-";
  RegistraVistaInforme(m, m.Usuario.Codigo, "Visualiza informe", sid, fecha);
  return pagina;
}

std::string InformePorEnlace(TVIDUZADUDA& m) {
  std::string pagina = "*";
  if (!SesionDeEnlace(m, pagina)) return pagina;
  Escribe("es con logo");
  std::string sid, fecha;
  LeeEnlace(m, sid, fecha);
  m.CodigoInforme = m.Usuario.Codigo;
  std::string pid;
  if (!sid.empty())
    pid = m.Conexion()
              .Scalar("SELECT PID FROM ADATOS WHERE SID=? AND FECHA=? AND BAJA=" + LiteralVivo(m), {sid, fecha})
              .value_or("");
  if (sid.empty() || pid != m.Usuario.Codigo) return Rechaza(m, "");
  GeneraInforme(m, IntDef(sid, 0), static_cast<int>(IntDef(fecha, 0)), "", 'x');
  if (!m.HtmlGenerado.empty()) pagina = "-";
  RegistraVistaInforme(m, m.Usuario.Codigo, "Visualiza informe", sid, fecha);
  return pagina;
}

// Actions served before any session check; nullopt-like empty result when
// the action is not one of them.
bool PrimeraTabla(TVIDUZADUDA& m, const std::string& accion, std::string& pagina) {
  TUSRWEB& u = m.Usuario;
  if (accion == "REGISTROWEB") {
    m.IPCliente = Campo(m, "IP");
    m.HtmlSalida = RegistraDNI(m, u.Codigo, u.ClaveDada, Campo(m, "EMAIL"), Campo(m, "CODE"), Campo(m, "PUBLI"));
    pagina = "*";
  } else if (accion == "WEBNUEVACLAVE") {
    m.IPCliente = Campo(m, "IP");
    m.HtmlSalida = NuevaClaveDNI(m, u.Codigo, u.ClaveDada, Campo(m, "EMAIL"));
    pagina = "*";
  } else if (accion == "INFORMESGLAC") {
    pagina = InformeServicioExterno(m);
  } else if (accion == "INFORMEWEB") {
    pagina = InformePorEnlace(m);
  } else if (accion == "ACCESOWEB") {
    m.IPCliente = Campo(m, "IP");
    m.HtmlSalida = AccesoDNI(m, u.Codigo, u.ClaveDada);
    pagina = "*";
  } else if (accion == "CONFIRMADNI") {
    m.HtmlSalida = ConfirmaDNI(m, Campo(m, "DNI"), Campo(m, "CONFIRMA"));
    pagina = "*";
  } else if (accion == "PACIENTE") {
    m.Accion = "LISTA";
    pagina = Acciones()[kLista].pagina;
    if (CompruebaPaciente(m, pagina)) {
      m.PidPaciente = m.PidActual;
      SeleccionaLista(m, pagina);
    }
  } else if (accion == "UNO") {
    AccesoAnalisis(m, pagina);
  } else if (accion == "SALIR") {
    CierraSesion(m);
    m.Aviso = kHaSalido;
    pagina = "index.htm";
  } else {
    return false;
  }
  return true;
}

void NormalizaCampoPid(TVIDUZADUDA& m) {
  std::string pid = Campo(m, "PID");
  if (pid.empty()) return;
  std::string sws = m.TextoSws();
  Escribe("Antes: " + Recorta(pid));
  std::string resultado = NormalizaPid(sws, m.Usuario.Codigo, pid);
  Escribe("despues:" + Recorta(resultado));
  m.ListCampos.Pon("PID", resultado);
}

// A patient's own session (record-number login, or identity-number login
// without a web user row) reaches only the patient's analyses.
void LimitaPaciente(TVIDUZADUDA& m) {
  const TUSRWEB& u = m.Usuario;
  if (EqualsNoCase(u.SesionId, "XSID") || u.Codigo.empty()) return;
  bool paciente = u.Tipo == TUSRWEB::kNinguno;
  if (u.Tipo == TUSRWEB::kWeb) {
    // The profile has usually read the row already.
    bool fila = u.FilaWebusr ? *u.FilaWebusr
                             : m.Conexion().Scalar("SELECT CODIGO FROM WEBUSR WHERE CODIGO=?", {u.Codigo}).has_value();
    paciente = !fila;
  }
  if (paciente) m.PidPaciente = u.Codigo;
}

void CompruebaAnalisisPaciente(TVIDUZADUDA& m, long long sid, int fecha) {
  if (m.PidPaciente.empty()) return;
  auto pid = m.Conexion().Scalar("SELECT PID FROM ADATOS WHERE SID=? AND FECHA=? AND BAJA=" + LiteralVivo(m),
                                 {std::to_string(sid), std::to_string(fecha)});
  if (!pid || *pid != m.PidPaciente) throw Error("Acceso denegado al an\xE1lisis");
}

// INFORME without number or date: the newest analysis whose patient field
// equals the last non-empty of XDEMO0..XDEMO9 and ORDERPLACERNUMBER.
void BuscaAnalisis(TVIDUZADUDA& m, long long& sid, int& fecha) {
  std::string columna, valor;
  for (int i = 0; i < 10; ++i) {
    std::string v = Trim(Campo(m, "XDEMO" + std::to_string(i)));
    if (!v.empty()) columna = "DEMO" + std::to_string(i), valor = v;
  }
  std::string orden = Trim(Campo(m, "ORDERPLACERNUMBER"));
  if (!orden.empty()) columna = "DEMO4", valor = orden;
  if (columna.empty()) return;
  db::Query q(m.Conexion(),
              "SELECT SID,FECHA FROM ADATOS WHERE " + columna + "=? AND BAJA=" + LiteralVivo(m) + " ORDER BY FECHA DESC",
              {valor}, 1);
  if (q.Next()) {
    sid = IntDef(q.Get(0), 0);
    fecha = static_cast<int>(IntDef(q.Get(1), 0));
  }
}

void Informe(TVIDUZADUDA& m, std::string& pagina) {
  long long sid = IntDef(Campo(m, "XSID"), 0);
  int fecha = static_cast<int>(IntDef(Campo(m, "XFECHA"), 0));
  std::string tipo = Campo(m, "TIPO");
  if (sid == 0 || fecha == 0) BuscaAnalisis(m, sid, fecha);
  CompruebaAnalisisPaciente(m, sid, fecha);
  GeneraInforme(m, sid, fecha, "", tipo.empty() ? '\0' : tipo[0]);
  if (!m.HtmlGenerado.empty()) pagina = "-";
}

void DemosPorDefecto(TVIDUZADUDA& m) {
  for (size_t i = 0; i < 10; ++i) {
    std::string nombre = "DEMO" + std::to_string(i);
    if (Campo(m, nombre).empty()) m.ListCampos.Pon(nombre, m.Usuario.Demo[i]);
  }
}

void FechaDePeticion(TVIDUZADUDA& m) {
  std::string fecha = Campo(m, "FECHA");
  m.FechaActual = IntDef(fecha, 0);
  if (m.FechaActual == 0) m.FechaActual = LeeFecha(fecha);
}

// Copies a user or group row into the request's fields, all but its stored key.
void CopiaFila(TVIDUZADUDA& m, const std::string& sql, const std::string& codigo) {
  db::Query q(m.Conexion(), sql, {codigo}, 1);
  if (!q.Next()) return;
  for (int i = 0; i < q.ColumnCount(); ++i) {
    const std::string& columna = q.ColumnNames()[static_cast<size_t>(i)];
    if (EqualsNoCase(columna, "CLAVE")) continue;
    m.ListCampos.Pon(Upper(columna), q.Get(i));
  }
}

void CargaUsuario(TVIDUZADUDA& m) {
  std::string codigo = m.Usuario.Tipo == TUSRWEB::kWeb ? m.Usuario.Codigo : Upper(Trim(Campo(m, "CODIGO")));
  if (codigo.empty()) return;
  if (!PuedeAdministrarUsuario(m.Usuario, m.Conexion(), codigo)) {
    Escribe("Sin derecho sobre el usuario " + Recorta(codigo));
    return;
  }
  CopiaFila(m, "SELECT * FROM WEBUSR WHERE CODIGO=?", codigo);
}

void CargaGrupo(TVIDUZADUDA& m) {
  std::string codigo = Upper(Trim(Campo(m, "CODIGO")));
  if (codigo.empty()) return;
  if (!PuedeAdministrarGrupo(m.Usuario)) {
    Escribe("Sin derecho sobre el grupo " + Recorta(codigo));
    return;
  }
  CopiaFila(m, "SELECT * FROM WEBGRUPOS WHERE CODIGO=?", codigo);
}

// Whether a user or group form asks for a save (its MODO), which changes data.
bool PideGuardar(TVIDUZADUDA& m) {
  std::string modo = Upper(Trim(Campo(m, "MODO")));
  return modo == "CREAR" || modo == "MODIFICAR";
}

// A request that would change data without the form's code of the session
// changes nothing: the user reads why in `MensajeError`. True when it may go on.
bool AutorizaCambio(TVIDUZADUDA& m) {
  std::string motivo;
  if (CambioAutorizado(m, motivo)) return true;
  Escribe("Cambio rechazado (" + m.Metodo + ", sin c\xF3" "digo del formulario): " + Recorta(m.Accion));
  m.MensajeError = motivo;
  return false;
}

// USRLIS: user save, or its activation (0 unlocks) and deactivation (1000).
void ListaUsuariosAccion(TVIDUZADUDA& m, std::string& pagina) {
  m.MensajeError.clear();
  int n = -1;
  if (!m.ListCampos.Existe("MODIFICAR.X")) {
    if (m.ListCampos.Existe("ACTIVAR.X")) n = 0;
    else if (m.ListCampos.Existe("DESACTIVAR.X")) n = 1000;
    m.ListCampos.Pon("INTENTOS", std::to_string(n));
  }
  if ((n >= 0 || PideGuardar(m)) && !AutorizaCambio(m)) {
    pagina = "USR.HTM";
    return;
  }
  if (!m.Usuario.Repetida) {
    if (n < 0) {
      m.MensajeError = GuardaUsuario(m);
    } else {
      std::string codigo = Upper(Trim(Campo(m, "CODIGO")));
      if (m.Usuario.Tipo != TUSRWEB::kWeb && PuedeAdministrarUsuario(m.Usuario, m.Conexion(), codigo))
        m.Conexion().Execute("UPDATE WEBUSR SET INTENTOS=" + std::to_string(n) + " WHERE CODIGO=?", {codigo});
      else
        m.MensajeError = AccesoNoValido(m);
    }
  }
  if (m.MensajeError.empty() && n < 0) {
    if (m.Usuario.Tipo == TUSRWEB::kWeb) pagina = "MENU.HTM";
  } else {
    pagina = "USR.HTM";
  }
}

void GuardaGrupoAccion(TVIDUZADUDA& m, std::string& pagina) {
  if (PideGuardar(m) && !AutorizaCambio(m)) {
    pagina = "GRUPO.HTM";
    return;
  }
  if (m.Usuario.Repetida) return;
  m.MensajeError = PuedeAdministrarGrupo(m.Usuario) ? GuardaGrupo(m) : AccesoNoValido(m);
  if (!m.MensajeError.empty()) pagina = "GRUPO.HTM";
}

// A request form sent: back to the form with the reasons beside the fields
// when something is missing; otherwise the appointment sheet, with the
// request's own number, a new one kept by the session, or on a reload the
// number the session kept.
void HojaDeCita(TVIDUZADUDA& m, std::string& pagina) {
  if (!CompruebaSolicitud(m)) {
    pagina = Acciones()[kPeticion].pagina;
    return;
  }
  if (m.Usuario.Repetida && m.CitaActual != 0) {
    m.ListCampos.Pon("CITA", std::to_string(m.CitaActual));
  } else if (Trim(Campo(m, "CITA")).empty()) {
    m.CitaActual = NumeroSolicitudNuevo();
    GuardaCitaSesion(m);
    m.ListCampos.Pon("CITA", std::to_string(m.CitaActual));
  }
}

// The handling of an action of ACCIONES after the session check.
void SegundaTabla(TVIDUZADUDA& m, int pos, std::string& pagina) {
  switch (pos) {
    case kLista:
    case kListaNombre:
      SeleccionaLista(m, pagina);
      break;
    case kInforme:
      Informe(m, pagina);
      break;
    case kInformeC: {
      // A date that is not a number is refused by the batch, not read as "every date".
      std::string estado = Campo(m, "ESTADO"), texto = Campo(m, "FECHA");
      long long fecha = IntDef(texto, texto.empty() ? 0 : -1);
      // A batch of complete reports marks them sent.
      if (!estado.empty() && estado[0] == 'C' && !AutorizaCambio(m)) throw Error(m.MensajeError);
      InformeLote(m, fecha < 0 || fecha > 99991231 ? -1 : static_cast<int>(fecha), estado.empty() ? '\0' : estado[0]);
      break;
    }
    case kPeticionLT:
      SeleccionaPeticiones(m);
      break;
    case kHistoria:
      if (!BuscaPaciente(m)) {
        DemosPorDefecto(m);
        pagina = m.ListCampos.Existe("BORRAR.X") ? "PETICIONL.HTM" : "PETICION.HTM";
      }
      FechaDePeticion(m);
      break;
    case kPeticion:
      FechaDePeticion(m);
      DemosPorDefecto(m);
      break;
    case kPeticionV:
      HojaDeCita(m, pagina);
      break;
    case kCatalogo:
    case kAyudaPruebas:
      EntradaCatalogo(m, Campo(m, "CODIGO"));
      break;
    case kMonitor:
      SeleccionaMonitor(m);
      break;
    case kUsr:
      CargaUsuario(m);
      break;
    case kGrupo:
      CargaGrupo(m);
      break;
    case kUsrLis:
      ListaUsuariosAccion(m, pagina);
      break;
    case kGrupoLis:
      GuardaGrupoAccion(m, pagina);
      break;
    case kGrupoIni:
      // Starting a centre's sends anew rewrites them: a link only offers it.
      if (EqualsNoCase(Trim(Campo(m, "TIPO")), "BTNINI") && !AutorizaCambio(m)) ConfirmaInicioEnvios(m);
      else IniciaEnvios(m);
      break;
    case kPdf: {
      long long sid = IntDef(Campo(m, "XSID"), 0);
      int fecha = static_cast<int>(IntDef(Campo(m, "XFECHA"), 0));
      CompruebaAnalisisPaciente(m, sid, fecha);
      EntregaDocumento(m, sid, fecha, Campo(m, "PRUEBA"));
      break;
    }
    case kEvolucion:
      PaginaEvolucion(m, Campo(m, "PID"), static_cast<int>(IntDef(Campo(m, "POS"), 0)));
      break;
    default:
      break;
  }
}

// Steps 5 to 9: the page to produce for this request.
std::string Despacha(TVIDUZADUDA& m) {
  m.TextoAnterior.clear();
  m.TextoSiguiente.clear();
  if (m.Accion.empty()) return "index.htm";
  TUSRWEB& u = m.Usuario;
  u.Codigo = Upper(Campo(m, "USR"));
  u.ClaveDada = Campo(m, "PWD");
  if (u.ClaveDada.empty()) u.ClaveDada = Campo(m, "PASS");
  std::string pagina;
  if (PrimeraTabla(m, Upper(m.Accion), pagina)) return pagina;
  std::string mensaje;
  bool esLogin = m.Accion == "ACCESO" || u.SesionId.empty();
  if (!ValidaSesion(m, u.ClaveDada, Campo(m, "IP"), mensaje)) {
    Escribe("Procesa Acceso no v\xE1lido");
    if (esLogin) return Rechaza(m, mensaje);
    if (!SesionSalida(m)) return SesionTerminada(m, mensaje);
    m.Aviso = kHaSalido;
    return "index.htm";
  }
  NormalizaCampoPid(m);
  int pos = PosicionAccion(m.Accion);
  Escribe("Accion: " + Recorta(m.Accion));
  pagina = pos >= 0 ? Acciones()[pos].pagina : "";
  if (pos != kAcceso && pos != kInforme && pos != kInformeC) CargaPerfil(m);
  LimitaPaciente(m);
  if (pos < 0) {
    m.MensajeError = "Operaci\xF3n desconocida: " + Recorta(m.Accion);
    return "zepal.htm";
  }
  if (!PuedeUsarAccion(u, Acciones()[pos].accion)) {
    Escribe("Sin permiso para " + Recorta(m.Accion) + ": " + Recorta(u.Codigo));
    throw Error("Su usuario no tiene permiso para esta operaci\xF3n");
  }
  SegundaTabla(m, pos, pagina);
  return pagina;
}

// Step 11: the failure becomes a page; an operation this installation does
// not offer yet answers the page of unknown operations.
void PaginaDeError(TVIDUZADUDA& m, const std::string& mensaje, bool noDisponible) {
  m.MensajeError = Recorta(mensaje, kMaxMensajeError);
  m.FicheroPDF.clear();
  EscribeFmt("%s - %s", Recorta(m.Usuario.SesionId).c_str(), m.MensajeError.c_str());
  m.HtmlSalida = ProducePlantilla(m, noDisponible ? "zepal.htm" : m.Depuracion ? "error.htm" : "error1.htm");
}

// Fields of the look-up host's answer that belong to the request itself.
bool CampoProtegido(std::string_view nombre) {
  return EqualsNoCase(nombre, "IP") || EqualsNoCase(nombre, "USR") || EqualsNoCase(nombre, "SESIONID");
}

// The look-up host: one line "FIELD=key" CR LF, a NAME=VALUE answer until the
// peer closes. Returns false when the step could not be done.
bool PreguntaHost(TVIDUZADUDA& m, const std::string& host, int puerto, const std::string& campo,
                  const std::string& clave, bool& encontrado) {
  try {
    tcp::Limits limites;
    limites.connectMs = kEsperaHostMs;
    limites.readMs = kEsperaHostMs;
    std::string respuesta = tcp::Exchange(host, puerto, campo + "=" + clave + "\r\n", limites);
    std::vector<std::string> lineas = SplitLines(respuesta);
    if (lineas.size() > kMaxLineasHost) throw Error("Respuesta demasiado larga del servidor de pacientes");
    SettingsText datos(respuesta);
    encontrado = EqualsNoCase(Trim(datos.Valor(campo)), clave);
    if (!encontrado) return true;
    for (const auto& [nombre, valor] : datos.Lineas())
      if (!nombre.empty() && !CampoProtegido(nombre)) m.ListCampos.Pon(nombre, valor);
    return true;
  } catch (const std::exception& e) {
    Escribe(e.what());
    return false;
  }
}

}  // namespace

std::string NormalizaPid(std::string_view sws, std::string_view codigo, std::string_view pid) {
  std::string p = Upper(pid);
  if (Upper(sws).find(std::string(codigo) + "=SI") == std::string::npos) return std::string(pid);
  if (p.size() < 2 || p.back() < 'A' || p.back() > 'Z') return std::string(pid);
  std::string_view digitos = std::string_view(p).substr(0, p.size() - 1);
  for (char c : digitos)
    if (c < '0' || c > '9') return std::string(pid);
  size_t primero = digitos.find_first_not_of('0');
  return primero == std::string_view::npos ? "0" : std::string(digitos.substr(primero));
}

std::string SelloPeticion(std::string_view c1, std::string* digitos) {
  unsigned long long n = 0;
  bool valido = !c1.empty() && c1.size() <= 16;
  for (char c : c1) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) valido = false;
    n = n * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
  }
  std::string d = std::to_string(valido ? n : 0);
  if (d.size() < 14) d.insert(0, 14 - d.size(), '0');
  d.resize(14);
  if (digitos) *digitos = d;
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4) + " " + d.substr(8, 2) + ":" + d.substr(10, 2) +
         ":" + d.substr(12, 2);
}

std::string FirmaPeticion(std::string_view id, std::string_view usuario, std::string_view sello,
                          std::string_view secreto) {
  std::string texto = std::string(id) + std::string(usuario) + std::string(sello);
  return secreto.empty() ? Md5Hex(texto) : HmacSha256Hex(secreto, texto);
}

bool SelloVigente(std::string_view digitos, int minutos, long long ahora) {
  constexpr long long kDesfaseReloj = 60;
  if (digitos.size() != 14 || digitos.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto numero = [&](size_t desde, size_t largo) { return std::stoi(std::string(digitos.substr(desde, largo))); };
  std::tm t{};
  t.tm_mday = numero(0, 2);
  t.tm_mon = numero(2, 2) - 1;
  t.tm_year = numero(4, 4) - 1900;
  t.tm_hour = numero(8, 2);
  t.tm_min = numero(10, 2);
  t.tm_sec = numero(12, 2);
  t.tm_isdst = -1;
  std::tm leido = t;
  std::time_t momento = std::mktime(&t);
  // mktime carries an impossible date over (31 February becomes March): such
  // a stamp is no time at all.
  if (momento == static_cast<std::time_t>(-1) || t.tm_mday != leido.tm_mday || t.tm_mon != leido.tm_mon ||
      t.tm_year != leido.tm_year || t.tm_min != leido.tm_min)
    return false;
  long long m = static_cast<long long>(momento);
  return m <= ahora + kDesfaseReloj && ahora - m <= static_cast<long long>(minutos) * 60;
}

bool BuscaPaciente(TVIDUZADUDA& m) {
  auto libre = m.Conexion().Scalar("SELECT LIBRE FROM CONSTS WHERE BLOQUE='SISTEMA' AND ITEMS='HOST'");
  SettingsText ajustes(libre.value_or(""));
  std::string host = Trim(ajustes.Valor("HOSTADDR"));
  int puerto = static_cast<int>(IntDef(ajustes.Valor("HOSTPORT"), 0));
  std::string campo = Trim(ajustes.Valor("HOSTFLD"));
  if (campo.empty()) campo = "PID";
  std::string clave = Trim(Campo(m, campo));
  if (EqualsNoCase(campo, "PID") && clave == "-") clave.clear();
  bool encontrado = false;
  bool hecho = false;
  if (!host.empty() && puerto > 0 && !clave.empty()) {
    if (clave.find_first_of("\r\n") != std::string::npos || campo.find_first_of("\r\n=") != std::string::npos)
      Escribe("Clave de paciente no v\xE1lida para el servidor de pacientes");
    else
      hecho = PreguntaHost(m, host, puerto, campo, clave, encontrado);
  }
  if (hecho) {
    RegistraBusqueda(m, clave, encontrado);
    return encontrado;
  }
  db::Query q(m.Conexion(), "SELECT * FROM PACIENTE WHERE PID=? AND BAJA=" + LiteralVivo(m), {clave}, 1);
  bool hallado = q.Next();
  // Every look-up of a patient's identity leaves an audit row.
  if (!clave.empty()) RegistraBusqueda(m, clave, hallado);
  if (!hallado) return false;
  // Every column but the patient's own access password, which no page shows.
  for (int i = 0; i < q.ColumnCount(); ++i) {
    std::string columna = Upper(q.ColumnNames()[static_cast<size_t>(i)]);
    if (columna == "PWD") continue;
    const std::string& v = q.Get(i);
    m.ListCampos.Pon(columna, v == "*" ? std::string() : v);
  }
  return true;
}

namespace {

// A patient's pages leave out the staff's search and export and greet the
// patient by name: the templates read these two fields. Whatever the request
// itself sent under those names is replaced.
void MarcaPaciente(TVIDUZADUDA& m) {
  if (m.PidPaciente.empty()) {
    m.ListCampos.Pon("ESPACIENTE", "");
    m.ListCampos.Pon("NOMBREPACIENTE", "");
    return;
  }
  // The name only greets: a patient record that cannot be read leaves it out
  // rather than failing the page.
  std::string nombre;
  try {
    db::Query q(m.Conexion(), "SELECT NOMBRE, APE1, APE2 FROM PACIENTE WHERE PID=?", {m.PidPaciente}, 1);
    if (q.Next()) nombre = Trim(Trim(q.Get(0)) + " " + Trim(q.Get(1)) + " " + Trim(q.Get(2)));
  } catch (const std::exception& e) {
    Escribe(std::string("Nombre del paciente: ") + e.what());
  }
  m.ListCampos.Pon("ESPACIENTE", "S");
  m.ListCampos.Pon("NOMBREPACIENTE", nombre);
}

}  // namespace

void ProcesaAccion(TVIDUZADUDA& m) {
  m.Reinicia();
  m.PurgaFicheros();
  m.Accion = Campo(m, "ACCION");
  m.Usuario.SesionId = Campo(m, "SESIONID");
  Escribe("Procesa Accion: " + Recorta(m.Accion));
  // The login page reads nothing from the database: it opens none (a
  // template tag that needs it opens it on first use).
  bool paginaEntrada = m.Accion.empty() && Campo(m, "PETICION").empty();
  if (!paginaEntrada) CompruebaConexion(m);
  if (m.Accion.empty() && !paginaEntrada) return PeticionFirmada(m);
  try {
    std::string pagina = Despacha(m);
    MarcaPaciente(m);
    ProducePagina(m, pagina);
  } catch (const Error& e) {
    PaginaDeError(m, e.what(), e.codigo() == kNoDisponible);
  } catch (const std::exception& e) {
    PaginaDeError(m, e.what(), false);
  }
}

}  // namespace vv
