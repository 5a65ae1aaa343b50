#include "platform/FastCgi.h"

#include <fastcgi.h>
#include <fcgiapp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv::fcgi {

namespace {

struct Api {
  int (*FCGX_Init)(void) = nullptr;
  int (*FCGX_InitRequest)(FCGX_Request*, int, int) = nullptr;
  int (*FCGX_Accept_r)(FCGX_Request*) = nullptr;
  void (*FCGX_Finish_r)(FCGX_Request*) = nullptr;
  void (*FCGX_Free)(FCGX_Request*, int) = nullptr;
  int (*FCGX_GetStr)(char*, int, FCGX_Stream*) = nullptr;
  int (*FCGX_PutStr)(const char*, int, FCGX_Stream*) = nullptr;
  void (*FCGX_SetExitStatus)(int, FCGX_Stream*) = nullptr;
  void (*FCGX_ShutdownPending)(void) = nullptr;
};

Api Load() {
  Api a;
  OpenLibrary({"FastCGI", "libfcgi"}, {"libfcgi.so.0", "libfcgi.so"},
              {
                  {a.FCGX_Init, "FCGX_Init"},
                  {a.FCGX_InitRequest, "FCGX_InitRequest"},
                  {a.FCGX_Accept_r, "FCGX_Accept_r"},
                  {a.FCGX_Finish_r, "FCGX_Finish_r"},
                  {a.FCGX_Free, "FCGX_Free"},
                  {a.FCGX_GetStr, "FCGX_GetStr"},
                  {a.FCGX_PutStr, "FCGX_PutStr"},
                  {a.FCGX_SetExitStatus, "FCGX_SetExitStatus"},
                  {a.FCGX_ShutdownPending, "FCGX_ShutdownPending"},
              });
  return a;
}

const Api& Fcgi() {
  static const Api api = Load();
  return api;
}

// SIGTERM (the server stopping, or its end reaching the process) ends the
// process between requests: a request under way is answered first. The
// library's own handler would only be seen by its next accept, never by a
// process waiting in poll for its idle time.
volatile sig_atomic_t g_terminar = 0;
void (*g_avisaBiblioteca)(void) = nullptr;

void AlTerminar(int) {
  g_terminar = 1;
  if (g_avisaBiblioteca) g_avisaBiblioteca();
}

void CapturaTerminar() {
  g_avisaBiblioteca = Fcgi().FCGX_ShutdownPending;
  struct sigaction sa {};
  sa.sa_handler = AlTerminar;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait in poll or accept returns at once
  sigaction(SIGTERM, &sa, nullptr);
}

// The request's streams as stdio streams, so that the request cycle reads
// and writes a FILE whether it runs as CGI or resident.
ssize_t LeeFlujo(void* cookie, char* buf, size_t n) {
  int pedido = static_cast<int>(std::min<size_t>(n, INT_MAX));
  int leido = Fcgi().FCGX_GetStr(buf, pedido, static_cast<FCGX_Stream*>(cookie));
  return leido < 0 ? -1 : leido;
}

ssize_t EscribeFlujo(void* cookie, const char* buf, size_t n) {
  size_t hecho = 0;
  while (hecho < n) {
    int trozo = static_cast<int>(std::min<size_t>(n - hecho, INT_MAX));
    if (Fcgi().FCGX_PutStr(buf + hecho, trozo, static_cast<FCGX_Stream*>(cookie)) != trozo) return -1;
    hecho += static_cast<size_t>(trozo);
  }
  return static_cast<ssize_t>(n);
}

void Cabecera(std::string& out, unsigned char tipo, int id, size_t largo) {
  unsigned char h[8] = {FCGI_VERSION_1, tipo, static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id),
                        static_cast<unsigned char>(largo >> 8), static_cast<unsigned char>(largo), 0, 0};
  out.append(reinterpret_cast<char*>(h), sizeof h);
}

}  // namespace

bool StartedByServer() {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  return getpeername(STDIN_FILENO, reinterpret_cast<sockaddr*>(&sa), &len) != 0 && errno == ENOTCONN;
}

std::string Records(int id, std::string_view answer, int appStatus) {
  std::string out;
  for (size_t p = 0; p < answer.size(); p += FCGI_MAX_LENGTH) {
    size_t n = std::min<size_t>(answer.size() - p, FCGI_MAX_LENGTH);
    Cabecera(out, FCGI_STDOUT, id, n);
    out.append(answer.substr(p, n));
  }
  Cabecera(out, FCGI_STDOUT, id, 0);
  Cabecera(out, FCGI_END_REQUEST, id, 8);
  unsigned s = static_cast<unsigned>(appStatus);
  unsigned char fin[8] = {static_cast<unsigned char>(s >> 24), static_cast<unsigned char>(s >> 16),
                          static_cast<unsigned char>(s >> 8), static_cast<unsigned char>(s), FCGI_REQUEST_COMPLETE,
                          0, 0, 0};
  out.append(reinterpret_cast<char*>(fin), sizeof fin);
  return out;
}

namespace {

// The file of the listening socket, when it is a Unix socket with a path.
// A server that stops (lighttpd) removes it, and one that starts again
// makes a new one in its place, but ends none of the processes it started:
// they see their socket gone and end.
struct Enchufe {
  bool conocido = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string ruta;
};
Enchufe g_enchufe;

void AnotaEnchufe() {
  sockaddr_un a{};
  socklen_t n = sizeof a;
  if (getsockname(FCGI_LISTENSOCK_FILENO, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sun_family != AF_UNIX ||
      n <= offsetof(sockaddr_un, sun_path) || a.sun_path[0] == '\0')
    return;
  struct stat st {};
  if (stat(a.sun_path, &st) != 0) return;
  g_enchufe = Enchufe{true, st.st_dev, st.st_ino, a.sun_path};
}

bool EnchufeSigue() {
  if (!g_enchufe.conocido) return true;
  struct stat st {};
  return stat(g_enchufe.ruta.c_str(), &st) == 0 && st.st_dev == g_enchufe.dev && st.st_ino == g_enchufe.ino;
}

// How often a process that waits looks at its socket's file.
constexpr int kRevisionS = 2;

// SIGTERM to the keeper goes on at once to its worker, which ends between
// requests; the keeper then ends after it.
volatile sig_atomic_t g_guardaTermina = 0;
volatile pid_t g_trabajador = 0;
void AlTerminarGuarda(int) {
  g_guardaTermina = 1;
  if (g_trabajador > 0) kill(g_trabajador, SIGTERM);
}

// Waits until a connection waits on the socket (true) or SIGTERM came.
bool EsperaConexion() {
  sigset_t term, previa;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &previa);
  pollfd p{FCGI_LISTENSOCK_FILENO, POLLIN, 0};
  timespec revision{kRevisionS, 0};
  int r = -1;
  while (!g_guardaTermina) {
    r = ppoll(&p, 1, &revision, &previa);
    if (r > 0 || (r < 0 && errno != EINTR)) break;
    if (r == 0 && !EnchufeSigue()) break;
  }
  sigprocmask(SIG_SETMASK, &previa, nullptr);
  return !g_guardaTermina && r > 0;
}

// Waits for the worker to end, whatever signals come meanwhile.
int EsperaTrabajador(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return 1;
  return st;
}

}  // namespace

Role Supervise(int* status) {
  *status = 0;
  AnotaEnchufe();
  struct sigaction sa {};
  sa.sa_handler = AlTerminarGuarda;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  while (EsperaConexion()) {
    auto inicio = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGTERM, SIG_DFL);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() == 1) _exit(0);  // the keeper ended while it forked
      return Role::kWorker;
    }
    if (pid < 0) {
      sleep(1);
      continue;
    }
    g_trabajador = pid;
    if (g_guardaTermina) kill(pid, SIGTERM);  // came between the wait and the fork
    int st = EsperaTrabajador(pid);
    g_trabajador = 0;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // A worker that fails as soon as it starts (a library missing, the
    // settings unreadable) is not started again at once, in a loop.
    if (*status != 0 && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(1)) sleep(1);
  }
  return Role::kDone;
}

struct Server::Impl {
  FCGX_Request request{};
};

Server::Server() : impl_(std::make_unique<Impl>()) {
  const Api& f = Fcgi();
  if (f.FCGX_Init() != 0 || f.FCGX_InitRequest(&impl_->request, FCGI_LISTENSOCK_FILENO, 0) != 0)
    throw Error("FastCGI: no se puede preparar la escucha");
  CapturaTerminar();
}

Server::~Server() {
  if (in_ || out_) Finish(0);
  Fcgi().FCGX_Free(&impl_->request, 0);
}

Server::Wait Server::Accept(std::chrono::seconds idle) {
  // SIGTERM is held back from the test of the flag to the wait itself, so
  // that one arriving in between still ends the wait.
  sigset_t term, previa;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &previa);
  pollfd p{FCGI_LISTENSOCK_FILENO, POLLIN, 0};
  auto limite = std::chrono::steady_clock::now() + idle;
  bool cerrado = false;
  int r = -1;
  while (!g_terminar) {
    timespec revision{kRevisionS, 0};
    r = ppoll(&p, 1, &revision, &previa);
    if (r > 0 || (r < 0 && errno != EINTR)) break;
    if (r == 0 && !EnchufeSigue()) {
      cerrado = true;
      break;
    }
    if (r == 0 && idle.count() > 0 && std::chrono::steady_clock::now() >= limite) break;
  }
  sigprocmask(SIG_SETMASK, &previa, nullptr);
  if (g_terminar || cerrado) return Wait::kClosed;
  if (r == 0) return Wait::kIdle;
  if (Fcgi().FCGX_Accept_r(&impl_->request) < 0 || g_terminar) return Wait::kClosed;
  cookie_io_functions_t entrada{LeeFlujo, nullptr, nullptr, nullptr};
  cookie_io_functions_t salida{nullptr, EscribeFlujo, nullptr, nullptr};
  in_ = fopencookie(impl_->request.in, "r", entrada);
  out_ = fopencookie(impl_->request.out, "w", salida);
  if (!in_ || !out_) {
    Finish(1);
    throw Error("FastCGI: sin memoria para la petici\xF3n");
  }
  return Wait::kRequest;
}

char** Server::Environment() const { return impl_->request.envp; }

int Server::RequestId() const { return impl_->request.requestId; }

int Server::Socket() const { return impl_->request.ipcFd; }

void Server::Finish(int appStatus) {
  if (in_) std::fclose(in_);
  if (out_) std::fclose(out_);
  in_ = out_ = nullptr;
  Fcgi().FCGX_SetExitStatus(appStatus, impl_->request.out);
  Fcgi().FCGX_Finish_r(&impl_->request);
}

}  // namespace vv::fcgi
