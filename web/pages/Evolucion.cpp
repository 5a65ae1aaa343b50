#include "web/pages/Evolucion.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "kernel/Cifrado.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/OdbcTransaction.h"
#include "report/Graficos.h"
#include "web/Auditoria.h"
#include "web/Plantillas.h"
#include "web/Viduzaduda.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

constexpr int kColumnas = 10;
// A patient's history of analyses is long but not endless; the page pages
// through at most this many of the newest.
constexpr int kMaxAnalisis = 2000;
constexpr int kMaxValoresAnalisis = 2000;

const char* const kInicioPagina =
    "<html><head><style type=\"text/css\"> .cabeza { background-color: #D5D77B;}  .dos    { background-color: "
    "#F5F79B;} </style></head><body><br>";

struct Analisis {
  std::string sid, fecha, demos;
};

// One value of the table: test, sample, column, value, status and date.
struct Valor {
  std::string prueba, muestra, columna, valor, status, fecha;
};

struct Prueba {
  std::string descripcion, items, unidades, clave, s1, s2, s3;
};

// The patient of the analysis of the lists' evolution button, when the
// session may see that analysis.
std::string PidDeAnalisis(TVIDUZADUDA& m) {
  long long sid = NumeroCampo(m, "XSID", false);
  long long fecha = NumeroCampo(m, "XFECHA", true);
  if (sid <= 0 || fecha <= 0) return std::string();
  TAjustesLista a = LeeAjustesLista(m);
  db::Params p{std::to_string(sid), std::to_string(fecha)};
  std::string cond = CondicionUsuario(m, a, true, p);
  db::Query q = m.Nucleo().Consulta(
      "SELECT B.PID FROM ADATOS B WHERE B.SID=? AND B.FECHA=? AND B.BAJA=" + a.T3000 + cond, p, 1);
  return q.Next() ? Trim(q.Get(0)) : std::string();
}

// The patient's analyses the session may list, newest first: the same
// limits as the lists (access condition, validation rule, a patient
// session's own record).
std::vector<Analisis> AnalisisVisibles(TVIDUZADUDA& m, const std::string& pid) {
  TAjustesLista a = LeeAjustesLista(m);
  db::Params p{pid};
  std::string cond = CondicionUsuario(m, a, true, p);
  db::Query q = m.Nucleo().Consulta("SELECT B.SID,B.FECHA,B.DEMOS FROM ADATOS B WHERE B.PID=? AND B.BAJA=" +
                                        a.T3000 + cond + " ORDER BY B.FECHA DESC,B.SID DESC",
                                    p, kMaxAnalisis);
  std::vector<Analisis> r;
  while (q.Next() && r.size() < static_cast<size_t>(kMaxAnalisis)) r.push_back({q.Get(0), q.Get(1), q.Get(2)});
  return r;
}

std::string Rellena(const std::string& t, size_t ancho, char relleno, bool izquierda) {
  if (t.size() >= ancho) return t;
  std::string r(ancho - t.size(), relleno);
  return izquierda ? r + t : t + r;
}

// Replaces the page placeholders in one pass, so that a value that holds
// something like a placeholder (a name typed as "[PID]") stays as typed.
std::string RellenaPlantilla(const std::string& plantilla, const std::map<std::string, std::string>& valores) {
  std::string r;
  size_t i = 0;
  while (i < plantilla.size()) {
    size_t a = plantilla.find('[', i);
    if (a == std::string::npos) break;
    size_t b = plantilla.find(']', a);
    if (b == std::string::npos) break;
    auto v = valores.find(Upper(plantilla.substr(a + 1, b - a - 1)));
    if (v == valores.end()) {
      r.append(plantilla, i, a + 1 - i);
      i = a + 1;
      continue;
    }
    r.append(plantilla, i, a - i);
    r += v->second;
    i = b + 1;
  }
  r.append(plantilla, i, std::string::npos);
  return r;
}

// A button that posts an action of this session: the session identifier
// travels in the form's body, never in an address that browsers, proxies
// and logs keep.
std::string FormularioSesion(TVIDUZADUDA& m, const std::vector<std::pair<std::string, std::string>>& campos,
                             const std::string& boton, const char* destino = nullptr) {
  std::string f = "<form class=\"en-linea\" method=\"post\" action=\"varuvaro\"";
  if (destino) f += std::string(" target=\"") + destino + "\"";
  f += "><input type=\"hidden\" name=\"SESIONID\" value=\"" + EscapaTexto(m.Usuario.SesionId) + "\">";
  for (const auto& [nombre, valor] : campos)
    f += "<input type=\"hidden\" name=\"" + nombre + "\" value=\"" + EscapaTexto(valor) + "\">";
  return f + boton + "</form>";
}

// The button to another page of the same evolution.
std::string Enlace(TVIDUZADUDA& m, const std::string& pid, int pos, const char* imagen, const char* texto) {
  return FormularioSesion(m, {{"ACCION", "EVOLUCION"}, {"PID", pid}, {"POS", std::to_string(pos)}},
                          std::string("<button type=\"submit\" class=\"pagina\"><img src=\"public/images/") + imagen +
                              "\" width=32 alt=\"\"> " + texto + "</button>");
}

// The button of the graphs document of an analysis (the report of type G):
// its tests drawn over the patient's earlier analyses, as a PDF.
std::string BotonGraficos(TVIDUZADUDA& m, const std::string& sid, const std::string& fecha) {
  return FormularioSesion(m, {{"ACCION", "INFORME"}, {"TIPO", "G"}, {"XSID", sid}, {"XFECHA", fecha}},
                          "<button type=\"submit\">Gr\xE1" "ficos en PDF (an\xE1lisis " + EscapaTexto(sid) + " del " +
                              EscapaTexto(TextoFechaNumerica(static_cast<int>(IntDef(fecha, 0)))) + ")</button>",
                          "_blank");
}

// A catalogue text written for the reports, where "[micro]" stands for the
// Greek letter of the Symbol font, as a web page shows it.
std::string TextoWeb(const std::string& texto) {
  return ReemplazaTexto(texto, "[micro]", "\xB5", kReemplazaTodo | kIgnoraMayusculas);
}

// Catalogue data of a test: description, reference items and its place in
// the catalogue (sample, group, order, sections).
class Catalogo {
 public:
  explicit Catalogo(Tnucleus& k) : k_(k) {}

  const Prueba& Busca(const std::string& codigo, const std::string& muestra) {
    std::string clave = codigo + "\x01" + muestra;
    auto c = cache_.find(clave);
    if (c != cache_.end()) return c->second;
    Prueba p;
    p.descripcion = codigo;
    db::Query q = k_.Consulta("SELECT DESCRIPCION,ITEMS,GRUPO,ORDEN,SECCION1,SECCION2,SECCION3,UNIDADES FROM PRUEBAS "
                              "WHERE CODIGO=? AND BAJA=" + k_.T3000(),
                              {codigo}, 1);
    std::string grupo, orden;
    if (q.Next()) {
      p.descripcion = q.Get(0);
      p.items = q.Get(1);
      grupo = Trim(q.Get(2));
      orden = Trim(q.Get(3));
      p.s1 = q.Get(4);
      p.s2 = q.Get(5);
      p.s3 = q.Get(6);
      p.unidades = TextoWeb(Trim(q.Get(7)));
    }
    p.clave = Rellena(muestra, 10, ' ', false) + Rellena(grupo, 8, '0', true) + Rellena(orden, 6, '0', true) +
              p.s1 + "|" + p.s2 + "|" + p.s3;
    return cache_.emplace(clave, std::move(p)).first->second;
  }

  // The description of a section row; the first live one found.
  std::string Seccion(const std::string& s1, const std::string& s2, const std::string& s3) {
    db::Query q = k_.Consulta("SELECT DESCRIPCION FROM SECCION WHERE SECCION1=? AND SECCION2=? AND SECCION3=? AND BAJA=" +
                                  k_.T3000(),
                              {s1, s2, s3}, 1);
    return q.Next() ? EscapaHTML(Trim(q.Get(0))) : std::string();
  }

 private:
  Tnucleus& k_;
  std::map<std::string, Prueba> cache_;
};

// The section heading before a test row whose sections differ from the
// previous row's. Each level is looked up under its parents, so that a
// second-level code used under two first levels gets its own title.
std::string CabeceraSecciones(Catalogo& c, const Prueba& p, const Prueba* anterior, const std::string& vacio) {
  auto conCodigo = [&](const std::string& s) { return !s.empty() && s != vacio; };
  auto parte3 = [&](const char* inicio) {
    if (!conCodigo(p.s3)) return std::string();
    std::string d = c.Seccion(p.s1, p.s2, p.s3);
    return d.empty() ? d : inicio + d + "</b>";
  };
  auto parte2 = [&](const char* inicio) {
    if (!conCodigo(p.s2)) return std::string();
    std::string d = c.Seccion(p.s1, p.s2, vacio);
    return d.empty() ? d : inicio + d + "</b>";
  };
  if (!anterior || p.s1 != anterior->s1) {
    std::string d1 = c.Seccion(p.s1, vacio, vacio);
    return (d1.empty() ? std::string() : "<b><big>" + d1 + "</big></b>") + parte2("<br><b>") + parte3("<br><b>");
  }
  if (p.s2 != anterior->s2 && conCodigo(p.s2)) return parte2("<b>") + parte3("<br><b>");
  if (p.s3 != anterior->s3 && conCodigo(p.s3)) return parte3("<b>");
  return std::string();
}

// Result states: pending (not validated, in either case of the letter) and
// validated or printed, the only values a chart draws.
bool Pendiente(const std::string& status) {
  char s = PrimerCaracter(status);
  return s != 0 && std::string_view("DFPRdr").find(s) != std::string_view::npos;
}
bool Validado(const std::string& status) {
  char s = ToUpper1252(PrimerCaracter(status));
  return s != 0 && std::string_view("GHIJVWY").find(s) != std::string_view::npos;
}

// The value in its cell: "Pendiente" while pending (an unvalidated value is
// no result to show), in red when the reference ranges of the test mark it.
std::string CeldaValor(const Valor& v, const Prueba& p, char sexo, const std::string& fnac) {
  std::string texto;
  if (Pendiente(v.status)) {
    texto = "Pendiente";
  } else {
    texto = EscapaHTML(v.valor);
    char marca = MarcaPatologica(sexo, EdadEnAnalisis(fnac, v.fecha), v.valor, 1, p.items);
    if (marca != 0 && std::string_view("<>HLPR").find(marca) != std::string_view::npos)
      texto = "<b class=rojo>" + texto + "</b>";
  }
  return "<td align=right>" + texto + "&nbsp;</td>";
}

// The reference range of a test as the reports print it (first line).
std::string RangoReferencia(const Prueba& p, char sexo, const std::string& edad) {
  return TextoWeb(Trim(Campo(TextoValRef(sexo, edad, p.items, 1, nullptr, nullptr), 1, '\r')));
}

// The heading cell of a test row: its name, sample, units and reference range.
std::string CabeceraPrueba(const Prueba& p, const std::string& muestra, const std::string& vacio,
                           const std::string& rango) {
  std::string cab = "<th align=left class=cabeza>" + EscapaHTML(p.descripcion);
  if (!muestra.empty() && muestra != vacio) cab += "<br>" + EscapaHTML(muestra);
  if (!p.unidades.empty()) cab += "<br><span class=unidades>" + EscapaTexto(p.unidades) + "</span>";
  if (!rango.empty()) cab += (p.unidades.empty() ? "<br>" : " ") + std::string("<span class=rango>") + EscapaTexto(rango) + "</span>";
  return cab + "</th>";
}

// Charts one page draws at most: each is a picture inside the page.
constexpr size_t kMaxGraficos = 60;

// The chart of one test over the shown analyses, the same drawing as the
// graphs document's, inside the page as a picture; its text alternative
// reads the values (as the table shows them, newest first) with their dates.
std::string FiguraGrafico(const Prueba& p, const std::string& rango, const std::vector<PuntoEvolucion>& puntos,
                          const std::vector<std::string>& textos) {
  std::string alt = "Gr\xE1" "fico de " + p.descripcion + (p.unidades.empty() ? "" : " (" + p.unidades + ")") + ":";
  for (size_t i = 0; i < puntos.size(); ++i)
    alt += " " + textos[i] + " el " + TextoFechaNumerica(puntos[i].fecha) + (i + 1 < puntos.size() ? ";" : ".");
  std::string png = GraficoEvolucion(p.descripcion, p.unidades, rango, puntos, FormatoGrafico::Png);
  return "<figure class=grafico><img src=\"data:image/png;base64," + CodificaBase64(png) +
         "\" width=640 height=480 alt=\"" + EscapaTexto(alt) + "\"></figure>\r\n";
}

}  // namespace

void PaginaEvolucion(TVIDUZADUDA& m, const std::string& pidPedido, int pos) {
  Tnucleus& k = m.Nucleo();
  std::string pid = Trim(pidPedido);
  if (pid.empty()) pid = PidDeAnalisis(m);
  pos = std::max(pos, 0);
  std::vector<Analisis> analisis;
  if (!pid.empty()) analisis = AnalisisVisibles(m, pid);
  if (analisis.empty()) {
    Escribe("Evolucion: ning\xFAn an\xE1lisis visible del paciente");
    throw Error("Acceso denegado");
  }
  Escribe("Evolucion: " + std::to_string(analisis.size()) + " an\xE1lisis, desde " + std::to_string(pos));

  std::string ape1, ape2, nombre, fnac;
  char sexo = 'X';
  {
    db::Query q = k.Consulta("SELECT APE1,APE2,NOMBRE,SEXO,FNAC FROM PACIENTE WHERE PID=? AND BAJA=" + k.T3000(),
                             {pid}, 1);
    if (q.Next()) {
      ape1 = q.Get(0);
      ape2 = q.Get(1);
      nombre = q.Get(2);
      sexo = (q.Get(3) + "X")[0];
      fnac = Trim(q.Get(4));
    }
  }

  std::string pagina = kInicioPagina;
  std::string demote, cabeza, pie = "</body></html>";
  std::optional<std::string> plantilla;
  if (auto ruta = FindFileNoCase(m.DirPrograma, "evo.txt")) plantilla = ReadWholeFile(*ruta);
  int total = static_cast<int>(analisis.size());
  std::map<std::string, std::string> marcas;
  if (plantilla) {
    // The line DEMOTE= names the analysis datum that heads the columns; it
    // is a setting, not part of the page.
    std::string texto;
    for (const auto& l : PartirLineas(*plantilla)) {
      if (StartsWithNoCase(l, "DEMOTE=")) demote = Trim(l.substr(7));
      else texto += l + "\r\n";
    }
    // A template that is a whole page (an html tag, with attributes or not)
    // needs no start of its own.
    size_t html = FindNoCase(texto, "<html");
    if (html != std::string::npos && html + 5 < texto.size() &&
        std::string_view("> \t\r\n").find(texto[html + 5]) != std::string_view::npos)
      pagina.clear();
    // What follows [PIE] closes the page after the table (the charts, the
    // end of the portal's page); without it the table ends the page.
    size_t p = FindNoCase(texto, "[PIE]");
    if (p != std::string::npos) {
      pie = texto.substr(p + 5);
      texto.erase(p);
    }
    marcas = {
        {"APE1", EscapaTexto(ape1)},
        {"APE2", EscapaTexto(ape2)},
        {"NOMBRE", EscapaTexto(nombre)},
        {"PID", EscapaTexto(pid)},
        {"FECHA", FormateaFechaHora("dd/mm/yyyy hh:nn", Ahora())},
        {"ANTES", pos > 0 ? Enlace(m, pid, std::max(pos - kColumnas, 0), "aleft.png", "M\xE1s recientes")
                          : std::string()},
        {"DESPUES", pos + kColumnas < total
                        ? "&nbsp; &nbsp; &nbsp; " + Enlace(m, pid, pos + kColumnas, "aright.png", "Anteriores")
                        : std::string()},
    };
    cabeza = texto;
  } else {
    pagina += "<h2>Informe Evoluci\xF3n</h2>\r\n N\xBA Historia <b>" + EscapaTexto(pid) +
              "</b><table width=95% border=1 cellspacing=0 cellspadding=0><tr class=cabeza><th>Prueba</th>";
  }

  // The columns: up to ten analyses from `pos`, and their values.
  std::vector<Valor> valores;
  std::string columnasHtml;
  int columnas = 0;
  for (int i = pos; i < total && columnas < kColumnas; ++i, ++columnas) {
    const Analisis& a = analisis[static_cast<size_t>(i)];
    std::string titulo = a.sid;
    if (!demote.empty()) {
      std::string d = ListaValores(a.demos).Valor(demote);
      if (!d.empty()) titulo = d;
    }
    columnasHtml += "<th align=center>" + EscapaTexto(titulo) + "<br>" +
              TextoFecha(static_cast<int>(IntDef(a.fecha, 0))) + "</th>";
    db::Query q = k.Consulta("SELECT PRUEBA,MUESTRA,VALOR,STATUS,FECHA FROM AVALOR WHERE SID=? AND FECHA=? AND BAJA=" +
                                 k.T3000(),
                             {a.sid, a.fecha}, kMaxValoresAnalisis);
    char col[8];
    std::snprintf(col, sizeof col, "%05d", columnas);
    for (int n = 0; q.Next() && n < kMaxValoresAnalisis; ++n)
      valores.push_back({q.Get(0), q.Get(1), col, q.Get(2), Trim(q.Get(3)), Trim(q.Get(4))});
  }
  std::sort(valores.begin(), valores.end(), [](const Valor& a, const Valor& b) {
    return std::tie(a.prueba, a.muestra, a.columna) < std::tie(b.prueba, b.muestra, b.columna);
  });

  // One row per test and sample, in catalogue order; the ranges are those of
  // the patient's age at the newest analysis shown.
  std::string edad = columnas > 0 ? EdadEnAnalisis(fnac, analisis[static_cast<size_t>(pos)].fecha) : std::string();
  bool conGraficos = FindNoCase(pie, "[GRAFICOS]") != std::string::npos;
  // The graphs document is offered for the newest shown analysis that has a
  // validated number to draw.
  int columnaGraficos = columnas;
  Catalogo catalogo(k);
  struct Fila {
    std::string clave;
    const Prueba* prueba;
    std::string cabecera, celdas, grafico;
  };
  std::vector<Fila> filas;
  std::string vacio = k.EsOracle() ? "-" : "";
  for (size_t i = 0; i < valores.size();) {
    const Valor& v0 = valores[i];
    const Prueba& p = catalogo.Busca(v0.prueba, v0.muestra);
    std::string rango = RangoReferencia(p, sexo, edad);
    std::string celdas;
    std::vector<PuntoEvolucion> puntos;
    std::vector<std::string> textos;
    int siguiente = 0;
    size_t j = i;
    for (; j < valores.size() && valores[j].prueba == v0.prueba && valores[j].muestra == v0.muestra; ++j) {
      const Valor& v = valores[j];
      int c = static_cast<int>(IntDef(v.columna, 0));
      if (c < siguiente) continue;  // a second value of the same test in one analysis
      for (; siguiente < c; ++siguiente) celdas += "<td>&nbsp;</td>";
      celdas += CeldaValor(v, p, sexo, fnac);
      ++siguiente;
      auto numero = ParseDouble(Trim(v.valor));
      if (numero && Validado(v.status)) {
        columnaGraficos = std::min(columnaGraficos, c);
        puntos.push_back({static_cast<int>(IntDef(analisis[static_cast<size_t>(pos + c)].fecha, 0)),
                          analisis[static_cast<size_t>(pos + c)].sid, *numero});
        textos.push_back(Trim(v.valor));
      }
    }
    for (; siguiente < columnas; ++siguiente) celdas += "<td>&nbsp;</td>";
    std::string grafico;
    if (conGraficos && !puntos.empty()) grafico = FiguraGrafico(p, rango, puntos, textos);
    filas.push_back({p.clave, &p, CabeceraPrueba(p, v0.muestra, vacio, rango), celdas, grafico});
    i = j;
  }
  std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) { return a.clave < b.clave; });

  marcas["BOTONGRAFICOS"].clear();
  if (columnaGraficos < columnas) {
    const Analisis& a = analisis[static_cast<size_t>(pos + columnaGraficos)];
    marcas["BOTONGRAFICOS"] = BotonGraficos(m, a.sid, a.fecha);
  }
  pagina += RellenaPlantilla(cabeza, marcas) + columnasHtml;

  std::string colspan = " colspan=" + std::to_string(columnas + 1);
  const Prueba* anterior = nullptr;
  std::string graficos;
  size_t dibujados = 0;
  for (size_t i = 0; i < filas.size(); ++i) {
    std::string seccion = CabeceraSecciones(catalogo, *filas[i].prueba, anterior, vacio);
    if (!seccion.empty()) pagina += "<tr><td" + colspan + ">" + seccion + "</td></tr>";
    pagina += std::string(i % 2 == 0 ? "<tr class=tres>" : "<tr class=dos>") + filas[i].cabecera + filas[i].celdas +
              "</tr>";
    anterior = filas[i].prueba;
    if (!filas[i].grafico.empty() && dibujados++ < kMaxGraficos) graficos += filas[i].grafico;
  }
  marcas["GRAFICOS"] = graficos.empty() ? std::string()
                                        : "<h3>Gr\xE1" "ficos de evoluci\xF3n</h3>\r\n<div class=graficos>\r\n" +
                                              graficos + "</div>\r\n";
  pagina += "</tr></table>" + RellenaPlantilla(pie, marcas);
  // Every analysis whose results the page shows is audited as consulted,
  // all its rows or none: a page whose rows cannot be written is not shown.
  db::Transaction t(m.Conexion());
  for (int i = pos; i < pos + columnas; ++i) {
    const Analisis& a = analisis[static_cast<size_t>(i)];
    AnotaConsulta(m, IntDef(a.sid, 0), static_cast<int>(IntDef(a.fecha, 0)), kModuloEvolucion);
  }
  t.Commit();
  // The portal's own tags of the template (head, menu and exit buttons)
  // after the placeholders, whose values are escaped and hold no tag.
  m.HtmlSalida = SustituyeEtiquetas(pagina, [&](const std::string& nombre, const ParametrosEtiqueta& par) {
    return PageProducerHTMLTag(m, nombre, par);
  });
}

// The user's folder lies under the program's directory and is published
// by the web server under its WEB folder; the links name its plain files.
// A user without a folder of its own, or a folder outside the program's
// directory or not published, lists nothing: the program's own directory
// holds the installation's settings and keys.
std::string ListaFicheros(TVIDUZADUDA& m) {
  std::string directo = Trim(m.Usuario.Directo);
  if (directo.empty()) return std::string();
  std::string dir = m.DirPrograma + CambiaCaracter(directo, '\\', '/');
  if (!IsDirectory(dir) || !IsInsideDir(m.DirPrograma, dir)) {
    Escribe("Dir: carpeta del usuario no v\xE1lida: " + directo);
    return std::string();
  }
  auto real = CanonicalPath(dir);
  std::string ruta = real ? *real : dir;
  size_t web = FindNoCase(ruta, "/WEB/");
  if (web == std::string::npos) {
    Escribe("Dir: la carpeta del usuario no est\xE1 publicada: " + directo);
    return std::string();
  }
  std::string camino = ruta.substr(web + 5);
  while (!camino.empty() && camino.back() == '/') camino.pop_back();
  IniFile ini;
  if (auto ajustes = FindFileNoCase(m.DirPrograma, FicheroAjustes())) ini = IniFile::Load(*ajustes);
  // The address the web server publishes the WEB folder at; its root by default.
  std::string base = ini.Lee("ACCESO", "URLFICHEROS", "/");
  std::vector<std::string> ficheros = MatchMask(ruta, "*");
  std::sort(ficheros.begin(), ficheros.end());
  std::string r;
  for (const auto& f : ficheros) {
    std::string nombre = BaseName(f);
    r += "<tr><td><a href=\"" + EscapaTexto(base + camino) + "/" + UrlCodifica(nombre) + "\" >" + EscapaTexto(nombre) +
         "</a></td></tr>";
  }
  return r;
}

}  // namespace vv
