#include "report/Parser.h"

#include "kernel/TraductorValor.h"
#include "platform/Cp1252.h"

namespace vv {

void TParser::SetPlantilla(std::vector<std::string> lineas) {
  plantilla_ = std::move(lineas);
  caducado_ = true;
}

void TParser::SetPlantillaTexto(std::string_view texto) { SetPlantilla(guion::Lineas(texto)); }

void TParser::AnadeLinea(std::string linea) {
  plantilla_.push_back(std::move(linea));
  caducado_ = true;
}

void TParser::LimpiaPlantilla() {
  plantilla_.clear();
  caducado_ = true;
}

void TParser::Limpia() {
  salida_.clear();
  pausado_ = false;
}

void TParser::LanzaToken(std::string& token) {
  if (OnToken) OnToken(*this, token);
}

// Joins the lines and records where each distinct token first opens, so that
// jumps inside a run are a sorted-list look-up. A new template also forgets a
// pause: the next run starts from the beginning.
void TParser::Indexa() {
  caducado_ = false;
  pausado_ = false;
  indice_.clear();
  unida_.clear();
  for (const auto& l : plantilla_) {
    unida_ += l;
    unida_ += "\r\n";
  }
  int nivel = 0;
  size_t abre = 0;
  for (size_t i = 0; i < unida_.size(); ++i) {
    char c = unida_[i];
    if (c == '[') {
      if (++nivel == 1) abre = i;
    } else if (c == ']' && nivel > 0) {
      if (nivel == 1) {
        std::string t = Trim(std::string_view(unida_).substr(abre + 1, i - abre - 1));
        if (!t.empty()) indice_.emplace(Upper(t), abre);
      }
      --nivel;
    }
  }
}

bool TParser::Salta(std::string_view token) {
  if (caducado_) Indexa();
  auto it = indice_.find(Upper(token));
  if (it == indice_.end()) return false;
  posicion_ = it->second;
  return true;
}

// Appends the literal text between two 0-based indices of the joined template.
void TParser::Emite(size_t desde, size_t hasta) {
  if (hasta > unida_.size()) hasta = unida_.size();
  if (desde < hasta) salida_.append(unida_, desde, hasta - desde);
}

void TParser::Ejecuta() {
  if (caducado_) Indexa();
  if (!pausado_) posicion_ = 0;
  pausado_ = false;
  size_t inicio = posicion_;  // 0-based index of the first literal character not yet output
  int nivel = 0;
  while (!pausado_ && posicion_ < unida_.size()) {
    char c = unida_[posicion_++];
    if (c == '[') {
      if (nivel == 0) {
        Emite(inicio, posicion_ - 1);
        inicio = posicion_;
      }
      ++nivel;
    } else if (c == ']' && nivel > 0) {
      if (nivel == 1) {
        std::string token;
        if (inicio + 1 <= posicion_ && inicio <= unida_.size())
          token = Trim(std::string_view(unida_).substr(inicio, posicion_ - 1 - inicio));
        if (!token.empty()) {
          if (token[0] == '*') pausado_ = true;
          LanzaToken(token);
          salida_ += token;
        }
        // After a jump the position stands before the target's bracket, so
        // the skipped stretch is never output.
        inicio = posicion_;
      }
      --nivel;
    }
  }
  if (nivel == 0) Emite(inicio, posicion_);
}

}  // namespace vv
