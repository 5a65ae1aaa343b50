// The status of analyses: the status mark that the lists and the monitor
// show for each analysis (from the status letters of its results), the
// monitor page of the latest analyses, and the state page's table of batch
// sends of the user's centre.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Odbc.h"

namespace vv {

class TVIDUZADUDA;
struct TAjustesLista;

// Result status letters: pending D F P R d r; reported H h I Y i y (the
// printed letters, lower-case h included).
bool EsPendiente(char estado);
bool EsInformado(char estado);

// Status mark of an analysis from the counts of its results: "N" every
// result pending (or none), "I" every result reported, "P" some pending,
// "C" otherwise.
char LetraEstado(long long total, long long pendientes, long long informados);
// The mark of a status code of the external reports service.
char LetraEstadoExterno(std::string_view codigo);
// The icon of a status mark.
std::string IconoEstado(char letra);
// Three SQL columns counting the live results of the analysis aliased
// `alias`: all, pending, reported.
std::string SqlCuentasEstado(const TAjustesLista& a, std::string_view alias);
// The status marks of analyses whose rows were read without their counts
// (a page of a longer list): one statement, parsed once, serves them all.
class TEstadosAnalisis {
 public:
  TEstadosAnalisis(TVIDUZADUDA& m, const TAjustesLista& a) : m_(m), a_(a) {}
  char Letra(long long sid, long long fecha);

 private:
  TVIDUZADUDA& m_;
  const TAjustesLista& a_;
  std::optional<db::Query> q_;
};

// The monitor (SeleccionaMonitor, TablaMonitor, web/pages/Monitor.h) and the
// table of batch sends of the state page (EstadoEnvios, web/pages/Envios.h)
// are built in this component.

}  // namespace vv
