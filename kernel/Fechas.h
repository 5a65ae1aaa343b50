// Dates and times of the laboratory database: integer dates yyyymmdd (with
// partial forms: day 0 for month and year, month and day 0 for a year alone),
// integer times hhnnss, and date-times counted in days since 1899-12-30 whose
// fraction is the time of day. Conversions, date texts, reading of typed
// dates, day arithmetic, ages and date-time patterns. Month and day names
// are the Spanish ones of the system, never the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vv {

class ListaValores;

// 3000-01-01 00:00: the BAJA of live rows and the start value of audit times.
inline constexpr double FechaInfinita = 401769.0;

// Integer date from its parts; 0 when they name no calendar day. Years 1 to
// 199 stand for 1901 to 2099; day 0 (and month 0) give partial dates.
int ComponeFecha(uint16_t dia, uint16_t mes, uint16_t anio);
// Parts of an integer date; 0 for each part that is not valid.
void DescomponeFecha(int n, uint16_t& dia, uint16_t& mes, uint16_t& anio);
// Parts of an integer time; each part out of range reads as 0.
void DescomponeHora(int n, uint16_t& hora, uint16_t& minuto, uint16_t& segundo);

int FechaAEntero(double t);
int HoraAEntero(double t);
// Date-time at 00:00 of a full valid date; 0 otherwise.
double EnteroAFecha(int n);
// Fraction of the day of a valid integer time; 0 otherwise.
double EnteroAHora(int n);

// "15/Mar/2024", "Mar/2024", "2024" or empty.
std::string TextoFecha(int n);
// As TextoFecha with the month abbreviation translated by the language list
// (which may be null).
std::string TextoFechaIdioma(const ListaValores* idioma, int n);
// "15/Mar", empty unless day and month are known.
std::string TextoDiaMes(int n);
// "15/03/2024", "03/2024", "2024".
std::string TextoFechaNumerica(int n);
// "08:05:09".
std::string TextoHora(int n);
// "15/Mar/2024 08:05"; empty for no date or the far-future date.
std::string TextoFechaHora(double t);

// Integer date of a typed date ("15/03/2024", "15-Mar-2024", "03/2024",
// "2024", "15/03/24"); 0 when the text is not a date.
int LeeFecha(std::string_view texto);

// Whole days between two integer dates, never negative; an estimate from the
// known parts for partial dates.
int DiasEntre(int a, int b);
// 1 Monday to 7 Sunday; 0 for a date that is not a full valid date.
int DiaSemana(int n);
int DiaAnterior(int n);
int DiaSiguiente(int n);

// Age text ("14d", "4s", "12m", "44a") of a patient born on `nacimiento` at
// the date `fecha`; empty when unknown or beyond 200 years.
std::string TextoEdad(int nacimiento, int fecha);
// TextoEdad from texts of integer dates, without its first "a".
std::string TextoEdadSinA(std::string_view nacimiento, std::string_view fecha);
// Days of an age text; raises vv::Error("Edad errónea") when it is not one.
int EdadEnDias(std::string_view edad);
// "35 años", "1 mes" (word translated by the language list, may be null);
// empty when the age text is not one.
std::string EdadEnPalabras(const ListaValores* idioma, std::string_view edad);

// Formats a date-time with a pattern ("dd/mm/yyyy", "yyyymmddhhnnss",
// "d/mmm/yyyy hh:nn", "dddd" ...): letters without regard to case; "/" is the
// date separator and ":" the time separator; other characters stand for
// themselves.
std::string FormateaFechaHora(std::string_view patron, double t);
// Date-time of a calendar day and time of day (no validity check beyond the
// calendar arithmetic); used by callers that build date-times from parts.
double CodificaFechaHora(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);
// The local date-time now.
double Ahora();

// Nearest whole number, halves to the even neighbour, computed without the
// C library's rounding mode.
double RedondeaPar(double x);

}  // namespace vv
