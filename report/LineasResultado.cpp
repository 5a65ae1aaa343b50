// How each report line is printed: the automatic results table and its
// column layout, the print templates, and the values that field tokens ask
// for (value with unit conversion and decorations, units, reference values,
// pathological marks, comment data, signers, outside-laboratory footnotes
// and section dates).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "kernel/Traductor.h"
#include "kernel/VariablesGuion.h"
#include "platform/Cp1252.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

const char* const kFilaComentario = "<TR><TD COLSPAN=\"%d\">%s</TD></TR>";

std::string Numero(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

// The factor and decimals a value is printed with in its units.
void Conversion(const tItemPrueba& it, bool segundas, bool usaDecimal, double& factor, int& decimales) {
  factor = segundas ? it.factorUI : (usaDecimal ? 1 : it.factor);
  decimales = segundas || usaDecimal ? it.decimalesUI : it.decimales;
}

}  // namespace

// ---- The results table ----------------------------------------------------

DisenoTabla CompilaDiseno(const std::vector<std::string>& lineas, const ListaValores* idioma,
                          const std::string& hdrtr, const std::string& hdrtd) {
  static const struct {
    char tipo;
    const char* campo;
  } kTipos[] = {{'D', "DESCRIPCION"}, {'R', "RESULTADO"},    {'U', "UNIDADES"},
                {'V', "VALREF"},      {'P', "PATOLOGICO"},   {'C', "COMENTARIO"},
                {'r', "UI_RESULTADO"}, {'u', "UI_UNIDADES"}, {'v', "UI_VALREF"}};
  DisenoTabla d;
  std::string celdas, cabeceras;
  bool avisado = false;
  for (const auto& l : lineas) {
    char tipo = PrimerCaracter(Campo(l, 1, '\\'));
    const char* campo = nullptr;
    for (const auto& t : kTipos)
      if (t.tipo == tipo) campo = t.campo;
    if (!campo) continue;
    std::string celda = std::string("[") + (PrimerCaracter(Campo(l, 2, '\\')) == 'A' ? ":" : "") + campo + "]";
    char estilo = PrimerCaracter(Campo(l, 4, '\\'));
    if (estilo == 'N' || estilo == 'R') celda = "<B>" + celda + "</B>";
    if (estilo == 'C' || estilo == 'R') celda = "<I>" + celda + "</I>";
    long long talla = IntDef(Trim(Campo(l, 5, '\\')), 0);
    if (talla > 0 && talla < 10) celda = "<FONT SIZE=\"+" + IntToStr(talla) + "\">" + celda + "</FONT>";
    if (talla < 0 && talla > -10) celda = "<FONT SIZE=\"-" + IntToStr(-talla) + "\">" + celda + "</FONT>";
    if (tipo != 'V' && tipo != 'v') celda = "&nbsp;" + celda + "&nbsp;";
    std::string atributos;
    char alinea = PrimerCaracter(Campo(l, 6, '\\'));
    if (alinea == 'C') atributos = " ALIGN=\"CENTER\"";
    else if (alinea == 'D') atributos = " ALIGN=\"RIGHT\"";
    else if (alinea == 'I') atributos = " ALIGN=\"LEFT\"";
    long long ancho = IntDef(Trim(Campo(l, 7, '\\')), 0);
    if (ancho == 1 || ancho == 2) ancho = 3;
    if (ancho > 80) ancho = 80;
    if (ancho > 0) atributos += " WIDTH=" + IntToStr(ancho) + "%";
    celdas += "<TD" + atributos + ">" + celda + "</TD>";
    std::string titulo = Traduce(idioma, Campo(l, 3, '\\'));
    std::vector<ArgumentoFormato> v = {atributos, titulo.empty() ? std::string() : "<xx>" + titulo + "</xx>"};
    auto th = hdrtd.empty() ? std::nullopt : FormatoAjuste(hdrtd, v);
    if (!th && !hdrtd.empty() && !avisado) {
      Escribe("Informe: formato HDRTD no v\xE1lido: " + hdrtd);
      avisado = true;
    }
    cabeceras += th ? *th : *FormatoAjuste("<TH%s>&nbsp;%s&nbsp;</TH>", v);
    ++d.columnas;
  }
  d.cabecera = hdrtr + cabeceras + "</TR>";
  d.fila = "<TR VALIGN=\"TOP\">" + celdas + "</TR>";
  return d;
}

void TDMImprime::Impl::AbreTabla() {
  std::vector<std::string> l = PartirLineas(seccion.impresion);
  RecortaLineas(l);
  if (l.empty()) l = disenoDefecto;
  tabla = CompilaDiseno(l, &textosIdioma, TextoParametro("HDRTR"), TextoParametro("HDRTD"));
  if (tabla.columnas == 0) return;
  columnas = tabla.columnas;
  bool sinCabecera = PrimerCaracter(TextoParametro("HDR")) == 'N';
  if (sinCabecera) Corre("<!--ZEPAL TABLA CABECERA=\"0\"-->");
  Corre(TextoParametro("TABLE") + TextoParametro("HDRLINE"));
  if (!sinCabecera) Corre(tabla.cabecera);
}

void TDMImprime::Impl::CierraTabla() {
  if (columnas == 0) return;
  Corre("</TABLE>");
  if (PrimerCaracter(TextoParametro("HDR")) == 'N') Corre("<!--ZEPAL TABLA CABECERA=\"1\"-->");
  columnas = 0;
}

// ---- Printing a line --------------------------------------------------------

void TDMImprime::Impl::ImprimeItem(int pagina, char modoTabla) {
  tItemPrueba* it = Actual();
  if (!it || it->estado == 'X') return;
  elegido = it;
  ++impresosCuenta;
  bool junto = pagina == 3 || (pagina != 4 && columnas == 0 && it->estado == 'T' && modoTabla != '0');
  if (pagina == 4) Corre("<!--ZEPAL PAG-->");
  if (junto) Corre("<!--ZEPAL PARRAFO-->");
  if (modoTabla == '0' && columnas == 0) AbreTabla();

  std::string plantilla = TextoParametro("PLANTILLA");
  std::string lineas = it->impresion;
  auto filaComentario = [&] {
    Corre(*FormatoAjuste(kFilaComentario, {static_cast<long long>(columnas), TextoParametro("FMTCOM")}));
  };
  if (columnas > 0 && (it->estado == 'C' || it->estado == 'N')) {
    if (!plantilla.empty()) {
      lineas = plantilla;
    } else {
      Corre(tabla.fila);
      if (it->disponible && it->usosComentario == 0 && !it->comentario.empty()) filaComentario();
    }
  } else if (!Trim(it->impresion).empty() && !plantilla.empty()) {
    lineas = plantilla;
  }
  std::vector<std::string> l = PartirLineas(lineas);
  if (!Trim(lineas).empty()) {
    if (columnas > 0 && !StartsWithNoCase(Trim(l.front()), "<TR")) {
      l.insert(l.begin(), *FormatoAjuste("<TR><TD COLSPAN=\"%d\">", {static_cast<long long>(columnas)}));
      l.push_back("</TD></TR>");
    }
    CorreLineas(l);
    if (it->disponible && it->usosComentario == 0 && !it->comentario.empty() && it->estado == 'T') {
      if (columnas == 0) Corre(TextoParametro("AUTOCOM"));
      else filaComentario();
    }
  }
  if (modoTabla != '0' || pagina == 3 || pagina == 4 || pagina == 5) CierraTabla();
  if (junto) Corre("<!--ZEPAL /PARRAFO-->");
  switch (it->tipo) {
    case 'C': TablaCurva(*it); break;
    case 'G':
    case 'J': ImagenResultado(*it); break;
    case 'M': ImprimeAntibiograma(*it); break;
    case 'P': ImprimePlanilla(*it); break;
    default: break;
  }
}

void TDMImprime::Impl::ImprimePendientes(int desde, int hasta) {
  int guardado = actual;
  for (int i = desde; i <= hasta && i <= static_cast<int>(items.size()); ++i) {
    const tItemPrueba& it = items[static_cast<size_t>(i) - 1];
    if (it.estado < 'A' || it.estado > 'Z' || it.salidas > 0 || !it.disponible) continue;
    actual = i;
    ImprimeItem(estadoPagina, '0');
  }
  actual = guardado;
}

// ---- Values -------------------------------------------------------------------

char TDMImprime::Impl::SexoPaciente() {
  char s = k.Paciente.Sexo.empty() ? 'X' : k.Paciente.Sexo[0];
  if (s == 'X') {
    char d = PrimerCaracter(TextoParametro("SEXODEFECTO"));
    if (d) s = d;
  }
  return s;
}

std::string TDMImprime::Impl::EdadPaciente() {
  return k.Paciente.Edad.empty() ? TextoParametro("EDADDEFECTO") : k.Paciente.Edad;
}

LabExterno* TDMImprime::Impl::BuscaExterno(const tItemPrueba& it) {
  auto busca = [&](const std::string& codigo) -> LabExterno* {
    for (auto& e : externos)
      if (!codigo.empty() && e.codigo == codigo) return &e;
    return nullptr;
  };
  LabExterno* e = k.ExternoFijo() ? busca(it.prueba) : nullptr;
  return e ? e : busca(it.modificador);
}

std::string TDMImprime::Impl::ValorResultado(tItemPrueba& it, bool segundas, bool decora) {
  if (segundas && it.ui.empty()) return std::string();
  if (!it.disponible) return EscapaHTML(TextoParametro("PENDIENTE"));
  char sexo = SexoPaciente();
  std::string edad = EdadPaciente();
  std::string v = TextoInterpretado(sexo, edad, it.valor, it.signo, &textosIdioma, it.items);
  if (it.comentario.empty()) it.comentario = ComentarioAutomatico(sexo, edad, it.valor, it.signo, &textosIdioma, it.items);

  bool usaDecimal = k.Ajustes().USADECIMAL;
  double factor;
  int decimales;
  Conversion(it, segundas, usaDecimal, factor, decimales);
  if (std::fabs(factor - 1) > 0.00001 || (usaDecimal && decimales >= 0)) {
    std::string signo, numero = v;
    if (!numero.empty() && (numero[0] == '<' || numero[0] == '>')) {
      signo = numero.substr(0, 1);
      numero.erase(0, 1);
    }
    auto x = ParseDouble(Trim(numero));
    if (x && std::isfinite(*x * factor) && std::fabs(*x * factor) < 1e15)
      v = signo + FormateaFijo(*x * factor + 0.000001, decimales < 0 ? 0 : decimales > 15 ? 15 : decimales);
  }
  if (!decora) return v;

  if (columnas == 0 && it.usosComentario <= 0 && v.empty()) {
    v = LimpiaBlancos(it.comentario);
    --it.usosComentario;
  }
  std::string guion = TextoParametro(it.codigo + ".#");
  if (!guion.empty()) {
    xTraductor t;
    std::string resultado = v;
    t.Resolver = [&](const std::string& nombre, bool escribir) -> std::string* {
      if (Upper(nombre) == "RESULTADO") return &resultado;
      return VariableGuion(k, nombre, escribir);
    };
    t.AlEscribir = [&](const std::string& nombre) {
      if (Upper(nombre) != "RESULTADO") VariableGuionEscrita(k, nombre);
    };
    if (t.Ejecuta(guion)) v = resultado;
    else Escribe("Informe: guion " + it.codigo + ".# : " + t.Mensaje);
  }
  std::string traducido = textosIdioma.Valor(v);
  if (!v.empty() && !traducido.empty()) v = traducido;
  v = EscapaHTML(v);
  if (it.tipo == 'M' && TextoParametro("ANTIBIOGRAMA") == "3") v += ListaGermenes(it);
  std::string patologicos = TextoParametro("PATOLOGICOS");
  if (marcaPatologicos && !patologicos.empty()) {
    char clase = MarcaPatologica(sexo, edad, it.valor, it.signo, it.items);
    if (EnLetras(clase, "<>HLPR")) v = Formatea("PATOLOGICOS", patologicos, {v}, "<B>%s</B>").value_or(v);
    std::string externo = TextoParametro("EXTERNO");
    if (!it.modificador.empty() && !externo.empty()) {
      if (LabExterno* e = BuscaExterno(it)) {
        if (e->nota == 0) {
          int maximo = 0;
          for (const auto& x : externos) maximo = std::max(maximo, x.nota);
          e->nota = maximo + 1;
        }
        v = Formatea("FLAGEXTERNO", TextoParametro("FLAGEXTERNO"), {v, static_cast<long long>(e->nota)},
                     "%s <sup>(%d)</sup>")
                .value_or(v);
      }
    }
  }
  char modoResultado = PrimerCaracter(TextoParametro("MODORESULTADO"));
  if (modoResultado == '1' && columnas > 0 && it.usosComentario <= 0 && !it.comentario.empty()) {
    if (!v.empty()) v += "&nbsp;<br>&nbsp;";
    v += EscapaHTML(LimpiaBlancos(it.comentario));
    --it.usosComentario;
  } else if (modoResultado == '2' && it.comentario.size() < 14 && it.comentario.find('*') == std::string::npos &&
             MayorQueBlanco(v)) {
    if (!it.comentario.empty()) v += " (" + EscapaHTML(LimpiaBlancos(it.comentario)) + ")";
    it.comentario.clear();
  }
  CuentaImpreso(it);
  return v;
}

std::string TDMImprime::Impl::UnidadesItem(tItemPrueba& it, bool segundas) {
  const std::string& u = segundas ? it.ui : it.unidades;
  if (!it.disponible || u.empty()) return std::string();
  return TerminaEnCifra(ValorResultado(it, segundas, false)) ? MarcaUnidades(u) : std::string();
}

std::string TDMImprime::Impl::ValoresReferencia(tItemPrueba& it, bool segundas) {
  if (!it.disponible || (segundas && it.ui.empty())) return std::string();
  std::string sinRef = TextoParametro("SINREFERENCIA");
  if (!sinRef.empty() && sinRef == it.comentario) return std::string();
  double factor;
  int decimales;
  Conversion(it, segundas, k.Ajustes().USADECIMAL, factor, decimales);
  ListaValores opciones;
  opciones.PonValor("INFERIOR", TextoParametro("INFERIOR"));
  opciones.PonValor("SUPERIOR", TextoParametro("SUPERIOR"));
  opciones.PonValor("RANGO", TextoParametro("RANGO"));
  opciones.PonValor("PONPATOS", TextoParametro("PONEPATOLOGICOS"));
  opciones.PonValor("PRIMOCOM", TextoParametro("PRIMEROCOMENTA"));
  opciones.PonValor("FACTOR", Numero(factor));
  opciones.PonValor("DECIMALES", IntToStr(decimales));
  std::string tipo = TextoParametro("TIPOVREF");
  if (tipo == "1") opciones.PonValor("UDS", segundas ? it.ui : it.unidades);
  char sexo = 'X';
  std::string edad;
  if (tipo != "2") {
    sexo = SexoPaciente();
    edad = EdadPaciente();
    if (TerminaEnCifra(edad)) edad += "a";
  }
  std::string rango;
  std::string texto = EscapaHTML(
      TextoValRef(sexo, edad, it.items, it.signo, &textosIdioma, &opciones, &k.Ajustes().SEXO, &rango));
  std::string desviamos = TextoParametro("DESVIAMOS");
  if (desviamos.empty()) return texto;
  // The deviation bar: where the value stands against the numeric range.
  std::string barra;
  std::string valor = it.valor;
  std::erase_if(valor, [](char c) { return c == '<' || c == '>' || c == '='; });
  auto bajo = ParseDouble(Trim(Campo(rango, 1, ':')));
  auto alto = ParseDouble(Trim(Campo(rango, 2, ':')));
  auto x = ParseDouble(Trim(valor));
  if (bajo && x) {
    if (*x < *bajo) barra = "*[ &nbsp;] ";
    else if (!alto || !(*alto > 0) || *x > *alto) barra = " [ &nbsp;]*";
    else if (*x < (*bajo + *alto) / 2) barra = " [* ] ";
    else barra = " [ *] ";
  }
  return "<tt><table cellspacing=0 cellpadding=0><tr><td width=\"" + desviamos + "\">" + texto +
         "</td><td valing=top>&nbsp;" + barra + "</td></tr></table></tt>";
}

std::string TDMImprime::Impl::SimboloPatologico(tItemPrueba& it) {
  std::string marcas = TextoParametro("MARCAS");
  if (!it.disponible || marcas.empty()) return std::string();
  std::string m[7];
  for (int i = 1; i <= 6; ++i) m[i] = Campo(marcas, i, '|');
  auto o = [&](int a, int b) { return !m[a].empty() ? m[a] : !m[b].empty() ? m[b] : m[1]; };
  switch (MarcaPatologica(SexoPaciente(), EdadPaciente(), it.valor, it.signo, it.items)) {
    case 'P': return m[1];
    case 'H': return o(2, 1);
    case 'L': return o(3, 1);
    case 'R': return o(4, 1);
    case '>': return o(5, 2);
    case '<': return o(6, 3);
    default: return std::string();
  }
}

std::string TDMImprime::Impl::NombreItem(tItemPrueba& it) {
  std::string n = it.titulo;
  if (!it.modificador.empty() && !TextoParametro("EXTERNO").empty() && BuscaExterno(it)) {
    std::string fmt = TextoParametro("NOMEXTERNO");
    if (!fmt.empty()) n = Formatea("NOMEXTERNO", fmt, {n}, "").value_or(n);
  }
  std::string prov = TextoParametro("NOMPROVISIONAL");
  if (EstadoProvisional(it.status) && !prov.empty()) n = Formatea("NOMPROVISIONAL", prov, {n}, "").value_or(n);
  return n;
}

// Values the laboratory keeps in a result's comment as NAME=VALUE lines
// (anticoagulant treatment, diagnosis, INR range, next appointment).
std::string TDMImprime::Impl::DatoComentario(tItemPrueba& it, const std::string& nombre) {
  if (!it.disponible) return TextoParametro("PENDIENTE");
  ListaValores l(it.comentario);
  std::string r;
  if (nombre == "CITA") {
    int ultima = 0;
    for (const auto& linea : l.Lineas()) {
      size_t igual = linea.find('=');
      if (igual != std::string::npos) ultima = std::max(ultima, LeeFecha(Trim(linea.substr(0, igual))));
    }
    if (ultima > 0) r = TextoFecha(DiaSiguiente(ultima));
  } else {
    r = Trim(l.Valor(nombre));
    if (nombre == "ANTICOAGULANTE" && CodigoValido(r, 80)) {
      std::string d = Trim(k.ValorConsulta("SELECT DESCRIPCION FROM CONSTS WHERE BLOQUE='SINTROM' AND ITEMS=?", {r}));
      if (!d.empty()) r = d;
    }
  }
  if (!r.empty()) ++impresosCuenta;
  return r;
}

bool TDMImprime::Impl::EnSeccion(const tItemPrueba& it) const {
  return (seccion.s1.empty() || seccion.s1 == it.seccion1) && (seccion.s2.empty() || seccion.s2 == it.seccion2) &&
         (seccion.s3.empty() || seccion.s3 == it.seccion3);
}

// The report's signers: the highest-ranked validators of the selected
// section, else the signing doctor of the analysis or RESPONSABLE; under
// double validation, the analysis's second validator.
std::string TDMImprime::Impl::Firmantes(char tipo) {
  const Tadatos& a = k.Analisis;
  std::vector<std::string> codigos;
  long fecha = static_cast<long>(IntDef(a.Fecha, 0));
  if (k.FechaVal() == 0 || fecha < k.FechaVal()) {
    std::set<std::string> mejores;
    int rango = 0;
    for (const auto& it : items) {
      if (!EnSeccion(it) || !it.disponible || it.validador.empty()) continue;
      auto v = validadores.find(it.validador);
      if (v == validadores.end() || v->second < rango) continue;
      if (v->second > rango) mejores.clear();
      rango = v->second;
      mejores.insert(it.validador);
    }
    codigos.assign(mejores.begin(), mejores.end());
    if (codigos.empty()) {
      // The analysis' or the laboratory's signer stands for results validated
      // without a recorded validator; where nothing of the section is
      // validated yet (every line "Pendiente") there is nobody to name.
      bool validado = std::any_of(items.begin(), items.end(),
                                  [&](const tItemPrueba& it) { return EnSeccion(it) && it.disponible; });
      if (!validado) return std::string();
      int indice = k.Ajustes().C_firmante;
      std::string c = indice >= 0 && indice < 10 ? Trim(a.Datos[static_cast<size_t>(indice)]) : std::string();
      if (c.empty()) c = TextoParametro("RESPONSABLE");
      if (!c.empty() && c != "*") codigos.push_back(c);
    }
  } else if (MayorQueBlanco(a.Datos[30])) {
    codigos.push_back(Trim(a.Datos[30]));
  } else {
    return tipo == 'R' ? std::string() : EscapaHTML(k.DobleVal());
  }
  std::string r;
  for (const auto& c : codigos) {
    auto u = cacheUsuarios.find(c);
    if (u == cacheUsuarios.end()) {
      std::optional<std::vector<std::string>> fila;
      db::Query q = k.Consulta("SELECT NOMBRE,INICIALES,FIRMA FROM USUARIOS\r\nWHERE CODIGO=? AND JERARQUIA>0", {c}, 1);
      if (q.Next()) fila = std::vector<std::string>{q.Get(0), q.Get(1), q.Get(2).size() > 10 ? "1" : ""};
      u = cacheUsuarios.emplace(c, std::move(fila)).first;
    }
    if (!u->second) continue;
    if (tipo == 'R') {
      if (!(*u->second)[2].empty()) r += Firma(c);
      continue;
    }
    std::string t = EscapaHTML(Trim((*u->second)[tipo == 'N' ? 0 : 1]));
    if (t.empty()) continue;
    r += (r.empty() ? "" : ", ") + t;
  }
  return r;
}

std::string TDMImprime::Impl::NotasExternas() {
  std::string fmt = TextoParametro("EXTERNO");
  std::string r;
  if (!fmt.empty())
    for (const auto& e : externos)
      if (e.nota > 0)
        r += Formatea("EXTERNO", fmt, {static_cast<long long>(e.nota), e.descripcion},
                      "(%d) resultado remitido por %s<BR>")
                 .value_or("");
  for (auto& e : externos) e.nota = 0;
  return r;
}

// The latest validation (or report) time of the selected section's lines;
// lines without one do not count, and without any the time is now.
double TDMImprime::Impl::FechaSeccion(bool informe) {
  double maximo = 0;
  for (const auto& it : items) {
    if (!EnSeccion(it) || !it.disponible || (informe && !it.yaImpreso)) continue;
    double t = informe ? it.fhInf : it.fhVal;
    if (t > 0 && t < FechaInfinita) maximo = std::max(maximo, t);
  }
  return maximo > 0 ? maximo : Ahora();
}

std::string TDMImprime::Impl::TextoFechaSeccion(bool informe, bool hora) {
  double t = FechaSeccion(informe);
  return hora ? TextoHora(HoraAEntero(t)) : TextoFechaIdioma(&textosIdioma, FechaAEntero(t));
}

}  // namespace vv
