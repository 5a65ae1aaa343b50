#include "ProcesoResidente.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Site.h"

namespace vv::test {

namespace {

enum : unsigned char { kBegin = 1, kEnd = 3, kParams = 4, kStdin = 5, kStdout = 6, kStderr = 7 };

void Registro(std::string& out, unsigned char tipo, const std::string& contenido) {
  for (size_t p = 0; p == 0 || p < contenido.size(); p += 65535) {
    size_t n = std::min<size_t>(contenido.size() - p, 65535);
    unsigned char h[8] = {1, tipo, 0, 1, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n), 0, 0};
    out.append(reinterpret_cast<char*>(h), 8);
    out.append(contenido, p, n);
    if (contenido.empty()) break;
  }
}

void Largo(std::string& out, size_t n) {
  if (n < 128) {
    out += static_cast<char>(n);
  } else {
    out += static_cast<char>(0x80 | (n >> 24));
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
  }
}

std::string Parametros(const std::map<std::string, std::string>& p) {
  std::string s;
  for (const auto& [k, v] : p) {
    Largo(s, k.size());
    Largo(s, v.size());
    s += k + v;
  }
  return s;
}

bool LeeTodo(int fd, char* buf, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, buf, n);
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

sockaddr_un Direccion(const std::string& ruta) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (ruta.size() >= sizeof a.sun_path) throw std::runtime_error("socket path too long: " + ruta);
  std::memcpy(a.sun_path, ruta.c_str(), ruta.size() + 1);
  return a;
}

}  // namespace

bool PruebasResidentes() {
  const char* r = std::getenv("VV_TEST_RESIDENTE");
  return r && std::string(r) == "1";
}

ProcesoResidente::ProcesoResidente(std::string programa, std::string socket, int procesos,
                                   std::map<std::string, std::string> entorno)
    : programa_(std::move(programa)), socket_(std::move(socket)), entorno_(std::move(entorno)) {
  unlink(socket_.c_str());
  escucha_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Direccion(socket_);
  if (escucha_ < 0 || bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(escucha_, 64) != 0)
    throw std::runtime_error("cannot listen on " + socket_);
  pids_.assign(static_cast<size_t>(procesos), -1);
  for (size_t i = 0; i < pids_.size(); ++i) Arranca(i);
}

void ProcesoResidente::Arranca(size_t i) {
  // The sanitizers' settings reach the program too, read before the fork.
  std::map<std::string, std::string> e = entorno_;
  for (const char* n : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(n)) e.emplace(n, v);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(escucha_, 0);
    int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 1);
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    for (const auto& [k, v] : e) setenv(k.c_str(), v.c_str(), 1);
    execl(programa_.c_str(), programa_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pids_[i] = pid;
}

// Processes that ended are noted and started again.
void ProcesoResidente::Recoge() {
  for (size_t i = 0; i < pids_.size(); ++i) {
    int st = 0;
    if (pids_[i] > 0 && waitpid(pids_[i], &st, WNOHANG) == pids_[i]) {
      terminados_.push_back(st);
      Arranca(i);
    }
  }
}

ProcesoResidente::~ProcesoResidente() {
  for (int pid : pids_)
    if (pid > 0) kill(pid, SIGTERM);
  for (int pid : pids_) {
    int st = 0;
    if (pid <= 0 || waitpid(pid, &st, 0) != pid) continue;
    // 1 is the request time limit's end; SIGTERM before its handler was set
    // up, a process stopped while it started. Anything else is a fault: a
    // leak found at exit (23), a crash.
    bool bien = WIFEXITED(st) ? (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 1)
                              : (WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    if (!bien) ADD_FAILURE() << "resident process " << pid << " ended badly (status " << st << ")";
  }
  if (escucha_ >= 0) close(escucha_);
  unlink(socket_.c_str());
}

Answer ProcesoResidente::Pide(const std::map<std::string, std::string>& parametros, const std::string& entrada) {
  Recoge();
  size_t antes = terminados_.size();
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Direccion(socket_);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("cannot connect to " + socket_);
  std::string peticion;
  Registro(peticion, kBegin, std::string("\0\1\0\0\0\0\0\0", 8));
  Registro(peticion, kParams, Parametros(parametros));
  Registro(peticion, kParams, "");
  if (!entrada.empty()) Registro(peticion, kStdin, entrada);
  Registro(peticion, kStdin, "");
  signal(SIGPIPE, SIG_IGN);
  for (size_t p = 0; p < peticion.size();) {
    ssize_t w = write(fd, peticion.data() + p, peticion.size() - p);
    if (w <= 0) break;  // a process that ends early answers what it has
    p += static_cast<size_t>(w);
  }
  std::string salida;
  Answer r;
  bool terminada = false;
  unsigned char h[8];
  // A process may end just after its last request, with this one already
  // queued on the socket: while waiting, ended processes are replaced, as
  // the web server replaces them.
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) != 0) break;
    Recoge();
  }
  while (!terminada && LeeTodo(fd, reinterpret_cast<char*>(h), 8)) {
    size_t n = (static_cast<size_t>(h[4]) << 8) | h[5];
    std::string c(n + h[6], '\0');
    if (!LeeTodo(fd, c.data(), c.size())) break;
    c.resize(n);
    if (h[1] == kStdout) salida += c;
    else if (h[1] == kStderr) std::fwrite(c.data(), 1, c.size(), stderr);
    else if (h[1] == kEnd) {
      terminada = true;
      r.exitCode = (static_cast<unsigned char>(c[0]) << 24) | (static_cast<unsigned char>(c[1]) << 16) |
                   (static_cast<unsigned char>(c[2]) << 8) | static_cast<unsigned char>(c[3]);
    }
  }
  close(fd);
  if (!terminada) {
    // The answer broke off (a crash): the process that started it, when it
    // was the one the server started, gives its status, as a CGI run does.
    for (int intento = 0; intento < 40 && terminados_.size() == antes; ++intento) {
      Recoge();
      if (terminados_.size() == antes) usleep(25000);
    }
    if (terminados_.size() > antes) {
      int st = terminados_[antes];
      r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
  }
  r.Separa(salida);
  return r;
}

}  // namespace vv::test
