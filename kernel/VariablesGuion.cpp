/*
 * Gives a script access to the kernel's values by name, as pointers to strings of a Tnucleus.
 * VariableGuion tries work fields first, then dotted names, numbered names, read-only names and
 * finally DatoAnalisis. A value without a string of its own is written to k.Borrador, which the
 * next such answer overwrites. Earlier results and catalogue rows are queried on first use and
 * kept in the tResultado until PreparaVariables clears their marks, so that function belongs
 * before the scripts of an analysis. ConectaGuion plugs VariableGuion and VariableGuionEscrita
 * into the interpreter.
 */
#include "kernel/VariablesGuion.h"

#include <cstdio>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "kernel/Nucleus.h"
#include "kernel/Traductor.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv {

namespace {

// The days reported when no earlier value is found. Not being empty, it also marks the search as
// done.
constexpr const char* kSinAnterior = "10000";
constexpr size_t kNombreMaximo = 1000;

// The analysis number and date enter the SQL text bare, so they must be
// integers whatever the loaded record holds.
long long Entero(const std::string& texto) {
  auto n = ParseInt(texto);
  if (!n) throw Error("El an\xE1lisis y su fecha deben ser n\xFAmeros enteros: " + Recorta(texto));
  return *n;
}

// Puts a computed text into the one shared buffer and returns its address. The text lasts until
// the next call, so a caller that needs two computed values must copy the first.
std::string* Responde(Tnucleus& k, std::string texto) {
  k.Borrador = std::move(texto);
  return &k.Borrador;
}

// One of the patient's earlier values of a result's test and sample: the
// newest analysis before `antesDe` whose live row of that test counts.
// `excluyeAsterisco` also skips comments starting with "*" (internal notes).
bool BuscaValorPrevio(Tnucleus& k, const tResultado& r, long long antesDe, bool excluyeAsterisco,
                      std::string& valor, std::string& comentario, long long& fecha) {
  // The strict "<" leaves out analyses with the same date as the starting one, and the descending
  // order makes the first accepted row the newest.
  auto filas = k.FilasConsulta("select sid,fecha from adatos where pid=? and baja=" + k.T3000() +
                                   " and fecha<" + IntToStr(antesDe) + " order by fecha desc",
                               '|', {k.Paciente.Pid});
  for (const auto& fila : filas) {
    size_t barra = fila.find('|');
    auto sid = ParseInt(fila.substr(0, barra));
    // A row such as "123|20240105" gives sid 123 and date 20240105. The second field ends at a
    // further "|" if there is one; otherwise the computed length is huge and substr stops at the
    // end of the row.
    auto f = barra == std::string::npos ? std::nullopt : ParseInt(fila.substr(barra + 1, fila.find('|', barra + 1) - barra - 1));
    if (!sid || !f) continue;
    // Sid and date have passed through ParseInt and can be joined to the SQL as numbers, while
    // test and sample are texts and go as parameters. This query runs once per earlier analysis
    // until a row is accepted.
    db::Query q = k.Consulta("select valor,comentario from avalor where sid=" + IntToStr(*sid) + " and fecha=" +
                                 IntToStr(*f) + " and baja=" + k.T3000() + " and prueba=? and muestra=?",
                             {r.Prueba, r.Muestra}, 1);
    if (!q.Next()) continue;
    std::string v = q.Get(0);
    std::string c = q.Get(1);
    if (excluyeAsterisco && !c.empty() && c[0] == '*') continue;
    // A comment containing "fecha", in upper or lower case, rules the row out and the search moves
    // on to an older analysis.
    if (Lower(c).find("fecha") != std::string::npos) continue;
    if (!MayorQueBlanco(v)) continue;
    valor = v;
    comentario = c;
    fecha = *f;
    return true;
  }
  return false;
}

// The earlier value of a result, looked for once (until PreparaVariables).
void Anterior(Tnucleus& k, tResultado& r) {
  if (!r.Dias.empty()) return;
  // Filled in before the search, so that a result without an earlier value is not searched for
  // again at each reading.
  r.Dias = kSinAnterior;
  r.Anterior.clear();
  r.FAnterior.clear();
  r.AComentario.clear();
  r.FechaAnterior.clear();
  long long hoy = Entero(k.Analisis.Fecha);
  std::string v, c;
  long long f = 0;
  if (!BuscaValorPrevio(k, r, hoy, true, v, c, f)) return;
  r.Anterior = v;
  r.AComentario = c;
  r.Dias = IntToStr(DiasEntre(static_cast<int>(f), static_cast<int>(hoy)));
  // The date is kept as a number too, because Anterior2 starts its own search from it.
  r.FechaAnterior = IntToStr(f);
  r.FAnterior = TextoFecha(static_cast<int>(f));
}

// The value before the earlier one.
void Anterior2(Tnucleus& k, tResultado& r) {
  if (!r.Dias2.empty()) return;
  // Must come first: it sets FechaAnterior, the upper limit of the second search.
  Anterior(k, r);
  r.Dias2 = kSinAnterior;
  r.Anterior2.clear();
  r.FAnterior2.clear();
  r.AComentario2.clear();
  // An empty FechaAnterior means that no first earlier value was found, so there is no second one
  // either and Dias2 stays at 10000.
  if (k.Paciente.Pid == "-" || r.FechaAnterior.empty()) return;
  std::string v, c;
  long long f = 0;
  // Unlike the first search, this one also accepts rows whose comment starts with "*".
  if (!BuscaValorPrevio(k, r, Entero(r.FechaAnterior), false, v, c, f)) return;
  r.Anterior2 = v;
  r.AComentario2 = c;
  // Counted up to the date of the current analysis, not up to that of the first earlier value.
  r.Dias2 = IntToStr(DiasEntre(static_cast<int>(f), static_cast<int>(Entero(k.Analisis.Fecha))));
  r.FAnterior2 = TextoFecha(static_cast<int>(f));
}

// The test's catalogue row: units, sections, description and the range of
// the patient's sex and age.
void Catalogo(Tnucleus& k, tResultado& r) {
  if (r.PruebaLeida) return;
  // Set before the query, so a test without a catalogue row is not asked for again.
  r.PruebaLeida = true;
  ListaValores fila(k.PrimeraFilaCampos("select * from pruebas where codigo=? and baja=" + k.T3000(), {r.Prueba}));
  r.Unidades = fila.Valor("unidades");
  r.Seccion1 = fila.Valor("seccion1");
  r.Seccion2 = fila.Valor("seccion2");
  r.Seccion3 = fila.Valor("seccion3");
  r.Descripcion = fila.Valor("descripcion");
  r.Traducido.clear();
  // A range can only be chosen for some age and sex, so a missing age counts as "35a" and a
  // missing or "X" sex as 'H'.
  std::string edad = k.Paciente.Edad.empty() ? "35a" : k.Paciente.Edad;
  char sexo = k.Paciente.Sexo.empty() || k.Paciente.Sexo == "X" ? 'H' : k.Paciente.Sexo[0];
  MinMaxDeRango(TextoValRef(sexo, edad, fila.Valor("items"), 0, nullptr, nullptr), r.Min, r.Max);
}

// The comment as NCOMENTA shows it: its first line, without a leading "*".
// Comments written with bare line feeds end their first line there too,
// rather than having it joined to the second.
std::string Comenta(std::string c) {
  size_t cr = c.find('\r');
  if (cr != std::string::npos) c.resize(cr);
  if (!c.empty() && c[0] == '\n') c.erase(0, 1);
  size_t lf = c.find('\n');
  if (lf != std::string::npos) c.resize(lf);
  if (!c.empty() && c[0] == '*') c.erase(0, 1);
  return Trim(c);
}

bool Pendiente(char e) { return e == 'D' || e == 'F' || e == 'R' || e == 'd' || e == 'r'; }

// A field of a found result; nullptr when the field is not one, or when it
// is read-only and the script writes.
std::string* CampoResultado(Tnucleus& k, tResultado& r, std::string campo, bool escribir) {
  // These four return the result's own strings, so an assignment by the script changes the result
  // directly.
  if (campo == "PRUEBA") return &r.Prueba;
  if (campo == "MUESTRA") return &r.Muestra;
  if (campo == "RESULTADO") return &r.Resultado;
  if (campo == "COMENTARIO") return &r.Comentario;
  // The state is a single char, so the script gets a copy in Borrador. After an assignment,
  // VariableGuionEscrita carries the new letter back to the result.
  if (campo == "ESTADO") return Responde(k, std::string(1, r.Estado));
  // Refusing writes here also means that an assignment does not set off the queries behind the
  // fields below.
  if (escribir) return nullptr;
  if (campo == "ESNUMERO") return Responde(k, ParseDouble(r.Resultado) ? "1" : "0");
  if (campo == "DECIMALES") {
    // Counts the characters behind the first point: "12.50" has size 5 and its point at 2, which
    // gives 2.
    size_t p = r.Resultado.find('.');
    return Responde(k, IntToStr(p == std::string::npos ? 0 : static_cast<long long>(r.Resultado.size() - p - 1)));
  }
  if (campo == "VALOR") return &r.Valor;
  if (campo == "VALIDADO") return Responde(k, Pendiente(r.Estado) ? "N" : "S");
  if (campo == "EFECHA")
    return Responde(k, FormateaFechaHora("yyyy-mm-dd", EnteroAFecha(static_cast<int>(Entero(k.Analisis.Fecha)))) +
                           " 12:00:00");
  if (campo == "EVALIDA") return Responde(k, FormateaFechaHora("yyyy-mm-dd hh:nn:ss", r.FhVal));
  if (campo == "DIAS" || campo == "ANTERIOR" || campo == "FANTERIOR" || campo == "ACOMENTARIO" ||
      campo == "ANCOMENTA") {
    // Fills the fields on the first reading; later readings return at once because Dias is no
    // longer empty.
    Anterior(k, r);
    if (campo == "DIAS") return &r.Dias;
    if (campo == "ANTERIOR") return &r.Anterior;
    if (campo == "FANTERIOR") return &r.FAnterior;
    if (campo == "ACOMENTARIO") return &r.AComentario;
    return Responde(k, Comenta(r.AComentario));
  }
  if (campo == "DIAS2" || campo == "ANTERIOR2" || campo == "FANTERIOR2" || campo == "ACOMENTARIO2" ||
      campo == "ANCOMENTA2") {
    Anterior2(k, r);
    if (campo == "DIAS2") return &r.Dias2;
    if (campo == "ANTERIOR2") return &r.Anterior2;
    if (campo == "FANTERIOR2") return &r.FAnterior2;
    if (campo == "ACOMENTARIO2") return &r.AComentario2;
    return Responde(k, Comenta(r.AComentario2));
  }
  if (campo == "NCOMENTA") return Responde(k, Comenta(r.Comentario));
  if (campo == "DESCRIPCI\xD3N") campo = "DESCRIPCION";
  // The field is picked as a member pointer before anything is loaded, so an unknown name returns
  // nullptr without a query to the catalogue.
  std::string tResultado::*catalogo = nullptr;
  if (campo == "SECCION1") catalogo = &tResultado::Seccion1;
  if (campo == "SECCION2") catalogo = &tResultado::Seccion2;
  if (campo == "SECCION3") catalogo = &tResultado::Seccion3;
  if (campo == "UNIDADES") catalogo = &tResultado::Unidades;
  if (campo == "DESCRIPCION") catalogo = &tResultado::Descripcion;
  if (campo == "MIN") catalogo = &tResultado::Min;
  if (campo == "MAX") catalogo = &tResultado::Max;
  if (campo == "TRADUCIDO") catalogo = &tResultado::Traducido;
  if (!catalogo) return nullptr;
  Catalogo(k, r);
  return &(r.*catalogo);
}

struct Partes {
  std::string p1, p2, p3;
};

// "A.B.C..." -> A, B and the rest after the second dot.
Partes Divide(const std::string& n) {
  Partes p;
  size_t a = n.find('.');
  p.p1 = n.substr(0, a);
  if (a == std::string::npos) return p;
  size_t b = n.find('.', a + 1);
  p.p2 = n.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  if (b != std::string::npos) p.p3 = n.substr(b + 1);
  return p;
}

// Compares byte for byte and returns the first match. The pointer leads into k.Resultados, so it
// holds only while that container is not changed.
tResultado* BuscaResultadoExacto(Tnucleus& k, const std::string& prueba, const std::string& muestra) {
  for (auto& r : k.Resultados)
    if (r.Prueba == prueba && r.Muestra == muestra) return &r;
  return nullptr;
}

// Names with a dot: questions to the user, lengths, and TEST@SAMPLE.FIELD.
// nullptr lets the later rules answer the whole name.
std::string* NombreConPunto(Tnucleus& k, const std::string& nombre, const std::string& N, bool escribir) {
  // Split in both spellings: the upper-cased one is matched against the known words, the original
  // one supplies the inner name that LONGITUD passes on.
  Partes p = Divide(N);
  Partes original = Divide(nombre);
  // Nobody sits at a CGI process to answer: questions get their defaults at once.
  if (p.p1 == "INPUT" && p.p2 == "ASK") return Responde(k, "NO");
  if (p.p1 == "INPUT" && p.p2 == "TEXT") return Responde(k, "");
  if (p.p1 == "LONGITUD") {
    std::string interior = original.p2 + (p.p3.empty() ? "" : "." + original.p3);
    // The inner name goes through the complete lookup again, always for reading, with one prefix
    // less at each level. With a Sid of "1234", "longitud.sid" answers "4".
    std::string* v = VariableGuion(k, interior, false);
    if (!v) return nullptr;
    // v may point to Borrador itself, so its size is turned into text before Responde overwrites
    // the buffer.
    return Responde(k, IntToStr(static_cast<long long>(v->size())));
  }
  std::string objeto = p.p3.empty() ? p.p1 : p.p1 + "." + p.p2;
  std::string campo = p.p3.empty() ? p.p2 : p.p3;
  size_t arroba = objeto.find('@');
  std::string prueba = objeto.substr(0, arroba);
  std::string muestra = arroba == std::string::npos ? "" : objeto.substr(arroba + 1);
  tResultado* r = BuscaResultadoExacto(k, prueba, muestra);
  // EXISTE and EXISTEDATO come before the check of r because they also have an answer for a result
  // that is not in the analysis.
  if (campo == "EXISTE") return Responde(k, r ? "S" : "N");
  if (campo == "EXISTEDATO") return Responde(k, r ? r->Resultado : "");
  if (!r && campo == "DIAS") {
    // Lets a script ask how long ago a test was last done when it is not in this analysis. The
    // temporary result is discarded, so the search is repeated at each reading.
    tResultado temporal;
    temporal.Prueba = prueba;
    temporal.Muestra = muestra;
    Anterior(k, temporal);
    return Responde(k, temporal.Dias);
  }
  return r ? CampoResultado(k, *r, campo, escribir) : nullptr;
}

// DEMOCOD0, DEMO3, EXTRACOD1, EXTRA4, POLIZA2 ... (writable). `conocido` is
// set when the name has one of the prefixes, whatever its number.
std::string* Numerada(Tnucleus& k, const std::string& N, bool& conocido) {
  struct Prefijo {
    const char* texto;
    int maximo;
  };
  // The longer prefix must stand before the shorter one it begins with; otherwise "DEMOCOD3" would
  // match "DEMO" and be refused for its rest "COD3". The number is the highest index accepted.
  static const Prefijo prefijos[] = {{"DEMOCOD", 9}, {"DEMO", 9}, {"EXTRACOD", 4}, {"EXTRA", 4}, {"POLIZA", 9}};
  for (const auto& pre : prefijos) {
    std::string_view t(pre.texto);
    if (N.compare(0, t.size(), t) != 0) continue;
    conocido = true;
    std::string resto = N.substr(t.size());
    // The digit check comes first, so signs and letters behind the prefix are refused before
    // parsing. "DEMO12" parses but exceeds 9, and as conocido is already set the caller gives up
    // on the name.
    auto n = resto.find_first_not_of("0123456789") == std::string::npos ? ParseInt(resto) : std::nullopt;
    if (!n || *n < 0 || *n > pre.maximo) return nullptr;
    size_t i = static_cast<size_t>(*n);
    // DEMOCOD uses slots 10 to 19 of k.Variables, DEMO 20 to 29 and POLIZA 0 to 9, so "DEMOCOD3"
    // is slot 13. PreparaVariables fills the same layout, and both must change together.
    if (t == "DEMOCOD") return &k.Variables[10 + i];
    if (t == "DEMO") return &k.Variables[20 + i];
    if (t == "EXTRACOD") return &k.Paciente.ExtraCod[i];
    if (t == "EXTRA") return &k.Paciente.Extra[i];
    return &k.Variables[i];
  }
  return nullptr;
}

// The patient's age in words: "43a" -> "43 años", "5m" -> "5 meses", "26d" -> "26 dias".
std::string EdadEnTexto(const std::string& edad) {
  if (edad.size() < 2) return edad;
  std::string n = edad.substr(0, edad.size() - 1);
  switch (edad.back()) {
    case 'a': return n + " a\xF1os";
    case 'm': return n + " meses";
    case 'd': return n + " dias";
    default: return edad;
  }
}

std::string CEdad(Tnucleus& k) {
  // With dates written as yyyymmdd, the difference divided by 10000 gives whole years: 20240315 -
  // 19800420 = 439895, so 43. For a baby born on 20231201 it is 9114, written as "0.9114".
  long long d = IntDef(k.Analisis.Fecha, 0) - IntDef(k.Paciente.Fnac, 0);
  if (d >= 10001) return IntToStr(d / 10000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "0.%04lld", d);
  return buf;
}

// Takes the pieces between "@" signs, cuts each at its first backslash and joins them with commas:
// "GLU\S@URE\S@" gives "GLU,URE". A text without "@" gives an empty answer.
std::string MuestraPeticion(const std::string& pruebas) {
  if (pruebas.find('@') == std::string::npos) return "";
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t fin = pruebas.find('@', i);
    std::string pieza = pruebas.substr(i, fin == std::string::npos ? std::string::npos : fin - i);
    pieza = pieza.substr(0, pieza.find('\\'));
    // The first empty piece ends the list, which is how a closing "@" is handled; whatever follows
    // an empty piece is left out.
    if (pieza.empty()) break;
    if (!out.empty()) out += ",";
    out += pieza;
    if (fin == std::string::npos) break;
    i = fin + 1;
  }
  return out;
}

std::string DiscoCliente(Tnucleus& k) {
  // The setting tells which of the first ten entries of Datos holds the client's code. Outside 0
  // to 9 there is no such entry and the answer is empty.
  int c = k.Ajustes().C_clienteN;
  if (c < 0 || c > 9) return "";
  return k.PrimeraFilaFechas("select disco from clientes where codigo=?", {k.Analisis.Datos[static_cast<size_t>(c)]});
}

// The read-only names of the analysis and the patient.
std::string* SoloLectura(Tnucleus& k, const std::string& N) {
  // The answers below are copies in Borrador, so the patient and the analysis are not exposed to
  // changes through them.
  const TPaciente& pa = k.Paciente;
  const Tadatos& a = k.Analisis;
  if (N == "STATUS") return Responde(k, LetraEstadoAnalisis(k));
  if (N == "DISCOCLIENTE") return Responde(k, DiscoCliente(k));
  if (N == "SID") return Responde(k, a.Sid);
  if (N == "CSEXO" || N == "SEXO") return Responde(k, pa.Sexo);
  if (N == "FNAC") return Responde(k, TextoFecha(static_cast<int>(IntDef(pa.Fnac, 0))));
  if (N == "SFECHA") return Responde(k, TextoFecha(static_cast<int>(IntDef(a.Fecha, 0))));
  if (N == "FECHA") return Responde(k, a.Fecha);
  if (N == "PERFIL") return Responde(k, a.Pruebas);
  if (N == "MUESTRAPET") return Responde(k, MuestraPeticion(a.Pruebas));
  if (N == "NOMBRE") return Responde(k, pa.Nombre);
  if (N == "APE1") return Responde(k, pa.Ape1);
  if (N == "APE2") return Responde(k, pa.Ape2);
  if (N == "EDAD") return Responde(k, EdadEnTexto(pa.Edad));
  if (N == "CEDAD") return Responde(k, CEdad(k));
  if (N.size() == 7 && N.compare(0, 6, "CEXTRA") == 0 && N[6] >= '0' && N[6] <= '4')
    return Responde(k, pa.ExtraCod[static_cast<size_t>(N[6] - '0')]);
  // CDEMO3 reads Datos[3] of the analysis, so it keeps the loaded value even after a script has
  // assigned DEMOCOD3, which lives in k.Variables.
  if (N.size() == 6 && N.compare(0, 5, "CDEMO") == 0 && N[5] >= '0' && N[5] <= '9')
    return Responde(k, a.Datos[static_cast<size_t>(N[5] - '0')]);
  return nullptr;
}

}  // namespace

// Pads an identity number with zeros: one that starts with a digit to 9 characters in front, one
// that starts with a capital letter to 10 characters behind that letter. "1234567L" becomes
// "01234567L" and "X1234567L" becomes "X01234567L"; longer texts stay as they are.
std::string DNI8(const std::string& dni) {
  if (dni.empty()) return dni;
  std::string d = dni;
  if (d[0] >= '0' && d[0] <= '9') {
    if (d.size() < 9) d.insert(0, 9 - d.size(), '0');
  } else if (d[0] >= 'A' && d[0] <= 'Z') {
    if (d.size() < 10) d.insert(1, 10 - d.size(), '0');
  }
  return d;
}

// Drops the first character and everything from the first ")" on, then splits at the dash: "(3.5 -
// 5.0)" gives "3.5" and "5.0". A text without a dash goes to min as a whole and leaves max empty.
void MinMaxDeRango(const std::string& texto, std::string& min, std::string& max) {
  std::string r = Upper(texto);
  if (!r.empty()) r.erase(0, 1);
  size_t cierra = r.find(')');
  if (cierra != std::string::npos) r.resize(cierra);
  // One-sided ranges are rewritten into the two-sided form: "INF. 40" becomes "0 - 40", and "SUP.
  // 60" becomes "60 -", whose max is empty. The first four characters are replaced, so the word
  // has to open the text.
  if (r.find("INF.") != std::string::npos) r.replace(0, std::min<size_t>(4, r.size()), " 0 -");
  if (r.find("SUP.") != std::string::npos) {
    r.erase(0, std::min<size_t>(4, r.size()));
    r += " -";
  }
  r = Trim(r);
  size_t g1 = r.find('-');
  min = Trim(r.substr(0, g1));
  if (g1 == std::string::npos) {
    max.clear();
    return;
  }
  size_t g2 = r.find('-', g1 + 1);
  max = Trim(r.substr(g1 + 1, g2 == std::string::npos ? std::string::npos : g2 - g1 - 1));
}

std::string LetraEstadoAnalisis(Tnucleus& k) {
  size_t informados = 0, validados = 0, dfd = 0, pes = 0, sinDatos = 0;
  for (const auto& r : k.Resultados) {
    char e = r.Estado;
    if (EstadoInformado(e)) ++informados;
    if (EstadoValidado(e)) ++validados;
    if (e == 'D' || e == 'F' || e == 'd') ++dfd;
    if (e == 'P') ++pes;
    // A result counts as holding nothing when its value is empty or "-" and it has no comment.
    if ((r.Resultado.empty() || r.Resultado == "-") && r.Comentario.empty()) ++sinDatos;
  }
  size_t n = k.Resultados.size();
  std::string letra;
  // This test also takes the analysis without results; further down, comparing zero counts with n
  // = 0 would give "I". The next test must precede the sum of both counts, which also equals n
  // when all results are "informados".
  if (informados + validados + dfd == 0)
    letra = "P";
  else if (informados == n)
    letra = "I";
  else if (informados + validados == n)
    letra = "V";
  else if (pes > 0)
    letra = "D";
  else
    letra = "C";
  if ((letra == "I" || letra == "V") && sinDatos == n) {
    // Every result is out but none holds anything: the report may be a
    // stored document or generic values; without either it is "O".
    std::string donde = " where sid=" + IntToStr(Entero(k.Analisis.Sid)) + " and fecha=" +
                        IntToStr(Entero(k.Analisis.Fecha)) + " and baja=" + k.T3000();
    if (k.PrimeraFila("select sid from documentos" + donde).empty() &&
        k.PrimeraFila("select sid from genvalor" + donde).empty())
      letra = "O";
  }
  return letra;
}

// Empties the work texts, loads k.Variables from the analysis and forgets the values looked up for
// each result. What scripts assigned to those slots before is lost, while SUTIPO, INCLUYE and
// QUITAR keep their contents.
void PreparaVariables(Tnucleus& k) {
  for (std::string* s : {&k.FIRMA, &k.FONDO, &k.PFX, &k.PFXPASSWORD, &k.DESTINO, &k.Contexto, &k.MDATOS,
                         &k.NOMBREFICHERO, &k.SUMA})
    s->clear();
  const Tadatos& a = k.Analisis;
  for (auto& v : k.Variables) v.clear();
  // Fills slots 1 to 8 from Datos[21] to Datos[28]; slots 0 and 9, reachable as POLIZA0 and
  // POLIZA9, start empty.
  for (size_t i = 1; i <= 8; ++i) k.Variables[i] = a.Datos[20 + i];
  for (size_t i = 0; i < 10; ++i) {
    k.Variables[10 + i] = a.Datos[i];
    k.Variables[20 + i] = a.Datos[10 + i];
  }
  k.Variables[30] = a.Pruebas;
  k.Variables[31] = a.NF;
  k.Variables[32] = a.SF;
  k.Variables[33] = k.Idioma;
  // Empty Dias and Dias2 and a false PruebaLeida are the marks that make Anterior, Anterior2 and
  // Catalogo query again.
  for (auto& r : k.Resultados) {
    for (std::string* s : {&r.Anterior, &r.Dias, &r.FAnterior, &r.AComentario, &r.Anterior2, &r.Dias2,
                           &r.FAnterior2, &r.AComentario2, &r.FechaAnterior})
      s->clear();
    r.PruebaLeida = false;
  }
}

std::string* VariableGuion(Tnucleus& k, const std::string& nombre, bool escribir) {
  // No name of the kernel is this long; it also bounds the nesting of LONGITUD.
  if (nombre.size() > kNombreMaximo) return nullptr;
  const std::string N = Upper(nombre);
  if (N == "MDATOS") return &k.MDATOS;
  if (N == "NOMBREFICHERO") return &k.NOMBREFICHERO;
  if (N == "SUTIPO") return &k.SUTIPO;
  if (N == "INCLUYE") return &k.INCLUYE;
  if (N == "QUITAR") return &k.QUITAR;
  if (N.find('.') != std::string::npos)
    if (std::string* r = NombreConPunto(k, nombre, N, escribir)) return r;
  if (N == "SUMA") return &k.SUMA;
  if (N == "PRUEBAS") return &k.Variables[30];
  if (N == "NOFACT") return &k.Variables[31];
  if (N == "SIFACT") return &k.Variables[32];
  if (N == "IDIOMA") return &k.Variables[33];
  if (N == "NOW") return Responde(k, FormateaFechaHora("yyyymmddhhnnss", Ahora()));
  if (N == "NOW_T") return Responde(k, FormateaFechaHora("dd_mm_yyyy_hh_nn_ss", Ahora()));
  if (N == "NOW_SQL") return Responde(k, k.FechaSQL(Ahora()));
  if (N.compare(0, 4, "DNI.") == 0) {
    std::string d = k.DatoAnalisis(Lower(nombre.substr(4)));
    // Answers like an error flag: "0" for a valid number, "1" for an empty or invalid one.
    return Responde(k, !d.empty() && DNIValido(d) ? "0" : "1");
  }
  if (N.compare(0, 5, "DNI8.") == 0) {
    std::string d = k.DatoAnalisis(Lower(nombre.substr(5)));
    return Responde(k, d == std::string(1, '\0') ? "" : DNI8(d));
  }
  bool numerada = false;
  if (std::string* v = Numerada(k, N, numerada)) return v;
  // A numbered name out of range ends here and is not tried as a read-only name or analysis datum.
  if (numerada) return nullptr;
  if (N == "FIRMA") return &k.FIRMA;
  if (N == "FONDO") return &k.FONDO;
  if (N == "DESTINO") return &k.DESTINO;
  if (N == "PFX") return &k.PFX;
  if (N == "PFXPASSWORD") return &k.PFXPASSWORD;
  if (N == "PID") return &k.Paciente.Pid;
  if (N == "COMANA") return &k.Analisis.Comana;
  if (N == "COMPAC") return &k.Paciente.Compac;
  // What follows is answered through copies in Borrador, where an assignment would be lost, so
  // writes are refused.
  if (escribir) return nullptr;
  if (std::string* v = SoloLectura(k, N)) return v;
  std::string d = k.DatoAnalisis(Lower(nombre));
  // A single NUL character is taken to mean an unknown name, unlike an empty text, which is
  // returned as a value.
  if (d == std::string(1, '\0')) return nullptr;
  return Responde(k, std::move(d));
}

// Runs after each assignment to a provider's name but acts only on ESTADO. It splits the name as
// NombreConPunto does and takes the first character of Borrador, where the assigned text landed,
// so no other Responde may come in between. An empty text leaves the state unchanged.
void VariableGuionEscrita(Tnucleus& k, const std::string& nombre) {
  const std::string N = Upper(nombre);
  Partes p = Divide(N);
  std::string campo = p.p3.empty() ? p.p2 : p.p3;
  if (campo != "ESTADO") return;
  std::string objeto = p.p3.empty() ? p.p1 : p.p1 + "." + p.p2;
  size_t arroba = objeto.find('@');
  tResultado* r = BuscaResultadoExacto(k, objeto.substr(0, arroba),
                                       arroba == std::string::npos ? "" : objeto.substr(arroba + 1));
  if (r && !k.Borrador.empty()) r->Estado = k.Borrador[0];
}

// Both functions hold k by reference, so the kernel must live as long as the interpreter may run
// scripts.
void ConectaGuion(xTraductor& t, Tnucleus& k) {
  t.Resolver = [&k](const std::string& nombre, bool escribir) { return VariableGuion(k, nombre, escribir); };
  t.AlEscribir = [&k](const std::string& nombre) { VariableGuionEscrita(k, nombre); };
}

}  // namespace vv
