// A canvas with simple metrics that draws nothing, for the fuzz targets that
// lay out and draw documents: only the reading and layout code is exercised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vv::fuzz {

class LienzoNulo : public vv::Canvas {
 public:
  vv::CanvasFont f;
  void SetFont(const vv::CanvasFont& fs) override { f = fs; }
  double TextWidth(std::string_view t) override { return static_cast<double>(t.size()) * f.puntos * 0.6; }
  double TextHeight() override { return f.puntos * 1.2; }
  double TextAscent() override { return f.puntos; }
  void Text(double, double, std::string_view) override {}
  void Line(double, double, double, double, double, uint32_t) override {}
  void Rectangle(double, double, double, double, bool, uint32_t, double, uint32_t) override {}
  bool Image(const std::string&, std::string_view d, double, double, double, double) override {
    return vv::ImageHeaderSize(d).has_value();
  }
  void Anchor(const std::string&, double, double) override {}
  void Link(double, double, double, double, const std::string&) override {}
  void NewPage() override {}
};

}  // namespace vv::fuzz
