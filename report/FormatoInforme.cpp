#include "report/FormatoInforme.h"

#include "kernel/Formato.h"
#include "platform/Cp1252.h"

namespace vv {

namespace {

constexpr size_t kAnchoMaximo = 1000;

// A width or precision; above kAnchoMaximo it is taken for a mistake.
std::optional<size_t> LeeCifras(std::string_view f, size_t& i) {
  size_t n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    n = n * 10 + static_cast<size_t>(f[i] - '0');
    if (n > kAnchoMaximo) return std::nullopt;
    ++i;
  }
  return n;
}

void Rellena(std::string& t, size_t ancho, bool izquierda, char relleno) {
  if (t.size() >= ancho) return;
  if (izquierda) {
    t.append(ancho - t.size(), ' ');
  } else if (relleno == '0' && !t.empty() && t[0] == '-') {
    t.insert(1, ancho - t.size(), '0');
  } else {
    t.insert(0, ancho - t.size(), relleno);
  }
}

}  // namespace

std::optional<std::string> FormatoAjuste(std::string_view f, const std::vector<ArgumentoFormato>& valores) {
  std::string r;
  size_t arg = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      r += f[i];
      continue;
    }
    if (++i >= f.size()) return std::nullopt;
    if (f[i] == '%') {
      r += '%';
      continue;
    }
    bool izquierda = false, ceros = false;
    for (; i < f.size() && (f[i] == '-' || f[i] == '0'); ++i) (f[i] == '-' ? izquierda : ceros) = true;
    auto ancho = LeeCifras(f, i);
    std::optional<size_t> precision = std::string::npos;
    if (i < f.size() && f[i] == '.') {
      ++i;
      precision = LeeCifras(f, i);
    }
    if (!ancho || !precision || i >= f.size() || arg >= valores.size()) return std::nullopt;
    char tipo = ToLower1252(f[i]);
    const ArgumentoFormato& v = valores[arg++];
    std::string t;
    if (tipo == 's' && std::holds_alternative<std::string>(v)) {
      t = std::get<std::string>(v).substr(0, *precision);
      Rellena(t, *ancho, izquierda, ' ');
    } else if (tipo == 'd' && std::holds_alternative<long long>(v) && *precision == std::string::npos) {
      t = IntToStr(std::get<long long>(v));
      Rellena(t, *ancho, izquierda, ceros ? '0' : ' ');
    } else {
      return std::nullopt;
    }
    r += t;
  }
  return r;
}

std::string MarcaTitulo(std::string_view titulo) {
  static const struct {
    const char* palabra;
    char letra;
  } kGriegas[] = {{"ALFA", 'a'}, {"BETA", 'b'}, {"GAMMA", 'g'}, {"DELTA", 'd'}, {"MICRO", 'm'}};
  std::string t = EscapaHTML(titulo);
  std::string r;
  size_t i = 0;
  while (i < t.size()) {
    size_t abre = t.find('[', i);
    size_t cierra = abre == std::string::npos ? std::string::npos : t.find(']', abre + 1);
    if (cierra == std::string::npos) {
      r.append(t, i, std::string::npos);
      break;
    }
    r.append(t, i, abre - i);
    std::string palabra = Trim(std::string_view(t).substr(abre + 1, cierra - abre - 1));
    std::string griega;
    for (const auto& g : kGriegas)
      if (UpperAscii(palabra) == g.palabra) griega = std::string("<font face=\"Symbol\">") + g.letra + "</font>";
    r += griega.empty() ? palabra : griega;
    i = cierra + 1;
  }
  return r;
}

std::string MarcaUnidades(std::string_view unidades) {
  std::string t = Trim(unidades);
  std::string r;
  const char* abierta = nullptr;  // the element to close, when one is open
  for (char c : t) {
    if (abierta && !(c >= '0' && c <= '9')) {
      r += abierta;
      abierta = nullptr;
    }
    if (c == '^') {
      r += "<sup>";
      abierta = "</sup>";
    } else if (c == '_') {
      r += "<sub>";
      abierta = "</sub>";
    } else if (static_cast<unsigned char>(c) >= 32 && c != '"' && c != '&' && c != '<' && c != '>') {
      r += c;
    }
  }
  if (abierta) r += abierta;
  return r;
}

std::string LineasComentario(std::string_view texto, bool sinVacias) {
  std::vector<std::string> lineas;
  for (auto& l : PartirLineas(texto)) {
    if (!l.empty() && l[0] == '*') continue;
    std::string recortada = TrimRight(l);
    if (sinVacias && recortada.empty()) continue;
    lineas.push_back(std::move(recortada));
  }
  RecortaLineas(lineas);
  std::string r;
  for (size_t i = 0; i < lineas.size(); ++i) r += (i ? "\r\n" : "") + lineas[i];
  return r;
}

std::string MuestraBase(std::string_view codigo) {
  if (codigo.size() >= 2 && codigo[codigo.size() - 2] == ':' && static_cast<unsigned char>(codigo.back()) <= '9')
    return std::string(codigo.substr(0, codigo.size() - 2));
  // Tubes beyond the ninth: the whole numeric suffix goes (ORINA:12).
  size_t p = codigo.rfind(':');
  if (p != std::string_view::npos && p + 1 < codigo.size() &&
      codigo.find_first_not_of("0123456789", p + 1) == std::string_view::npos)
    return std::string(codigo.substr(0, p));
  return std::string(codigo);
}

}  // namespace vv
