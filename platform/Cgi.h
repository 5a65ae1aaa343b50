// Our CGI request/response layer: the method, the decoded fields of the query
// string (GET) or of a URL-encoded body (POST), the client address, and the
// answer with its headers. Bytes are kept raw (Windows-1252); the body is
// capped, and a short, negative or absurd CONTENT_LENGTH never raises.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vv::cgi {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Largest form body read (10 MB); a longer declared length reads nothing.
constexpr size_t kMaxBody = 10 * 1024 * 1024;

std::string UrlDecode(std::string_view s);
// "a=1&b=x+y": decoded pairs in order; an entry without "=" has an empty value.
Fields ParseForm(std::string_view s);

struct Request {
  std::string method;  // upper case as given by the server
  std::string remoteAddr;
  Fields queryFields;    // GET
  Fields contentFields;  // POST, URL-encoded body
};

// Reads the request from the CGI environment and, for POST, from `in`.
Request ReadRequest(std::FILE* in = stdin);

// Writes a CGI answer: status 200, the content type (omitted when empty) and,
// when a body is given, its length.
void WriteAnswer(std::FILE* out, const std::string& contentType, const std::string& body);
// Streams a file as the body; false when it cannot be opened.
bool WriteFileAnswer(std::FILE* out, const std::string& contentType, const std::string& path);

}  // namespace vv::cgi
