/*
 * Converts dates among three forms: integers such as 20240315, day counts whose fraction is the
 * time, and text. Integer dates pass through DescomponeFecha, which zeroes the parts that are not
 * valid, so callers test parts for 0 instead of validating again. Day counts become calendar days
 * in Descodifica, and one pair of 1970-based functions does the calendar arithmetic in both
 * directions. Failures come back as 0 or an empty text, except in EdadEnDias, which throws.
 * Nothing is kept between calls.
 */
#include "kernel/Fechas.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv {

namespace {

// Days from 1899-12-30 (day 0 of the date-times) to 1970-01-01.
constexpr long long kDias1970 = 25569;
// Date-times outside 0001-01-01 .. 9999-12-31 have no calendar day.
constexpr double kPrimerDia = -693593.0;
constexpr double kUltimoDia = 2958465.0;

// These abbreviations are printed in date texts, matched against typed months in LeeParte and used
// as lookup keys for Traduce. Changing one changes what can be typed and which translation is
// found.
const char* const kMeses[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
const char* const kMesesLargos[12] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                      "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
                                      "Diciembre"};
// Monday first, as DiaSemana counts.
const char* const kDiasCortos[7] = {"Lun", "Mar", "Mi\xE9", "Jue", "Vie", "S\341b", "Dom"};
const char* const kDiasLargos[7] = {"Lunes", "Martes", "Mi\xE9rcoles", "Jueves",
                                    "Viernes", "S\341bado", "Domingo"};

bool Bisiesto(int a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

// The month indexes the table, so it must be 1 to 12; DiaValido tests it first and relies on
// short-circuit evaluation.
int DiasDelMes(int a, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Bisiesto(a) ? 29 : d[m - 1];
}

bool DiaValido(int a, int m, int d) {
  return a >= 1 && a <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DiasDelMes(a, m);
}

// Days since 1970-01-01 of a proleptic Gregorian day (H. Hinnant's algorithm).
long long DiasDesde1970(int a, int m, int d) {
  // The year is taken to start in March, so a leap day falls at its end and January and February
  // belong to the year before. For 2024-03-15 the era is 5, the year of the era 24, the day of the
  // year 14 and the day of the era 8780, giving 5 * 146097 + 8780 - 719468 = 19797.
  long long y = a - (m <= 2 ? 1 : 0);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  // Months count from March as 0, and (153 * month + 2) / 5 yields the days before each: 31 for
  // April, 61 for May.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DiasDesde1970: splits off 400-year eras of 146097 days, then finds the year, the
// March-based month and the day.
void DiaDesde1970(long long z, int& a, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  a = static_cast<int>(y + (m <= 2 ? 1 : 0));
}

// Calendar day and milliseconds of the day of a date-time, as the date-time
// type reads them: the whole part counts days and the absolute fraction is the
// time of day. False when the date-time lies outside the calendar.
bool Descodifica(double t, int& a, int& m, int& d, long long& ms) {
  // The upper limit is the day after the last one, so 18:00 on 9999-12-31 still passes. NaN needs
  // the isfinite test because it would slip through both comparisons.
  if (!std::isfinite(t) || t < kPrimerDia || t >= kUltimoDia + 1) return false;
  // Truncation, not floor, splits the value: -1.25 is day -1 (1899-12-29) at 06:00.
  double dias = std::trunc(t);
  ms = std::llround(std::fabs(t - dias) * 86400000.0);
  // A fraction just below 1 can round to a full day; holding it at the last millisecond keeps the
  // hour from reading 24.
  if (ms >= 86400000) ms = 86399999;
  DiaDesde1970(static_cast<long long>(dias) - kDias1970, a, m, d);
  return true;
}

std::string Fmt(const char* f, int v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Number of a typed date part; -1 when out of range, 0 when not a number.
long LeeParte(const std::string& p, bool esMes) {
  // 65535 is the largest value LeeFecha can cast to uint16_t without wrapping, so 70000 returns -1
  // and the date is refused.
  if (auto v = ParseInt(p)) return *v < 0 || *v > 65535 ? -1 : static_cast<long>(*v);
  if (esMes && p.size() == 3)
    for (int i = 0; i < 12; ++i)
      if (EqualsNoCase(p, kMeses[i])) return i + 1;
  return 0;
}

}  // namespace

int ComponeFecha(uint16_t dia, uint16_t mes, uint16_t anio) {
  int a = anio, m = mes, d = dia;
  // 24 becomes 1924 and 124 becomes 2024.
  if (a >= 1 && a <= 199) a += 1900;
  int r = a * 10000 + m * 100 + d;
  if (r == 0) return 0;
  // A missing day is checked as day 1 and a missing month as January, which leaves the year to be
  // judged. A day without a month fails, because month 0 is not valid.
  bool ok = d == 0 ? DiaValido(a, m == 0 ? 1 : m, 1) : DiaValido(a, m, d);
  return ok ? r : 0;
}

void DescomponeFecha(int n, uint16_t& dia, uint16_t& mes, uint16_t& anio) {
  dia = mes = anio = 0;
  if (n <= 0) return;
  int a = n / 10000, m = (n % 10000) / 100, d = n % 100;
  // From here the order matters: losing the year clears the month, and losing the month clears the
  // day. 20240230 keeps 2024 and February with day 0.
  if (a > 5000) a = 0;
  if (a >= 1 && a <= 199) a += 1900;
  if (a == 0 || m > 12) m = 0;
  if (m == 0 || d < 1 || d > 31 || !DiaValido(a, m, d)) d = 0;
  dia = static_cast<uint16_t>(d);
  mes = static_cast<uint16_t>(m);
  anio = static_cast<uint16_t>(a);
}

// Parts are judged separately: 256130 gives hour 0, minute 0 and second 30.
void DescomponeHora(int n, uint16_t& hora, uint16_t& minuto, uint16_t& segundo) {
  hora = minuto = segundo = 0;
  if (n <= 0) return;
  int h = n / 10000, m = (n / 100) % 100, s = n % 100;
  hora = static_cast<uint16_t>(h > 23 ? 0 : h);
  minuto = static_cast<uint16_t>(m > 59 ? 0 : m);
  segundo = static_cast<uint16_t>(s > 59 ? 0 : s);
}

int FechaAEntero(double t) {
  int a, m, d;
  long long ms;
  // Day 0 and earlier date-times count as no date here, although Descodifica can read them.
  if (!(t > 0) || !Descodifica(t, a, m, d, ms)) return 0;
  return a * 10000 + m * 100 + d;
}

int HoraAEntero(double t) {
  int a, m, d;
  long long ms;
  if (!Descodifica(t, a, m, d, ms)) return 0;
  // Milliseconds are cut, not rounded, so 23:59:59.999 reads 235959. A bare fraction works too:
  // 0.25 gives 60000.
  long long s = ms / 1000;
  return static_cast<int>((s / 3600) * 10000 + (s / 60 % 60) * 100 + s % 60);
}

// 20240315 gives 19797 + 25569 = 45366. The 0 for failure is what DiasEntre, DiaAnterior and
// DiaSiguiente test for.
double EnteroAFecha(int n) {
  uint16_t d, m, a;
  DescomponeFecha(n, d, m, a);
  if (d == 0 || m == 0 || a == 0) return 0;
  return static_cast<double>(DiasDesde1970(a, m, d) + kDias1970);
}

double EnteroAHora(int n) {
  uint16_t h, m, s;
  DescomponeHora(n, h, m, s);
  return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

// A day past the end of its month rolls over, since days are simply added: 31 April gives 1 May.
double CodificaFechaHora(int anio, int mes, int dia, int hora, int minuto, int segundo) {
  return static_cast<double>(DiasDesde1970(anio, mes, dia) + kDias1970) +
         (hora * 3600.0 + minuto * 60.0 + segundo) / 86400.0;
}

double Ahora() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return CodificaFechaHora(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec);
}

// 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2; infinities and NaN come back unchanged.
double RedondeaPar(double x) {
  if (!std::isfinite(x)) return x;
  double f = std::floor(x);
  double resto = x - f;
  if (resto < 0.5) return f;
  if (resto > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::string TextoFechaIdioma(const ListaValores* idioma, int n) {
  uint16_t d, m, a;
  DescomponeFecha(n, d, m, a);
  // The text grows from right to left. DescomponeFecha leaves no month without a year and no day
  // without a month, so no slash is left dangling.
  std::string r = a ? IntToStr(a) : std::string();
  if (m) r = Traduce(idioma, kMeses[m - 1]) + "/" + r;
  if (d) r = IntToStr(d) + "/" + r;
  return r;
}

std::string TextoFecha(int n) { return TextoFechaIdioma(nullptr, n); }

std::string TextoDiaMes(int n) {
  uint16_t d, m, a;
  DescomponeFecha(n, d, m, a);
  if (d == 0 || m == 0) return "";
  return Fmt("%.2d/", d) + kMeses[m - 1];
}

std::string TextoFechaNumerica(int n) {
  uint16_t d, m, a;
  DescomponeFecha(n, d, m, a);
  std::string r = a ? IntToStr(a) : std::string();
  if (m) r = Fmt("%.2d/", m) + r;
  if (d) r = Fmt("%.2d/", d) + r;
  return r;
}

std::string TextoHora(int n) {
  uint16_t h, m, s;
  DescomponeHora(n, h, m, s);
  return Fmt("%.2d:", h) + Fmt("%.2d:", m) + Fmt("%.2d", s);
}

std::string TextoFechaHora(double t) {
  if (!(t > 0) || t >= FechaInfinita) return "";
  return FormateaFechaHora("d/mmm/yyyy hh:nn", t);
}

int LeeFecha(std::string_view texto) {
  std::string t(texto);
  int separadores = 0;
  for (char& c : t)
    if (c == '-' || c == '.' || c == '/') {
      c = '/';
      ++separadores;
    }
  std::vector<std::string> partes;
  size_t i = 0;
  // The loop yields one part more than there are separators, empty ones included, so the indexes
  // used below exist. With three or more separators no part is read and the result is 0.
  for (;;) {
    size_t f = t.find('/', i);
    partes.push_back(Trim(t.substr(i, f == std::string::npos ? std::string::npos : f - i)));
    if (f == std::string::npos) break;
    i = f + 1;
  }
  long dia = 0, mes = 0, anio = 0;
  if (separadores == 0) {
    anio = LeeParte(partes[0], false);
  } else if (separadores == 1) {
    mes = LeeParte(partes[0], true);
    anio = LeeParte(partes[1], false);
  } else if (separadores == 2) {
    dia = LeeParte(partes[0], false);
    mes = LeeParte(partes[1], true);
    anio = LeeParte(partes[2], false);
  }
  // A part too large for a date field is no date, not a wrapped-around one.
  if (dia < 0 || mes < 0 || anio < 0) return 0;
  // An unknown part also drops the finer ones, so "15/0/2024" becomes the year alone, 20240000;
  // ComponeFecha would refuse a day without a month.
  if (anio == 0) mes = 0;
  if (mes == 0) dia = 0;
  return ComponeFecha(static_cast<uint16_t>(dia), static_cast<uint16_t>(mes),
                      static_cast<uint16_t>(anio));
}

int DiasEntre(int a, int b) {
  double fa = EnteroAFecha(a), fb = EnteroAFecha(b);
  if (fa != 0 && fb != 0) return static_cast<int>(std::fabs(fa - fb));
  uint16_t da, ma, ya, db, mb, yb;
  DescomponeFecha(a, da, ma, ya);
  DescomponeFecha(b, db, mb, yb);
  double r = 0;
  // Differences keep their sign until the end so that they can offset each other: January 2024
  // against December 2023 is 365.25 - 11 * 30.4375 = 30.4375, that is 30 days. Parts missing on
  // either side add nothing.
  if (ya && yb) r += (ya - yb) * 365.25;
  if (ma && mb) r += (ma - mb) * 30.4375;
  if (da && db) r += da - db;
  return static_cast<int>(RedondeaPar(std::fabs(r)));
}

int DiaSemana(int n) {
  uint16_t d, m, a;
  DescomponeFecha(n, d, m, a);
  if (d == 0 || m == 0 || a == 0) return 0;
  long long z = DiasDesde1970(a, m, d);
  // 1970-01-01 was a Thursday, hence the 3; the 7 keeps the remainder positive for earlier days.
  // Day 19797 leaves 1, and (1 + 7 + 3) % 7 + 1 = 5, a Friday.
  return static_cast<int>(((z % 7) + 7 + 3) % 7 + 1);
}

// A day before or after a date that is not a full valid date is no date.
int DiaAnterior(int n) {
  // Going through the day count crosses month and leap-year ends: 20240301 gives 20240229.
  double t = EnteroAFecha(n);
  return t == 0 ? 0 : FechaAEntero(t - 1);
}

int DiaSiguiente(int n) {
  double t = EnteroAFecha(n);
  return t == 0 ? 0 : FechaAEntero(t + 1);
}

std::string TextoEdad(int nacimiento, int fecha) {
  if (nacimiento <= 0) return "";
  int d = DiasEntre(nacimiento, fecha);
  if (d < 21) return IntToStr(d) + "d";
  if (d < 60) return IntToStr(d / 7) + "s";
  // The small additions make up for average month and year lengths: 365 days are 11.99 months but
  // read "12m", and 730 days are 1.9986 years but read "2a".
  if (d < 730) return IntToStr(static_cast<long long>(d / 30.4375 + 0.1)) + "m";
  if (d < 73000) return IntToStr(static_cast<long long>(d / 365.25 + 0.01)) + "a";
  return "";
}

std::string TextoEdadSinA(std::string_view nacimiento, std::string_view fecha) {
  auto entero = [](std::string_view s) {
    auto v = ParseInt(s);
    // Text that is no number or does not fit an int counts as date 0, and a birth date of 0 gives
    // an empty age.
    return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int>(*v) : 0;
  };
  std::string r = TextoEdad(entero(nacimiento), entero(fecha));
  size_t p = r.find('a');
  if (p != std::string::npos) r.erase(p, 1);
  return r;
}

int EdadEnDias(std::string_view edad) {
  const Error fallo("Edad err\xF3nea");
  std::string t = Trim(edad);
  if (t.empty()) throw fallo;
  // A bare number counts as years: "2" is 730.5 days, which rounds to the even 730.
  double unidad = 365.25;
  char u = t.back();
  if (u < '0' || u > '9') {
    switch (u) {
      case 'a': unidad = 365.25; break;
      case 'm': unidad = 30.4375; break;
      case 's': unidad = 7; break;
      case 'd': unidad = 1; break;
      default: throw fallo;
    }
    t.pop_back();
  }
  auto v = ParseDouble(t);
  if (!v || *v < 0) throw fallo;
  double dias = RedondeaPar(*v * unidad);
  // Checked before the cast, because converting a double beyond the int range is undefined.
  if (dias > INT32_MAX) throw fallo;
  return static_cast<int>(dias);
}

std::string EdadEnPalabras(const ListaValores* idioma, std::string_view edad) {
  if (edad.empty()) return "";
  // The last character must be the unit, so a bare "44" yields an empty text, unlike in
  // EdadEnDias.
  auto n = ParseInt(edad.substr(0, edad.size() - 1));
  if (!n || *n < 0 || *n > 149) return "";
  const char* uno;
  const char* varios;
  switch (edad.back()) {
    case 'a': uno = "a\xF1o"; varios = "a\xF1os"; break;
    case 'd': uno = "dia"; varios = "dias"; break;
    case 'm': uno = "mes"; varios = "meses"; break;
    case 's': uno = "semana"; varios = "semanas"; break;
    default: return "";
  }
  return IntToStr(*n) + " " + Traduce(idioma, *n == 1 ? uno : varios);
}

std::string FormateaFechaHora(std::string_view patron, double t) {
  int a, m, d;
  long long ms;
  if (!Descodifica(t, a, m, d, ms)) return "";
  int hh = static_cast<int>(ms / 3600000), nn = static_cast<int>(ms / 60000 % 60),
      ss = static_cast<int>(ms / 1000 % 60);
  int dow = static_cast<int>(((DiasDesde1970(a, m, d) % 7) + 7 + 3) % 7);
  std::string r;
  size_t i = 0;
  // Each pass consumes a run of one letter, and its length picks the form: with 45366.5,
  // "d/mmm/yyyy hh:nn" gives "15/Mar/2024 12:00". Minutes are N, since M means month wherever it
  // stands.
  while (i < patron.size()) {
    char c = static_cast<char>(ToUpper1252(patron[i]));
    size_t n = 1;
    while (i + n < patron.size() && ToUpper1252(patron[i + n]) == c) ++n;
    switch (c) {
      case 'Y': r += n >= 3 ? Fmt("%.4d", a) : Fmt("%.2d", a % 100); break;
      case 'M':
        r += n == 1 ? IntToStr(m) : n == 2 ? Fmt("%.2d", m) : n == 3 ? kMeses[m - 1] : kMesesLargos[m - 1];
        break;
      case 'D':
        r += n == 1 ? IntToStr(d) : n == 2 ? Fmt("%.2d", d) : n == 3 ? kDiasCortos[dow] : kDiasLargos[dow];
        break;
      case 'H': r += n == 1 ? IntToStr(hh) : Fmt("%.2d", hh); break;
      case 'N': r += n == 1 ? IntToStr(nn) : Fmt("%.2d", nn); break;
      case 'S': r += n == 1 ? IntToStr(ss) : Fmt("%.2d", ss); break;
      default: r.append(n, patron[i]); break;
    }
    i += n;
  }
  return r;
}

}  // namespace vv
