// The speaker played through a stream of samples (the sound server, ALSA).
// The program only says when a tone starts and stops; each change is
// stamped with the moment it happened and placed at that moment of the
// stream, so that notes are as long as the program held them whatever the
// thread writing the stream is doing. The stream runs a little behind real
// time (kLeadMs), which keeps the device fed between two writes; it closes
// after a while of silence and opens again at the next tone.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/sound/sound.h"

namespace host {

// Where samples go: mono, signed 16-bit, at rate_hz.
class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // Plays the samples after those before; may wait while the device is
  // full. False when the device has gone.
  virtual bool write(const int16_t* samples, size_t count) = 0;
  // Waits until what was written has been played.
  virtual void drain() {}
};
using OpenOutput = std::function<std::unique_ptr<PcmOutput>()>;

// Tone changes at moments in time, turned into samples.
class ToneTimeline {
 public:
  ToneTimeline(int rate_hz, int64_t start_ns) : rate_hz_(rate_hz), start_ns_(start_ns), wave_(rate_hz) {}
  // A change to freq_hz (0: silence) at at_ns; changes come in time order.
  void change(int64_t at_ns, int freq_hz) { changes_.push_back({at_ns, freq_hz}); }
  // Appends the samples from where the last call ended up to until_ns.
  void render(int64_t until_ns, std::vector<int16_t>& out);
  int freq_hz() const { return freq_hz_; }

 private:
  int64_t sample_at(int64_t ns) const;
  struct Change {
    int64_t at_ns;
    int freq_hz;
  };
  int rate_hz_;
  int64_t start_ns_;
  int64_t done_ = 0;  // samples made so far
  int freq_hz_ = 0;
  std::deque<Change> changes_;
  SquareWave wave_;
};

class StreamSound final : public SoundSink {
 public:
  static constexpr int kRateHz = 48000;
  static constexpr int kLeadMs = 40;        // how far the stream runs behind the program
  static constexpr int kStepMs = 5;         // how often it is topped up while a tone sounds
  static constexpr int64_t kIdleNs = 1'000'000'000;  // silence after which the device is let go

  // open gives the device, at the first tone and again after it was let
  // go; ring rings the bell, for when the device cannot be had again.
  StreamSound(std::unique_ptr<PcmOutput> first, OpenOutput open, std::function<void()> ring);
  ~StreamSound() override;
  void tone(int freq_hz) override;
  void silence() override;
  // A tone that began at at_ns (before the device was opened for it).
  void tone_since(int freq_hz, int64_t at_ns);

 private:
  void run();
  void play_stream(std::unique_ptr<PcmOutput>& out);

  OpenOutput open_;
  std::unique_ptr<PcmOutput> first_;
  BellSound bell_;
  std::mutex mutex_;
  std::condition_variable changed_;
  struct Change {
    int64_t at_ns;
    int freq_hz;
  };
  std::deque<Change> pending_;  // changes the thread has not yet taken
  int freq_hz_ = 0;             // as the program last set it
  bool quit_ = false;
  std::atomic<bool> dead_{false};  // the device is gone: the bell stands in
  std::thread worker_;
};

}  // namespace host
