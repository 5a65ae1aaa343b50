#include "platform/Ini.h"

#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace vv {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) {
      out.emplace_back(text.substr(i));
      break;
    }
    out.emplace_back(text.substr(i, e - i));
    i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  return out;
}

SettingsText::SettingsText(std::string_view text) {
  for (const std::string& l : SplitLines(text)) {
    size_t eq = l.find('=');
    if (eq == std::string::npos) lineas_.emplace_back(l, std::string());
    else lineas_.emplace_back(l.substr(0, eq), l.substr(eq + 1));
  }
}

std::string SettingsText::Valor(std::string_view nombre) const {
  for (const auto& [n, v] : lineas_)
    if (EqualsNoCase(n, nombre)) return v;
  return std::string();
}

bool SettingsText::Existe(std::string_view nombre) const {
  for (const auto& l : lineas_)
    if (EqualsNoCase(l.first, nombre)) return true;
  return false;
}

IniFile IniFile::Load(const std::string& path) {
  auto text = ReadWholeFile(path);
  return text ? Parse(*text) : IniFile();
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  std::string seccion;
  for (const std::string& raw : SplitLines(text)) {
    std::string l = Trim(raw);
    if (l.empty() || l[0] == ';') continue;
    if (l.front() == '[' && l.back() == ']') {
      seccion = Trim(l.substr(1, l.size() - 2));
      continue;
    }
    size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    ini.entradas_.push_back({seccion, Trim(l.substr(0, eq)), Trim(l.substr(eq + 1))});
  }
  return ini;
}

std::string IniFile::Lee(std::string_view seccion, std::string_view clave, std::string_view def) const {
  for (const auto& e : entradas_)
    if (EqualsNoCase(e.seccion, seccion) && EqualsNoCase(e.clave, clave)) return e.valor;
  return std::string(def);
}

long long IniFile::LeeEntero(std::string_view seccion, std::string_view clave, long long def) const {
  return IntDef(Lee(seccion, clave, ""), def);
}

bool IniFile::Existe(std::string_view seccion, std::string_view clave) const {
  for (const auto& e : entradas_)
    if (EqualsNoCase(e.seccion, seccion) && EqualsNoCase(e.clave, clave)) return true;
  return false;
}

}  // namespace vv
