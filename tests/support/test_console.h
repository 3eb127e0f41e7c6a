// The test PC with the console services on it, for the tests of every layer
// from the console up.
#pragma once
#include <utility>

#include "console/console.h"
#include "support/test_pc.h"

namespace console::testing {

struct TestConsole : pc::testing::TestPc {
  using TestPc::TestPc;

  // The console's cursor as (row, column), both from 1.
  std::pair<int, int> cursor() { return {con.csrlin(), con.pos()}; }

  Console con{machine};
};

}  // namespace console::testing
