// Settings readers: INI files with sections (the program's settings file)
// and plain NAME=VALUE texts (nucleus.ini, settings texts stored in the
// database). Names and sections match without regard to case; the first
// line with a name wins; the first "=" separates name and value.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vv {

// A NAME=VALUE text: lines split on CR LF or LF; lines without "=" are kept
// only as names with an empty value.
class SettingsText {
 public:
  SettingsText() = default;
  explicit SettingsText(std::string_view text);
  std::string Valor(std::string_view nombre) const;  // "" when missing
  bool Existe(std::string_view nombre) const;
  const std::vector<std::pair<std::string, std::string>>& Lineas() const { return lineas_; }

 private:
  std::vector<std::pair<std::string, std::string>> lineas_;
};

class IniFile {
 public:
  IniFile() = default;
  // Reads the file; a missing file gives an empty set (every key at its default).
  static IniFile Load(const std::string& path);
  static IniFile Parse(std::string_view text);

  std::string Lee(std::string_view seccion, std::string_view clave, std::string_view def = "") const;
  long long LeeEntero(std::string_view seccion, std::string_view clave, long long def) const;
  bool Existe(std::string_view seccion, std::string_view clave) const;

 private:
  struct Entrada {
    std::string seccion, clave, valor;
  };
  std::vector<Entrada> entradas_;
};

// Splits a text into lines on CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace vv
