#include "platform/Vigilante.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vv::vigilante {

namespace {

// Everything the handler touches is prepared beforehand: in a signal
// handler only raw system calls are safe, no allocation, no stdio.
struct Preparado {
  std::string respuesta, rutaLog, lineaLog;
};
Preparado g_preparado[2];
std::atomic<int> g_actual{-1};           // which of the two is armed (-1: none)
volatile sig_atomic_t g_empezada = 0;    // an answer has started going out
Destino g_destino;                       // changed only while no limit is armed
// Files to remove when the limit is reached, as plain characters the handler
// can hand to unlink; a slot is in use while its first character is not 0.
constexpr int kMaxEnCurso = 4;
constexpr size_t kMaxRuta = 1024;
char g_enCurso[kMaxEnCurso][kMaxRuta];

void EscribeTodo(int fd, const std::string& s) {
  const char* p = s.data();
  size_t resto = s.size();
  while (resto > 0) {
    ssize_t n = write(fd, p, resto);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    resto -= static_cast<size_t>(n);
  }
}

void AlVencer(int) {
  int i = g_actual.load();
  if (i >= 0) {
    const Preparado& p = g_preparado[i];
    if (!p.rutaLog.empty()) {
      int fd = open(p.rutaLog.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) {
        EscribeTodo(fd, p.lineaLog);
        close(fd);
      }
    }
    if (!g_empezada) EscribeTodo(g_destino.fd, p.respuesta);
  }
  for (auto& ruta : g_enCurso)
    if (ruta[0]) unlink(ruta);
  _exit(1);
}

}  // namespace

void Arma(int segundos, const std::string& respuesta, const std::string& rutaLog, const std::string& lineaLog) {
  alarm(0);
  if (segundos <= 0) {
    g_actual = -1;
    return;
  }
  // Filled in the slot not in use, then switched, so a signal arriving now
  // never sees a half-written answer.
  int libre = g_actual.load() == 0 ? 1 : 0;
  g_preparado[libre] =
      Preparado{g_destino.envuelve ? g_destino.envuelve(g_destino.id, respuesta, 1) : respuesta, rutaLog, lineaLog};
  g_actual = libre;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = AlVencer;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(static_cast<unsigned>(segundos));
}

void Desarma() {
  alarm(0);
  g_actual = -1;
}

void NuevaPeticion(const Destino& destino) {
  Desarma();
  g_destino = destino;
  g_empezada = 0;
  for (auto& hueco : g_enCurso) hueco[0] = 0;
}

void RespuestaEmpezada() { g_empezada = 1; }

void BorraAlVencer(const std::string& ruta) {
  if (ruta.empty() || ruta.size() >= kMaxRuta) return;
  for (auto& hueco : g_enCurso) {
    if (hueco[0]) continue;
    // The name is written before its first character, so the handler never
    // sees half a name.
    std::memcpy(hueco + 1, ruta.c_str() + 1, ruta.size());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hueco[0] = ruta[0];
    return;
  }
}

void NoBorres(const std::string& ruta) {
  for (auto& hueco : g_enCurso)
    if (hueco[0] && ruta == hueco) hueco[0] = 0;
}

}  // namespace vv::vigilante
