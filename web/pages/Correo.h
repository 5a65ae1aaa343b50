// Mail sending of the portal: a mail job text (built by the caller from an
// installation template such as WEBMAIL.txt) names the recipient, sender,
// subject, attachment and server; the lines after "texto:" are the HTML body.
//
// Job keys (NAME=VALUE, names without regard to case, the first line wins):
//   a         recipient (empty: nothing is sent)
//   correo    sender address, also its display name
//   asunto    subject
//   insertar  file to attach, inside the site's folders
//   SMTPSRV, PORT (25), SMTPUSR (empty: no login), SMTPPWD
//   SSL       empty: plain, or STARTTLS when there is a login or the port is
//             587; TLSV1: STARTTLS; SSL, SSL23, SSL3: TLS from the first
//             byte. Always TLS 1.2 or later with the certificate verified.
//             Any other value refuses the send.
// Settings file, section [CORREO]: CA (trusted authorities, relative to the
// program's directory; empty: the system's) and TIEMPO (seconds allowed for
// the connection and for the whole exchange, 1 to 120; default 20).
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Sends the job's message. True when sent or when the job has no recipient;
// false after any failure, which is logged (never the password). Never raises.
bool EnviaCorreo(TVIDUZADUDA& m, const std::string& trabajo);

}  // namespace vv
