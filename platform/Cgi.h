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
// Most fields a request may carry: far above the largest form of the portal,
// far below what a body of tiny fields could hold.
constexpr size_t kMaxFields = 10000;

std::string UrlDecode(std::string_view s);
// "a=1&b=x+y": decoded pairs in order; an entry without "=" has an empty value.
// Stops after `maxFields` fields and sets *tooMany when more followed.
Fields ParseForm(std::string_view s, size_t maxFields = kMaxFields, bool* tooMany = nullptr);

struct Request {
  std::string method;  // upper case as given by the server
  std::string remoteAddr;
  Fields queryFields;    // GET
  Fields contentFields;  // POST, URL-encoded body
  bool tooManyFields = false;  // more than kMaxFields: the fields read are incomplete
};

// Reads the request from the CGI variables `envp` ("NAME=value", ending in
// NULL; nullptr: the process environment, as a CGI program gets them) and,
// for POST, from `in`.
Request ReadRequest(std::FILE* in = stdin, char** envp = nullptr);

// The header block of an answer of `bodySize` bytes: status 200, no-store, the
// content type (omitted when empty) and the length.
std::string AnswerHead(const std::string& contentType, size_t bodySize);
// Writes a CGI answer with that header block.
void WriteAnswer(std::FILE* out, const std::string& contentType, const std::string& body);
// Streams a file as the body; false when it cannot be opened.
bool WriteFileAnswer(std::FILE* out, const std::string& contentType, const std::string& path);

}  // namespace vv::cgi
