#include "web/Esperas.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

namespace fs = std::filesystem;

constexpr long long kDia = 86400;
constexpr long long kHora = 3600;
// An address's failures are forgotten a day after its last one.
constexpr long long kOlvidoDireccion = kDia;
// Counters stop here, well below the 1000 that marks an account deactivated.
constexpr long long kMaxCuenta = 1000000;
constexpr size_t kMaxEsperas = 16;
constexpr size_t kMaxNumeros = 64;

struct AjustesEsperas {
  long long limiteCuenta = 5;
  long long limiteDireccion = 50;
  std::vector<long long> minutos{1, 5, 15, 60};
  long long correosDni = 3;
  long long correosEmail = 3;
};

AjustesEsperas LeeAjustes(TVIDUZADUDA& m) {
  AjustesEsperas a;
  a.limiteCuenta = m.MaxIntentos;
  IniFile ini;
  if (auto ruta = FindFileNoCase(m.DirPrograma, FicheroAjustes())) ini = IniFile::Load(*ruta);
  a.limiteDireccion = std::max(1LL, ini.LeeEntero("ACCESO", "INTENTOSIP", a.limiteDireccion));
  a.correosDni = std::max(0LL, ini.LeeEntero("ACCESO", "CORREOSDNI", a.correosDni));
  a.correosEmail = std::max(0LL, ini.LeeEntero("ACCESO", "CORREOSEMAIL", a.correosEmail));
  std::string esperas = ini.Lee("ACCESO", "ESPERAS");
  std::vector<long long> minutos;
  size_t i = 0;
  while (i < esperas.size() && minutos.size() < kMaxEsperas) {
    size_t coma = std::min(esperas.find(',', i), esperas.size());
    long long n = IntDef(Trim(esperas.substr(i, coma - i)), -1);
    if (n >= 0 && n <= 7 * 24 * 60) minutos.push_back(n);
    i = coma + 1;
  }
  if (!minutos.empty()) a.minutos = minutos;
  return a;
}

long long Segundos() { return static_cast<long long>(std::time(nullptr)); }

// Seconds of the wait that the n-th failure over the limit imposes.
long long Espera(const AjustesEsperas& a, long long fallos, long long limite) {
  long long sobre = fallos - limite;
  if (sobre <= 0) return 0;
  size_t k = static_cast<size_t>(std::min<long long>(sobre, static_cast<long long>(a.minutos.size()))) - 1;
  return a.minutos[k] * 60;
}

std::string Carpeta(TVIDUZADUDA& m) { return m.DirSesion + "accesos/"; }

// The file of one account, address or mailbox: its name is a digest of the
// key, so that nothing a visitor types names a file.
std::string Ruta(TVIDUZADUDA& m, char tipo, const std::string& clave) {
  static const char* d = "0123456789abcdef";
  std::string h = HmacSha256("accesos", std::string(1, tipo) + clave);
  std::string r = Carpeta(m) + tipo + "_";
  for (size_t i = 0; i < 16; ++i) r += d[static_cast<unsigned char>(h[i]) >> 4], r += d[h[i] & 15];
  return r;
}

std::vector<long long> Numeros(const std::string& texto) {
  std::vector<long long> v;
  const char* p = texto.data();
  const char* fin = p + texto.size();
  while (p < fin && v.size() < kMaxNumeros) {
    while (p < fin && (*p == ' ' || *p == '\n')) ++p;
    long long n = 0;
    auto [q, ec] = std::from_chars(p, fin, n);
    if (ec != std::errc() || q == p) break;
    v.push_back(n);
    p = q;
  }
  return v;
}

// One file of numbers, held locked from opening to closing so that
// concurrent requests add up rather than overwrite each other.
class Fichero {
 public:
  explicit Fichero(const std::string& ruta) {
    fd_ = open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) {
      Escribe("No se puede abrir " + ruta);
      return;
    }
    char buf[1024];
    ssize_t n = pread(fd_, buf, sizeof buf, 0);
    if (n > 0) numeros = Numeros(std::string(buf, static_cast<size_t>(n)));
  }
  ~Fichero() {
    if (fd_ < 0) return;
    if (cambiado_) {
      std::string t;
      for (long long n : numeros) t += std::to_string(n) + " ";
      t += "\n";
      if (ftruncate(fd_, 0) != 0 || pwrite(fd_, t.data(), t.size(), 0) != static_cast<ssize_t>(t.size()))
        Escribe("No se pueden anotar los intentos");
    }
    close(fd_);
  }
  Fichero(const Fichero&) = delete;
  Fichero& operator=(const Fichero&) = delete;

  bool Abierto() const { return fd_ >= 0; }
  void Cambiado() { cambiado_ = true; }
  long long En(size_t i) const { return i < numeros.size() ? numeros[i] : 0; }

  std::vector<long long> numeros;

 private:
  int fd_ = -1;
  bool cambiado_ = false;
};

// The folder exists before its first file; once an hour, files of keys
// untouched for a day go (an address that failed once, a mailbox written once).
void PreparaCarpeta(TVIDUZADUDA& m) {
  std::string dir = Carpeta(m);
  mkdir(m.DirSesion.c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  std::error_code ec;
  std::string sello = dir + ".purga";
  auto ahora = fs::file_time_type::clock::now();
  auto t = fs::last_write_time(sello, ec);
  if (!ec && ahora - t < std::chrono::hours(1)) return;
  WriteWholeFile(sello, "");
  size_t vistos = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator() && vistos < 100000;
       it.increment(ec), ++vistos) {
    std::string nombre = it->path().filename().string();
    if (nombre.size() < 2 || nombre[1] != '_') continue;
    auto mt = fs::last_write_time(it->path(), ec);
    if (!ec && ahora - mt > std::chrono::hours(24)) fs::remove(it->path(), ec);
    ec.clear();
  }
}

// The client as the address counters know it: an IPv4 address whole, an
// IPv6 one by its first 64 bits, the network one subscriber is given, so
// that walking through its addresses gains nothing.
std::string Cliente(TVIDUZADUDA& m) {
  std::string ip = m.ListCampos.Valor("IP");
  unsigned char b[16];
  if (ip.find(':') == std::string::npos || inet_pton(AF_INET6, ip.c_str(), b) != 1) return ip;
  char t[INET6_ADDRSTRLEN];
  for (int i = 8; i < 16; ++i) b[i] = 0;
  return inet_ntop(AF_INET6, b, t, sizeof t) ? std::string(t) + "/64" : ip;
}

std::string Clave(Cuenta tipo, const std::string& codigo) { return std::string(1, static_cast<char>(tipo)) + codigo; }

}  // namespace

long long EsperaCuenta(TVIDUZADUDA& m, Cuenta tipo, const std::string& codigo, long long intentos) {
  AjustesEsperas a = LeeAjustes(m);
  long long espera = Espera(a, intentos, a.limiteCuenta);
  if (espera == 0) return 0;
  PreparaCarpeta(m);
  Fichero f(Ruta(m, 'C', Clave(tipo, codigo)));
  if (!f.Abierto()) return espera;
  long long desde = f.En(0), ahora = Segundos();
  if (desde <= 0 || desde > ahora) {
    f.numeros = {ahora};
    f.Cambiado();
    return espera;
  }
  return std::max(0LL, desde + espera - ahora);
}

void AnotaFalloCuenta(TVIDUZADUDA& m, Cuenta tipo, const std::string& codigo) {
  PreparaCarpeta(m);
  Fichero f(Ruta(m, 'C', Clave(tipo, codigo)));
  f.numeros = {Segundos()};
  f.Cambiado();
}

long long EsperaDireccion(TVIDUZADUDA& m) {
  std::string ip = Cliente(m);
  if (ip.empty()) return 0;
  std::string ruta = Ruta(m, 'A', ip);
  if (!FileExists(ruta)) return 0;
  AjustesEsperas a = LeeAjustes(m);
  Fichero f(ruta);
  long long fallos = f.En(0), ultimo = f.En(1), ahora = Segundos();
  if (ahora - ultimo > kOlvidoDireccion) return 0;
  return std::max(0LL, ultimo + Espera(a, fallos, a.limiteDireccion) - ahora);
}

void AnotaFalloDireccion(TVIDUZADUDA& m) {
  std::string ip = Cliente(m);
  if (ip.empty()) return;
  PreparaCarpeta(m);
  Fichero f(Ruta(m, 'A', ip));
  long long fallos = f.En(0), ahora = Segundos();
  if (ahora - f.En(1) > kOlvidoDireccion) fallos = 0;
  f.numeros = {std::min(fallos + 1, kMaxCuenta), ahora};
  f.Cambiado();
}

bool CorreoPermitido(TVIDUZADUDA& m, const std::string& dni, const std::string& email) {
  AjustesEsperas a = LeeAjustes(m);
  PreparaCarpeta(m);
  // Always in this order, so two requests never wait for each other's second file.
  Fichero porDni(Ruta(m, 'D', dni));
  Fichero porEmail(Ruta(m, 'E', Lower(email)));
  long long ahora = Segundos();
  auto recientes = [&](Fichero& f) {
    std::erase_if(f.numeros, [&](long long t) { return t <= ahora - kHora || t > ahora; });
    return static_cast<long long>(f.numeros.size());
  };
  bool permitido = recientes(porDni) < a.correosDni && recientes(porEmail) < a.correosEmail;
  if (permitido) {
    for (Fichero* f : {&porDni, &porEmail}) {
      f->numeros.push_back(ahora);
      f->Cambiado();
    }
  }
  return permitido;
}

}  // namespace vv
