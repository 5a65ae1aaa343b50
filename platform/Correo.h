// Mail sending over SMTP through libcurl, loaded with dlopen by the requests
// that send mail only (most requests never do, and linking libcurl would cost
// every request its start-up). One message per call: HTML body in
// Windows-1252, optional attachment, TLS 1.2 or later with the server's
// certificate verified whenever a secure channel is asked for.
#pragma once

#include <string>

namespace vv::mail {

// How the channel to the server is secured.
enum class Security {
  kNone,      // plain SMTP: refused when a password would travel
  kStartTls,  // plain connection upgraded with STARTTLS, which must succeed
  kImplicit,  // TLS from the first byte (SMTPS)
};

struct Server {
  std::string host;
  int port = 25;
  std::string user;      // empty: no authentication
  std::string password;  // never written to the log
  Security security = Security::kNone;
  std::string caFile;    // trusted authorities; empty: the system's
  int timeoutMs = 20000; // for the connection and for the whole exchange
};

struct Message {
  std::string from;            // sender address
  std::string fromName;        // display names, Windows-1252
  std::string to;              // one recipient address
  std::string toName;
  std::string subject;         // Windows-1252
  std::string html;            // body, Windows-1252
  std::string attachmentName;  // empty: no attachment
  std::string attachment;      // its bytes
};

// Whether `address` is one plain mailbox (local@domain) with nothing that
// could break a header or a line: no blanks, controls, "<>", quotes or commas.
bool ValidAddress(const std::string& address);

// Sends the message; raises vv::Error with the reason (in Spanish) on any
// failure: library missing, connection, TLS, authentication, refusal.
void Send(const Server& server, const Message& message);

// A Windows-1252 display name as a mail header's phrase (RFC 5322): as it
// stands, quoted, or as an RFC 2047 encoded word.
std::string DisplayName(const std::string& name);

// An RFC 2047 encoded word for a Windows-1252 header text (the text itself
// when it is plain printable ASCII).
std::string EncodeHeader(const std::string& text);

}  // namespace vv::mail
