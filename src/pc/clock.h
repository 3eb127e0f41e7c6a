// The machine's clocks: a monotonic clock for ticks and waits, and the wall
// clock for the date and time texts. The real one is the host's; tests use
// the virtual clock here, which only moves when the program waits.
#pragma once
#include <cstdint>
#include <ctime>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since the machine started.
  virtual int64_t now_ns() = 0;
  // The local date and time at now_ns().
  virtual std::tm local_time() = 0;
  // The now_ns() at which local_time() next shows another second.
  virtual int64_t next_second_ns() = 0;
  // Sets the time forward to at least t (virtual clocks); real clocks ignore it.
  virtual void advance_to(int64_t /*t_ns*/) {}
  // Lets time pass until t: a virtual clock jumps there, a real one sleeps.
  virtual void sleep_until(int64_t t_ns) { advance_to(t_ns); }
};

class VirtualClock final : public Clock {
 public:
  // Starts at the given local date and time (default 12-22-2026 09:30:00).
  explicit VirtualClock(std::tm start = default_start());
  int64_t now_ns() override { return now_ns_; }
  std::tm local_time() override;
  int64_t next_second_ns() override { return (now_ns_ / 1000000000 + 1) * 1000000000; }
  void advance_to(int64_t t_ns) override {
    if (t_ns > now_ns_) now_ns_ = t_ns;
  }
  static std::tm default_start();

 private:
  int64_t now_ns_ = 0;
  std::tm start_;
};

}  // namespace pc
