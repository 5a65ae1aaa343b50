#include "kernel/Cifrado.h"

#include <algorithm>
#include <vector>

#include "kernel/ListaValores.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"

namespace vv {

namespace {

// The bits of a key drawn one by one: bit 6 of the first byte first, then
// down to bit 0, then bit 7 of the next byte, wrapping to the first byte.
class BitsDeClave {
 public:
  explicit BitsDeClave(std::string_view clave) : clave_(clave) {}
  bool Siguiente() {
    if (clave_.empty()) return false;
    mascara_ >>= 1;
    if (mascara_ == 0) {
      mascara_ = 128;
      pos_ = (pos_ + 1) % clave_.size();
    }
    return (static_cast<unsigned char>(clave_[pos_]) & mascara_) != 0;
  }

 private:
  std::string_view clave_;
  size_t pos_ = 0;
  unsigned mascara_ = 128;
};

unsigned char Byte(const std::string& d, long long i) { return static_cast<unsigned char>(d[i - 1]); }
void PonByte(std::string& d, long long i, unsigned v) { d[i - 1] = static_cast<char>(v & 0xFF); }

// Nibble pass: in each pair of bytes the key bit chooses the one whose
// nibbles are swapped (positions count from 1 as in the file layout).
void PasoNibbles(std::string_view clave, std::string& d) {
  BitsDeClave bits(clave);
  long long L = static_cast<long long>(d.size());
  long long i = 1;
  while (i < L) {
    bool b = bits.Siguiente();
    if (!b) ++i;
    unsigned v = Byte(d, i);
    PonByte(d, i, (v << 4) | (v >> 4));
    if (b) ++i;
    ++i;
  }
}

// Bit-pair pass: the key bit chooses which nibble of each byte has its two
// bit pairs exchanged.
void PasoBits(std::string_view clave, std::string& d) {
  BitsDeClave bits(clave);
  for (char& c : d) {
    unsigned v = static_cast<unsigned char>(c);
    if (bits.Siguiente())
      v = ((v & 0xC0) >> 2) | ((v & 0x30) << 2) | (v & 0x0F);
    else
      v = (v & 0xF0) | ((v & 0x0C) >> 2) | ((v & 0x03) << 2);
    c = static_cast<char>(v);
  }
}

// Block pass of size a: along the data, in each double block of size 2a of
// each pair of double blocks the key bit chooses one whose halves are swapped.
void PasoBloques(std::string_view clave, std::string& d, long long a) {
  long long L = static_cast<long long>(d.size());
  if (L <= 1) return;
  BitsDeClave bits(clave);
  long long c = 1, dd = 2 * a;
  do {
    bool b = bits.Siguiente();
    if (!b) c += dd;
    long long n = std::min(a, L - c - a + 1);
    if (n > 0) std::swap_ranges(d.begin() + (c - 1), d.begin() + (c - 1 + n), d.begin() + (c - 1 + a));
    if (b) c += dd;
    c += dd;
  } while (c < L);
}

const char kHex[] = "0123456789ABCDEF";

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Longest link code read: an analysis number of 19 digits and a date of 8
// give 14 bytes; anything much longer is no link of this system.
constexpr size_t kMaxCodigoEnlace = 64;

std::string ConRuta(const char* fmt, const std::string& ruta) {
  std::string f(fmt);
  size_t p = f.find("%s");
  return f.substr(0, p) + ruta + f.substr(p + 2);
}

}  // namespace

ClavesCifrado ClavesPorDefecto() {
  return ClavesCifrado{"Zq7rTm2xLpV", "Tarvo-Nucleus", "K7w2", "vV9s"};
}

ClavesCifrado ClavesDeSeccion(const ListaValores& seccion) {
  ClavesCifrado c = ClavesPorDefecto();
  auto toma = [&](const char* nombre, std::string& destino) {
    std::string v = seccion.Valor(nombre);
    if (!v.empty()) destino = v;
  };
  toma("MAESTRA", c.maestra);
  toma("FICHERO", c.fichero);
  toma("ENLACE", c.enlace);
  toma("SAL", c.sal);
  c.fuertes = Upper(Trim(seccion.Valor("FUERTES"))).starts_with('S');
  return c;
}

ClavesCifrado LeeClavesCifrado(const std::string& ini) {
  auto texto = ReadWholeFile(ini);
  if (!texto) return ClavesPorDefecto();
  ListaValores todo(*texto);
  std::vector<std::string> seccion;
  bool dentro = false;
  for (const auto& l : todo.Lineas()) {
    std::string t = Trim(l);
    if (!t.empty() && t.front() == '[') {
      dentro = EqualsNoCase(t, "[CLAVES]");
      continue;
    }
    if (dentro) seccion.push_back(t);
  }
  return ClavesDeSeccion(ListaValores(std::move(seccion)));
}

ClavesCifrado ClavesDeInstalacion(const std::string& dir) {
  auto ini = FindFileNoCase(dir, FicheroAjustes());
  return ini ? LeeClavesCifrado(*ini) : ClavesPorDefecto();
}

void Desordena(std::string_view clave, std::string& datos) {
  long long L = static_cast<long long>(datos.size());
  if (L == 0) return;
  PasoBits(clave, datos);
  PasoNibbles(clave, datos);
  for (long long a = 1; a < L; a *= 2) PasoBloques(clave, datos, a);
}

void Ordena(std::string_view clave, std::string& datos) {
  long long L = static_cast<long long>(datos.size());
  if (L == 0) return;
  long long p = 1;
  while (p < L) p *= 2;
  for (long long a = p / 2; a >= 1; a /= 2) PasoBloques(clave, datos, a);
  PasoNibbles(clave, datos);
  PasoBits(clave, datos);
}

std::string LeeFicheroCifra(const std::string& ruta, std::string_view claveFichero,
                            std::string_view claveMaestra) {
  auto contenido = ReadWholeFile(ruta);
  if (!contenido) throw Error(ConRuta("\xA1No existe %s!", ruta));
  std::string d = std::move(*contenido);
  Ordena(claveMaestra, d);
  size_t cr = d.find('\r');
  std::string cabecera = cr == std::string::npos ? std::string() : d.substr(0, cr);
  std::string resto = cr == std::string::npos ? d : d.substr(cr + 1);
  if (cabecera.size() < 3 || cabecera.compare(0, 3, "Ctf") != 0)
    throw Error(ConRuta("\xA1%s no es un fichero cifra v\xE1lido!", ruta));
  if (std::string_view(cabecera).substr(3) != claveFichero) throw Error("\xA1" "Clave no coincidente!");
  Ordena(claveFichero, resto);
  return resto;
}

std::string CifraTexto(std::string_view texto, std::string_view claveFichero,
                       std::string_view claveMaestra) {
  if (claveFichero.find('\r') != std::string_view::npos)
    throw Error("La clave de un fichero cifra no puede contener un retorno de carro");
  std::string cuerpo(texto);
  Desordena(claveFichero, cuerpo);
  std::string d = "Ctf" + std::string(claveFichero) + "\r" + cuerpo;
  Desordena(claveMaestra, d);
  return d;
}

void GrabaFicheroCifra(const std::string& ruta, std::string_view texto,
                       std::string_view claveFichero, std::string_view claveMaestra) {
  // Enciphered parameter files hold credentials: the portal's user alone reads them.
  if (!WriteFileAtomic(ruta, CifraTexto(texto, claveFichero, claveMaestra), kModoPrivado))
    throw Error(ConRuta("No se puede grabar %s", ruta));
}

std::string CodigoEnlace(long long sid, int fecha, std::string_view claveEnlace) {
  if (sid < 0 || fecha < 0) return "";
  std::string digitos = std::to_string(sid) + std::to_string(fecha);
  if (digitos.size() % 2) digitos.insert(digitos.begin(), '0');
  std::string bytes;
  for (size_t i = 0; i < digitos.size(); i += 2)
    bytes += static_cast<char>(((digitos[i] - '0') << 4) | (digitos[i + 1] - '0'));
  Desordena(claveEnlace, bytes);
  std::string r;
  for (unsigned char b : bytes) {
    r += kHex[b >> 4];
    r += kHex[b & 15];
  }
  return r;
}

std::string LeeCodigoEnlace(std::string_view codigo, std::string_view claveEnlace) {
  if (codigo.size() % 2 || codigo.size() > kMaxCodigoEnlace) return "";
  std::string bytes;
  for (size_t i = 0; i < codigo.size(); i += 2) {
    int a = ValorHex(codigo[i]), b = ValorHex(codigo[i + 1]);
    if (a < 0 || b < 0) return "";
    bytes += static_cast<char>((a << 4) | b);
  }
  Ordena(claveEnlace, bytes);
  std::string r;
  for (unsigned char b : bytes) {
    r += kHex[b >> 4];
    r += kHex[b & 15];
  }
  return r;
}

bool DescomponeEnlace(std::string_view digitos, std::string& sid, std::string& fecha) {
  sid.clear();
  fecha.clear();
  if (digitos.size() <= 8) return false;
  for (char c : digitos)
    if (c < '0' || c > '9') return false;
  sid = std::string(digitos.substr(0, digitos.size() - 8));
  fecha = std::string(digitos.substr(digitos.size() - 8));
  return true;
}

std::string DecodificaBase64(std::string_view texto) {
  std::string r;
  unsigned acumulado = 0;
  int bits = 0;
  bool fin = false;
  for (char c : texto) {
    if (c == '\r' || c == '\n') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') { fin = true; continue; }
    else throw Error("Texto Base64 incorrecto");
    if (fin) throw Error("Texto Base64 incorrecto");
    acumulado = ((acumulado << 6) | static_cast<unsigned>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  return r;
}

std::string CodificaBase64(std::string_view datos) {
  static const char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  r.reserve((datos.size() + 2) / 3 * 4);
  for (size_t i = 0; i < datos.size(); i += 3) {
    size_t n = std::min<size_t>(3, datos.size() - i);
    unsigned v = 0;
    for (size_t j = 0; j < 3; ++j) v = (v << 8) | (j < n ? static_cast<unsigned char>(datos[i + j]) : 0u);
    for (size_t j = 0; j < 4; ++j) r += j <= n ? kAlfabeto[(v >> (18 - 6 * j)) & 63] : '=';
  }
  return r;
}

}  // namespace vv
