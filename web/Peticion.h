// The request cycle of the CGI program: process set-up (number conventions,
// Env.txt), the request's fields into the session module, the dispatch, and
// the answer (HTML, a PDF file, the page that links to a generated PDF, or
// the one-line error page).
#pragma once

#include <cstdio>
#include <string>

#include "platform/Cgi.h"

namespace vv {

// Process set-up: reads Env.txt of the program's directory into the
// environment (first value of a name wins; empty values set nothing).
void WebModuleCreate(const std::string& dirPrograma);

// Answers one request, writing the CGI answer to `out`. False when the
// request failed in a way the portal does not foresee (anything but its own
// errors): the answer is written, but a resident process should not take
// another request.
bool WebModule1WebActionItem1Action(const std::string& dirPrograma, const cgi::Request& req, std::FILE* out);

// The answer to a request with more fields than any form of the portal has.
std::string MensajeDemasiadosCampos();

// The link text that replaces "[FICHERO]": the path from the directory named
// "pdf" on, or the whole path when there is none.
std::string EnlacePDF(const std::string& ficheroPDF);

}  // namespace vv
