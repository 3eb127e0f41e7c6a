// What the main loop does with a failure: the handler in force shows its own
// message, and with none in force the program ends with the failure's.
#include <gtest/gtest.h>

#include "app/program.h"
#include "support/test_pc.h"

namespace app {
namespace {

using pc::testing::padded;

// Keeps every screen the program showed while it waited.
struct Rig : pc::testing::TestPc {
  Rig() {
    watch.on_wait = [this](pc::Machine& m, pc::FrontEnd::Wait) { shown += pc::screen_text(m); };
  }

  Program program{machine};
  pc::testing::Watch watch{*this};
  std::string shown;
};

TEST(Failure, WithNoHandlerTheProgramEndsWithTheFailuresOwnMessage) {
  struct Case {
    int code;
    const char* detail;
    const char* shown;
  } cases[] = {
      {console::kFileNotFound, "PXMAXREC.XD", "File not found: PXMAXREC.XD"},
      {console::kOutOfPaper, "LPT1", "Out of paper: LPT1"},
      {console::kDiskFull, "", "Disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Rig rig;
    rig.program.con.locate(24, 1);
    rig.program.con.print("an old line that is longer than the message");
    // Keys typed before the message do not end it; the next key does.
    rig.keys.ahead_text("abc").type("z");
    EXPECT_FALSE(handle_failure(rig.program, console::Failure(c.code, c.detail)));
    EXPECT_EQ(rig.row(24), padded(c.shown));
    EXPECT_EQ(rig.row(25), padded("Hit any key to return to system"));
    EXPECT_TRUE(rig.keys.done());
    EXPECT_EQ(rig.machine.queued_keys(), 0u);
  }
}

TEST(Failure, WithAHandlerOnlyTheHandlersMessageIsShown) {
  struct Case {
    console::Handler handler;
    const char* message;
  } cases[] = {
      {console::Handler::kMissingDataFile, "DATA FILE NOT FOUND"},
      {console::Handler::kPrinterError, "PRINTER ERROR HAS OCCURED"},
      {console::Handler::kRecordNotFound, "RECORD NOT FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Rig rig;
    rig.program.con.name_handler(c.handler);
    rig.keys.type("k");
    EXPECT_TRUE(handle_failure(rig.program, console::Failure(console::kFileNotFound, "PXMAXREC.XD")));
    const std::string& shown = rig.shown;
    EXPECT_NE(shown.find(c.message), std::string::npos);
    EXPECT_EQ(shown.find("File not found"), std::string::npos);
    EXPECT_EQ(shown.find("Hit any key to return to system"), std::string::npos);
    // The handler stays in force after it has run.
    EXPECT_EQ(rig.program.con.handler(), c.handler);
  }
}

TEST(Failure, ThePrinterJobUnderWayEnds) {
  Rig rig;
  rig.program.con.name_handler(console::Handler::kMissingDataFile);
  rig.program.con.lprint("half a page");
  rig.keys.type("k");
  EXPECT_TRUE(handle_failure(rig.program, console::Failure(console::kFileNotFound)));
  EXPECT_EQ(rig.printer.jobs(), 1);
  EXPECT_EQ(rig.printer.bytes(), "half a page");
  EXPECT_FALSE(rig.program.con.in_print_job());
}

}  // namespace
}  // namespace app
