// Heavy shared libraries opened by the first request that needs them rather
// than at program start: every request is a new process, and most never draw
// a PDF or a chart, send mail, or check a directory password or a signed link.
#pragma once

#include <initializer_list>
#include <type_traits>

namespace vv {

// One entry of a library's table of functions: the name the library exports
// and the pointer that receives its address.
class LibraryFunction {
 public:
  template <typename F>
    requires std::is_function_v<F>
  LibraryFunction(F*& target, const char* name)
      : name_(name), target_(&target), set_([](void* t, void* address) {
          *static_cast<F**>(t) = reinterpret_cast<F*>(address);
        }) {}

  const char* Name() const { return name_; }
  void Set(void* address) const { set_(target_, address); }

 private:
  const char* name_;
  void* target_;
  void (*set_)(void* target, void* address);
};

// How the error messages speak of a library: the feature that needs it,
// which opens each message ("PDF", "Correo"), and the library's own name
// ("libharu").
struct LibraryName {
  const char* feature;
  const char* name;
};

// Whether the library's symbols are offered to the libraries opened after it
// (a library that another one needs at load time) or kept to itself.
enum class SymbolScope { kLocal, kGlobal };

// Opens the first of `sonames` that loads and fills every function of
// `table` from it. The library stays loaded for the life of the process, so
// the functions may be kept in tables that outlive the call. Raises vv::Error
// "<feature>: no se puede cargar la biblioteca <name> (<sonames>)" or
// "<feature>: falta la función <function> en la biblioteca <name>".
void OpenLibrary(const LibraryName& who, std::initializer_list<const char*> sonames,
                 std::initializer_list<LibraryFunction> table, SymbolScope scope = SymbolScope::kLocal);

}  // namespace vv
