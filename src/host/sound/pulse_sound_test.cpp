// The speaker through a PulseAudio server of the test's own
// (tests/support/private_pulse.sh): sound effects are played as the program
// plays them, a tone change on each timer tick, while parec records the
// server's null sink; the recording holds each note at its frequency and
// for its length.
#include "host/sound/pulse_sound.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/real_clock.h"
#include "host/sound/sound.h"
#include "support/host_rig.h"
#include "support/tone_probe.h"

namespace host {
namespace {

using testing_support::read_file;
using testing_support::Tone;
using testing_support::tones_in;

constexpr int64_t kTickNs = 54'925'494;  // a timer tick: 65536 / 1193180 s

void sleep_until(int64_t t_ns) {
  timespec ts{static_cast<time_t>(t_ns / 1'000'000'000), static_cast<long>(t_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

struct Note {
  int freq_hz, ticks;
};

// Plays an effect as the program's sound routine does: the speaker on at
// the first note, a new frequency at each note's tick, off after the last.
// Returns when each call was made: under load the caller may be late, and
// the device answers for placing each change where it was called, not for
// the caller's sleep.
std::vector<int64_t> play_effect(SoundSink& s, const std::vector<Note>& notes) {
  std::vector<int64_t> called;
  int64_t t = monotonic_ns();
  for (const Note& n : notes) {
    called.push_back(monotonic_ns());
    s.tone(n.freq_hz);
    t += n.ticks * kTickNs;
    sleep_until(t);
  }
  called.push_back(monotonic_ns());
  s.silence();
  return called;
}

class PulseSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    setenv("PULSE_SERVER", server_.address().c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (server_.dir() / "runtime").c_str(), 1);
  }
  void TearDown() override { unsetenv("PULSE_SERVER"); }

  // Starts parec on the sink's monitor, writing raw samples to a file.
  pid_t record() {
    std::string cmd = "exec parec --server='" + server_.address() +
                      "' -d proplex_test.monitor --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20 >'" +
                      (server_.dir() / "rec.raw") + "' 2>'" + (server_.dir() / "parec.err") + "'";
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Recording has begun once samples arrive.
    for (int i = 0; i < 200; ++i) {
      struct stat st{};
      if (stat((server_.dir() / "rec.raw").c_str(), &st) == 0 && st.st_size > 4800) break;
      usleep(10'000);
    }
    return pid;
  }
  std::vector<int16_t> stop_recording(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::string raw = read_file(server_.dir() / "rec.raw");
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    return out;
  }

  testing_support::PrivateServer server_{"private_pulse.sh"};
};

TEST_F(PulseSoundTest, EffectsComeOutAtTheirFrequenciesAndLengths) {
  ASSERT_NE(open_pulse_output(), nullptr) << read_file(server_.dir() / "pulse.log");
  pid_t rec = record();
  int rings = 0;
  auto sound = make_auto_sound([&] { ++rings; });
  // Sound effect 10 (the title screen), a pause, then sound effect 6 (a message).
  const std::vector<Note> ten = {{220, 1}, {330, 1}, {440, 1}, {660, 1}, {880, 1}, {1319, 1}, {1760, 1}};
  const std::vector<Note> six = {{659, 1}, {523, 1}, {659, 1}, {523, 1}};
  int64_t t0 = monotonic_ns();
  std::vector<int64_t> called_ten = play_effect(*sound, ten);
  sleep_until(t0 + 20 * kTickNs);
  std::vector<int64_t> called_six = play_effect(*sound, six);
  sleep_until(t0 + 30 * kTickNs);
  sound.reset();  // what was written has been played
  std::vector<int16_t> samples = stop_recording(rec);
  EXPECT_EQ(rings, 0) << "the bell rang instead of the sound server";

  auto tones = tones_in(samples, 48000, SquareWave::kAmplitude / 4);
  std::vector<Note> want = ten;
  want.insert(want.end(), six.begin(), six.end());
  ASSERT_EQ(tones.size(), want.size()) << "heard " << tones.size() << " notes";
  // Each note from its call to the next call (the last of an effect: to the silence).
  std::vector<double> start_ms, length_ms;
  for (const auto* called : {&called_ten, &called_six}) {
    for (size_t k = 0; k + 1 < called->size(); ++k) {
      start_ms.push_back(static_cast<double>((*called)[k] - called_ten[0]) / 1e6);
      length_ms.push_back(static_cast<double>((*called)[k + 1] - (*called)[k]) / 1e6);
    }
  }
  double worst_freq = 0, worst_len = 0, worst_start = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const Tone& t = tones[i];
    double freq_err = std::abs(t.freq_hz - want[i].freq_hz) / want[i].freq_hz;
    double len_err = std::abs(t.length_ms - length_ms[i]);
    double start_err = std::abs(t.start_ms - tones[0].start_ms - start_ms[i]);
    std::printf("asked %4d Hz %5.1f ms at %6.1f ms; heard %7.1f Hz %5.1f ms at %6.1f ms\n", want[i].freq_hz,
                length_ms[i], start_ms[i], t.freq_hz, t.length_ms, t.start_ms - tones[0].start_ms);
    // Zero crossings place a change of note to within half a period.
    double resolution_ms = 2.0 + 500.0 / want[i].freq_hz;
    EXPECT_LT(freq_err, 0.01);
    EXPECT_LT(len_err, resolution_ms);
    EXPECT_LT(start_err, resolution_ms);
    worst_freq = std::max(worst_freq, freq_err);
    worst_len = std::max(worst_len, len_err);
    worst_start = std::max(worst_start, start_err);
  }
  std::printf("worst: frequency %.2f %%, length %.2f ms, start %.2f ms\n", worst_freq * 100, worst_len, worst_start);
}

}  // namespace
}  // namespace host
