#include "platform/Tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Error.h"

namespace vv::tcp {

namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int Suelta() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

using Reloj = std::chrono::steady_clock;

int RestanteMs(Reloj::time_point limite) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Waits for the socket to be ready for `eventos`; false on time-out.
bool Espera(int fd, short eventos, Reloj::time_point limite) {
  for (;;) {
    pollfd p{fd, eventos, 0};
    int r = poll(&p, 1, RestanteMs(limite));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) throw Error(std::string("Error de red: ") + std::strerror(errno));
  }
}

// A non-blocking connection to one of the resolved addresses.
int Conecta(const std::string& host, int port, int connectMs) {
  addrinfo pista{};
  pista.ai_family = AF_UNSPEC;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string puerto = std::to_string(port);
  if (getaddrinfo(host.c_str(), puerto.c_str(), &pista, &res) != 0 || !res)
    throw Error("No se encuentra el servidor " + host);
  auto limite = Reloj::now() + std::chrono::milliseconds(connectMs);
  std::string fallo = "No se puede conectar con " + host + ":" + puerto;
  for (addrinfo* a = res; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    Socket s(fd);
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) continue;
      if (!Espera(fd, POLLOUT, limite)) {
        fallo = "Tiempo de conexi\xF3n agotado con " + host + ":" + puerto;
        break;
      }
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) continue;
    }
    freeaddrinfo(res);
    return s.Suelta();
  }
  freeaddrinfo(res);
  throw Error(fallo);
}

}  // namespace

std::string Exchange(const std::string& host, int port, std::string_view request, const Limits& limits) {
  if (port <= 0 || port > 65535) throw Error("Puerto incorrecto: " + std::to_string(port));
  Socket s(Conecta(host, port, limits.connectMs));
  int fd = s.fd();
  auto limite = Reloj::now() + std::chrono::milliseconds(limits.readMs);
  size_t enviado = 0;
  while (enviado < request.size()) {
    if (!Espera(fd, POLLOUT, limite)) throw Error("Tiempo agotado enviando a " + host);
    ssize_t n = send(fd, request.data() + enviado, request.size() - enviado, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) throw Error(std::string("Error enviando a ") + host + ": " + std::strerror(errno));
    enviado += static_cast<size_t>(n);
  }
  std::string respuesta;
  char buf[4096];
  for (;;) {
    if (!Espera(fd, POLLIN, limite)) throw Error("Tiempo agotado esperando la respuesta de " + host);
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0) return respuesta;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) throw Error(std::string("Error leyendo de ") + host + ": " + std::strerror(errno));
    respuesta.append(buf, static_cast<size_t>(n));
    if (respuesta.size() > limits.maxBytes) throw Error("Respuesta demasiado larga de " + host);
  }
}

}  // namespace vv::tcp
