// Microbiology attachments of a result: the antibiogram (isolated germs with
// their counts, and each antibiotic's sensitivity letter and minimal
// inhibitory concentration per germ) and the worksheet (statements marked
// true or false). These read the attachment text; the report engine prints
// them (report/Antibiograma.cpp, TDMImprime::Impl).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vv {

// Bounds on what one attachment may declare, so that a damaged count does
// not make the report loop over millions of empty germs.
inline constexpr int kMaxGermenes = 50;
inline constexpr int kMaxAntibioticos = 200;
inline constexpr int kMaxAfirmaciones = 500;

class tAntibiograma {
 public:
  // Reads an antibiogram attachment (backslash-separated fields): the
  // germs, the antibiotics, the letters and the concentrations. Whatever
  // is missing reads as empty.
  void CargaAntibiograma(std::string_view texto);

  // All indexes are 1-based; an index outside the lists gives "".
  int Germenes() const { return static_cast<int>(germenes_.size()); }
  std::string CodigoGermen(int k) const;
  std::string NombreGermen(int k) const;
  std::string CuentaGermen(int k) const;
  int Antibioticos() const { return static_cast<int>(antibioticos_.size()); }
  std::string CodigoAntibiotico(int j) const;
  std::string NombreAntibiotico(int j) const;
  // The letter of germ k for antibiotic j: "x" where the letters stop short,
  // "-" when the antibiotic has no letters at all.
  std::string Sensibilidad(int k, int j) const;
  std::string Concentracion(int k, int j) const;

  // Reported: at least one letter is an upper-case A to Z.
  bool GermenInformado(int k) const;
  bool AntibioticoInformado(int j) const;
  // Germs (1-based) for which antibiotic j has an upper-case letter.
  int GermenesInformados(int j) const;

 private:
  struct Germen {
    std::string codigo, nombre, cuenta, extra1, extra2;
  };
  struct Antibiotico {
    std::string codigo, nombre;
  };
  std::vector<Germen> germenes_;
  std::vector<Antibiotico> antibioticos_;
  std::map<std::string, std::string> letras_;                       // antibiotic code -> letters
  std::map<std::string, std::vector<std::string>> concentraciones_;  // antibiotic code -> per germ
};

class tPlanilla {
 public:
  // Reads "statement=state" lines; the first line of a statement wins and
  // a state that is not a whole number counts as 0.
  void CargaPlanilla(std::string_view texto);
  const std::vector<std::pair<std::string, int>>& Afirmaciones() const { return afirmaciones_; }

 private:
  std::vector<std::pair<std::string, int>> afirmaciones_;
};

}  // namespace vv
