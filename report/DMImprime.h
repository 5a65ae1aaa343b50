// TDMImprime, the report engine: turns the results of the analysis loaded in
// the kernel into the report document, the HTML with layout comments that the
// typesetter (TKestoHTML) puts on pages. It runs the report templates (report
// header and footer, section headers and footers, per-test print templates)
// through its tokenizer and answers every token from the kernel, the formula
// evaluator and the value formatting; it never draws.
//
// Report delivery uses it in this order: set Cabecera, Pie, Parametros and
// NoImprimir; load the analysis into the kernel; set ImprimeValidados; call
// ComponeInforme; read TextoInforme, CodigosImpresos and ResultadosImpresos.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vv {

class MemoryPictures;
class Tnucleus;
class TParser;

class TDMImprime {
 public:
  // Reads the external laboratories and the validators once, through the
  // kernel's connection.
  explicit TDMImprime(Tnucleus& nucleo);
  ~TDMImprime();
  TDMImprime(const TDMImprime&) = delete;
  TDMImprime& operator=(const TDMImprime&) = delete;

  // Report header and footer templates (may be empty: the root section's
  // header and footer are used then).
  std::string Cabecera;
  std::string Pie;
  // Report parameters: NAME=VALUE lines that override the settings texts.
  std::string Parametros;
  // Test codes never printed (letter case ignored).
  std::vector<std::string> NoImprimir;
  // Validated results that were not yet released count as available (the
  // web user's right to see validated results); on unless the caller says.
  bool ImprimeValidados = true;

  // Composes the report of the loaded analysis. `soloNuevos`: only results
  // validated and not yet printed; `evolucion`: append the evolution report;
  // `marcarPatologicos`: decorate pathological values; `completo`: force
  // the complete report mode. Database errors raise vv::Error.
  void ComponeInforme(bool soloNuevos, bool evolucion, bool marcarPatologicos, bool completo);

  // The document of the last run (valid until the next one).
  const std::string& TextoInforme() const;
  // After a run: the printed tests' codes, each quoted as an SQL literal,
  // joined by commas.
  const std::string& CodigosImpresos() const;
  // After a run: the kernel's 1-based numbers of the results printed now for
  // the first time (to be marked printed).
  const std::vector<int>& ResultadosImpresos() const;

  // The pictures the engine's documents name by handle ("$%.8x.GIF": the
  // laboratory's pictures and signatures). Whoever typesets a document of
  // this engine sets them as the typesetter's Fotos; they stay valid while
  // the engine lives.
  const MemoryPictures& Fotos() const;

  // The engine's tokenizer with the engine's token handler, for callers that
  // expand a template with the kernel's data outside a report run (the page
  // background sheet).
  TParser& Parser();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vv
