// The kernel's named data of the loaded analysis (DatoAnalisis) and the small
// conversions of database values it needs.
#include <cmath>
#include <cstdio>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"

namespace vv {

namespace {

// The answer to a name DatoAnalisis does not know.
const std::string kDesconocido(1, '\0');

// "yyyymmdd" split into "dd" + sep + "mm" + sep + "yyyy"; the text itself
// when it is not eight characters long.
std::string DiaMesAnio(const std::string& f, const char* sep) {
  // The slices assume year, month and day in fixed places: "20240307" with "/" gives "07/03/2024",
  // and with an empty separator "07032024".
  if (f.size() != 8) return f;
  return f.substr(6, 2) + sep + f.substr(4, 2) + sep + f.substr(0, 4);
}

// Parts of the requested tests (separated by backslashes, up to the first
// empty one) that begin with "+", without it, joined by ",".
std::string PruebasPedidas(const std::string& pruebas) {
  std::string out;
  size_t i = 0;
  // "+GLU\COL\+URE\\+NA" gives "GLU,URE": COL lacks the "+", and the doubled backslash yields an
  // empty part that ends the reading before NA.
  while (i < pruebas.size()) {
    size_t fin = pruebas.find('\\', i);
    std::string parte = pruebas.substr(i, fin == std::string::npos ? std::string::npos : fin - i);
    if (parte.empty()) break;
    if (parte[0] == '+') {
      if (!out.empty()) out += ",";
      out += parte.substr(1);
    }
    if (fin == std::string::npos) break;
    i = fin + 1;
  }
  return out;
}

// The numbered data: "extracod3", "demo7", "poliza0" ...
bool DatoNumerado(const Tnucleus& k, const std::string& nombre, std::string& out) {
  struct Prefijo { const char* texto; int maximo; int tipo; };
  // The first matching prefix wins, so the longer ones must stay first: "extracod3" also begins
  // with "extra" and would be taken there with the unusable number "cod3". Each maximum is the
  // highest index allowed, and keeps the array accesses below in range.
  static const Prefijo prefijos[] = {
      {"extracod", 4, 0}, {"democod", 9, 1}, {"extra", 4, 2}, {"demo", 9, 3}, {"poliza", 9, 4}};
  for (const auto& p : prefijos) {
    std::string_view pre(p.texto);
    if (nombre.compare(0, pre.size(), pre) != 0) continue;
    auto n = ParseInt(std::string_view(nombre).substr(pre.size()));
    // Returning true with `out` untouched ends the search, so "demo12" leaves the caller's
    // unknown-name answer in place instead of being tried as another datum.
    if (!n || *n < 0 || *n > p.maximo) return true;  // known prefix, unknown number
    size_t i = static_cast<size_t>(*n);
    switch (p.tipo) {
      case 0: out = k.Paciente.ExtraCod[i]; break;
      // Three families share Datos: democod0-9 use slots 0-9, demo0-9 slots 10-19 and poliza0-9
      // slots 20-29, so "demo7" reads slot 17.
      case 1: out = k.Analisis.Datos[i]; break;
      case 2: out = k.Paciente.Extra[i]; break;
      case 3: out = k.Analisis.Datos[10 + i]; break;
      default: out = k.Analisis.Datos[20 + i]; break;
    }
    return true;
  }
  return false;
}

int Entero(const std::string& s) { return static_cast<int>(IntDef(Trim(s), 0)); }

// `ok` separates a known name whose value is empty from a name that is not a patient datum; the
// returned text alone cannot tell them apart.
std::string DatoDelPaciente(const TPaciente& p, const std::string& nombre, bool& ok) {
  ok = true;
  std::string sexo = Upper(p.Sexo);
  if (nombre == "pid") return p.Pid;
  if (nombre == "ape1") return p.Ape1;
  if (nombre == "ape2") return p.Ape2;
  if (nombre == "nombre") return p.Nombre;
  if (nombre == "todo") return p.Ape1 + " " + p.Ape2 + ", " + p.Nombre;
  if (nombre == "fnac") return TextoFecha(Entero(p.Fnac));
  if (nombre == "ffnac") return p.Fnac;
  if (nombre == "edad") return p.Edad;
  if (nombre == "sexo") return sexo == "H" ? "Hombre" : sexo == "M" ? "Mujer" : "";
  if (nombre == "ssexo") return p.Sexo;
  if (nombre == "xpid") return p.Xpid;
  if (nombre == "comentario") return LineasSinAsterisco(p.Compac);
  if (nombre == "password") return p.Clave;
  // Day, month and two-digit year without separators: "19850412" gives "120485".
  if (nombre == "sfnac") return p.Fnac.size() == 8 ? p.Fnac.substr(6, 2) + p.Fnac.substr(4, 2) + p.Fnac.substr(2, 2) : p.Fnac;
  if (nombre == "dfnac") return DiaMesAnio(p.Fnac, "/");
  if (nombre == "nedad") {
    // Only an age in years has a number here: "34a" gives "34", while "7m" gives "0". The test
    // also guarantees that the erase below finds a letter, since erasing at npos would throw.
    if (Upper(p.Edad).find('A') == std::string::npos) return "0";
    std::string e = p.Edad;
    e.erase(e.find_first_of("aA"), 1);
    return e;
  }
  if (nombre == "pid2") return p.Pid2;
  // The letter M changes meaning: a stored "H" goes out as "M" and a stored "M" as "F"; anything
  // else becomes "U".
  if (nombre == "sexoi") return sexo == "H" ? "M" : sexo == "M" ? "F" : "U";
  ok = false;
  return {};
}

}  // namespace

std::string Tnucleus::DatoAnalisis(const std::string& nombre) const {
  // `out` starts as the unknown-name answer and only DatoNumerado may replace it, so the final
  // return still carries it when no name matches.
  std::string out = kDesconocido;
  if (DatoNumerado(*this, nombre, out)) return out;
  bool ok = false;
  std::string p = DatoDelPaciente(Paciente, nombre, ok);
  if (ok) return p;
  const Tadatos& a = Analisis;
  if (nombre == "sid") return a.Sid;
  if (nombre == "fecha") return FormateaFechaHora("dd/mm/yyyy", EnteroAFecha(Entero(a.Fecha)));
  if (nombre == "ffecha") return a.Fecha;
  if (nombre == "comana") return LineasSinAsterisco(a.Comana);
  if (nombre == "ahora") return FormateaFechaHora("yyyymmddhhnnss", Ahora());
  if (nombre == "dfecha") return DiaMesAnio(a.Fecha, "/");
  if (nombre == "pruebas") return PruebasPedidas(a.Pruebas);
  if (nombre == "registros") return "0";
  if (nombre == "cuantas") return IntToStr(static_cast<long long>(Resultados.size()));
  // The floor drops the time of day and leaves the whole day count.
  if (nombre == "fechainforme") return IntToStr(static_cast<long long>(std::floor(FechaInforme())));
  if (nombre == "sid2") return a.Datos[33];
  if (nombre == "fextracion") return TextoFecha(Entero(a.Datos[34]));
  if (nombre == "ffextracion") return IntToStr(Entero(a.Datos[34]));
  if (nombre == "fechai") return DiaMesAnio(a.Fecha, "");
  return out;
}

std::string TextoHex(std::string_view texto) {
  static const char digitos[] = "0123456789ABCDEF";
  std::string t = Trim(texto);
  std::string out;
  size_t enLinea = 0;
  // The bytes must be read as unsigned: a negative char, such as 0xE1 where char is signed, would
  // index outside the digit table.
  for (unsigned char c : t) {
    // The break is written before the next byte, not after the 80th digit, so 40 bytes give one
    // line with no trailing CR LF and the 41st starts a second.
    if (enLinea > 78) {
      out += "\r\n";
      enLinea = 0;
    }
    out += digitos[c >> 4];
    out += digitos[c & 15];
    enLinea += 2;
  }
  return out;
}

namespace {

// Reads up to `maximo` digits at `i`; false when there is none.
bool Digitos(std::string_view t, size_t& i, size_t maximo, int& valor) {
  // `i` is left after the last digit read, so callers can check the separator there or measure how
  // many digits were taken.
  size_t inicio = i;
  valor = 0;
  while (i < t.size() && i - inicio < maximo && t[i] >= '0' && t[i] <= '9') valor = valor * 10 + (t[i++] - '0');
  return i > inicio;
}

double Compone(int anio, int mes, int dia, int hora, int minuto, double segundo) {
  // Month and day are checked from below only; the upper limits are left to ComponeFecha, whose 0
  // is treated as no date.
  if (anio < 1 || anio > 9999 || mes < 1 || dia < 1) return 0;
  int n = ComponeFecha(static_cast<uint16_t>(dia), static_cast<uint16_t>(mes), static_cast<uint16_t>(anio));
  if (n == 0 || hora > 23 || minuto > 59 || segundo >= 60) return 0;
  // The time becomes a fraction of a day: 18:00 is 64800 / 86400 = 0.75.
  return EnteroAFecha(n) + (hora * 3600 + minuto * 60 + segundo) / 86400.0;
}

// "yyyy-mm-dd[ hh:nn[:ss[.fff]]]", the form in which drivers give timestamps.
bool LeeIso(std::string_view t, double& out) {
  size_t i = 0;
  int a = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  // The year needs exactly four digits, but month and day may have one. Each bounds test must come
  // before the character it protects, because `t[i++]` both reads and advances.
  if (!Digitos(t, i, 4, a) || i != 4 || i >= t.size() || t[i++] != '-') return false;
  if (!Digitos(t, i, 2, m) || i >= t.size() || t[i++] != '-' || !Digitos(t, i, 2, d)) return false;
  double frac = 0;
  if (i < t.size()) {
    if (t[i] != ' ' && t[i] != 'T') return false;
    ++i;
    if (!Digitos(t, i, 2, h) || i >= t.size() || t[i++] != ':' || !Digitos(t, i, 2, n)) return false;
    if (i < t.size() && t[i] == ':') {
      ++i;
      if (!Digitos(t, i, 2, s)) return false;
      if (i < t.size() && t[i] == '.') {
        size_t inicio = ++i;
        int f = 0;
        Digitos(t, i, 6, f);
        // The divisor comes from the digits actually read: "05" gives 5 / 100 = 0.05. This must be
        // computed before the loop below moves `i` over digits beyond the sixth.
        frac = f / std::pow(10.0, static_cast<double>(i - inicio));
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
      }
    }
    // A time zone suffix ("+01", "Z") says nothing the laboratory uses.
    if (i < t.size() && t[i] != '+' && t[i] != '-' && t[i] != 'Z') return false;
  }
  out = Compone(a, m, d, h, n, s + frac);
  return out != 0;
}

// A text written with a date-time pattern of the y m d h n s letters.
bool LeePatron(std::string_view t, std::string_view patron, double& out) {
  int a = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  size_t i = 0, p = 0;
  while (p < patron.size()) {
    char letra = ToLower1252(patron[p]);
    size_t largo = 1;
    while (p + largo < patron.size() && ToLower1252(patron[p + largo]) == letra) ++largo;
    int* destino = letra == 'y' ? &a : letra == 'm' ? &m : letra == 'd' ? &d
                 : letra == 'h' ? &h : letra == 'n' ? &n : letra == 's' ? &s : nullptr;
    if (!destino) {
      // Any non-digit in the text satisfies a separator of the pattern, and a missing one is
      // tolerated, so "dd/mm/yyyy" also reads "07-03-2024".
      if (i < t.size() && !(t[i] >= '0' && t[i] <= '9')) ++i;
      ++p;
      continue;
    }
    if (largo > 2 && letra != 'y') return false;  // month and day names
    if (!Digitos(t, i, letra == 'y' ? (largo > 2 ? 4 : 2) : 2, *destino)) return false;
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
    if (letra == 'y' && largo <= 2) a += a < 50 ? 2000 : 1900;
    p += largo;
  }
  // Leftover text refuses the whole value, so a date followed by a time does not pass a date-only
  // pattern.
  if (i != t.size()) return false;
  out = Compone(a, m, d, h, n, s);
  return out != 0;
}

}  // namespace

double LeeFechaHoraSQL(std::string_view texto, std::string_view formato) {
  std::string t = Trim(texto);
  if (t.empty()) return 0;
  double out = 0;
  if (LeeIso(t, out)) return out;
  // A number ends the search here, even when it yields 0 for being negative or not finite; the
  // pattern is tried only on text that is not a number.
  if (auto v = ParseDouble(t)) return std::isfinite(*v) && *v > 0 ? *v : 0;
  if (LeePatron(t, formato, out)) return out;
  return 0;
}

}  // namespace vv
