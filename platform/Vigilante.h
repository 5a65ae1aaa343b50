// The request's time limit. Database and network time limits stop a slow
// statement or peer, but a server that stops answering in the middle of an
// exchange (a frozen PostgreSQL backend, a dead link without a reset) leaves
// the process waiting in a read no limit of ours reaches. The watchdog ends
// such a request: past its limit SIGALRM writes a prepared answer (when no
// answer has started), appends a prepared line to the log, and ends the
// process, so the web server and the user are never held for good.
#pragma once

#include <string>

namespace vv::vigilante {

// Arms (or re-arms) the limit: `segundos` from now; 0 or less disarms.
// `respuesta` is the whole CGI answer to write, `rutaLog` the log file to
// append `lineaLog` to (empty: no log line).
void Arma(int segundos, const std::string& respuesta, const std::string& rutaLog, const std::string& lineaLog);
void Desarma();

// Called before the first byte of an answer goes out: from then on the
// watchdog only ends the process, it never writes a second answer.
void RespuestaEmpezada();

}  // namespace vv::vigilante
