// The report engine's answer to each token of a template (HazToken): jumps
// and conditions, formulas, patient and analysis data, report data and the
// fields of report lines; and the values the formulas ask for (FLAVariable).
#include <algorithm>
#include <charconv>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

constexpr int kMaxSaltos = 300;

// The digit n of a name "PREFIJOn" with n in [desde, hasta]; -1 otherwise.
int Sufijo(const std::string& t, std::string_view prefijo, int desde, int hasta) {
  if (t.size() != prefijo.size() + 1 || t.compare(0, prefijo.size(), prefijo) != 0) return -1;
  int n = t.back() - '0';
  return n >= desde && n <= hasta ? n : -1;
}

bool EsCampo(const std::string& c) {
  static const char* const kCampos[] = {
      "DESCRIPCION", "TITULO", "SUBTITULO", "MUESTRA", "SUBMUESTRA", "RESULTADO", "UI_RESULTADO",
      "TIMESTAMP", "TIMESTAMP2", "UNIDADES", "UI_UNIDADES", "VALREF", "UI_VALREF", "PATOLOGICO",
      "COMENTARIO", "COMENTARIO.PRE", "CITA", "ANTICOAGULANTE", "RANGO-INR", "DIAGNOSTICO"};
  for (const char* n : kCampos)
    if (c == n) return true;
  return false;
}

std::string NumeroG6(double v) {
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6);
  return std::string(b, r.ptr);
}

}  // namespace

void TDMImprime::Impl::HazToken(std::string& token) {
  if (parser.Salida().size() > kMaxDocumentoInforme) throw Error("El informe excede el tama\xF1o m\xE1ximo");
  std::string t = Upper(Trim(token));
  if (t.empty()) return;
  if (t == "<" || t == ">") {
    token = t == "<" ? "&lt;" : "&gt;";
    return;
  }
  switch (t[0]) {
    case '!':
      token = Salto(Trim(t.substr(1)), '!');
      return;
    case '#':
      token.clear();
      return;
    case '$': {
      // A laboratory picture, at the scale after ":" (0 or none: its own).
      size_t dos = t.find(':');
      std::string nombre = Trim(t.substr(1, dos == std::string::npos ? std::string::npos : dos - 1));
      int escala = dos == std::string::npos ? 0 : static_cast<int>(IntDef(Trim(t.substr(dos + 1)), 0));
      token = Anagrama(nombre, std::clamp(escala, 0, 1000));
      return;
    }
    case '=':
      token = TokenFormula(t);
      return;
    case '?':
      token = TokenCondicion(t);
      return;
    default:
      break;
  }
  std::string texto, marca;
  bool plano = true;
  if (!TokenNombrado(t, texto, plano, marca)) TokenCampo(t, texto, plano, marca);
  if (plano) {
    texto = EscapaHTML(texto);
    if (texto.empty()) texto = "&nbsp;";
  }
  if (!marca.empty() && !texto.empty() && texto != "&nbsp;")
    texto = "<" + marca + ">" + texto + "</" + marca.substr(0, marca.find(' ')) + ">";
  token = std::move(texto);
}

// A jump to the token "#" + label, at most 300 per report so that a
// template that loops always ends.
std::string TDMImprime::Impl::Salto(const std::string& etiqueta, char tipo) {
  if (etiqueta.empty() || saltos >= kMaxSaltos) return std::string();
  ++saltos;
  parser.Salta("#" + etiqueta);
  return "<!--#" + etiqueta + tipo + "-->";
}

std::string TDMImprime::Impl::TokenFormula(const std::string& t) {
  fla.Formula = t.substr(1);
  fla.Tipo = tfNumerica;
  fla.Contexto = elegido ? elegido->muestra : std::string();
  fla.Tag = 0;
  fla.Evalua();
  if (fla.Tag > 0) return EscapaHTML(TextoParametro("PENDIENTE"));
  if (fla.Error() != 0) {
    Escribe("\xA1\xA1" "error calculo " + t + "!!");
    return "<B>*****</B>";
  }
  return fla.ResultadoTexto();
}

std::string TDMImprime::Impl::TokenCondicion(const std::string& t) {
  std::vector<std::string> partes;
  std::string resto = t.substr(1);
  for (size_t i = 0;;) {
    size_t f = resto.find(':', i);
    partes.push_back(resto.substr(i, f == std::string::npos ? std::string::npos : f - i));
    if (f == std::string::npos) break;
    i = f + 1;
  }
  auto etiqueta = [&](size_t n) { return n < partes.size() ? Trim(partes[n]) : std::string(); };
  int r;  // 1 true, 0 false, -1 not evaluable
  if (UpperAscii(Trim(partes[0])) == "VALREF=\"\"") {
    tItemPrueba* it = Actual();
    r = !it || ValoresReferencia(*it, false).empty() ? 1 : 0;
  } else {
    fla.Formula = partes[0];
    fla.Tipo = tfLogica;
    fla.Tag = 0;
    fla.Evalua();
    r = fla.Error() != 0 ? -1 : fla.ResultadoLogico() ? 1 : 0;
    fla.Tipo = tfNumerica;
  }
  return Salto(etiqueta(r == 1 ? 1 : r == 0 ? 2 : 3), '?');
}

std::string TDMImprime::Impl::Historia() const {
  std::string pid = k.Analisis.Pid;
  const std::string& lista = k.Ajustes().QUITARPREFIJOS;
  for (int i = 1; i <= CuentaPartes(lista, ','); ++i) {
    std::string prefijo = Campo(lista, i, ',');
    if (!prefijo.empty() && pid.compare(0, prefijo.size(), prefijo) == 0) pid.erase(0, prefijo.size());
  }
  return pid;
}

// " SID=n AND FECHA=n" of the loaded analysis, from checked integers.
std::string TDMImprime::Impl::SidFecha() const {
  auto sid = ParseInt(k.Analisis.Sid);
  auto fecha = ParseInt(k.Analisis.Fecha);
  if (!sid || !fecha) throw Error("No hay an\xE1lisis cargado");
  return " SID=" + IntToStr(*sid) + " AND FECHA=" + IntToStr(*fecha);
}

namespace {

std::string TextoMomento(const ListaValores* idioma, double t, bool hora) {
  if (t <= 0) return std::string();
  return hora ? TextoHora(HoraAEntero(t)) : TextoFechaIdioma(idioma, FechaAEntero(t));
}

}  // namespace

std::string TDMImprime::Impl::FechaInicial(bool hora) {
  if (!altaMinima)
    altaMinima = LeeFechaHoraSQL(k.ValorConsulta("SELECT MIN(ALTA) FROM ADATOS WHERE" + SidFecha()),
                                 k.Ajustes().formato);
  return TextoMomento(&textosIdioma, *altaMinima, hora);
}

std::string TDMImprime::Impl::FechaRecepcion(bool hora) {
  if (!recepcion) {
    recepcion = LeeFechaHoraSQL(k.ValorConsulta("select recibido from mct where" + SidFecha()), k.Ajustes().formato);
    if (*recepcion <= 0) {
      FechaInicial(hora);
      recepcion = *altaMinima;
    }
  }
  return TextoMomento(&textosIdioma, *recepcion, hora);
}

std::string TDMImprime::Impl::Incompleto() {
  modo = ' ';
  db::Query q = k.Consulta("select * from avalor where" + SidFecha() + " and baja=" + k.T3000() +
                               " and not (STATUS in ('V','v','G','I','i','H','W','w','Y','y','J','h'))",
                           {}, 1);
  if (!q.Next()) return std::string();
  modo = 'P';
  std::string entrega = k.FechaEntrega();
  return entrega.empty() ? "Incompleto" : "Incompleto - Previsto " + entrega;
}

// The report mode in words: the settings texts (or, for formulas, the fixed
// words); "Informe Previo" while a double validation is awaited.
std::string TDMImprime::Impl::ModoInforme(bool palabras) {
  std::string nombre = modo == 'C' ? "COMPLETO" : modo == 'D' ? "DEFINITIVO" : modo == 'P' ? "PARCIAL"
                       : modo == 'R' ? "COPIA" : "";
  std::string r = palabras || nombre.empty() ? nombre : TextoParametro(nombre);
  long fecha = static_cast<long>(IntDef(k.Analisis.Fecha, 0));
  if (k.FechaVal() > 0 && fecha >= k.FechaVal() && !MayorQueBlanco(k.Analisis.Datos[30])) r = "Informe Previo";
  return r;
}

bool TDMImprime::Impl::TokenNombrado(const std::string& t, std::string& texto, bool& plano, std::string& marca) {
  const TPaciente& p = k.Paciente;
  const Tadatos& a = k.Analisis;
  const ListaValores* idioma = &textosIdioma;
  std::string primera = t.substr(0, t.find(' '));
  plano = false;
  if (primera == "CBID") {
    std::string v = k.DatoAnalisis(Lower(Trim(t.substr(4))));
    if (MayorQueBlanco(v)) {
      texto = CodigoBarras(v);
    } else {
      texto = v;
      plano = true;
    }
    return true;
  }
  const std::pair<const char*, const std::string*> identidad[] = {
      {"LABORATORIO", &k.LABORATORIO}, {"CIF", &k.CIF}, {"DIRECCION", &k.DIRECCION},
      {"TELEFONOS", &k.TELEFONOS},     {"FAX", &k.FAX}, {"MAIL", &k.MAIL}};
  for (const auto& [nombre, valor] : identidad)
    if (t == nombre) {
      texto = *valor;
      plano = true;
      return true;
    }
  int n;
  if (t == "ANAGRAMA") {
    texto = Logotipo();
  } else if (t == "MCT") {
    texto = TablaTubos();
  } else if (t == "NOMBRE" || t == "APELLIDOS" || t == "APELLIDO1" || t == "APELLIDO2") {
    plano = true;
    marca = t == "APELLIDO1" ? "XP APE1" : t == "APELLIDO2" ? "XP APE2" : "XP " + t;
    texto = t == "NOMBRE" ? p.Nombre : t == "APELLIDOS" ? p.Ape1 + " " + p.Ape2 : t == "APELLIDO1" ? p.Ape1 : p.Ape2;
  } else if (t == "HISTORIA") {
    plano = true;
    marca = "XP PID";
    texto = Historia();
  } else if (t == "SEXO") {
    plano = true;
    char letra = p.Sexo.empty() ? 'X' : p.Sexo[0];
    marca = std::string("XP SEXO=") + letra;
    texto = TextoSexoIdioma(idioma, letra, &k.Ajustes().SEXO);
  } else if (t == "NACIMIENTO") {
    plano = true;
    marca = "XP FNAC=" + p.Fnac;
    texto = TextoFechaIdioma(idioma, static_cast<int>(IntDef(p.Fnac, 0)));
  } else if (t == "EDAD") {
    plano = true;
    marca = "XP EDAD=" + p.Edad;
    texto = EdadEnPalabras(idioma, p.Edad);
  } else if ((n = Sufijo(t, "EXTRA", 0, 4)) >= 0) {
    plano = true;
    marca = "XP " + t + (p.ExtraCod[n].empty() ? "" : "=" + p.ExtraCod[n]);
    texto = p.Extra[n];
  } else if (t == "COMENTARIO_PACIENTE" || t == "COMENTARIO_PACIENTE.PRE" || t == "COMENTARIO_ANALISIS" ||
             t == "COMENTARIO_ANALISIS.PRE") {
    bool paciente = t.compare(0, 19, "COMENTARIO_PACIENTE") == 0;
    marca = paciente ? "XP COMENTARIO" : "XA COMENTARIO";
    std::string c = LineasComentario(paciente ? p.Compac : a.Comana, true);
    texto = t.size() > 19 ? EscapaTexto(c) : EscapaHTML(c);
  } else if (t == "ANALISIS") {
    plano = true;
    marca = "XA SID=" + a.Sid;
    texto = a.Sid;
  } else if (t == "FECHA") {
    plano = true;
    marca = "XA FECHA=" + a.Fecha;
    texto = TextoFechaIdioma(idioma, static_cast<int>(IntDef(a.Fecha, 0)));
  } else if ((n = Sufijo(t, "DEMO", 0, 9)) >= 0) {
    plano = true;
    marca = "XA " + t + (a.Datos[n].empty() ? "" : "=" + a.Datos[n]);
    texto = a.Datos[10 + n];
  } else if ((n = Sufijo(t, "POLIZA", 0, 9)) >= 0) {
    plano = true;
    marca = "XA " + t;
    texto = a.Datos[20 + n];
  } else if (t == "PROVISIONAL") {
    texto = provisional ? TextoParametro("PROVISIONAL") : std::string();
  } else if (t == "FECHA_TUBO" || t == "HORA_TUBO") {
    texto = FechaRecepcion(t[0] == 'H');
  } else if (t == "FECHA_INICIAL" || t == "HORA_INICIAL") {
    texto = FechaInicial(t[0] == 'H');
  } else if (t == "FECHA_FINAL" || t == "HORA_FINAL") {
    texto = TextoFechaSeccion(false, t[0] == 'H');
  } else if (t == "FECHA_INFORME" || t == "HORA_INFORME") {
    texto = TextoFechaSeccion(true, t[0] == 'H');
  } else if (t == "FIRMA_NOMBRE" || t == "FIRMA_INICIALES" || t == "FIRMA_RUBRICA") {
    marca = t == "FIRMA_NOMBRE" ? "XZ" : t == "FIRMA_INICIALES" ? "xz" : "";
    texto = Firmantes(t[6]);
  } else if (t == "EXTERNO") {
    texto = NotasExternas();
  } else if (t == "INCOMPLETO") {
    texto = Incompleto();
  } else if (t == "MODO_INFORME") {
    plano = true;
    texto = ModoInforme(false);
  } else if (t.compare(0, 7, "GRAFICO") == 0) {
    texto = Grafico(t);
  } else {
    plano = true;
    return false;
  }
  return true;
}

// Field tokens: "code:field" (a line of the report, or a catalogue test
// that the analysis does not hold), ":field" (the associated test of the
// current line) and "field" (the current line).
void TDMImprime::Impl::TokenCampo(const std::string& t, std::string& texto, bool& plano, std::string& marca) {
  // Field names hold no colon, codes may ("ORINA:1" samples): the last one
  // separates.
  size_t dos = t.rfind(':');
  std::string codigo, campo = t;
  tItemPrueba* item = nullptr;
  std::optional<tItemPrueba> temporal;
  if (dos == std::string::npos) {
    if (!EsCampo(t)) {
      texto = t;
      plano = true;
      return;
    }
    item = Actual();
  } else {
    codigo = Trim(t.substr(0, dos));
    campo = Trim(t.substr(dos + 1));
    if (codigo.empty()) {
      tItemPrueba* cur = Actual();
      item = cur && !cur->asociada.empty() ? BuscaItem(cur->asociada) : nullptr;
    } else if (!(item = BuscaItem(codigo))) {
      temporal = CreaTemporal(codigo);
      item = &*temporal;
    }
  }
  elegido = item;
  plano = false;
  if (!CampoItem(item, campo, texto, plano, marca)) {
    texto = campo;
    plano = true;
    marca.clear();
  }
  if (temporal) elegido = nullptr;
}

bool TDMImprime::Impl::CampoItem(tItemPrueba* item, const std::string& campo, std::string& texto, bool& plano,
                             std::string& marca) {
  if (!EsCampo(campo)) return false;
  if (!item) return true;
  tItemPrueba& it = *item;
  const std::string& c = it.codigo;
  // The validation time identifies the printed value; a line without one
  // (no audit row) carries none.
  std::string sello = it.disponible && it.fhVal > 0 ? FormateaFechaHora("yyyymmddhhnnss", it.fhVal) : std::string();
  std::string igualSello = sello.empty() ? "" : "=" + sello;
  if (campo == "DESCRIPCION" || campo == "TITULO" || campo == "SUBTITULO") {
    marca = (campo == "SUBTITULO" ? "xt " : "XT ") + c;
    if (campo == "TITULO") {
      texto = it.titulo;
      return true;
    }
    std::string sub;
    if (!it.subtitulo.empty()) {
      std::string fmt = TextoParametro("FMTSUB");
      std::optional<std::string> r;
      if (!fmt.empty() && !(r = FormatoAjuste(fmt, {it.subtitulo})))
        Escribe("Informe: formato FMTSUB no v\xE1lido: " + fmt);
      if (r && campo == "SUBTITULO" && StartsWithNoCase(*r, "<BR>")) r->erase(0, 4);
      std::string defecto = *FormatoAjuste("<FONT SIZE=-1><I>(%s)</I></FONT>", {it.subtitulo});
      sub = r ? *r : campo == "SUBTITULO" ? defecto : "<BR>&nbsp;&nbsp;&nbsp;" + defecto;
    }
    texto = campo == "SUBTITULO" ? sub : NombreItem(it) + sub;
  } else if (campo == "MUESTRA" || campo == "SUBMUESTRA") {
    marca = "xm " + c;
    if (it.muestra.empty()) return true;
    const FilaPrueba& f = LeePrueba(MuestraBase(it.muestra));
    std::string tit = f.idioma && !f.iTitulo.empty() ? f.iTitulo : f.titulo;
    if (campo == "SUBMUESTRA") {
      texto = MarcaTitulo(Campo(tit, 2, '|'));
    } else {
      texto = MarcaTitulo(Campo(tit, 1, '|'));
      if (texto.empty()) texto = EscapaHTML(f.descripcion.empty() ? it.muestra : f.descripcion);
    }
  } else if (campo == "RESULTADO" || campo == "UI_RESULTADO") {
    bool ui = campo[0] == 'U';
    marca = (ui ? "xr " : "XR ") + c + igualSello;
    texto = ValorResultado(it, ui, true);
  } else if (campo == "TIMESTAMP" || campo == "TIMESTAMP2") {
    if (it.disponible)
      texto = FormateaFechaHora(campo == "TIMESTAMP" ? "yyyymmddhhnnss" : "dd-mm-yyyy hh:nn:ss", it.fhVal);
  } else if (campo == "UNIDADES" || campo == "UI_UNIDADES") {
    bool ui = campo[0] == 'U' && campo[1] == 'I';
    marca = (ui ? "xu " : "XU ") + c;
    texto = UnidadesItem(it, ui);
  } else if (campo == "VALREF" || campo == "UI_VALREF") {
    bool ui = campo[0] == 'U';
    marca = (ui ? "xv " : "XV ") + c;
    texto = ValoresReferencia(it, ui);
  } else if (campo == "PATOLOGICO") {
    marca = "XF " + c;
    texto = SimboloPatologico(it);
  } else if (campo == "COMENTARIO" || campo == "COMENTARIO.PRE") {
    bool pre = campo.size() > 10;
    marca = (pre ? "xc " : "XC ") + c + igualSello;
    if (it.disponible) {
      texto = pre ? EscapaTexto(it.comentario) : EscapaHTML(it.comentario);
      if (it.usosComentario <= 0) --it.usosComentario;
      CuentaImpreso(it);
    }
  } else {
    plano = true;
    texto = DatoComentario(it, campo);
  }
  return true;
}

// ---- Values of formula names ----------------------------------------------

std::string TDMImprime::Impl::FLAVariable(const std::string& nombre, bool& existe) {
  const TPaciente& p = k.Paciente;
  const Tadatos& a = k.Analisis;
  std::string n = Upper(Trim(nombre));
  bool numerica = fla.Tipo == tfNumerica;
  tItemPrueba* cur = Actual();
  int d;
  if (n == "FECHA_FINAL") {
    double t = FechaSeccion(false);
    return IntToStr(t > 0 ? FechaAEntero(t) : -1);
  }
  if (n == "SID") return a.Sid;
  if ((d = Sufijo(n, "DEMO", 0, 9)) >= 0) return a.Datos[d].empty() && !a.Datos[10 + d].empty() ? "*" : a.Datos[d];
  if ((d = Sufijo(n, "EXTRA", 0, 4)) >= 0) return p.ExtraCod[d].empty() && !p.Extra[d].empty() ? "*" : p.ExtraCod[d];
  if ((d = Sufijo(n, "POLIZA", 1, 8)) >= 0) return a.Datos[20 + d];
  if (n == "SEXO") {
    if (p.Sexo == "H" || p.Sexo == "M") return p.Sexo;
  } else if (n == "EDAD") {
    if (!p.Edad.empty() && p.EdadReal >= 0) return NumeroG6(p.EdadReal);
  } else if (n == "FIRMA_NOMBRE" || n == "FIRMA_INICIALES" || n == "FIRMA_RUBRICA") {
    return Firmantes(n[6]);
  } else if (n == "COMENTARIO_ANALISIS" || n == "COMENTARIO_PACIENTE") {
    return LimpiaBlancos(n == "COMENTARIO_ANALISIS" ? a.Comana : p.Compac);
  } else if (n == "COMENTARIO_RESULTADO") {
    if (cur) {
      if (cur->disponible) {
        if (numerica) CuentaImpreso(*cur);
        return LimpiaBlancos(cur->comentario);
      }
      ++fla.Tag;
      return std::string();
    }
  } else if (n == "MODO_INFORME") {
    if (modo == 'C' || modo == 'D' || modo == 'P' || modo == 'R') return ModoInforme(true);
  } else if (n == "MUESTRA" || n == "RESULTADO") {
    if (cur) return n == "MUESTRA" ? cur->muestra : cur->valor;
  } else if (n == "PROVISIONAL") {
    return provisional ? "PROVISIONAL" : "";
  } else if (NombreValido(n)) {
    return ValorFormula(n, existe);
  }
  existe = false;
  return std::string();
}

// A test's value for a formula: the report's line, else the analysis's
// result row, else "+" when the test was requested.
std::string TDMImprime::Impl::ValorFormula(const std::string& codigo, bool& existe) {
  bool numerica = fla.Tipo == tfNumerica;
  tItemPrueba* it = nullptr;
  if (!fla.Contexto.empty()) it = BuscaItem(codigo + "@" + fla.Contexto);
  if (!it) it = BuscaItem(codigo);
  if (it) {
    if (it->disponible) {
      if (numerica) CuentaImpreso(*it);
      return it->valor;
    }
    ++fla.Tag;
    return std::string();
  }
  auto c = cacheValores.find(codigo);
  if (c == cacheValores.end()) {
    std::optional<std::string> fila;
    db::Query q = k.Consulta("SELECT VALOR,STATUS FROM AVALOR WHERE BAJA=" + k.T3000() + "\r\n   AND" + SidFecha() +
                                 "\r\n   AND PRUEBA=?\r\n   AND MUESTRA=?",
                             {codigo, k.Ajustes().SQLNULO}, 1);
    if (q.Next()) fila = PrimerCaracter(q.Get(1)) + q.Get(0);
    c = cacheValores.emplace(codigo, fila).first;
  }
  if (c->second) {
    if (Disponible((*c->second)[0])) return c->second->substr(1);
    ++fla.Tag;
    return std::string();
  }
  if (k.Analisis.Pruebas.find("+" + codigo + "\\") != std::string::npos) return "+";
  existe = false;
  return std::string();
}

}  // namespace vv
