#include "platform/Image.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// The decoder is compiled into this one source; only the formats reports use.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8000
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace vv {

namespace {

unsigned Le16(std::string_view d, size_t at) {
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8;
}

long long Le32(std::string_view d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return static_cast<int32_t>(v);
}

int Cap(long long lado) {
  lado = std::llabs(lado);
  return static_cast<int>(std::clamp<long long>(lado, 1, kMaxLadoImagen));
}

// The plain 24-bit BMP the charts are written as (no compression, 40-byte
// header), read directly: the general decoder takes several times longer
// over the same pixels. nullopt for any other BMP, which the general
// decoder then reads.
std::optional<Bitmap> DecodePlainBmp(std::string_view d) {
  if (d.size() < 54 || d.substr(0, 2) != "BM" || Le32(d, 14) < 40 || Le16(d, 26) != 1 || Le16(d, 28) != 24 ||
      Le32(d, 30) != 0)
    return std::nullopt;
  long long w = Le32(d, 18), h = Le32(d, 22), inicio = Le32(d, 10);
  bool abajoArriba = h > 0;
  h = std::llabs(h);
  if (w <= 0 || h <= 0 || w > kMaxLadoImagen || h > kMaxLadoImagen || w * h > kMaxPixelesImagen || inicio < 54)
    return std::nullopt;
  const size_t fila = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  if (static_cast<size_t>(inicio) + fila * static_cast<size_t>(h) > d.size()) return std::nullopt;
  Bitmap b;
  b.ancho = static_cast<int>(w);
  b.alto = static_cast<int>(h);
  b.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (long long y = 0; y < h; ++y) {
    const char* origen = d.data() + inicio + fila * static_cast<size_t>(abajoArriba ? h - 1 - y : y);
    char* destino = b.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
    for (long long x = 0; x < w; ++x) {
      destino[3 * x] = origen[3 * x + 2];
      destino[3 * x + 1] = origen[3 * x + 1];
      destino[3 * x + 2] = origen[3 * x];
    }
  }
  return b;
}

}  // namespace

bool IsJpeg(std::string_view d) {
  return d.size() >= 3 && static_cast<unsigned char>(d[0]) == 0xFF &&
         static_cast<unsigned char>(d[1]) == 0xD8 && static_cast<unsigned char>(d[2]) == 0xFF;
}

std::optional<PixelSize> ImageHeaderSize(std::string_view d) {
  if (d.size() >= 10 && d.substr(0, 3) == "GIF") return PixelSize{Cap(Le16(d, 6)), Cap(Le16(d, 8))};
  if (d.size() >= 26 && d.substr(0, 2) == "BM") return PixelSize{Cap(Le32(d, 18)), Cap(Le32(d, 22))};
  if (d.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(d.data()), static_cast<int>(d.size()), &w, &h, &n))
    return std::nullopt;
  return PixelSize{Cap(w), Cap(h)};
}

std::optional<Bitmap> DecodeImage(std::string_view d) {
  if (d.empty() || d.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  if (auto plano = DecodePlainBmp(d)) return plano;
  auto* p = reinterpret_cast<const stbi_uc*>(d.data());
  int len = static_cast<int>(d.size());
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(p, len, &w, &h, &n)) return std::nullopt;
  if (w <= 0 || h <= 0 || w > kMaxLadoImagen || h > kMaxLadoImagen ||
      static_cast<long long>(w) * h > kMaxPixelesImagen)
    return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(p, len, &w, &h, &n, 4), stbi_image_free);
  if (!px) return std::nullopt;
  Bitmap b;
  b.ancho = w;
  b.alto = h;
  size_t total = static_cast<size_t>(w) * h;
  b.rgb.resize(total * 3);
  std::string alfa(total, '\xFF');
  bool transparente = false;
  for (size_t i = 0; i < total; ++i) {
    const stbi_uc* s = px.get() + i * 4;
    b.rgb[i * 3] = static_cast<char>(s[0]);
    b.rgb[i * 3 + 1] = static_cast<char>(s[1]);
    b.rgb[i * 3 + 2] = static_cast<char>(s[2]);
    alfa[i] = static_cast<char>(s[3]);
    transparente |= s[3] != 0xFF;
  }
  if (transparente) b.alfa = std::move(alfa);
  return b;
}

uint32_t MemoryPictures::Add(std::string datos) {
  uint32_t h = siguiente_++;
  if (siguiente_ == 0) siguiente_ = 1;
  fotos_[h] = std::move(datos);
  return h;
}

const std::string* MemoryPictures::Find(uint32_t handle) const {
  auto it = fotos_.find(handle);
  return it == fotos_.end() ? nullptr : &it->second;
}

}  // namespace vv
