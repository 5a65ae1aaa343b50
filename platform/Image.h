// Pictures of the reports: their pixel size as written in the file header,
// decoding into RGB pixels for the PDF writer, and the in-memory pictures
// (logos, laboratory pictures, signatures) that report documents name by a
// numeric handle instead of a file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vv {

// Pictures larger than this on either side are refused when decoding and
// their header sizes are capped: a forged header must not decide how much
// memory or page a report takes.
constexpr int kMaxLadoImagen = 8000;
constexpr long long kMaxPixelesImagen = 16LL * 1000 * 1000;

struct PixelSize {
  int ancho = 1;
  int alto = 1;
};

// Natural size of a picture: GIF from the two 16-bit numbers at byte 6, BMP
// from the two 32-bit numbers at byte 18, any other format from its decoder's
// header. Each side is capped at kMaxLadoImagen; nullopt when unreadable.
std::optional<PixelSize> ImageHeaderSize(std::string_view datos);

// Decoded picture: packed RGB rows, top row first, and an alpha plane that
// is empty when the picture is opaque.
struct Bitmap {
  int ancho = 0;
  int alto = 0;
  std::string rgb;
  std::string alfa;
};

// Decodes GIF (first frame), BMP, JPEG or PNG; nullopt when the data is
// corrupt or the picture exceeds the size limits.
std::optional<Bitmap> DecodeImage(std::string_view datos);

// True when the data starts like a JPEG file.
bool IsJpeg(std::string_view datos);

// Pictures kept in memory for the life of a report, each under a distinct
// non-zero handle.
class MemoryPictures {
 public:
  uint32_t Add(std::string datos);
  // The picture's bytes, or nullptr for an unknown handle.
  const std::string* Find(uint32_t handle) const;

 private:
  std::map<uint32_t, std::string> fotos_;
  uint32_t siguiente_ = 1;
};

}  // namespace vv
