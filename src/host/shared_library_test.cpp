// Loading a library at first use: the functions of a table taken by name,
// and a library or a function that is missing told, never a crash.
#include "host/shared_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// A table of two functions the C library surely has.
#define LIBC_FUNCTIONS(X) X(strlen) X(atoi)
struct Libc {
  LIBC_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit Libc(SharedLibrary& lib) { LIBC_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

TEST(SharedLibrary, ATableIsTakenFromTheLibraryAndCalled) {
  std::string why;
  auto libc = load_library<Libc>("libc.so.6", why);
  ASSERT_NE(libc, nullptr) << why;
  EXPECT_EQ(why, "");
  EXPECT_EQ(libc->strlen("RENT.XD"), 7u);
  EXPECT_EQ(libc->atoi("401"), 401);
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsToldAndNothingIsTaken) {
  struct Case {
    const char* label;
    const char* soname;
    const char* function;
    const char* says;
  };
  const Case cases[] = {
      {"no such library", "libproplex-not-here.so.1", "strlen", "libproplex-not-here.so.1"},
      {"no such function", "libc.so.6", "proplex_not_here", "proplex_not_here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SharedLibrary lib(c.soname);
    size_t (*fn)(const char*) = &std::strlen;
    lib.take(fn, c.function);
    EXPECT_EQ(fn, nullptr);
    EXPECT_FALSE(lib.ok());
    EXPECT_NE(lib.why().find(c.says), std::string::npos) << lib.why();
    // The first reason is the one kept.
    std::string first = lib.why();
    lib.take(fn, "proplex_not_here_either");
    EXPECT_EQ(lib.why(), first);
  }
}

TEST(SharedLibrary, ATableOfAMissingLibraryIsNone) {
  std::string why;
  EXPECT_EQ(load_library<Libc>("libproplex-not-here.so.1", why), nullptr);
  EXPECT_NE(why.find("libproplex-not-here.so.1"), std::string::npos) << why;
}

}  // namespace
}  // namespace host
