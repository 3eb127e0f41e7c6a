// A library of the system opened when it is first needed rather than when
// the program starts, so that printing and sound cost nothing at start-up
// and a machine without them still runs the program. An adapter lists the
// functions it calls in a table whose members take their types from the
// library's own header; a library that is missing, or lacks one of them,
// gives the adapter a reason for its log instead of a crash.
//
//   #define CUPS_FUNCTIONS(X) X(cupsCreateJob) X(httpClose)
//   struct Cups {
//     CUPS_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
//     explicit Cups(SharedLibrary& lib) { CUPS_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
//   };
//   std::string why;
//   auto cups = load_library<Cups>("libcups.so.2", why);  // null: see why
#pragma once
#include <memory>
#include <string>

namespace host {

class SharedLibrary {
 public:
  // Opens the library by its soname ("libcups.so.2"), its own
  // dependencies with it; a library already loaded is only found again.
  explicit SharedLibrary(const std::string& soname);
  // Sets fn to the library's function of that name, or leaves it null and
  // keeps the reason when there is none.
  template <class Fn>
  void take(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(symbol(name));
  }
  bool ok() const { return why_.empty(); }
  // Why the library or one of its functions could not be had (the first reason).
  const std::string& why() const { return why_; }

 private:
  void* symbol(const char* name);
  void* handle_ = nullptr;
  std::string why_;
};

// The table Api (built from a SharedLibrary) of the library soname; null
// when the library or a function of the table is missing, with why saying
// which.
template <class Api>
std::unique_ptr<const Api> load_library(const std::string& soname, std::string& why) {
  SharedLibrary lib(soname);
  auto api = std::make_unique<const Api>(lib);
  if (lib.ok()) return api;
  why = lib.why();
  return nullptr;
}

}  // namespace host

// A member of a table: the function name, typed by its declaration.
#define PROPLEX_FUNCTION_SLOT(name) decltype(&::name) name = nullptr;
// In the table's constructor from SharedLibrary& lib: the member taken from it.
#define PROPLEX_FUNCTION_TAKE(name) lib.take(this->name, #name);
