// The request's time limit. Database and network time limits stop a slow
// statement or peer, but a server that stops answering in the middle of an
// exchange (a frozen PostgreSQL backend, a dead link without a reset) leaves
// the process waiting in a read no limit of ours reaches. The watchdog ends
// such a request: past its limit SIGALRM writes a prepared answer (when no
// answer has started), appends a prepared line to the log, and ends the
// process, so the web server and the user are never held for good. A
// resident process ends too (its server starts another): a request cut
// anywhere cannot leave a sound process behind.
#pragma once

#include <string>
#include <string_view>

namespace vv::vigilante {

// Where the prepared answer goes: standard output (a CGI process), or the
// connection of a resident process's current request, wrapped by `envuelve`
// into that connection's protocol as it is prepared.
struct Destino {
  int fd = 1;
  std::string (*envuelve)(int id, std::string_view respuesta, int estado) = nullptr;
  int id = 0;
};

// A new request begins: its answer has not started, and its prepared answer
// goes to `destino`. Any limit still armed is disarmed.
void NuevaPeticion(const Destino& destino);

// Arms (or re-arms) the limit: `segundos` from now; 0 or less disarms.
// `respuesta` is the whole CGI answer to write, `rutaLog` the log file to
// append `lineaLog` to (empty: no log line).
void Arma(int segundos, const std::string& respuesta, const std::string& rutaLog, const std::string& lineaLog);
void Desarma();

// Called before the first byte of an answer goes out: from then on the
// watchdog only ends the process, it never writes a second answer.
void RespuestaEmpezada();

// A file the request is writing and has not delivered (a report on its way):
// a request cut by the limit removes it, so that no complete report is left
// without its audit row. A few at a time; NoBorres takes one off the list,
// and a new request starts with none.
void BorraAlVencer(const std::string& ruta);
void NoBorres(const std::string& ruta);

}  // namespace vv::vigilante
