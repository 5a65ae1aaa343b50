// Stored document bytes as report delivery reads them: as they are, or
// Base64-decoded behind the "B64" mark.
#include <gtest/gtest.h>

#include <string>

#include "web/pages/Informes.h"

TEST(DecodificaDatos, TextoTalCualOBase64TrasLaMarca) {
  struct {
    std::string entrada, salida;
  } casos[] = {
      {"", ""},
      {"B64", "B64"},
      {"B64SG9sYQ==", "Hola"},
      {"B64JVBERi0x\r\nLjQ=", "%PDF-1.4"},
      {"%PDF-1.4 tal cual", "%PDF-1.4 tal cual"},
      {"b64SG9sYQ==", "b64SG9sYQ=="},
  };
  for (const auto& c : casos) EXPECT_EQ(vv::DecodificaDatos(c.entrada), c.salida) << c.entrada;
}
