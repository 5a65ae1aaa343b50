// The resident mode: started by a FastCGI server (lighttpd's mod_fastcgi,
// nginx with spawn-fcgi, Apache's mod_fcgid), the program answers one
// request after another in one process instead of one process per request.
//
// Each request is answered exactly as a CGI process answers it: its session
// module, kernel, report components and everything they hold are made for
// it and destroyed after it. Only these outlive a request, each in its own
// place: the loaded libraries (their loaders), the database connection
// (db::Pool), the parsed signing certificates (the PDF module), the log and
// the process set-up of main. The process the server started only keeps the
// listening socket and forks the worker that answers; the worker ends by
// itself after a number of requests, after an idle time, after a request
// that failed in an unforeseen way or passed its time limit, and the next
// request that arrives gets a new one (fcgi::Supervise).
#pragma once

#include <string>

namespace vv {

// Limits of a resident process, section [RESIDENTE] of the settings.
struct AjustesResidente {
  long peticiones = 1000;   // PETICIONES: requests a process answers before it ends
  long inactividad = 1800;  // INACTIVIDAD: seconds without a request before it ends (0: never)
};
AjustesResidente LeeAjustesResidente(const std::string& dirPrograma);

// Serves requests until the process should end; returns its exit status.
int SirveResidente(const std::string& dirPrograma);

}  // namespace vv
