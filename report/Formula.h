// TFormula, the expression component: evaluates the numeric formulas ("="
// tokens of the report templates, dose values) and the logical formulas ("?"
// tokens, access conditions) written by the laboratory staff, and rewrites a
// logical formula as an SQL condition for the user and group filters. Values
// of names come from the OnVariable event, so the report engine and the
// portal each give their own. Errors are reported by number and by a Spanish
// message; no operation throws.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vv {

enum TTipoFormula { tfNumerica, tfLogica };
enum TTipoFormato { tfNativo, tfSQL };

class TFormula;
// Gives the value of a name; `existe` comes in true and is set to false when
// there is no value for the name.
using TFormulaVarEvent = std::function<std::string(TFormula& sender, const std::string& nombre, bool& existe)>;

class TFormula {
 public:
  // Error numbers (TextoError gives their messages).
  enum : int {
    ErrSimbolo = 1, ErrEsperaParentesis, ErrFaltaParentesis, ErrEsperaOperadorLogico,
    ErrDesbordamientoOperacion, ErrDesbordamientoFuncion, ErrVariable, ErrNumero,
    ErrEsperaFuncion, ErrEsperaEntero, ErrEsperaComillas, ErrEsperaTexto, ErrEsperaVariable,
    ErrEsperaNumero, ErrComparacion, ErrFinal
  };

  std::string Formula;
  TTipoFormula Tipo = tfNumerica;
  TTipoFormato Formato = tfNativo;
  TFormulaVarEvent OnVariable;
  // Free text for the variable provider (the report engine puts the current
  // item's sample code here).
  std::string Contexto;
  // Count of values not yet available, kept by the report engine's provider.
  int Tag = 0;

  // Evaluates Formula by Tipo. Never throws. A division by zero ends the
  // evaluation with an empty result and the error number 0.
  void Evalua() noexcept;
  // Rewrites Formula in the form Formato, replacing names by what OnVariable
  // gives and collecting them in Nombres(). Never throws.
  void ReescribeFormula() noexcept;
  // Message of the current error number; empty for 0.
  std::string TextoError() const;

  int Error() const { return error_; }
  bool ResultadoLogico() const { return logico_; }
  double ResultadoNumerico() const { return numero_; }
  const std::string& ResultadoTexto() const { return texto_; }
  // Sorted, without duplicates: the names met by the last rewrite.
  const std::vector<std::string>& Nombres() const { return nombres_; }

 private:
  friend class AnalizadorFormula;
  int error_ = 0;
  std::string nombreError_;
  bool logico_ = false;
  double numero_ = 0;
  std::string texto_;
  std::vector<std::string> nombres_;
};

// Evaluates a numeric formula without names; raises vv::Error with the
// message of TextoError (and the error number as its code) on error.
double EvaluaNumero(const std::string& formula);

}  // namespace vv
