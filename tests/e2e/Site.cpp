#include "tests/Loopback.h"
#include "Site.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vv::test {

std::vector<std::string> Lineas(const std::string& salida) {
  std::vector<std::string> filas;
  size_t p = 0;
  while (p < salida.size()) {
    size_t e = salida.find('\n', p);
    if (e == std::string::npos) e = salida.size();
    std::string l = salida.substr(p, e - p);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) filas.push_back(l);
    p = e + 1;
  }
  return filas;
}

std::string Site::Sesion(const std::string& entrada) const { return SesionDe(Get(entrada).body); }

std::string Site::Token(const std::string& sesion) const {
  std::string t = Shell("sed -n 's/^TOKENFORM=//p' " + Quote(dir_ + "/sesion/" + sesion + ".AUTH") + " | tr -d '\\r\\n'");
  return t;
}

Answer Site::Cambia(const std::string& sesion, const std::string& campos) const {
  return Post(campos + "&SESIONID=" + sesion + "&TOKENFORM=" + Token(sesion));
}

std::string SesionDe(const std::string& pagina) {
  const std::string marca = "name=\"SESIONID\" value=\"";
  size_t i = pagina.find(marca);
  if (i == std::string::npos) return "";
  i += marca.size();
  return pagina.substr(i, pagina.find('"', i) - i);
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Shell(const std::string& cmd, int* rc) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("popen");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

void Answer::Separa(const std::string& raw) {
  size_t sep = raw.find("\r\n\r\n");
  if (sep == std::string::npos) {
    headers = raw;
    body.clear();
  } else {
    headers = raw.substr(0, sep + 2);
    body = raw.substr(sep + 4);
  }
}

std::string Answer::Header(const std::string& name) const {
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t e = headers.find("\r\n", pos);
    if (e == std::string::npos) e = headers.size();
    std::string line = headers.substr(pos, e - pos);
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':')
      return line.substr(name.size() + 2);
    pos = e + 2;
  }
  return "";
}

namespace {

// A site made once per kind in the run's folder of made sites (VV_SITIOS,
// set by test.sh) and copied for each test: mksite costs seconds, a copy a
// fraction of one. Only sites of their own are copied: one with a database
// server or folders shared with another site is made each time. The path of
// the made site is written in its settings and is changed to the copy's.
bool Copia(bool demo, const std::string& extraArgs, const std::string& dir) {
  const char* raiz = getenv("VV_SITIOS");
  if (!raiz || !*raiz) return false;
  for (const char* propio : {"--postgres", "--segundo", "--sesiones", "--generados", "--pooler"})
    if (extraArgs.find(propio) != std::string::npos) return false;
  std::string clave = (demo ? "demo-" : "vacio-") + std::to_string(std::hash<std::string>{}(extraArgs));
  std::string hecho = std::string(raiz) + "/" + clave;
  int rc = 0;
  // Made under a lock: tests of one run may start side by side.
  Shell("cd " + Quote(raiz) + " && flock " + Quote(clave + ".lock") + " sh -c " +
            Quote("[ -x " + Quote(hecho + "/cgi-bin/varuvaro") + " ] || { rm -rf " + Quote(hecho) + " && " +
                  std::string(VV_SOURCE_DIR) + "/install/mksite " + Quote(hecho) + " --build " + VV_BUILD_DIR +
                  (demo ? "" : " --no-demo") + " --rondas-demo 1000 " + extraArgs + " >/dev/null 2>&1; }"),
        &rc);
  if (rc != 0) throw std::runtime_error("mksite failed for the made site " + hecho);
  Shell("cp -a " + Quote(hecho) + "/. " + Quote(dir) + " && grep -rlIZ -F " + Quote(hecho) + " " + Quote(dir) +
            " | xargs -0 -r sed -i " + Quote("s|" + hecho + "|" + dir + "|g"),
        &rc);
  if (rc != 0) throw std::runtime_error("cannot copy the made site " + hecho);
  return true;
}

}  // namespace

Site::Site(bool demo, const std::string& extraArgs) {
  char tmpl[] = "/tmp/vvsite.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  if (Copia(demo, extraArgs, dir_)) return;
  int rc = 0;
  std::string cmd = std::string(VV_SOURCE_DIR) + "/install/mksite " + dir_ + " --build " + VV_BUILD_DIR +
                    (demo ? "" : " --no-demo") + " --rondas-demo 1000 " + extraArgs + " >/dev/null 2>&1";
  // The run of the database tests through the pooler (VV_TEST_POOLER) gives
  // every PostgreSQL site a PgBouncer of its own, up for the life of the site.
  const char* pooler = getenv("VV_TEST_POOLER");
  bool conPooler = pooler && *pooler && extraArgs.find("--postgres") != std::string::npos;
  if (conPooler) cmd.insert(cmd.find(" >/dev/null"), " --pooler");
  Shell(cmd, &rc);
  if (rc != 0) throw std::runtime_error("mksite failed: " + cmd);
  if (conPooler) {
    Shell("'" + dir_ + "/pooler/start'", &rc);
    if (rc != 0) throw std::runtime_error("pooler did not start in " + dir_);
    // tests/pg/stop.sh stops what a crashed test left running.
    if (const char* raiz = getenv("VV_PG_ROOT"))
      Shell("echo '" + dir_ + "' >> '" + std::string(raiz) + "/poolers'");
  }
}

Site::~Site() {
  residente_.reset();
  if (access((dir_ + "/pooler/stop").c_str(), X_OK) == 0) Shell("'" + dir_ + "/pooler/stop'");
  if (!getenv("VV_KEEP_SITES")) Shell("rm -rf '" + dir_ + "'");
}

std::map<std::string, std::string> VariablesCgi(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> v = {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"REMOTE_ADDR", "127.0.0.1"}};
  for (const auto& [k, x] : env) v[k] = x;
  return v;
}

Answer Site::Run(const std::map<std::string, std::string>& env, const std::string& stdinData) const {
  return PruebasResidentes() ? RunResidente(env, stdinData) : RunCgi(env, stdinData);
}

ProcesoResidente& Site::Residente() const {
  // One process: every request of a test meets what the ones before it left.
  if (!residente_) residente_ = std::make_unique<ProcesoResidente>(CgiBin() + "varuvaro", dir_ + "/run/t.sock", 1,
                                                                     std::map<std::string, std::string>{});
  return *residente_;
}

Answer Site::RunResidente(const std::map<std::string, std::string>& env, const std::string& stdinData) const {
  return Residente().Pide(VariablesCgi(env), stdinData);
}

Answer Site::RunCgi(const std::map<std::string, std::string>& env, const std::string& stdinData) const {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    // The sanitizers' settings reach the program under test too, with the
    // suppressions of the third-party drivers' own leaks: read before the
    // environment is cleared.
    std::vector<std::pair<std::string, std::string>> sanitizers;
    for (const char* n : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* a = std::getenv(n)) sanitizers.emplace_back(n, a);
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    for (const auto& [n, v] : sanitizers) setenv(n.c_str(), v.c_str(), 1);
    for (const auto& [k, v] : VariablesCgi(env)) setenv(k.c_str(), v.c_str(), 1);
    std::string prog = CgiBin() + "varuvaro";
    execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The body is small in tests; a program that does not read it must not block us.
  signal(SIGPIPE, SIG_IGN);
  if (!stdinData.empty()) {
    ssize_t w = write(in[1], stdinData.data(), stdinData.size());
    (void)w;
  }
  close(in[1]);
  std::string raw;
  char buf[65536];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) raw.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  Answer a;
  a.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  a.Separa(raw);
  return a;
}

Answer Site::Get(const std::string& query, const std::map<std::string, std::string>& env) const {
  auto e = env;
  e["REQUEST_METHOD"] = "GET";
  e["QUERY_STRING"] = query;
  return Run(e, "");
}

Answer Site::Post(const std::string& body, const std::string& query,
                  const std::map<std::string, std::string>& env) const {
  auto e = env;
  e["REQUEST_METHOD"] = "POST";
  e["QUERY_STRING"] = query;
  e["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  if (!e.count("CONTENT_LENGTH")) e["CONTENT_LENGTH"] = std::to_string(body.size());
  return Run(e, body);
}

std::string OrdenChromium(const Site& s, int ancho, int alto, int presupuestoMs, int limiteS) {
  return "timeout " + std::to_string(limiteS) +
         " chromium --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --hide-scrollbars"
         " --window-size=" + std::to_string(ancho) + "," + std::to_string(alto) +
         " --virtual-time-budget=" + std::to_string(presupuestoMs) + " --user-data-dir=" + s.Dir() + "/run/chromium ";
}

int PuertoLibre() {
  int puerto = 0;
  int fd = EscuchaLoopback(1, puerto);
  if (fd >= 0) close(fd);
  return puerto;
}

bool Escucha(int puerto) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

Servidor::Servidor(const Site& s, int puerto) {
  pid_ = fork();
  if (pid_ == 0) {
    std::string conf = s.Dir() + "/lighttpd.conf";
    execlp("lighttpd", "lighttpd", "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && !Escucha(puerto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

Servidor::~Servidor() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace vv::test
