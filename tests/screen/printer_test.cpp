// Print commands that never finish, through the whole program on the real
// printer destination: the report's printer-error screen and the
// calculator's request for the printer come up, the program goes on, and
// the books stay as they were.
#include <string>

#include "host/printing/printer_dest.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

// A command that takes its job but never ends, with short waits for the test.
// Comes first among the rig's bases, so that the printer exists before the machine.
struct StuckCommand {
  host::DestinationPrinter stuck{"|cat > /dev/null; exec sleep 60", {.stall_ms = 100, .finish_ms = 200}};
};

pc::testing::TestPcOptions printing_to(pc::Printer& p) {
  pc::testing::TestPcOptions o;
  o.printer = &p;
  return o;
}

struct Rig : StuckCommand, Harness {
  Rig() : Harness(printing_to(stuck)) {
    put_database({testing_support::named_unit("ELM 1"), testing_support::named_unit("OAK 2")});
    books = file(records::kRentFile) + file(records::kCountFile);
  }
  std::string books;
};

TEST(StuckPrintCommand, TheReportEndsInThePrinterError) {
  Rig h;
  h.past_title().choose(2).keys.type("1").enter();
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.run(), std::nullopt);  // waiting for a key at the message
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.text(15, 35, 25), "PRINTER ERROR HAS OCCURED");
  EXPECT_EQ(h.file(records::kRentFile) + h.file(records::kCountFile), h.books);
  EXPECT_NE(log.find("printer command 'cat > /dev/null; exec sleep 60' was still running"), std::string::npos) << log;
}

TEST(StuckPrintCommand, TheCalculatorAsksForThePrinterAgain) {
  Rig h;
  h.past_title().choose(4).keys.ext(pc::kScanF7).type("1+2\rq");
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.run(), std::nullopt);  // waiting for a key at the request
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.text(24, 59, 19), "╡ Turn printer on ╞");
  EXPECT_EQ(h.file(records::kRentFile) + h.file(records::kCountFile), h.books);
}

}  // namespace
