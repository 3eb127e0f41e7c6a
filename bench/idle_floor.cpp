// idle_floor: the least an idle clock on a terminal can cost, the floor the
// idle main menu is measured against. It waits on its keyboard as a program
// that shows a clock must, wakes once at each new second, and writes two
// cells there (the seconds, with the cursor move to them), nothing more.
// It ends at end of input or at "q".
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

int main() {
  const char kMove[] = "\x1b[2;79H";
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    timespec wait{0, 1'000'000'000L - now.tv_nsec};
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int r = ppoll(&in, 1, &wait, nullptr);
    if (r > 0) {
      char key;
      if (read(STDIN_FILENO, &key, 1) <= 0 || key == 'q') return 0;
      continue;
    }
    clock_gettime(CLOCK_REALTIME, &now);
    auto sec = static_cast<int>(now.tv_sec % 60);
    constexpr size_t kMoveLength = sizeof kMove - 1;
    char out[kMoveLength + 2];
    for (size_t i = 0; i < kMoveLength; ++i) out[i] = kMove[i];
    out[kMoveLength] = static_cast<char>('0' + sec / 10);
    out[kMoveLength + 1] = static_cast<char>('0' + sec % 10);
    if (write(STDOUT_FILENO, out, sizeof out) < 0) return 1;
  }
}
