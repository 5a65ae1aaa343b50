#include "platform/Correo.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv::mail {

namespace {

// The libcurl entry points a send uses; resolved once, on the first send.
struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  curl_mime* (*mime_init)(CURL*);
  curl_mimepart* (*mime_addpart)(curl_mime*);
  CURLcode (*mime_data)(curl_mimepart*, const char*, size_t);
  CURLcode (*mime_type)(curl_mimepart*, const char*);
  CURLcode (*mime_filename)(curl_mimepart*, const char*);
  CURLcode (*mime_encoder)(curl_mimepart*, const char*);
  void (*mime_free)(curl_mime*);
};

CurlApi Load() {
  CurlApi a;
  // The full soname: the OpenSSL build, never whatever "libcurl.so" points at.
  OpenLibrary({"Correo", "libcurl"}, {"libcurl.so.4"},
              {
                  {a.easy_init, "curl_easy_init"},
                  {a.easy_setopt, "curl_easy_setopt"},
                  {a.easy_perform, "curl_easy_perform"},
                  {a.easy_cleanup, "curl_easy_cleanup"},
                  {a.easy_strerror, "curl_easy_strerror"},
                  {a.slist_append, "curl_slist_append"},
                  {a.slist_free_all, "curl_slist_free_all"},
                  {a.mime_init, "curl_mime_init"},
                  {a.mime_addpart, "curl_mime_addpart"},
                  {a.mime_data, "curl_mime_data"},
                  {a.mime_type, "curl_mime_type"},
                  {a.mime_filename, "curl_mime_filename"},
                  {a.mime_encoder, "curl_mime_encoder"},
                  {a.mime_free, "curl_mime_free"},
              });
  return a;
}

const CurlApi& Api() {
  static const CurlApi api = Load();
  return api;
}

bool Dominio(const std::string& d) {
  if (d.empty() || d.size() > 253 || d.front() == '.' || d.back() == '.' || d.find("..") != std::string::npos)
    return false;
  for (char c : d)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

// A host name or IP literal that cannot change the URL it goes into.
bool HostValido(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == ':' || c == '[' || c == ']'))
      return false;
  return true;
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
  return s;
}

// The Date header in the fixed English form mail requires, whatever the locale.
std::string FechaCabecera() {
  static const char* dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", dias[tm.tm_wday], tm.tm_mday,
                meses[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string IdMensaje(const std::string& from) {
  unsigned char azar[16] = {};
  size_t hecho = 0;
  while (hecho < sizeof azar) {
    ssize_t r = getrandom(azar + hecho, sizeof azar - hecho, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error("Correo: no hay fuente de n\xFAmeros aleatorios");
    hecho += static_cast<size_t>(r);
  }
  return "Message-ID: <" + Hex(azar, sizeof azar) + "@" + from.substr(from.find('@') + 1) + ">";
}

std::string Direccion(const std::string& nombre, const std::string& direccion) {
  return nombre.empty() ? "<" + direccion + ">" : DisplayName(nombre) + " <" + direccion + ">";
}

// An attachment's name as the mail shows it: printable ASCII only.
std::string NombreAdjunto(const std::string& nombre) {
  std::string s;
  for (char c : nombre)
    s += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.') ? c : '_';
  return s.empty() ? "adjunto" : s;
}

std::string TipoAdjunto(const std::string& nombre) {
  auto punto = nombre.rfind('.');
  std::string ext = punto == std::string::npos ? "" : nombre.substr(punto + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == "pdf") return "application/pdf";
  if (ext == "htm" || ext == "html") return "text/html; charset=windows-1252";
  if (ext == "txt") return "text/plain; charset=windows-1252";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  return "application/octet-stream";
}

struct Easy {
  const CurlApi& a;
  CURL* c;
  curl_slist* cabeceras = nullptr;
  curl_slist* destinos = nullptr;
  curl_mime* mime = nullptr;
  explicit Easy(const CurlApi& api) : a(api), c(api.easy_init()) {
    if (!c) throw Error("Correo: no se puede iniciar libcurl");
  }
  ~Easy() {
    a.easy_cleanup(c);  // before the MIME tree and lists it may still point at
    if (mime) a.mime_free(mime);
    a.slist_free_all(cabeceras);
    a.slist_free_all(destinos);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  template <typename T>
  void Opcion(CURLoption o, T v) {
    if (a.easy_setopt(c, o, v) != CURLE_OK) throw Error("Correo: opci\xF3n de libcurl no admitida");
  }
};

void Cuerpo(Easy& e, const Message& msg) {
  const CurlApi& a = e.a;
  e.mime = a.mime_init(e.c);
  if (!e.mime) throw Error("Correo: no se puede componer el mensaje");
  curl_mimepart* p = a.mime_addpart(e.mime);
  a.mime_data(p, msg.html.data(), msg.html.size());
  a.mime_type(p, "text/html; charset=windows-1252");
  a.mime_encoder(p, "quoted-printable");
  if (msg.attachmentName.empty()) return;
  p = a.mime_addpart(e.mime);
  a.mime_data(p, msg.attachment.data(), msg.attachment.size());
  a.mime_type(p, TipoAdjunto(msg.attachmentName).c_str());
  a.mime_filename(p, NombreAdjunto(msg.attachmentName).c_str());
  a.mime_encoder(p, "base64");
}

}  // namespace

bool ValidAddress(const std::string& address) {
  auto arroba = address.find('@');
  if (address.size() > 254 || arroba == std::string::npos || arroba == 0 || arroba > 64) return false;
  std::string local = address.substr(0, arroba);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos) return false;
  for (char c : local)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-' || c == '+'))
      return false;
  std::string dominio = address.substr(arroba + 1);
  return dominio.find('.') != std::string::npos && Dominio(dominio);
}

// RFC 5322 phrase: words of atext stand as they are; other printable ASCII
// (an address used as a name has "@" and ".") goes in a quoted string; any
// other byte makes the whole name an RFC 2047 encoded word, whose letters in
// a phrase are limited to those of its section 5(3).
std::string DisplayName(const std::string& name) {
  auto atext = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
  };
  bool atomos = !name.empty() && name.front() != ' ' && name.back() != ' ', ascii = true;
  for (unsigned char c : name) {
    if (!atext(c) && c != ' ') atomos = false;
    if (c < 0x20 || c > 0x7E) ascii = false;
  }
  if (atomos) return name;
  if (ascii) {
    std::string q = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }
  static const char* d = "0123456789ABCDEF";
  std::string s = "=?windows-1252?Q?";
  for (unsigned char c : name) {
    if (c == ' ') s += '_';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
             c == '+' || c == '-' || c == '/')
      s += static_cast<char>(c);
    else if (c >= 0x20) s += '=', s += d[c >> 4], s += d[c & 15];
  }
  return s + "?=";
}

std::string EncodeHeader(const std::string& text) {
  bool simple = true;
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E || c == '=' || c == '?' || c == '"') simple = false;
  if (simple) return text;
  static const char* d = "0123456789ABCDEF";
  std::string s = "=?windows-1252?Q?";
  for (unsigned char c : text) {
    if (c == ' ') s += '_';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
      s += static_cast<char>(c);
    else if (c >= 0x20) s += '=', s += d[c >> 4], s += d[c & 15];
  }
  return s + "?=";
}

void Send(const Server& server, const Message& msg) {
  if (!HostValido(server.host)) throw Error("Correo: servidor SMTP no v\xE1lido");
  if (server.port < 1 || server.port > 65535) throw Error("Correo: puerto SMTP no v\xE1lido");
  if (!ValidAddress(msg.to)) throw Error("Correo: destinatario no v\xE1lido");
  if (!ValidAddress(msg.from)) throw Error("Correo: remitente no v\xE1lido");
  // A password never crosses the network in the clear.
  if (server.security == Security::kNone && !server.user.empty())
    throw Error("Correo: no se env\xED" "a la contrase\xF1" "a SMTP sin canal seguro");
  Easy e(Api());
  std::string url = (server.security == Security::kImplicit ? "smtps://" : "smtp://") + server.host + ":" +
                    std::to_string(server.port);
  char error[CURL_ERROR_SIZE] = {};
  e.Opcion(CURLOPT_ERRORBUFFER, error);
  e.Opcion(CURLOPT_URL, url.c_str());
  e.Opcion(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  e.Opcion(CURLOPT_NOSIGNAL, 1L);
  e.Opcion(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.timeoutMs));
  e.Opcion(CURLOPT_TIMEOUT_MS, static_cast<long>(server.timeoutMs));
  e.Opcion(CURLOPT_USE_SSL, static_cast<long>(server.security == Security::kNone ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  e.Opcion(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  e.Opcion(CURLOPT_SSL_VERIFYPEER, 1L);
  e.Opcion(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!server.caFile.empty()) e.Opcion(CURLOPT_CAINFO, server.caFile.c_str());
  if (!server.user.empty()) {
    e.Opcion(CURLOPT_USERNAME, server.user.c_str());
    e.Opcion(CURLOPT_PASSWORD, server.password.c_str());
  }
  std::string de = "<" + msg.from + ">";
  e.Opcion(CURLOPT_MAIL_FROM, de.c_str());
  e.destinos = e.a.slist_append(nullptr, ("<" + msg.to + ">").c_str());
  e.Opcion(CURLOPT_MAIL_RCPT, e.destinos);
  for (const std::string& h : {FechaCabecera(), "From: " + Direccion(msg.fromName, msg.from),
                               "To: " + Direccion(msg.toName, msg.to), "Subject: " + EncodeHeader(msg.subject),
                               IdMensaje(msg.from)})
    e.cabeceras = e.a.slist_append(e.cabeceras, h.c_str());
  e.Opcion(CURLOPT_HTTPHEADER, e.cabeceras);
  Cuerpo(e, msg);
  e.Opcion(CURLOPT_MIMEPOST, e.mime);
  CURLcode r = e.a.easy_perform(e.c);
  if (r != CURLE_OK)
    throw Error(std::string("Correo: ") + e.a.easy_strerror(r) + (error[0] ? std::string(" (") + error + ")" : ""));
}

}  // namespace vv::mail
