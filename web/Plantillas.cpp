#include "web/Plantillas.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "kernel/Nucleus.h"
#include "kernel/NucleusIni.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Administracion.h"
#include "web/pages/Catalogo.h"
#include "web/pages/Envios.h"
#include "web/pages/Evolucion.h"
#include "web/pages/Formularios.h"
#include "web/pages/Listas.h"
#include "web/pages/Monitor.h"

namespace vv {

namespace {

constexpr LineaAccion kAcciones[kNumAcciones] = {
    {"ACCESO", "MENU.HTM"},         {"CONSULTA", "CONSULTA.HTM"},     {"LISTA", "LISTA.HTM"},
    {"LISTANOMBRE", "LISTA2.HTM"},  {"INFORME", "*"},                 {"ESTADO", "ESTADO.HTM"},
    {"INFORMEC", "*"},              {"PETICIONL", "PETICIONL.HTM"},   {"PETICIONC", "PETICIONC.HTM"},
    {"PETICIONLT", "PETICIONLT.HTM"}, {"HISTORIA", "HISTORIA.HTM"},   {"PETICION", "PETICION.HTM"},
    {"PETICIONV", "HOJACITA.HTM"},  {"CATALOGOL", "CATALOGOL.HTM"},   {"CATALOGO", "CATALOGO.HTM"},
    {"MENU", "MENU.HTM"},           {"MONITOR", "MONITOR.HTM"},       {"USR", "USR.HTM"},
    {"GRUPO", "GRUPO.HTM"},         {"USRLIS", "USRLIS.HTM"},         {"GRUPOLIS", "GRUPOLIS.HTM"},
    {"MENUESP", "MENU.HTM"},        {"HOJACITAV", "HOJACITA2.HTM"},   {"GRUPOINI", "*"},
    {"MASPRUEBAS", "CATALOGOL2.HTM"}, {"AYUDAPRUEBAS", "CATALOGO2.HTM"}, {"MASMICRO", "CATALOGOM.HTM"},
    {"DIR", "DIR.HTM"},             {"PDF", "*"},                     {"EVOLUCION", "*"},
};

// The program's version shown by the debug table.
constexpr const char* kVersion = "2.0.0.0";

// A header may include the catalogue body and the body may hold field tags;
// deeper nesting can only be a template that includes itself.
constexpr int kMaxAnidamiento = 4;

// Tags are produced while a template is filled; nested producers (header,
// catalogue body) count their depth here.
int g_anidamiento = 0;

struct Anida {
  Anida() {
    if (g_anidamiento >= kMaxAnidamiento) throw Error("Plantillas anidadas en exceso");
    ++g_anidamiento;
  }
  ~Anida() { --g_anidamiento; }
  Anida(const Anida&) = delete;
  Anida& operator=(const Anida&) = delete;
};

// The paging links take the place of the first [ANT] and [SIG] of the page,
// in the page itself: a list page is too large to copy for a mark that most
// pages do not have.
void ReemplazaPrimera(std::string& html, std::string_view marca, const std::string& texto) {
  size_t p = html.find(marca);
  if (p != std::string::npos) html.replace(p, marca.size(), texto);
}

bool EsLetraEtiqueta(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Fills the tags of `texto` into `salida`. The analysis list, by far the
// largest text of any page, is written straight into the page rather than
// built apart and copied in.
void ProduceEn(TVIDUZADUDA& m, std::string_view texto, std::string& salida) {
  Anida nivel;
  SustituyeEtiquetasEn(texto, salida, [&m](const std::string& nombre, const ParametrosEtiqueta& p, std::string& s) {
    if (EqualsNoCase(nombre, "LISTA")) PintaListaEn(m, s);
    else s += PageProducerHTMLTag(m, nombre, p);
  });
}

std::string Produce(TVIDUZADUDA& m, std::string_view texto) {
  std::string salida;
  ProduceEn(m, texto, salida);
  return salida;
}

std::string Formato(const char* fmt, const std::string& a) {
  std::string f = fmt;
  size_t pos = f.find("%s");
  return pos == std::string::npos ? f : f.substr(0, pos) + a + f.substr(pos + 2);
}

std::string FilaUsuario(TVIDUZADUDA& m, const std::string& alt, int n, const std::string& texto) {
  std::string fila =
      "<tr><td><input type=\"image\" src=\"public/images/usrbig.gif\"        alt=\"" + alt +
      "\"                            onclick=\"return check(" + std::to_string(n) +
      ")\"></td><td class=\"letramenu\">" + texto + "</td></tr>\r\n";
  return m.AplicaSustituciones(fila);
}

std::string FilaDepuracion(const std::string& nombre, const std::string& valor) {
  return "<tr><td>" + nombre + "</td><td>" + EscapaTexto(valor) + "</td></tr>\r\n";
}

// Group of the edited user on the user form: fixed for web users and group
// logins (they cannot move a user to another group), a choice for the rest.
std::string CampoGrupo(TVIDUZADUDA& m) {
  std::string grupo = m.ListCampos.Valor("GRUPO");
  if (grupo.empty()) grupo = m.Usuario.Grupo;
  if (m.Usuario.Tipo == TUSRWEB::kWeb || m.Usuario.Tipo == TUSRWEB::kGrupo) {
    auto desc = m.Conexion().Scalar("SELECT DESCRIPCION FROM WEBGRUPOS WHERE CODIGO=?", {grupo});
    return EscapaTexto(desc.value_or("")) + "<input type=\"hidden\" name=\"GRUPO\" value=\"" +
           EscapaTexto(grupo) + "\">";
  }
  std::string html = "<select name=\"GRUPO\">\r\n<option></option>\r\n";
  db::Query q(m.Conexion(), "SELECT CODIGO,DESCRIPCION FROM WEBGRUPOS ORDER BY CODIGO");
  while (q.Next()) {
    const std::string& codigo = q.Get(0);
    html += "<option value=\"" + EscapaTexto(codigo) + "\" " + (EqualsNoCase(codigo, grupo) ? "selected" : "") +
            ">" + EscapaTexto(q.Get(1)) + "</option> \r\n";
  }
  return html + "\r\n</select>";
}

std::string DescripcionFormulario(TVIDUZADUDA& m, const std::string& codigo) {
  return m.Conexion().Scalar("SELECT DESCRIPCION FROM SCANDEF WHERE CODIGO=?", {codigo}).value_or("");
}

std::string Formularios(TVIDUZADUDA& m) {
  const TUSRWEB& u = m.Usuario;
  std::string html = "<select name=\"FORMULARIO\">\r\n<option value=\"" + EscapaTexto(u.Modelo1) + "\" selected>" +
                     EscapaTexto(DescripcionFormulario(m, u.Modelo1)) + "</option>";
  if (!u.Modelo3.empty())
    html += "<option value=\"" + EscapaTexto(u.Modelo3) + "\">" + EscapaTexto(DescripcionFormulario(m, u.Modelo3)) +
            "</option>";
  return html + "\r\n</select>\r\n";
}

std::string EligeModelo(TVIDUZADUDA& m, const std::string& nombre) {
  std::string actual = ValorCampo(m, "PARAMETROS", Upper(nombre));
  std::string html = "<select name=\"" + EscapaTexto(nombre) + "\">\r\n<option></option>\r\n";
  db::Query q(m.Conexion(), "SELECT CODIGO,DESCRIPCION FROM SCANDEF ORDER BY CODIGO");
  while (q.Next()) {
    const std::string& codigo = q.Get(0);
    html += "<option value=\"" + EscapaTexto(codigo) + "\" " + (EqualsNoCase(codigo, actual) ? "selected" : "") +
            ">" + EscapaTexto(q.Get(1)) + "</option> \r\n";
  }
  return html + "\r\n</select>";
}

std::string Muestras(TVIDUZADUDA& m) {
  std::string html = "<select name=\"MUESTRA\">\r\n<option selected></option>\r\n";
  db::Query q(m.Conexion(), "SELECT CODIGO,DESCRIPCION FROM PRUEBAS WHERE CLASE='@' AND BAJA=" + LiteralVivo(m) +
                                " AND SELECCIONABLE IN ('S','R') ORDER BY ORDEN");
  while (q.Next())
    html += "<option value=\"" + EscapaTexto(q.Get(0)) + "\">" + EscapaTexto(q.Get(1)) + "</option> \r\n";
  return html + "\r\n</select>";
}

std::string Activacion(TVIDUZADUDA& m) {
  long long intentos = IntDef(m.ListCampos.Valor("INTENTOS"), -1);
  if (m.Usuario.Tipo == TUSRWEB::kWeb || intentos < 0) return std::string();
  if (intentos > m.MaxIntentos)
    return m.AplicaSustituciones(
        "<input type=\"image\" src=\"public/images/activar.gif\"    name=\"ACTIVAR\"    alt=\"Activar Usuario\">");
  return m.AplicaSustituciones(
      "<input type=\"image\" src=\"public/images/desactivar.gif\" name=\"DESACTIVAR\" alt=\"Desactivar Usuario\">");
}

// The choice of the user's own list filters; the option value is the
// filter's SQL condition, which the list accepts only when it is one of
// these (FiltroPermitido).
std::string Filtros(TVIDUZADUDA& m) {
  std::string opciones;
  std::string elegido = m.ListCampos.Valor("FILTRO");
  std::string_view resto = m.Usuario.Filtros;
  while (!resto.empty()) {
    size_t barra = resto.find('\\');
    std::string entrada(resto.substr(0, barra));
    resto = barra == std::string_view::npos ? std::string_view() : resto.substr(barra + 1);
    if (entrada.empty()) continue;
    size_t igual = entrada.find('=');
    std::string nombre = entrada.substr(0, igual);
    std::string condicion = igual == std::string::npos ? std::string() : entrada.substr(igual + 1);
    opciones += "<option value=\"" + EscapaTexto(condicion) + "\" " +
                (EqualsNoCase(condicion, elegido) ? "selected" : "") + ">" + EscapaTexto(nombre) + "</option>";
  }
  if (opciones.empty()) return std::string();
  return "<B>Fitros </B><select name=\"FILTRO\">" + opciones + "</select>";
}

std::string FiltrosConfigurados(TVIDUZADUDA& m) {
  std::vector<std::string> lineas = SplitLines(m.ListCampos.Valor("FILTROS"));
  bool alguna = false;
  for (const auto& l : lineas) alguna = alguna || !l.empty();
  if (!alguna) {
    lineas.clear();
    SettingsText parametros(m.ListCampos.Valor("PARAMETROS"));
    for (int i = 0; i < 100; ++i) lineas.push_back(parametros.Valor("FILTRO" + std::to_string(i)));
  }
  std::string texto;
  for (const auto& l : lineas)
    if (!l.empty()) texto += EscapaTexto(l.substr(0, l.find('\\'))) + "\r\n";
  return texto;
}

std::string Copyright(TVIDUZADUDA& m) {
  IniFile ini;
  if (auto path = FindFileNoCase(m.DirPrograma, FicheroAjustes())) ini = IniFile::Load(*path);
  return ini.Lee("ACCESO", "COPYRIGHT", "\xA9 VaruvAro");
}

// Tags DEMO0..DEMO9 and EXTRA0..EXTRA4: a prefix and exactly one digit.
int DigitoFinal(const std::string& nombre, size_t prefijo, int maximo) {
  if (nombre.size() != prefijo + 1) return -1;
  char c = nombre[prefijo];
  if (c < '0' || c > '0' + maximo) return -1;
  return c - '0';
}

std::string EtiquetaCampo(TVIDUZADUDA& m, const std::string& nombre, const ParametrosEtiqueta& p) {
  std::string campo = Upper(nombre.substr(1));
  std::string primero = p.empty() ? std::string() : p[0];
  if (!primero.empty() && primero[0] == ':') {
    std::string valor = ValorCampo(m, campo, "");
    // ":D": the description of a coded field (the doctor's or centre's name).
    if (primero.size() > 1 && (primero[1] == 'D' || primero[1] == 'd')) return DescripcionCampo(m, campo);
    if (primero.size() > 1 && (primero[1] == 'E' || primero[1] == 'e')) {
      int fecha = LeeFecha(valor);
      return fecha == 0 ? "Error de Fecha" : std::to_string(fecha);
    }
    return valor;
  }
  return ValorCampo(m, campo, Upper(primero));
}

// Tags of later pages and of the user's data.
std::string EtiquetaTabla(TVIDUZADUDA& m, const std::string& t, const ParametrosEtiqueta& p) {
  const TUSRWEB& u = m.Usuario;
  TListCampos& c = m.ListCampos;
  if (t == "SESIONID") return EscapaTexto(u.SesionId);
  if (t == "ACCIONID") return EscapaTexto(u.AccionId);
  if (t == "USR") return EscapaTexto(u.Codigo);
  if (t == "GRUPO") return EscapaTexto(u.Grupo);
  if (t == "DESCUSR") return EscapaTexto(u.Descripcion);
  if (t == "DESCGRP") return EscapaTexto(u.DescGrupo);
  if (t == "HORA") return EscapaTexto(u.Hora);
  if (t == "LISTA" || t == "LISTAPET" || t == "LISTAPETLT" || t == "CITAS" || t == "INFORMES")
    return EtiquetaLista(m, t);
  if (t == "MONITOR") return TablaMonitor(m);
  if (t == "PAGINA") return IndicadorPagina(m);
  if (t == "LISTAESTADO") return EstadoEnvios(m);
  if (t == "LISTACAT" || t == "LISTACAT2" || t == "LISTACATM") return ListaCatalogo(m, t);
  if (t == "GRUPOSLIS") return ListaGrupos(m);
  if (t == "USRLIS") return ListaUsuarios(m);
  if (t == "CITACION")
    return FormularioPeticion(m, static_cast<int>(IntDef(ValorParametro(p, "DESPLAZA"), 0)));
  if (t == "DIR") return ListaFicheros(m);
  if (t == "ERROR") return EscapaTexto(m.MensajeError);
  if (t == "AVISO") return EscapaTexto(m.Aviso);
  if (t == "ESTADO") {
    bool todos = c.Valor("ESTADO") == "T";
    return std::string("<select name=\"ESTADO\"><option value=\"P\" ") + (todos ? "" : "selected") +
           ">No Impresos</option><option value=\"T\" " + (todos ? "selected" : "") + ">Todos</option></select>";
  }
  if (t == "DIAS")
    return "<input type=\"text\" class=\"numero\" name=\"DIAS\" maxlength=\"2\" size=\"3\" value=\"" +
           std::to_string(IntDef(c.Valor("DIAS"), 1)) + "\">";
  if (t == "CONSULTA") return EscapaTexto(c.Valor("CONSULTA"));
  if (t == "BOTONMENU")
    return m.AplicaSustituciones(u.Tipo == TUSRWEB::kAutomatico ? m.BotonMenu
                                 : "<input type=\"image\" src=\"public/images/salir.gif\"    border=\"0\" alt=\"Men\xFA"
                                   " Principal\" onclick=\"return menu()\">");
  if (t == "BOTONSALIR")
    return m.AplicaSustituciones(u.Tipo == TUSRWEB::kAutomatico ? m.BotonSalir
                                 : "<input type=\"image\" src=\"public/images/salir.gif\"    border=\"0\" "
                                   "alt=\"Salir\" onclick=\"salir()\">");
  // The CSV of the list bears a name derived from the session, not the
  // session's own identifier (see NombreCsv).
  if (t == "BOTONCSV")
    return Formato(" <a href=\"./pdf/%s.csv\" border=0><img src=\"public/images/csv.gif\" alt=\"CSV\"></a>", NombreCsv(m));
  if (t == "BOTONCONSULTA")
    return c.Valor("CONSULTA") == "S"
               ? m.AplicaSustituciones("<input type=\"image\" src=\"public/images/consulta.gif\" border=\"0\" "
                                       "alt=\"Nueva Consulta\" onclick=\"return consulta()\">")
               : std::string();
  if (t == "NCOLS") {
    long long n = p.empty() ? 0 : IntDef(p[0], 0);
    if (!u.DemosL.empty()) n += 1 + static_cast<long long>(std::count(u.DemosL.begin(), u.DemosL.end(), ','));
    return std::to_string(n);
  }
  if (t == "DIREXE") return m.DirPrograma;
  if (t == "LOGINPAG") return m.PaginaPrincipal;
  if (t == "VERSION") return m.AplicaSustituciones("Web Resultados 2.0");
  if (t == "COPYRIGHT") return Copyright(m);
  if (t == "LABO") return EscapaTexto(m.Nucleo().Ajustes().Labo_Nombre);
  if (t.rfind("DEMO", 0) == 0) {
    int i = DigitoFinal(t, 4, 9);
    if (i < 0) return std::string();
    const std::string& nombre = m.NombresDemo[static_cast<size_t>(i)];
    return nombre;
  }
  if (t.rfind("EXTRA", 0) == 0) {
    int i = DigitoFinal(t, 5, 4);
    return i < 0 ? std::string() : m.Nucleo().Ajustes().EXTRA[static_cast<size_t>(i)];
  }
  if (t == "BORRAR")
    return c.Valor("MODO").rfind('M', 0) == 0
               ? m.AplicaSustituciones("<input type=\"image\" name=\"BORRAR\" src=\"public/images/borrar.gif\" "
                                       "alt=\"Eliminar\" onclick=\"return eliminar()\">")
               : std::string();
  if (t == "MODO") {
    if (c.Valor("CODIGO").empty()) return "CREAR";
    std::string modo = c.Valor("MODO");
    return modo.empty() ? "MODIFICAR" : EscapaTexto(modo);
  }
  if (t == "LCODIGO")
    return !c.Valor("CODIGO").empty() && !EqualsNoCase(c.Valor("MODO"), "CREAR") ? "readonly" : "";
  if (t == "CAMPOGRUPO") return CampoGrupo(m);
  if (t == "FORMULARIOS") return Formularios(m);
  if (t == "MODELO") return EligeModelo(m, p.empty() ? std::string() : p[0]);
  if (t == "MUESTRAS") return Muestras(m);
  if (t == "ACTIVACION") return Activacion(m);
  if (t == "FILTROS") return Filtros(m);
  if (t == "FILTROSCFG") return FiltrosConfigurados(m);
  if (t == "DIRPDF") return m.UrlPDF;
  return std::string();
}

std::string LeePlantilla(TVIDUZADUDA& m, const std::string& nombre) {
  auto path = FindFileNoCase(m.DirPlantillas, nombre);
  auto texto = path ? ReadWholeFile(*path) : std::nullopt;
  if (!texto) throw Error("No existe la plantilla " + nombre);
  return *texto;
}

}  // namespace

const LineaAccion (&Acciones())[kNumAcciones] { return kAcciones; }

int PosicionAccion(std::string_view accion) {
  for (int i = 0; i < kNumAcciones; ++i)
    if (EqualsNoCase(accion, kAcciones[i].accion)) return i;
  return -1;
}

std::string ValorParametro(const ParametrosEtiqueta& p, std::string_view nombre) {
  for (const auto& linea : p) {
    size_t igual = linea.find('=');
    if (igual != std::string::npos && EqualsNoCase(std::string_view(linea).substr(0, igual), nombre))
      return linea.substr(igual + 1);
  }
  return std::string();
}

std::string SustituyeEtiquetas(std::string_view plantilla, const ManejadorEtiqueta& manejador) {
  std::string salida;
  SustituyeEtiquetasEn(plantilla, salida, [&](const std::string& nombre, const ParametrosEtiqueta& p, std::string& s) {
    s += manejador(nombre, p);
  });
  return salida;
}

void SustituyeEtiquetasEn(std::string_view plantilla, std::string& salida, const EscritorEtiqueta& escritor) {
  salida.reserve(salida.size() + plantilla.size());
  size_t i = 0;
  while (i < plantilla.size()) {
    size_t inicio = plantilla.find("<#", i);
    if (inicio == std::string_view::npos) break;
    salida.append(plantilla, i, inicio - i);
    size_t j = inicio + 2;
    while (j < plantilla.size() && EsLetraEtiqueta(plantilla[j])) ++j;
    if (j == inicio + 2) {  // "<#" without a name is plain text
      salida += "<#";
      i = j;
      continue;
    }
    std::string nombre(plantilla.substr(inicio + 2, j - inicio - 2));
    ParametrosEtiqueta params;
    std::string actual;
    bool enComillas = false, hayParametro = false, cerrada = false;
    for (; j < plantilla.size(); ++j) {
      char ch = plantilla[j];
      if (ch == '"') {
        enComillas = !enComillas;
        hayParametro = true;
      } else if (enComillas) {
        actual += ch;
      } else if (ch == '>' || ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
        if (hayParametro) params.push_back(std::move(actual));
        actual.clear();
        hayParametro = false;
        if (ch == '>') {
          cerrada = true;
          break;
        }
      } else {
        actual += ch;
        hayParametro = true;
      }
    }
    if (!cerrada) {  // a tag left open: the rest is copied as it is
      i = inicio;
      break;
    }
    escritor(nombre, params, salida);
    i = j + 1;
  }
  if (i < plantilla.size()) salida.append(plantilla, i, std::string_view::npos);
}

std::string PageProducerHTMLTag(TVIDUZADUDA& m, const std::string& nombre, const ParametrosEtiqueta& p) {
  std::string t = UpperAscii(nombre);
  if (t == "CABECERA") return Produce(m, LeePlantilla(m, "cabecera.htm"));
  if (t == "CUERPOCAT") {
    bool perfil = m.ListCampos.Valor("CLASE").rfind('#', 0) == 0;
    auto libre = m.Conexion().Scalar("SELECT LIBRE FROM CONSTS WHERE BLOQUE=? AND ITEMS='WEB'",
                                     {std::string(perfil ? "CAT.PER" : "CAT.PRU")});
    std::string texto = ReemplazaTexto(libre.value_or(""), "[", "<#_", kReemplazaTodo);
    return Produce(m, ReemplazaTexto(texto, "]", ">", kReemplazaTodo));
  }
  if (!t.empty() && t[0] == '_') return EtiquetaCampo(m, t, p);
  if (t == "MENU") return MenuUsuario(m);
  if (t == "DEBUG") return TablaDepuracion(m);
  if (t == "SID") return m.Nucleo().Analisis.Sid;
  if (t == "FECHA") return TextoFecha(static_cast<int>(IntDef(m.Nucleo().Analisis.Fecha, 0)));
  return EtiquetaTabla(m, t, p);
}

std::string MenuUsuario(TVIDUZADUDA& m) {
  const TUSRWEB& u = m.Usuario;
  std::string menu;
  if (u.DerechoConsulta)
    menu += m.AplicaSustituciones(
        "<tr><td><input type=\"image\" src=\"public/images/consultabig.gif\"   alt=\"Consulta de Resultados\"        "
        "onclick=\"return check(1)\"></td><td class=\"letramenu\">Consulta de Resultados</td></tr>\r\n");
  if (u.DerechoEstado)
    menu += m.AplicaSustituciones(
        "<tr><td><input type=\"image\" src=\"public/images/estadobig.gif\"     alt=\"Estado de An\xE1lisis\"            "
        "onclick=\"return check(2)\"></td><td class=\"letramenu\">Descarga de Informes</td></tr>\r\n");
  if (u.DerechoMonitor)
    menu += m.AplicaSustituciones(
        "<tr><td><input type=\"image\" src=\"public/images/monitorbig.gif\"    alt=\"Monitorizaci\xF3n de Resultados\"  "
        "onclick=\"return check(3)\"></td><td class=\"letramenu\">Monitorizaci\xF3n de Resultados</td></tr>\r\n");
  if (u.DerechoPeticiones)
    menu += m.AplicaSustituciones(
        "<tr><td><input type=\"image\" src=\"public/images/peticionesbig.gif\" alt=\"Solicitud de An\xE1lisis\"         "
        "onclick=\"return check(4)\"></td><td class=\"letramenu\">Solicitud de An\xE1lisis</td></tr>\r\n");
  if (u.DerechoCatalogo)
    menu += m.AplicaSustituciones(
        "<tr><td><input type=\"image\" src=\"public/images/labobig.gif\"       alt=\"Cat\xE1logo de Laboratorio\"       "
        "onclick=\"return check(5)\"></td><td class=\"letramenu\">Cat\xE1logo del Laboratorio</td></tr>\r\n");
  if (!u.Directo.empty())
    menu += "<tr><td><input type=\"image\" src=\"public/images/centrosbig.gif\"    alt=\"Importaci\xF3n ficheros\" "
            "onclick=\"return check(0)\"></td><td class=\"letramenu\">Ficheros</td></tr>\r\n";
  switch (u.Tipo) {
    case TUSRWEB::kAdministrador:
      menu += m.AplicaSustituciones(
          "<tr><td><input type=\"image\" src=\"public/images/centrosbig.gif\"    alt=\"Configuraci\xF3n Centros\"       "
          "  onclick=\"return check(6)\"></td><td class=\"letramenu\">Grupos</td></tr>\r\n");
      menu += FilaUsuario(m, "Configuraci\xF3n de Usuarios", 7, "Usuarios");
      break;
    case TUSRWEB::kGrupo:
      menu += FilaUsuario(m, "Configuraci\xF3n de Usuarios", 7, "Usuarios");
      break;
    case TUSRWEB::kWeb:
      menu += FilaUsuario(m, "Cambio de Contrase\xF1" "a", 8, "Cambio de Contrase\xF1" "a");
      break;
    default:
      break;
  }
  return menu;
}

std::string TablaDepuracion(TVIDUZADUDA& m) {
  if (!m.Depuracion || !m.DepuracionVisible) return std::string();
  std::string t = "<TABLE class=\"debug\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\r\n";
  t += FilaDepuracion("VERSION", std::string("VaruvARO ") + kVersion);
  t += FilaDepuracion("ALIAS", "");
  t += FilaDepuracion("SESION", m.Usuario.SesionId);
  t += FilaDepuracion("USR", m.Usuario.Codigo);
  t += FilaDepuracion("ACCION", m.Accion);
  t += FilaDepuracion("Plantilla", m.DirPlantillas);
  t += FilaDepuracion("Servidor", m.DirPrograma);
  t += FilaDepuracion("P\xE1gina Principal", m.PaginaPrincipal);
  for (const auto& [nombre, valor] : m.ListCampos.Lineas()) {
    // Passwords never reach a page, the new ones of the user and group forms included.
    if (EqualsNoCase(nombre, "PWD") || EqualsNoCase(nombre, "PASS") || EqualsNoCase(nombre, "CLAVE") ||
        EqualsNoCase(nombre, "XCLAVE1") || EqualsNoCase(nombre, "XCLAVE2"))
      continue;
    t += "<tr><td>" + EscapaTexto(nombre) + "</td><td>" + EscapaTexto(valor) + "</td></tr>\r\n";
  }
  return t + "</table>\r\n";
}

std::string ProducePlantilla(TVIDUZADUDA& m, const std::string& nombre) {
  return Produce(m, LeePlantilla(m, nombre));
}

void ProducePagina(TVIDUZADUDA& m, const std::string& pagina) {
  Escribe("Plantilla:" + pagina);
  if (pagina != "*") {
    std::string texto = pagina == "-" ? m.HtmlGenerado : LeePlantilla(m, pagina);
    std::string html;
    ProduceEn(m, texto, html);
    ReemplazaPrimera(html, "[ANT]", m.TextoAnterior);
    ReemplazaPrimera(html, "[SIG]", m.TextoSiguiente);
    m.HtmlSalida = std::move(html);
  }
  Escribe("Plantilla2:" + pagina);
}

std::string LiteralVivo(TVIDUZADUDA& m) { return m.Nucleo().Ajustes().T3000; }

}  // namespace vv
