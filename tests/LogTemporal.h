// Test support: the process log of a test program goes to a temporary
// directory of its own, removed at the end, never beside the program or into
// the working directory. Included by one source of each test program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Log.h"

namespace vv::test {

class LogTemporal : public ::testing::Environment {
 public:
  explicit LogTemporal(std::string nombre) : nombre_(std::move(nombre)) {}
  void SetUp() override {
    char plantilla[] = "/tmp/vvlog.XXXXXX";
    if (mkdtemp(plantilla)) dir_ = plantilla;
    if (!dir_.empty()) SituaLog(dir_ + "/", nombre_);
  }
  void TearDown() override {
    DameLog().SetFichero("");
    if (!dir_.empty() && !std::getenv("VV_KEEP_SITES")) std::filesystem::remove_all(dir_);
  }

 private:
  std::string nombre_;
  std::string dir_;
};

}  // namespace vv::test
