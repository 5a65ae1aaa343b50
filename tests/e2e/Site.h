// Test support: lays out a real site with install/mksite in a temporary
// directory and runs the real CGI program in it with a CGI environment.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProcesoResidente.h"

namespace vv::test {

struct Answer {
  std::string headers;  // raw CGI header block
  std::string body;
  int exitCode = -1;
  std::string Header(const std::string& name) const;  // value of a header, "" if absent
  // Fills headers and body from a raw CGI answer.
  void Separa(const std::string& raw);
};

class Site {
 public:
  // Makes a fresh site (demo data included unless `demo` is false).
  explicit Site(bool demo = true, const std::string& extraArgs = "");
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string CgiBin() const { return dir_ + "/cgi-bin/"; }

  // Runs the program: GET with `query`, or POST with `body` (method "POST").
  Answer Get(const std::string& query, const std::map<std::string, std::string>& env = {}) const;
  Answer Post(const std::string& body, const std::string& query = "",
              const std::map<std::string, std::string>& env = {}) const;
  // The request as the site's program runs: as CGI, or resident when the
  // run asks for resident sites (VV_TEST_RESIDENTE=1).
  Answer Run(const std::map<std::string, std::string>& env, const std::string& stdinData) const;
  // The same request answered by a new CGI process, or by the site's
  // resident process (started on first use, ended with the site).
  Answer RunCgi(const std::map<std::string, std::string>& env, const std::string& stdinData) const;
  Answer RunResidente(const std::map<std::string, std::string>& env, const std::string& stdinData) const;
  // The site's resident processes (started if need be).
  ProcesoResidente& Residente() const;
  // The session a login request opens ("ACCION=ACCESO&USR=...&PWD=..."), "" if none.
  std::string Sesion(const std::string& entrada) const;
  // The form code that the pages of a session carry (TOKENFORM of its file).
  std::string Token(const std::string& sesion) const;
  // A change of data as the portal's forms send it: POST with the session
  // and its form code.
  Answer Cambia(const std::string& sesion, const std::string& campos) const;

 private:
  std::string dir_;
  mutable std::unique_ptr<ProcesoResidente> residente_;
};

// The CGI variables a web server gives a request: the gateway, the client
// address 127.0.0.1, and `env` over them.
std::map<std::string, std::string> VariablesCgi(const std::map<std::string, std::string>& env);

// The session identifier a page carries in its hidden SESIONID field, "" if none.
std::string SesionDe(const std::string& pagina);
// A shell word holding the text exactly.
std::string Quote(const std::string& s);
// Runs a shell command and returns its standard output; exit code in *rc.
std::string Shell(const std::string& cmd, int* rc = nullptr);
// The non-empty lines of a command's output, without their line ends (rows
// of a database client's answer).
std::vector<std::string> Lineas(const std::string& salida);

// A free TCP port on 127.0.0.1, and whether something listens on one.
int PuertoLibre();
bool Escucha(int puerto);

// The start of a command line that runs headless Chromium on a page of the
// site at the given window size, letting the page's scripts run for
// `presupuestoMs` of virtual time; the browser's profile stays in the site.
std::string OrdenChromium(const Site& s, int ancho, int alto, int presupuestoMs = 8000, int limiteS = 90);

// lighttpd serving a site (made with --port) in the foreground for the life
// of the object; the constructor waits until it listens.
class Servidor {
 public:
  Servidor(const Site& s, int puerto);
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

 private:
  int pid_ = -1;
};

}  // namespace vv::test
