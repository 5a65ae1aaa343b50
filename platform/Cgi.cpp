#include "platform/Cgi.h"

#include <cstdlib>
#include <optional>

#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Vigilante.h"

namespace vv::cgi {

namespace {

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A CGI variable of the request: from its own list when it has one (a
// resident process), else from the process environment.
std::string Env(char** envp, std::string_view name) {
  if (!envp) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
  }
  for (char** e = envp; *e; ++e) {
    std::string_view par(*e);
    if (par.size() > name.size() && par[name.size()] == '=' && par.compare(0, name.size(), name) == 0)
      return std::string(par.substr(name.size() + 1));
  }
  return std::string();
}

// The body, when CONTENT_LENGTH is a sane number; a short body is taken as it came.
std::string ReadBody(std::FILE* in, char** envp) {
  std::optional<long long> len = ParseInt(Env(envp, "CONTENT_LENGTH"));
  if (!len || *len <= 0 || static_cast<unsigned long long>(*len) > kMaxBody) return std::string();
  std::string body(static_cast<size_t>(*len), '\0');
  size_t got = std::fread(body.data(), 1, body.size(), in);
  body.resize(got);
  return body;
}

}  // namespace

std::string UrlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexVal(s[i + 1]) >= 0 &&
               HexVal(s[i + 2]) >= 0) {
      out += static_cast<char>(HexVal(s[i + 1]) * 16 + HexVal(s[i + 2]));
      i += 2;
    } else {
      out += s[i];  // a malformed escape is kept as it stands
    }
  }
  return out;
}

Fields ParseForm(std::string_view s, size_t maxFields, bool* tooMany) {
  Fields out;
  if (tooMany) *tooMany = false;
  size_t i = 0;
  while (i <= s.size()) {
    size_t amp = s.find('&', i);
    std::string_view part = s.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
    if (!part.empty()) {
      if (out.size() >= maxFields) {
        if (tooMany) *tooMany = true;
        break;
      }
      size_t eq = part.find('=');
      if (eq == std::string_view::npos) out.emplace_back(UrlDecode(part), std::string());
      else out.emplace_back(UrlDecode(part.substr(0, eq)), UrlDecode(part.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  return out;
}

Request ReadRequest(std::FILE* in, char** envp) {
  Request r;
  r.method = Upper(Env(envp, "REQUEST_METHOD"));
  r.remoteAddr = Env(envp, "REMOTE_ADDR");
  if (r.method == "GET") {
    r.queryFields = ParseForm(Env(envp, "QUERY_STRING"), kMaxFields, &r.tooManyFields);
  } else if (r.method == "POST") {
    // Only URL-encoded forms are understood; any other body gives no fields.
    std::string type = Lower(Env(envp, "CONTENT_TYPE"));
    if (type.empty() || type.rfind("application/x-www-form-urlencoded", 0) == 0)
      r.contentFields = ParseForm(ReadBody(in, envp), kMaxFields, &r.tooManyFields);
  }
  return r;
}

// Every answer of the portal is one user's data (lists, reports, the pages of
// a session): no browser or proxy may keep it, so Back after logging out
// shows nothing of the session.
static const char kNoStore[] = "Cache-Control: no-store\r\n";

std::string AnswerHead(const std::string& contentType, size_t bodySize) {
  std::string head = std::string("Status: 200 OK\r\n") + kNoStore;
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + std::to_string(bodySize) + "\r\n\r\n";
  return head;
}

void WriteAnswer(std::FILE* out, const std::string& contentType, const std::string& body) {
  std::string head = AnswerHead(contentType, body.size());
  vigilante::RespuestaEmpezada();
  std::fwrite(head.data(), 1, head.size(), out);
  std::fwrite(body.data(), 1, body.size(), out);
  std::fflush(out);
}

bool WriteFileAnswer(std::FILE* out, const std::string& contentType, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::string head = std::string("Status: 200 OK\r\n") + kNoStore + "Content-Type: " + contentType + "\r\n";
  if (size >= 0) head += "Content-Length: " + std::to_string(size) + "\r\n";
  head += "\r\n";
  vigilante::RespuestaEmpezada();
  std::fwrite(head.data(), 1, head.size(), out);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, out);
  std::fclose(f);
  std::fflush(out);
  return true;
}

}  // namespace vv::cgi
