// The kernel's variable provider for translation scripts: the names through
// which the portal's "WEB" script reads and writes the loaded analysis (patient
// and analysis fields, each result's value, comment, status, catalogue data and
// earlier values, the report variables the report delivery reads back, and a
// few computed values), and the reset of those variables before a script runs.
#pragma once

#include <string>

namespace vv {

class Tnucleus;
class xTraductor;

// The text behind a script name (compared upper-cased), to be read or, with
// `escribir`, assigned; nullptr when the name is unknown or not writable.
// Computed answers live in the kernel's scratch text, so writing them has no
// lasting effect. Database errors raise vv::Error.
std::string* VariableGuion(Tnucleus& k, const std::string& nombre, bool escribir);
// Completes an assignment the interpreter made through VariableGuion: a
// result's status is one letter, taken from the text the script wrote.
void VariableGuionEscrita(Tnucleus& k, const std::string& nombre);
// Clears the report variables and the per-result caches and copies the
// report variables from the loaded analysis.
void PreparaVariables(Tnucleus& k);
// Makes the kernel the interpreter's variable provider.
void ConectaGuion(xTraductor& t, Tnucleus& k);

// The analysis status letter of the STATUS name: P, I, V, D, C or O.
std::string LetraEstadoAnalisis(Tnucleus& k);
// DNI8 normalisation: a leading digit gets zeros in front up to 9 characters,
// a leading letter A-Z zeros after it up to 10.
std::string DNI8(const std::string& dni);
// The range of a reference-range text as MIN and MAX read it.
void MinMaxDeRango(const std::string& rango, std::string& min, std::string& max);

}  // namespace vv
