#include "web/AjustesNucleo.h"

#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "web/Viduzaduda.h"

namespace vv {

AjustesNucleoSesion LeeAjustesNucleo(const TVIDUZADUDA& m) {
  AjustesNucleoSesion a;
  auto path = FindFileNoCase(m.DirPrograma, "nucleus.ini");
  if (!path) return a;
  auto texto = ReadWholeFile(*path);
  if (!texto) return a;
  SettingsText s(*texto);
  // Once the file is read, T3000 and formato have no built-in value.
  a.T3000 = s.Valor("T3000");
  a.Formato = s.Valor("formato");
  a.Condicion = Trim(s.Valor("condicion"));
  if (s.Existe("global")) a.Global = s.Valor("global");
  a.UsaUno = s.Valor("USAUNO");
  a.UsaDos = s.Valor("USADOS");
  return a;
}

bool EsNombreColumna(const std::string& s) {
  if (s.empty() || s.size() > 30) return false;
  auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letra(s[0])) return false;
  for (char c : s)
    if (!letra(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

}  // namespace vv
