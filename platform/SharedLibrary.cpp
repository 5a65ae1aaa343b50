#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/Error.h"

namespace vv {

void OpenLibrary(const LibraryName& who, std::initializer_list<const char*> sonames,
                 std::initializer_list<LibraryFunction> table, SymbolScope scope) {
  int mode = RTLD_NOW | (scope == SymbolScope::kGlobal ? RTLD_GLOBAL : RTLD_LOCAL);
  void* lib = nullptr;
  std::string tried;
  // In the caller's order: the versioned soname of the build the program was
  // compiled against comes before whatever an unversioned name points at.
  for (const char* soname : sonames) {
    lib = dlopen(soname, mode);
    if (lib) break;
    tried += (tried.empty() ? "" : ", ") + std::string(soname);
  }
  if (!lib)
    throw Error(std::string(who.feature) + ": no se puede cargar la biblioteca " + who.name + " (" + tried + ")");
  for (const LibraryFunction& f : table) {
    void* address = dlsym(lib, f.Name());
    if (!address)
      throw Error(std::string(who.feature) + ": falta la funci\xF3n " + f.Name() + " en la biblioteca " + who.name);
    f.Set(address);
  }
}

}  // namespace vv
