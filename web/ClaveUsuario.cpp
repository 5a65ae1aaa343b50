#include "web/ClaveUsuario.h"

#include <zlib.h>

#include <optional>
#include <thread>

#include <cstdio>

#include "kernel/Cifrado.h"
#include "platform/Argon2.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/FileSemaphore.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

const char* const kPrefijoFuerte = "$pbkdf2-sha256$";
constexpr size_t kBytesSal = 16;
constexpr size_t kBytesHash = 32;
// Bounds on the iterations a stored key may ask for: a key written by hand
// or damaged must not cost a request minutes.
constexpr long long kMaxIteraciones = 10000000;

std::string Hex(std::string_view b) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : b) r += d[c >> 4], r += d[c & 15];
  return r;
}

std::optional<std::string> DeHex(std::string_view h) {
  if (h.size() % 2) return std::nullopt;
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::string r;
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    r += static_cast<char>(a * 16 + b);
  }
  return r;
}

std::string Deriva(std::string_view codigo, std::string_view clave, std::string_view sal, int iteraciones) {
  return Pbkdf2Sha256(clave, std::string(sal) + std::string(codigo), iteraciones, kBytesHash);
}

// Key settings of an installation, read from its settings file.
struct AjustesClaves {
  bool antiguas = false;
  Argon2Costs costes;
  int derivaciones = 1;
  int esperaMs = 3000;
};

uint32_t Coste(const IniFile& ini, const char* nombre, uint32_t defecto) {
  long long v = ini.LeeEntero("CLAVES", nombre, defecto);
  return v < 1 || v > UINT32_MAX ? defecto : static_cast<uint32_t>(v);
}

AjustesClaves LeeAjustesClaves(const std::string& dirPrograma) {
  AjustesClaves a;
  unsigned cpus = std::thread::hardware_concurrency();
  a.derivaciones = cpus >= 2 ? static_cast<int>(cpus / 2) : 1;
  if (dirPrograma.empty()) return a;
  IniFile ini;
  if (auto ruta = FindFileNoCase(dirPrograma, FicheroAjustes())) ini = IniFile::Load(*ruta);
  a.antiguas = Upper(Trim(ini.Lee("CLAVES", "FUERTES"))).starts_with('N');
  a.costes.memoryKiB = Coste(ini, "ARGON2M", a.costes.memoryKiB);
  a.costes.passes = Coste(ini, "ARGON2T", a.costes.passes);
  a.costes.lanes = Coste(ini, "ARGON2P", a.costes.lanes);
  if (!Argon2CostsAcceptable(a.costes)) a.costes = Argon2Costs{};
  long long n = ini.LeeEntero("ACCESO", "DERIVACIONES", a.derivaciones);
  a.derivaciones = n < 1 ? 1 : n > 256 ? 256 : static_cast<int>(n);
  long long ms = ini.LeeEntero("ACCESO", "ESPERADERIVACION", a.esperaMs);
  a.esperaMs = ms < 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
  return a;
}

// The program's own installation, when a request is running (the installer's
// tool has none and derives without a turn, with the costs of the site it names).
std::string DirActual() { return HayViduzaduda() ? Viduzaduda().DirPrograma : std::string(); }

thread_local long long derivaciones = 0;

// One derivation's turn among the machine's slots (the session folder holds
// them, shared by every web server of the installation); refused with
// kServidorOcupado when none frees in time, before anything is derived.
class TurnoDerivacion {
 public:
  TurnoDerivacion() {
    ++derivaciones;
    if (!HayViduzaduda()) return;
    TVIDUZADUDA& m = Viduzaduda();
    AjustesClaves a = LeeAjustesClaves(m.DirPrograma);
    turno_.emplace(m.DirSesion + "accesos", "derivacion", a.derivaciones, a.esperaMs);
    if (!turno_->Held()) throw Error(kServidorOcupado);
  }

 private:
  std::optional<FileSemaphore> turno_;
};

std::string EntradaArgon2(std::string_view codigo, std::string_view clave) {
  std::string e(codigo);
  e += '\0';
  e.append(clave);
  return e;
}

}  // namespace

const char* const kServidorOcupado = "Servidor ocupado: int\xE9ntelo de nuevo";

long long DerivacionesHechas() { return derivaciones; }

void DerivacionFicticia(std::string_view clave) {
  AjustesClaves a = LeeAjustesClaves(DirActual());
  TurnoDerivacion turno;
  Argon2idKey(EntradaArgon2("", clave), a.costes);
}

std::string ClaveArgon2(const std::string& dirPrograma, std::string_view codigo, std::string_view clave) {
  AjustesClaves a = LeeAjustesClaves(dirPrograma);
  TurnoDerivacion turno;
  return Argon2idKey(EntradaArgon2(codigo, clave), a.costes);
}

bool ClavesAntiguas(const std::string& dirPrograma) { return LeeAjustesClaves(dirPrograma).antiguas; }

bool ClaveAlDia(const std::string& dirPrograma, std::string_view guardada) {
  AjustesClaves a = LeeAjustesClaves(dirPrograma);
  if (a.antiguas) return true;
  Argon2Costs c;
  return IsArgon2idKey(guardada, &c) && c.memoryKiB == a.costes.memoryKiB && c.passes == a.costes.passes &&
         c.lanes == a.costes.lanes;
}

std::string ClaveFuerte(std::string_view codigo, std::string_view clave, int iteraciones) {
  std::string sal = RandomBytes(kBytesSal);
  return kPrefijoFuerte + std::to_string(iteraciones) + "$" + Hex(sal) + "$" +
         Hex(Deriva(codigo, clave, sal, iteraciones));
}

bool EsClaveFuerte(std::string_view guardada) {
  return guardada.starts_with(kPrefijoFuerte) || IsArgon2idKey(guardada);
}

bool ClaveCoincide(std::string_view guardada, std::string_view codigo, std::string_view clave, std::string_view sal) {
  if (IsArgon2idKey(guardada)) {
    TurnoDerivacion turno;
    return Argon2idMatches(guardada, EntradaArgon2(codigo, clave));
  }
  if (!guardada.starts_with(kPrefijoFuerte)) {
    bool igual = IgualesTiempoConstante(ClaveUsuario(codigo, clave, sal), guardada);
    DerivacionFicticia(clave);
    return igual;
  }
  std::string_view resto = guardada.substr(std::string_view(kPrefijoFuerte).size());
  size_t a = resto.find('$'), b = a == std::string_view::npos ? a : resto.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  auto iteraciones = ParseInt(resto.substr(0, a));
  auto salBytes = DeHex(resto.substr(a + 1, b - a - 1));
  auto hash = DeHex(resto.substr(b + 1));
  if (!iteraciones || *iteraciones < 1 || *iteraciones > kMaxIteraciones || !salBytes || !hash) return false;
  TurnoDerivacion turno;
  return IgualesTiempoConstante(Deriva(codigo, clave, *salBytes, static_cast<int>(*iteraciones)), *hash);
}

std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal) {
  std::string datos;
  datos.reserve(codigo.size() + sal.size() + clave.size());
  datos.append(codigo).append(sal).append(clave);
  // zlib's crc32 is the IEEE 802.3 one (reflected, initial and final complement).
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(datos.data());
  size_t resto = datos.size();
  while (resto > 0) {
    uInt n = resto > 1u << 30 ? 1u << 30 : static_cast<uInt>(resto);
    crc = crc32(crc, p, n);
    p += n;
    resto -= n;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  std::string r(hex, 8);
  for (char& c : r) {
    if (c == '0') c = 'G';
    else if (c == '1') c = 'H';
  }
  return r;
}

std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave,
                          size_t anchoColumna) {
  // An Argon2id key of the default costs takes 97 characters; larger costs
  // write longer numbers, and a key is never stored cut.
  if (!LeeAjustesClaves(dirPrograma).antiguas) {
    std::string fuerte = ClaveArgon2(dirPrograma, codigo, Lower(clave));
    if (fuerte.size() <= anchoColumna) return fuerte;
  }
  return ClaveUsuario(codigo, Lower(clave), ClavesDeInstalacion(dirPrograma).sal);
}

size_t AnchoClave(db::Connection& cn, const std::string& tabla) {
  return db::Query(cn, "SELECT CLAVE FROM " + tabla + " WHERE 1=0").ColumnSize(0);
}

}  // namespace vv
