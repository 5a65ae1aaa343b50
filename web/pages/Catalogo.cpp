#include "web/pages/Catalogo.h"

#include <vector>

#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "platform/Cp1252.h"
#include "platform/Odbc.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

constexpr int kMaxSecciones = 5000;
constexpr int kMaxPruebas = 2000;
constexpr size_t kMaxBusqueda = 40;
constexpr size_t kMaxPalabrasSeccion = 5;
// The sections one section search may take in (each adds to the query).
constexpr size_t kMaxSeccionesHalladas = 60;
// The field of the catalogue page that searches sections by name.
const char* const kCampoNombreSeccion = "NOMBRESECCION";

const char* const kSangria = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

const char* IconoClase(std::string_view clase) {
  char c = clase.empty() ? '\0' : clase[0];
  if (c == '#') return "perfil";
  if (c == '1') return "prueba";
  if (c == '@') return "muestra";
  return "cero";
}

std::string ArbolSecciones(TVIDUZADUDA& m, const TAjustesLista& a) {
  static const char* const kIconos[] = {"cero", "uno", "dos", "tres"};
  std::string html = "<TABLE class=\"seccion\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\r\n";
  db::Query q(m.Conexion(),
              "SELECT SECCION1, SECCION2, SECCION3, DESCRIPCION FROM SECCION WHERE BAJA=" + a.T3000 +
                  " ORDER BY GRUPO, SECCION1, SECCION2, SECCION3",
              {}, kMaxSecciones);
  while (q.Next()) {
    const std::string &s1 = q.Get(0), &s2 = q.Get(1), &s3 = q.Get(2);
    std::string desc = EscapaTexto(q.Get(3));
    int nivel = !s3.empty() ? 3 : !s2.empty() ? 2 : !s1.empty() ? 1 : 0;
    std::string atributos, clic;
    if (nivel == 3) atributos = "ID=\"" + EscapaTexto(s1 + "_" + s2) + "\" style=\"display:none\"";
    if (nivel == 2) atributos = "ID=\"" + EscapaTexto(s1) + "\" style=\"display:none\"";
    if (nivel == 2) clic = "onclick=\"visualiza('" + TextoJs(s1 + "_" + s2) + "')\" onmouseover=\"over()\"";
    if (nivel == 1) clic = "onclick=\"visualiza('" + TextoJs(s1) + "')\" onmouseover=\"over()\"";
    std::string imagen = Rellena("<img src=\"public/images/%s.gif\" border=\"0\" %s alt=\"\">", {kIconos[nivel], clic});
    std::string sangria;
    for (int i = 0; i < nivel; ++i) sangria += kSangria;
    html += Rellena("<tr %s><td>%s %s <input type=\"image\" src=\"public/images/consulta.gif\" alt=\"B\xFAsqueda en %s\" "
                    "onclick=\"seccion('%s-%s-%s')\"> %s </td></tr>\r\n",
                    {atributos, sangria, imagen, desc, TextoJs(s1), TextoJs(s2), TextoJs(s3), desc});
  }
  return html + "</TABLE\r\n";
}

std::string CabeceraPruebas() {
  return "<CENTER><TABLE class=\"listado\" cellspacing=\"0\" cellpadding=\"4\">\r\n"
         "<TR class=\"cablistado\"><TD></TD><TD></TD><TD>C\xF3" "digo</TD><TD>Descripci\xF3n</TD><TD>Opcional</TD>"
         "<TD>Secci\xF3n</TD></TR>\r\n";
}

std::string CasillaPrueba(const std::string& codigo, const std::string& descripcion) {
  std::string c = EscapaTexto(codigo);
  return "<input type=\"checkbox\" name=\"PRU-" + c + "\" id=\"" + c + "\" value=\"" + EscapaTexto(descripcion) + "\">";
}

const char* const kColumnasPrueba =
    "SELECT P.CODIGO, P.DESCRIPCION, P.OPCIONAL, P.CLASE, P.MUESTRA, S.DESCRIPCION FROM PRUEBAS P "
    "LEFT JOIN SECCION S ON S.SECCION1=P.SECCION1 AND S.SECCION2=P.SECCION2 AND S.SECCION3=P.SECCION3 AND S.BAJA=";

// One test row; `microbiologia` keeps the layout of the microbiology list.
std::string FilaPrueba(const db::Query& q, size_t n, bool casilla, bool microbiologia) {
  const std::string& codigo = q.Get(0);
  std::string c = casilla ? CasillaPrueba(codigo, q.Get(1)) : std::string();
  // The picture button names the test it opens, for readers that cannot see it.
  const char* formato =
      microbiologia
          ? "<TR class=\"%s\"><TD>%s</TD><TD><input type=\"image\" src=\"public/images/%s.gif\" alt=\"Ficha de %s\" "
            "border=\"0\" onclick=\"return prueba('%s')\"><TD>%s</TD><TD>%s</TD><TD align=\"right\">%s</TD><TD>%s</TD>"
            "</TR>\r\n"
          : "<TR class=\"%s\"><TD>%s</TD><TD><input type=\"image\" src=\"public/images/%s.gif\" alt=\"Ficha de %s\" "
            "border=\"0\" onclick=\"return prueba('%s')\"></TD><TD>%s</TD><TD>%s</TD><TD align=\"right\">%s</TD>"
            "<TD>%s</TD></TR>\r\n";
  return Rellena(formato, {ClaseFila(n), c, IconoClase(q.Get(3)), EscapaTexto(codigo), TextoJs(codigo),
                           EscapaTexto(codigo), EscapaTexto(q.Get(1)), EscapaTexto(q.Get(2)), EscapaTexto(q.Get(5))});
}

// The three section codes of SECTOR ("01-02-03"); missing parts are empty.
std::vector<std::string> CodigosSeccion(const std::string& sector) {
  std::vector<std::string> r;
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (i > sector.size()) {
      r.emplace_back();
      continue;
    }
    size_t f = sector.find('-', i);
    if (f == std::string::npos) f = sector.size();
    r.push_back(sector.substr(i, f - i));
    i = f + 1;
  }
  return r;
}

// A section's tests are those of the section and of every section below it:
// an empty code matches any code at its level ("01--" is section 01 with
// its subsections). Without this a top-level section whose tests all sit in
// subsections would list nothing.
std::string CondicionSeccion(const std::vector<std::string>& codigos, db::Params& params) {
  static const char* const kColumnas[] = {"P.SECCION1", "P.SECCION2", "P.SECCION3"};
  std::string cond;
  for (size_t k = 0; k < 3 && k < codigos.size(); ++k) {
    if (codigos[k].empty()) continue;
    cond += std::string(cond.empty() ? "" : " AND ") + kColumnas[k] + "=?";
    params.push_back(codigos[k]);
  }
  return cond.empty() ? "1=1" : cond;
}

// The sections whose description holds every word of `nombre`, without
// regard to case or accents (the words a user types rarely carry the
// section's accents). The sections are few, so they are matched here rather
// than by the database, whose folding of accented letters varies.
std::vector<std::vector<std::string>> SeccionesPorNombre(TVIDUZADUDA& m, const TAjustesLista& a,
                                                         const std::string& nombre) {
  std::vector<std::string> palabras;
  std::string clave = SelectorNombre(nombre);
  for (size_t i = 0; i < clave.size() && palabras.size() < kMaxPalabrasSeccion;) {
    size_t f = clave.find(' ', i);
    if (f == std::string::npos) f = clave.size();
    if (f > i) palabras.push_back(clave.substr(i, f - i));
    i = f + 1;
  }
  std::vector<std::vector<std::string>> r;
  if (palabras.empty()) return r;
  db::Query q(m.Conexion(), "SELECT SECCION1, SECCION2, SECCION3, DESCRIPCION FROM SECCION WHERE BAJA=" + a.T3000,
              {}, kMaxSecciones);
  while (q.Next() && r.size() < kMaxSeccionesHalladas) {
    std::string desc = " " + SelectorNombre(q.Get(3)) + " ";
    bool todas = true;
    for (const auto& p : palabras) todas = todas && desc.find(p) != std::string::npos;
    if (todas) r.push_back({q.Get(0), q.Get(1), q.Get(2)});
  }
  return r;
}

// The tests found by the search text, in the section of the request, or in
// the sections named by the section search.
std::string ListaPruebas(TVIDUZADUDA& m, int tipo) {
  TAjustesLista a = LeeAjustesLista(m);
  std::string b = Upper(Trim(m.ListCampos.Valor("BUSCADOR")));
  std::string s = Upper(Trim(m.ListCampos.Valor("SECTOR")));
  std::string nombre = Trim(m.ListCampos.Valor(kCampoNombreSeccion));
  if (b.size() > kMaxBusqueda) b.resize(kMaxBusqueda);
  if (nombre.size() > kMaxBusqueda) nombre.resize(kMaxBusqueda);
  if (b.empty() && s.empty() && nombre.empty()) return ArbolSecciones(m, a);

  db::Params params;
  std::string sql = kColumnasPrueba + a.T3000 + " WHERE P.BAJA=" + a.T3000;
  if (tipo == 1 && m.CatalogoLibre)
    sql += " AND EXISTS (SELECT C.CODIGO FROM CATALOGO C WHERE C.CODIGO=P.CODIGO AND C.ESTADO='S')";
  else
    sql += " AND P.SELECCIONABLE IN ('S','R')";
  if (!b.empty()) {
    sql += " AND (P.CODIGO LIKE ? ESCAPE '\\' OR P.OPCIONAL=?";
    params.push_back("%" + PatronComienzo(b));
    params.push_back(b);
    std::string fon = PatronFonetico(b);
    if (!fon.empty()) {
      sql += " OR P.SOUNDEX LIKE ?";
      params.push_back(fon);
    }
    sql += ")";
  } else if (!s.empty()) {
    sql += " AND " + CondicionSeccion(CodigosSeccion(s), params);
  } else {
    std::string alguna;
    for (const auto& codigos : SeccionesPorNombre(m, a, nombre))
      alguna += std::string(alguna.empty() ? "" : " OR ") + "(" + CondicionSeccion(codigos, params) + ")";
    sql += " AND (" + (alguna.empty() ? std::string("1=0") : alguna) + ")";
  }
  sql += " ORDER BY P.DESCRIPCION, P.CODIGO" + ClausulaLimite(a, kMaxPruebas);
  Escribe(sql);
  bool casillas = m.ListCampos.Valor("ACCION") == "MASPRUEBAS";
  std::string html = CabeceraPruebas();
  db::Query q(m.Conexion(), sql, params, kMaxPruebas);
  size_t n = 0;
  while (q.Next() && n < static_cast<size_t>(kMaxPruebas)) {
    html += FilaPrueba(q, n, casillas && q.Get(4) != "*", false);
    ++n;
  }
  return html + "</TABLE></CENTER>\r\n";
}

std::string ListaMicrobiologia(TVIDUZADUDA& m) {
  TAjustesLista a = LeeAjustesLista(m);
  std::string sql = kColumnasPrueba + a.T3000 + " WHERE P.BAJA=" + a.T3000 +
                    " AND P.MUESTRA='*' AND P.SELECCIONABLE IN ('S','R') ORDER BY P.DESCRIPCION, P.CODIGO";
  std::string html = CabeceraPruebas();
  db::Query q(m.Conexion(), sql, {}, kMaxPruebas);
  size_t n = 0;
  while (q.Next() && n < static_cast<size_t>(kMaxPruebas)) {
    html += FilaPrueba(q, n, true, true);
    ++n;
  }
  return html + "</TABLE></CENTER>\r\n";
}

}  // namespace

std::string ListaCatalogo(TVIDUZADUDA& m, const std::string& etiqueta) {
  if (etiqueta == "LISTACAT") return ListaPruebas(m, 1);
  if (etiqueta == "LISTACAT2") return ListaPruebas(m, 2);
  if (etiqueta == "LISTACATM") return ListaMicrobiologia(m);
  return "";
}

void EntradaCatalogo(TVIDUZADUDA& m, const std::string& campo) {
  TAjustesLista a = LeeAjustesLista(m);
  std::string codigo = Trim(campo);
  if (codigo.empty() || codigo.size() > 40) return;
  {
    db::Query q(m.Conexion(), "SELECT * FROM PRUEBAS WHERE CODIGO=? AND BAJA=" + a.T3000, {codigo}, 1);
    if (!q.Next()) return;
    for (int i = 0; i < q.ColumnCount(); ++i) m.ListCampos.Pon(Upper(q.ColumnNames()[static_cast<size_t>(i)]), q.Get(i));
  }
  auto datos = m.Conexion().Scalar("SELECT DATOS FROM CATALOGO WHERE CODIGO=? AND ESTADO='S'", {codigo});
  if (!datos) return;
  ListaValores lineas(*datos);
  for (const std::string& l : lineas.Lineas()) {
    size_t eq = l.find('=');
    if (eq == std::string::npos || eq < 2) continue;
    m.ListCampos.Pon(l.substr(1, eq - 1), l.substr(eq + 1));
  }
}

}  // namespace vv
