// Opening a library on demand against the system's own libm: the first
// soname that loads is used, every function of the table is filled, and a
// missing library or function is reported in the one message shape.
#include <string>

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv {
namespace {

struct Matematicas {
  double (*cos)(double) = nullptr;
  double (*sqrt)(double) = nullptr;
};

TEST(SharedLibrary, UsaElPrimerNombreQueCargaYLlenaLaTabla) {
  Matematicas m;
  OpenLibrary({"Prueba", "libm"}, {"libvv-no-existe.so.9", "libm.so.6"}, {{m.cos, "cos"}, {m.sqrt, "sqrt"}});
  ASSERT_NE(m.cos, nullptr);
  ASSERT_NE(m.sqrt, nullptr);
  EXPECT_EQ(m.cos(0.0), 1.0);
  EXPECT_EQ(m.sqrt(81.0), 9.0);
}

TEST(SharedLibrary, InformaDeLoQueFalta) {
  struct Caso {
    const char* primero;
    const char* segundo;
    const char* funcion;
    std::string mensaje;
  } casos[] = {
      {"libvv-no-existe.so.9", "libvv-tampoco.so.1", "cos",
       "Prueba: no se puede cargar la biblioteca libm (libvv-no-existe.so.9, libvv-tampoco.so.1)"},
      {"libvv-no-existe.so.9", "libm.so.6", "vv_no_existe",
       "Prueba: falta la funci\xF3n vv_no_existe en la biblioteca libm"},
  };
  for (const Caso& c : casos) {
    Matematicas m;
    try {
      OpenLibrary({"Prueba", "libm"}, {c.primero, c.segundo}, {{m.sqrt, "sqrt"}, {m.cos, c.funcion}});
      ADD_FAILURE() << c.mensaje;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.mensaje);
    }
  }
}

}  // namespace
}  // namespace vv
