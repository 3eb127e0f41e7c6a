// Opening a system library when first needed and taking its functions.
#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

SharedLibrary::SharedLibrary(const std::string& soname) {
  // The handle is never closed: these libraries start threads and leave
  // handlers for the program's exit, which must find their code still there.
  handle_ = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    why_ = e ? e : soname + ": cannot be loaded";
  }
}

void* SharedLibrary::symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  dlerror();
  void* p = dlsym(handle_, name);
  if (p == nullptr && why_.empty()) {
    const char* e = dlerror();
    why_ = e ? e : std::string("no function ") + name;
  }
  return p;
}

}  // namespace host
