// TParser: the tokenizer every report text passes through. It splits a
// template into literal text and bracketed tokens ([NOMBRE], [=GLU*2]), hands
// each token to a handler that returns its replacement, and collects literal
// text and replacements in an output buffer. The handler may jump to another
// token of the same template (how report templates loop and branch), and a
// token starting with "*" pauses the run so that the next run resumes behind it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vv {

class TParser {
 public:
  // Handler of one token: replaces the (trimmed) token text in place.
  using TParserToken = std::function<void(TParser& sender, std::string& token)>;

  TParser() = default;
  virtual ~TParser() = default;
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // The template, one text per line. Every change marks the token index stale.
  const std::vector<std::string>& Plantilla() const { return plantilla_; }
  void SetPlantilla(std::vector<std::string> lineas);
  // Splits a text at CR LF or LF into the template's lines.
  void SetPlantillaTexto(std::string_view texto);
  void AnadeLinea(std::string linea);
  void LimpiaPlantilla();

  TParserToken OnToken;

  // Runs the template from the start, or from behind the pausing token when
  // the previous run paused, appending to the output.
  void Ejecuta();
  // Moves the run so that the next character read is the opening bracket of
  // the first token whose text equals `token` (letter case ignored). False,
  // and nothing moved, when the template has no such token.
  bool Salta(std::string_view token);
  const std::string& Salida() const { return salida_; }
  // Empties the output and forgets a pause.
  void Limpia();
  // Appends text to the output as it is: data (earlier values, document
  // models) whose brackets must not be read as tokens.
  void AnadeSalida(std::string_view texto) { salida_.append(texto); }
  bool Pausado() const { return pausado_; }

 protected:
  // Called for each non-empty token; the base form calls OnToken when set.
  virtual void LanzaToken(std::string& token);

 private:
  void Indexa();
  void Emite(size_t desde, size_t hasta);

  std::vector<std::string> plantilla_;
  std::string unida_;  // the lines, each followed by CR LF
  std::map<std::string, size_t> indice_;  // upper-cased token -> 0-based index of its "["
  size_t posicion_ = 0;  // characters consumed; the next one read is unida_[posicion_]
  bool pausado_ = false;
  bool caducado_ = true;
  std::string salida_;
};

}  // namespace vv
