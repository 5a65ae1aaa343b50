// Codabar bars for the "CODABAR" font of document models: texts written in
// that font are drawn as a Codabar symbol without check character, the way
// the laboratory's tube and request labels carry record numbers.
#pragma once

#include <string>
#include <string_view>

#include "platform/Canvas.h"

namespace vv {

// Canvas units of a narrow and a wide element (bar or space).
constexpr int kCodabarEstrecha = 2;
constexpr int kCodabarAncha = 5;

// The characters that will be encoded: the text's Codabar characters (digits,
// "-$:/.+" and the start/stop letters A to D, upper-cased), framed by the
// start "A" and stop "B" when the text does not bring its own. Other
// characters are left out.
std::string SimboloCodabar(std::string_view texto);

// Width in canvas units of the symbol of the text.
int AnchoCodabar(std::string_view texto);

// Draws the symbol with its top-left corner at (x, y), `alto` units high,
// and answers its width. Characters Codabar lacks are logged and left out.
int DibujaCodabar(Canvas& lienzo, double x, double y, double alto, std::string_view texto);

}  // namespace vv
