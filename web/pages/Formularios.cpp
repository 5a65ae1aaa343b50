#include "web/pages/Formularios.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Odbc.h"
#include "web/Plantillas.h"
#include "web/Sesion.h"
#include "web/Viduzaduda.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

// Bounds of a form definition: elements, coordinates of the scanned sheet,
// requested tests of one request.
constexpr size_t kMaxElementos = 2000;
constexpr long long kMaxCoordenada = 100000;
constexpr size_t kMaxPruebasPedidas = 1000;
constexpr double kFuenteDefecto = 14;
// Rows of the components table of a profile.
constexpr size_t kMaxComponentes = 500;
// Marker of the element that lists the requested tests that have no box.
const char* const kMarcaAdicional = "\xBF#?";

std::string Decimal(double v, int decimales) { return FormateaFijo(v, decimales); }

// A definition line: fields separated by "|", numbered from 1.
class LineaDefinicion {
 public:
  LineaDefinicion(std::string_view texto, size_t numero) : texto_(texto), numero_(numero) {}
  std::string Texto(int n) const { return vv::Campo(texto_, n, '|'); }
  long long Entero(int n) const { return IntDef(Trim(Texto(n)), 0); }
  double Real(int n, double def) const {
    std::string t = Trim(Texto(n));
    if (t.empty()) return def;
    return ParseDouble(t).value_or(def);
  }
  // A coordinate of the scanned sheet; raises when it is not on the sheet.
  long long Coordenada(int n) const {
    long long v = Entero(n);
    if (v < 0 || v > kMaxCoordenada)
      throw Error("Formulario de solicitud: coordenada fuera de rango en la l\xEDnea " + IntToStr(static_cast<long long>(numero_)));
    return v;
  }
  size_t Numero() const { return numero_; }

 private:
  std::string texto_;
  size_t numero_;
};

// Box of an element in CSS "ex" units.
struct Caja {
  long long x1, x2, y1, y2;
  int desplaza;
  double Izquierda() const { return static_cast<double>(x1) * 0.16; }
  double Arriba() const { return static_cast<double>(desplaza + y1 * 75 / 100) * 0.2; }
  double Ancho() const { return static_cast<double>(x2 - x1) * 0.16; }
  double Alto() const { return static_cast<double>(y2 * 75 / 100 - y1 * 75 / 100) * 0.2; }
};

Caja CajaDe(const LineaDefinicion& l, int desplaza) {
  return {l.Coordenada(3), l.Coordenada(4), l.Coordenada(5), l.Coordenada(6), desplaza};
}

std::string Posicion(const Caja& c) {
  return "position:absolute;left:" + Decimal(c.Izquierda(), 1) + "ex;top:" + Decimal(c.Arriba(), 1) +
         "ex;width:" + Decimal(c.Ancho(), 1) + "ex;height:" + Decimal(c.Alto(), 1) + "ex";
}

std::string Fuente(double tam) { return Decimal(tam * 0.11, 2); }

// The span-in-div element of input fields and data fields.
std::string SpanEnDiv(const Caja& c, double tam, const std::string& html) {
  return "<div style=\"" + Posicion(c) + "\"><span style=\"font-size:" + Fuente(tam) + "ex\">" + html +
         "</span></div>\r\n\r\n";
}

// Colours of the definitions are BBGGRR after "$" or "#"; HTML wants RRGGBB.
std::string Color(const std::string& c) {
  if (c.size() != 7 || (c[0] != '$' && c[0] != '#')) return c;
  return "#" + c.substr(5, 2) + c.substr(3, 2) + c.substr(1, 2);
}

// The requested tests: the PRUEBAS items (separated by backslashes or blanks,
// a quoted item may hold blanks), then one "+code" per ticked PRU- field.
struct PruebaPedida {
  std::string item;
  bool mostrada = false;
};

std::vector<PruebaPedida> PruebasPedidas(const TVIDUZADUDA& m) {
  std::vector<PruebaPedida> r;
  std::string texto = m.ListCampos.Valor("PRUEBAS");
  std::string actual;
  bool comillas = false;
  auto cierra = [&] {
    if (!actual.empty() && r.size() < kMaxPruebasPedidas) r.push_back({actual});
    actual.clear();
  };
  for (char c : texto) {
    if (c == '"') {
      comillas = !comillas;
    } else if (!comillas && (c == '\\' || c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      cierra();
    } else {
      actual += c;
    }
  }
  cierra();
  for (const auto& [nombre, valor] : m.ListCampos.Lineas())
    if (StartsWithNoCase(nombre, "PRU-") && !valor.empty() && r.size() < kMaxPruebasPedidas)
      r.push_back({"+" + valor});
  return r;
}

// The request's value of a field, unescaped, as the form shows it.
std::string ValorMostrado(TVIDUZADUDA& m, const std::string& nombre) {
  std::string valor = m.ListCampos.Valor(nombre);
  if (IndiceCampoDemo(nombre) >= 0) {
    std::string codigo = vv::Campo(valor, 1, '|');
    return codigo.empty() ? vv::Campo(valor, 2, '|') : codigo;
  }
  if (nombre == "SEXO") {
    if (valor == "H" || valor == "1") return "Hombre";
    if (valor == "M" || valor == "2") return "Mujer";
  }
  if (nombre == "FNAC") {
    auto n = ParseInt(Trim(valor));
    if (n && *n > 0) {
      std::string t = TextoFechaNumerica(static_cast<int>(*n));
      if (!t.empty()) return t;
    }
  }
  return valor;
}

// ---- Labels and refusals of the fields ---------------------------------------

// The attributes `atributos` put into the first control (input, select or
// textarea) of an element's HTML.
std::string ConAtributos(std::string html, const std::string& atributos) {
  if (atributos.empty()) return html;
  size_t mejor = std::string::npos, largo = 0;
  for (std::string_view t : {"<input", "<select", "<textarea"}) {
    size_t p = html.find(t);
    if (p < mejor) mejor = p, largo = t.size();
  }
  if (mejor != std::string::npos) html.insert(mejor + largo, atributos);
  return html;
}

const std::string* ErrorDe(const TVIDUZADUDA& m, const std::string& campo) {
  for (const auto& [nombre, motivo] : m.ErroresSolicitud)
    if (nombre == campo) return &motivo;
  return nullptr;
}

// A refused field is marked for assistive technology and tied to its reason.
std::string AtributosError(const TVIDUZADUDA& m, const std::string& campo) {
  if (!ErrorDe(m, campo)) return std::string();
  return " aria-invalid=\"true\" aria-describedby=\"error-" + EscapaTexto(campo) + "\"";
}

// The reason a field was refused, shown right beside it.
std::string MotivoError(const TVIDUZADUDA& m, const std::string& campo) {
  const std::string* motivo = ErrorDe(m, campo);
  if (!motivo) return std::string();
  return "<span class=\"error-campo\" id=\"error-" + EscapaTexto(campo) + "\">" + EscapaTexto(*motivo) + "</span>";
}

std::string EtiquetaAria(const std::string& texto) {
  return texto.empty() ? std::string() : " aria-label=\"" + EscapaTexto(texto) + "\"";
}

// ---- Elements ---------------------------------------------------------------

std::string PanelSolicitud(TVIDUZADUDA& m, const Caja& c) {
  std::string filas = "<tr><td>&nbsp;N\xBA Solicitud&nbsp;</td><td align=\"right\">&nbsp;" +
                      CampoFormulario(m, "CITA", ValorMostrado(m, "CITA"), 0, "") + "&nbsp;</td></tr>" +
                      "<tr><td>&nbsp;Fecha&nbsp;</td><td align=\"right\">&nbsp;" +
                      ConAtributos(CampoFormulario(m, "FECHA", ValorMostrado(m, "FECHA"), 0, ""),
                                   EtiquetaAria("Fecha de la solicitud") + AtributosError(m, "FECHA")) +
                      MotivoError(m, "FECHA") + "&nbsp;</td></tr>";
  return "<table class=\"panel\" style=\"position:absolute;left:" + Decimal(c.Izquierda(), 1) +
         "ex;top:" + Decimal(c.Arriba(), 1) + "ex\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\">" + filas +
         "</table>\r\n";
}

std::string TextoCaption(TVIDUZADUDA& m, const LineaDefinicion& l, const std::string& nombre) {
  if (nombre == "ADICIONAL2") return kMarcaAdicional;
  std::string texto;
  for (int n = 9; n <= 18; ++n) {
    std::string linea = l.Texto(n);
    if (linea.empty()) continue;
    if (!texto.empty()) texto += "<br>";
    texto += linea;
  }
  if (texto.empty()) texto = "&nbsp;";
  if (nombre == "ADICIONAL1")
    texto += m.AplicaSustituciones(
        "&nbsp;<input type=\"image\" alt=\"A\xF1" "adir Pruebas\" src=\"public/images/prueba.gif\" "
        "onclick=\"return maspruebas(1)\">&nbsp;<input type=\"image\" alt=\"A\xF1" "adir Pruebas de "
        "Microbiolog\xED" "a\" src=\"public/images/micro.gif\" onclick=\"return maspruebas(2)\">");
  return texto;
}

// A caption's lines as plain text: what a field without a label of its own
// is called (the caption printed just before it on the sheet).
std::string TextoPlano(const LineaDefinicion& l) {
  std::string texto;
  for (int n = 9; n <= 18; ++n) {
    std::string linea = Trim(l.Texto(n));
    if (linea.empty()) continue;
    if (!texto.empty()) texto += ' ';
    texto += linea;
  }
  return texto;
}

std::string Rotulo(TVIDUZADUDA& m, const LineaDefinicion& l, const std::string& nombre, const Caja& c,
                   const std::string& etiqueta) {
  double tam = l.Real(8, kFuenteDefecto);
  if (l.Entero(21) == 2 && nombre != "ADICIONAL2") {
    long long w = c.x2 - c.x1 - 10;
    long long h = c.y2 * 75 / 100 - c.y1 * 75 / 100;
    std::string valor = m.ListCampos.Valor(nombre);
    if (h > 39)
      return "<div style=\"" + Posicion(c) + "\"><textarea" + EtiquetaAria(etiqueta) + " style=\"width:" +
             Decimal(static_cast<double>(w) * 0.16, 1) +
             "ex;height:" + Decimal(static_cast<double>(h - 10) * 0.2, 1) + "ex\" name=\"" + EscapaTexto(nombre) +
             "\">" + EscapaTexto(valor) + "</textarea></div>\r\n\r\n";
    return SpanEnDiv(c, tam,
                     ConAtributos(CampoFormulario(m, nombre, valor, static_cast<int>(w), ""),
                                  EtiquetaAria(etiqueta) + AtributosError(m, nombre)) +
                         MotivoError(m, nombre));
  }
  long long alineacion = nombre == "ADICIONAL2" ? 1 : (Trim(l.Texto(19)).empty() ? 1 : l.Entero(19));
  const char* alinea = alineacion == 0 ? "center" : alineacion == 2 ? "right" : "left";
  return "<table id=\"" + EscapaTexto(nombre) + "\" bgcolor=\"" + EscapaTexto(Color(Trim(l.Texto(22)))) +
         "\" style=\"" + Posicion(c) + "\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr valign=\"top\" align=\"" +
         alinea + "\"><td style=\"font-size:" + Fuente(tam) + "ex\">&nbsp;" + TextoCaption(m, l, nombre) +
         "&nbsp;</td></tr></table>\r\n";
}

std::string Imagen(const std::string& nombre, const Caja& c) {
  return "<table style=\"" + Posicion(c) +
         "\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"public/images/" +
         EscapaTexto(nombre.empty() ? "logo" : nombre) + ".gif\" width=\"100%\" height=\"100%\"></td></tr></table>\r\n";
}

std::string CasillaPrueba(TVIDUZADUDA& m, const LineaDefinicion& l, std::string nombre, const Caja& c,
                          std::vector<PruebaPedida>& pedidas) {
  std::string rotulo = l.Texto(8);
  if (nombre.empty()) nombre = Upper(rotulo);
  double tam = l.Real(9, kFuenteDefecto);
  bool fija = l.Entero(10) == 1;
  long long grupo = l.Entero(11);
  std::string entrada;
  if (grupo > 0) {
    std::string campo = NombreCampoDemo(static_cast<int>(grupo - 1));
    if (campo.empty())
      throw Error("Formulario de solicitud: el grupo de opciones " + IntToStr(grupo) +
                  " no es un dato del paciente (l\xEDnea " + IntToStr(static_cast<long long>(l.Numero())) + ")");
    std::string actual = ValorMostrado(m, campo);
    std::string estado = fija ? "checked readonly=true"
                         : (EqualsNoCase(actual, nombre) || EqualsNoCase(actual, rotulo)) ? "checked"
                                                                                           : "";
    entrada = "<input type=\"radio\"    name=\"" + campo + "\"     value=\"" + EscapaTexto(nombre + "|" + rotulo) +
              "\" " + estado + ">";
  } else {
    std::string estado;
    for (auto& p : pedidas)
      if (EqualsNoCase(p.item, "+" + nombre)) {
        p.mostrada = true;
        estado = "checked";
      }
    if (estado.empty() && fija && m.ListCampos.Valor("MODO").starts_with('C')) estado = "checked";
    entrada = "<input type=\"checkbox\" name=\"PRU-" + EscapaTexto(nombre) + "\" value=\"" + EscapaTexto(nombre) +
              "\" " + estado + ">";
  }
  // The position goes in "left:" and "top:", like every other element.
  return "<div valign=\"center\" style=\"position:absolute;left:" + Decimal(c.Izquierda(), 1) + "ex;top:" +
         Decimal(c.Arriba(), 1) + "ex;width:" + Decimal(static_cast<double>(c.x2 - c.x1) * 0.2, 1) + "ex;height:" +
         Decimal(c.Arriba(), 1) + "ex\"><label>" + entrada + "&nbsp;<span style=\"font-size:" + Fuente(tam) + "ex\">" +
         rotulo + "</span></label></div>\r\n";
}

// A data field with its label: the label text and the control go inside one
// label element, so the text names the control and a click on it reaches it.
std::string CampoDato(TVIDUZADUDA& m, const LineaDefinicion& l, const std::string& nombre, const Caja& c) {
  bool sexo = nombre == "HOMBRE" || nombre == "MUJER";
  std::string campo = sexo ? std::string("SEXO") : nombre;
  std::string entrada = ConAtributos(
      CampoFormulario(m, nombre, ValorMostrado(m, campo), static_cast<int>(l.Entero(10) * 23), l.Texto(11)),
      AtributosError(m, campo));
  std::string rotulo = l.Texto(8);
  std::string html;
  switch (l.Entero(7)) {
    case 0: html = rotulo + "<BR>" + entrada; break;
    case 1: html = entrada + "<BR>" + rotulo; break;
    default: html = rotulo + "&nbsp;" + entrada; break;
  }
  // The sex's reason goes once, after its last choice.
  return SpanEnDiv(c, l.Real(9, kFuenteDefecto),
                   "<label>" + html + "</label>" + (nombre == "HOMBRE" ? std::string() : MotivoError(m, campo)));
}

// The requested tests that the form has no box for, ticked.
std::string PruebasAdicionales(TVIDUZADUDA& m, const std::vector<PruebaPedida>& pedidas) {
  TAjustesLista a = LeeAjustesLista(m);
  TDescripciones d(m, a);
  std::string html;
  for (const auto& p : pedidas) {
    if (p.mostrada) continue;
    std::string codigo = p.item.starts_with('+') ? p.item.substr(1) : p.item;
    html += "<BR><label><input type=\"checkbox\" checked name=\"PRU-" + EscapaTexto(codigo) + "\" value=\"" +
            EscapaTexto(codigo) + "\"> " + EscapaTexto(d.DescribePrueba(codigo)) + "</label>";
  }
  return html;
}

// ---- Computed catalogue values ---------------------------------------------

std::string DescripcionMuestra(TVIDUZADUDA& m, const std::string& codigo) {
  return m.Conexion()
      .Scalar("SELECT DESCRIPCION FROM PRUEBAS WHERE CODIGO=? AND CLASE='@' AND BAJA=" + LiteralVivo(m), {codigo})
      .value_or("");
}

std::string Tubo(TVIDUZADUDA& m) {
  db::Connection& cn = m.Conexion();
  auto fila = [&](const std::string& codigo, std::string& desc, std::string& params) {
    db::Query q(cn, "SELECT DESCRIPCION,PARAMETROS FROM TUBOS WHERE CODIGO=?", {codigo}, 1);
    if (!q.Next()) return false;
    desc = q.Get(0);
    params = q.Get(1);
    return true;
  };
  std::string desc, params;
  if (!fila(m.ListCampos.Valor("TUBO"), desc, params)) return std::string();
  std::string alicuota = SettingsText(params).Valor("ALICUOTA");
  if (!alicuota.empty() && alicuota != "<Ninguno>") {
    std::string d2, p2;
    if (fila(alicuota, d2, p2)) desc = d2, params = p2;
  }
  std::string externa = SettingsText(params).Valor("EXTERNA");
  return EscapaTexto(externa.empty() ? desc : externa);
}

std::string Componentes(TVIDUZADUDA& m, const std::string& nombre) {
  std::string fondo = vv::Campo(nombre, 2, ':'), letra = vv::Campo(nombre, 3, ':');
  if (fondo.empty()) fondo = "#FFFFFF";
  if (letra.empty()) letra = "#000000";
  fondo = EscapaTexto(fondo);
  letra = EscapaTexto(letra);
  std::string html = "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\r\n<tr bgcolor=\"" + fondo +
                     "\" color=\"" + letra + "\"><td colspan=\"4\" align=\"center\">Componentes</td></tr>\r\n" +
                     "<tr bgcolor=\"" + fondo + "\" color=\"" + letra +
                     "\"><td>Tipo</td><td>C\xF3" "digo</td><td>Muestra</td><td>Descripci\xF3n</td></tr>\r\n";
  db::Connection& cn = m.Conexion();
  std::string vivo = LiteralVivo(m);
  size_t n = 0;
  for (const std::string& linea : SplitLines(m.ListCampos.Valor("ITEMS"))) {
    std::string item = Trim(linea);
    if (item.empty() || ++n > kMaxComponentes) continue;
    std::string codigo = vv::Campo(item, 1, '@'), muestra = vv::Campo(item, 2, '@');
    std::string clase, desc;
    {
      db::Query q(cn, "SELECT CLASE,DESCRIPCION FROM PRUEBAS WHERE CODIGO=? AND BAJA=" + vivo, {codigo}, 1);
      if (q.Next()) clase = Trim(q.Get(0)), desc = q.Get(1);
    }
    if (!muestra.empty()) desc += " en " + DescripcionMuestra(m, muestra);
    const char* imagen = clase == "#" ? "perfil" : clase == "1" ? "prueba" : clase == "@" ? "muestra" : "";
    html += std::string("<tr><td><input type=\"image\" src=\"public/images/") + imagen +
            ".gif\" border=\"0\" alt=\"Ver " + EscapaTexto(desc.empty() ? codigo : desc) +
            "\" onclick=\"return verprueba('" + EscapaTexto(TextoJs(codigo)) + "')\"></td><td>&nbsp;" +
            EscapaTexto(codigo) + "&nbsp;</td><td>&nbsp;" + EscapaTexto(muestra) + "&nbsp;</td><td>&nbsp;<a href=\"#" +
            EscapaTexto(codigo) + "\">" + EscapaTexto(desc) + "</a>&nbsp;</td></tr>\r\n";
  }
  return html + "</table>\r\n";
}

}  // namespace

std::string ValorCalculado(TVIDUZADUDA& m, const std::string& nombre) {
  const TListCampos& c = m.ListCampos;
  if (nombre == "SECCION")
    return EscapaTexto(m.Conexion()
                           .Scalar("SELECT DESCRIPCION FROM SECCION WHERE SECCION1=? AND SECCION2=? AND SECCION3=? AND "
                                   "BAJA=" + LiteralVivo(m),
                                   {c.Valor("SECCION1"), c.Valor("SECCION2"), c.Valor("SECCION3")})
                           .value_or(""));
  if (nombre == "TUBO") return Tubo(m);
  if (nombre == "MUESTRA") return EscapaTexto(DescripcionMuestra(m, c.Valor("MUESTRA")));
  if (nombre == "CLASE") {
    std::string clase = c.Valor("CLASE");
    return clase == "#" ? "Perfil" : clase == "1" ? "Prueba" : clase == "@" ? "Tipo de Muestra" : "";
  }
  if (nombre == "VALREF")
    return "<TT>" + EscapaTexto(TextoValRef('X', "", c.Valor("ITEMS"), 0, nullptr, nullptr)) + "</TT>";
  if (nombre == "COMPO" || nombre.starts_with("COMPO:")) return Componentes(m, nombre);
  return std::string();
}

std::string ValorCampo(TVIDUZADUDA& m, const std::string& nombre, const std::string& subnombre) {
  if (subnombre.empty()) {
    std::string calculado = ValorCalculado(m, nombre);
    if (!calculado.empty()) return calculado;
    return EscapaTexto(ValorMostrado(m, nombre));
  }
  std::string valor = m.ListCampos.Valor(nombre);
  std::string sub = SettingsText(valor).Valor(subnombre);
  if (sub.empty()) sub = m.ListCampos.Valor(subnombre);
  std::string mayus = Upper(sub);
  if (mayus == "S" || mayus == "SI" || mayus == "S\xCD") return "checked";
  return EscapaTexto(sub);
}

std::string CampoFormulario(TVIDUZADUDA& m, const std::string& nombre, const std::string& valor, int ancho,
                            const std::string& codigos) {
  if (ancho == 0 || nombre == "FNAC") ancho = 92;
  std::string estilo = "style=\"font-size:100%;width:" + Decimal(static_cast<double>(ancho) * 0.16, 1) + "ex\"";
  std::string v = EscapaTexto(valor);
  if (nombre == "HOMBRE" || nombre == "MUJER") {
    bool hombre = nombre == "HOMBRE";
    std::string mayus = Upper(valor);
    bool marcado = hombre ? (valor == "H" || valor == "1" || mayus == "HOMBRE")
                          : (valor == "M" || valor == "2" || mayus == "MUJER");
    return std::string("<input type=\"radio\" name=\"SEXO\" value=\"") + (hombre ? "H" : "M") + "\" " +
           (marcado ? "checked" : "") + ">";
  }
  if (nombre == "CITA") return "<input type=\"hidden\" name=\"CITA\" value=\"" + v + "\">" + v;
  std::string n = EscapaTexto(nombre);
  if (IndiceCampoDemo(nombre) < 0) {
    bool fecha = nombre == "FECHA" || nombre == "FNAC";
    if (fecha) {
      auto entero = ParseInt(Trim(valor));
      if (entero && *entero > 0) v = EscapaTexto(TextoFechaNumerica(static_cast<int>(*entero)));
    }
    std::string clase = fecha || nombre == "EDAD" ? "class=\"numero\"" : "";
    return "<input " + clase + " " + estilo + " type=\"text\" name=\"" + n + "\" value=\"" + v + "\" " +
           (nombre == "FECHA" ? "onkeydown=\"FechaActual()\"" : "") + " " + (fecha ? "maxlength=\"10\"" : "") + ">";
  }
  std::string actual = vv::Campo(valor, 1, '|');
  db::Connection& cn = m.Conexion();
  if (Trim(codigos).empty()) return "<input " + estilo + " type=\"text\" name=\"" + n + "\" value=\"" + v + "\">";
  // An option carries "code|description", the form of the one-code field,
  // so that a request sent back shows the same choice selected.
  auto opcion = [&](const std::string& codigo, const std::string& desc, bool elegida) {
    return "<option value=\"" + EscapaTexto(codigo + "|" + desc) + "\" " + (elegida ? "selected" : "") + ">" +
           EscapaTexto(desc) + "</option>";
  };
  std::string html = "<select name=\"" + n + "\">\r\n";
  if (Trim(codigos) == "*") {
    html += "<option value=\"\"></option>\r\n";
    db::Query q(cn, "SELECT CODIGO,DESCRIPCION FROM CODIGOS WHERE BLOQUE=? ORDER BY CODIGO", {nombre});
    while (q.Next()) html += opcion(q.Get(0), q.Get(1), q.Get(0) == actual);
    return html + "</select>\r\n";
  }
  std::vector<std::string> lista;
  for (size_t i = 1, total = static_cast<size_t>(CuentaPartes(codigos, ',')); i <= total; ++i) {
    std::string c = Trim(vv::Campo(codigos, static_cast<int>(i), ','));
    if (!c.empty()) lista.push_back(c);
  }
  std::map<std::string, std::string> descripciones;
  {
    db::Query q(cn, "SELECT CODIGO,DESCRIPCION FROM CODIGOS WHERE BLOQUE=?", {nombre});
    while (q.Next()) descripciones.emplace(q.Get(0), q.Get(1));
  }
  auto descripcion = [&](const std::string& codigo) {
    auto it = descripciones.find(codigo);
    return it == descripciones.end() ? std::string() : it->second;
  };
  if (lista.size() == 1) {
    std::string desc = descripcion(lista[0]);
    return "<input type=\"hidden\" name=\"" + n + "\" value=\"" + EscapaTexto(lista[0] + "|" + desc) + "\"> " +
           EscapaTexto(desc);
  }
  for (size_t i = 0; i < lista.size(); ++i)
    html += opcion(lista[i], descripcion(lista[i]), actual.empty() ? i == 0 : lista[i] == actual);
  return html + "</select>\r\n";
}

std::string FormularioPeticion(TVIDUZADUDA& m, int desplaza) {
  const TUSRWEB& u = m.Usuario;
  std::vector<PruebaPedida> pedidas = PruebasPedidas(m);
  std::string definicion;
  if (!u.Modelo1.empty())
    definicion = m.Conexion().Scalar("SELECT DEFINICION FROM SCANDEF WHERE CODIGO=?", {u.Modelo1}).value_or("");
  if (definicion.empty()) Escribe("Formulario de solicitud sin definici\xF3n: " + u.Modelo1);
  std::vector<std::string> lineas = SplitLines(definicion);
  if (lineas.size() > kMaxElementos) throw Error("Formulario de solicitud con demasiados elementos: " + u.Modelo1);
  std::string html, ultimoRotulo;
  for (size_t i = 0; i < lineas.size(); ++i) {
    LineaDefinicion l(lineas[i], i + 1);
    std::string letra = Trim(l.Texto(1));
    std::string nombre = Upper(Trim(l.Texto(2)));
    if (letra == "C" && l.Entero(21) != 2) ultimoRotulo = TextoPlano(l);
    if (letra == "B") {
      if (EqualsNoCase(nombre, u.Modelo1) || (!u.Modelo3.empty() && EqualsNoCase(nombre, u.Modelo3)))
        html += PanelSolicitud(m, CajaDe(l, desplaza));
    } else if (letra == "C") {
      html += Rotulo(m, l, nombre, CajaDe(l, desplaza), ultimoRotulo);
    } else if (letra == "G") {
      html += Imagen(nombre, CajaDe(l, desplaza));
    } else if (letra == "M") {
      html += CasillaPrueba(m, l, nombre, CajaDe(l, desplaza), pedidas);
    } else if (letra == "T") {
      html += CampoDato(m, l, nombre, CajaDe(l, desplaza));
    }
  }
  std::string extra = PruebasAdicionales(m, pedidas);
  size_t marca = html.find(kMarcaAdicional);
  if (marca == std::string::npos) return extra + html;
  return html.replace(marca, 3, extra);
}

namespace {

// The names of the data fields (T elements) of the user's form.
std::vector<std::string> CamposDelFormulario(TVIDUZADUDA& m) {
  std::vector<std::string> r;
  const TUSRWEB& u = m.Usuario;
  if (u.Modelo1.empty()) return r;
  std::string definicion =
      m.Conexion().Scalar("SELECT DEFINICION FROM SCANDEF WHERE CODIGO=?", {u.Modelo1}).value_or("");
  std::vector<std::string> lineas = SplitLines(definicion);
  for (size_t i = 0; i < lineas.size() && i < kMaxElementos; ++i) {
    LineaDefinicion l(lineas[i], i + 1);
    if (Trim(l.Texto(1)) == "T") r.push_back(Upper(Trim(l.Texto(2))));
  }
  return r;
}

// A complete date (day, month and year) typed in a form, 0 when it is not one.
int FechaCompleta(const std::string& texto) {
  int f = LeeFecha(Trim(texto));
  return f % 100 == 0 || f / 100 % 100 == 0 ? 0 : f;
}

}  // namespace

bool CompruebaSolicitud(TVIDUZADUDA& m) {
  const TListCampos& c = m.ListCampos;
  std::vector<std::string> campos = CamposDelFormulario(m);
  auto pide = [&](const char* nombre) { return std::find(campos.begin(), campos.end(), nombre) != campos.end(); };
  auto& errores = m.ErroresSolicitud;
  errores.clear();
  if (pide("APE1") && Trim(c.Valor("APE1")).empty()) errores.push_back({"APE1", "Escriba el primer apellido."});
  if (pide("NOMBRE") && Trim(c.Valor("NOMBRE")).empty()) errores.push_back({"NOMBRE", "Escriba el nombre."});
  if ((pide("HOMBRE") || pide("MUJER")) && Trim(c.Valor("SEXO")).empty())
    errores.push_back({"SEXO", "Elija hombre o mujer."});
  if (pide("FNAC")) {
    std::string fnac = Trim(c.Valor("FNAC"));
    int f = FechaCompleta(fnac);
    if (fnac.empty()) errores.push_back({"FNAC", "Escriba la fecha de nacimiento (dd/mm/aaaa)."});
    else if (f == 0) errores.push_back({"FNAC", "No es una fecha v\xE1lida: escr\xED" "bala como dd/mm/aaaa."});
    else if (f > FechaAEntero(Ahora())) errores.push_back({"FNAC", "La fecha de nacimiento es posterior a hoy."});
  }
  std::string fecha = Trim(c.Valor("FECHA"));
  if (!fecha.empty() && FechaCompleta(fecha) == 0)
    errores.push_back({"FECHA", "No es una fecha v\xE1lida: escr\xED" "bala como dd/mm/aaaa."});
  bool pruebas = !Trim(c.Valor("PRUEBAS")).empty();
  for (const auto& [nombre, valor] : c.Lineas())
    if (StartsWithNoCase(nombre, "PRU-") && !valor.empty()) pruebas = true;
  if (!pruebas) errores.push_back({"PRUEBAS", "Marque al menos una prueba."});
  if (errores.empty()) return true;
  std::string resumen;
  for (const auto& [nombre, motivo] : errores) resumen += (resumen.empty() ? "" : " ") + motivo;
  m.MensajeError = "La solicitud no se ha enviado: " + resumen;
  Escribe("Solicitud incompleta: " + std::to_string(errores.size()) + " campos");
  return false;
}

long long NumeroSolicitudNuevo() {
  long long fecha = FechaAEntero(Ahora()) % 1000000;
  return fecha * 10000 + NumeroAleatorio(10000);
}

std::string DescripcionCampo(TVIDUZADUDA& m, const std::string& nombre) {
  std::string valor = m.ListCampos.Valor(nombre);
  std::string codigo = Trim(vv::Campo(valor, 1, '|')), descripcion = Trim(vv::Campo(valor, 2, '|'));
  if (!descripcion.empty()) return EscapaTexto(descripcion);
  if (codigo.empty()) return std::string();
  descripcion = m.Conexion()
                    .Scalar("SELECT DESCRIPCION FROM CODIGOS WHERE BLOQUE=? AND CODIGO=?", {nombre, codigo})
                    .value_or("");
  return EscapaTexto(Trim(descripcion).empty() ? codigo : Trim(descripcion));
}

}  // namespace vv
