#include "web/Usuario.h"

namespace vv {

void TUSRWEB::Reinicia() {
  std::string directo = Directo;
  *this = TUSRWEB();
  Directo = directo;
}

}  // namespace vv
