// The speaker as a stream of samples: tone changes stamped and placed in
// time, rendered by a thread of its own.
#include "host/sound/tone_stream.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "host/real_clock.h"

namespace host {

// Callers queue stamped frequency changes under mutex_ and wake the worker, which alone writes to
// the device. run() sleeps until a change is pending, gets a device and hands it to play_stream(),
// which moves the changes into a ToneTimeline and writes the samples due so far, round after
// round, until silence has lasted kIdleNs. If opening or writing fails, dead_ is set, the worker
// ends and later tones go to the bell.
int64_t ToneTimeline::sample_at(int64_t ns) const {
  if (ns <= start_ns_) return 0;
  return (ns - start_ns_) * rate_hz_ / 1'000'000'000;
}

void ToneTimeline::render(int64_t until_ns, std::vector<int16_t>& out) {
  int64_t end = sample_at(until_ns);
  while (!changes_.empty() && changes_.front().at_ns <= until_ns) {
    // A change stamped before samples already made takes effect at done_, so the fill length is
    // never negative.
    int64_t at = std::max(done_, sample_at(changes_.front().at_ns));
    wave_.fill(freq_hz_, static_cast<size_t>(at - done_), out);
    done_ = at;
    freq_hz_ = changes_.front().freq_hz;
    changes_.pop_front();
  }
  if (end > done_) {
    wave_.fill(freq_hz_, static_cast<size_t>(end - done_), out);
    done_ = end;
  }
}

StreamSound::StreamSound(std::unique_ptr<PcmOutput> first, OpenOutput open, std::function<void()> ring)
    : open_(std::move(open)), first_(std::move(first)), bell_(std::move(ring), monotonic_ns) {
  // Signals are the program thread's to take; the thread starts with them held back.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  worker_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

StreamSound::~StreamSound() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void StreamSound::tone(int freq_hz) { tone_since(freq_hz, monotonic_ns()); }

void StreamSound::tone_since(int freq_hz, int64_t at_ns) {
  if (freq_hz <= 0) {
    silence();
    return;
  }
  if (dead_) {
    bell_.tone(freq_hz);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Repeating the current tone queues nothing, so the note sounds on unbroken.
    if (freq_hz == freq_hz_) return;
    freq_hz_ = freq_hz;
    pending_.push_back({at_ns, freq_hz});
  }
  changed_.notify_all();
}

void StreamSound::silence() {
  bell_.silence();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freq_hz_ == 0) return;
    freq_hz_ = 0;
    pending_.push_back({monotonic_ns(), 0});
  }
  changed_.notify_all();
}

void StreamSound::run() {
  std::unique_ptr<PcmOutput> out = std::move(first_);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The change stays queued: play_stream() reads its stamp as the start of the stream.
      changed_.wait(lock, [this] { return quit_ || !pending_.empty(); });
      if (quit_) return;
    }
    if (!out) out = open_();
    if (!out) {
      dead_ = true;
      return;
    }
    play_stream(out);
    if (dead_) return;
    out.reset();  // silent for a while: the device is let go
  }
}

void StreamSound::play_stream(std::unique_ptr<PcmOutput>& out) {
  int64_t start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    start = pending_.front().at_ns;
  }
  ToneTimeline timeline(kRateHz, start);
  // Silence written first is the lead: 48000 * 40 / 1000 = 1920 samples for the device to play
  // between writes.
  std::vector<int16_t> samples(static_cast<size_t>(kRateHz * kLeadMs / 1000), 0);
  if (!out->write(samples.data(), samples.size())) {
    dead_ = true;
    return;
  }
  int64_t quiet_since = -1;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return;
      for (const Change& c : pending_) timeline.change(c.at_ns, c.freq_hz);
      pending_.clear();
    }
    // Read after the queue is emptied, so changes stamped on arrival are not later than now and
    // are rendered in this round.
    int64_t now = monotonic_ns();
    samples.clear();
    timeline.render(now, samples);
    if (!samples.empty() && !out->write(samples.data(), samples.size())) {
      dead_ = true;
      return;
    }
    if (timeline.freq_hz() != 0) {
      quiet_since = -1;
    } else if (quiet_since < 0) {
      quiet_since = now;
    } else if (now - quiet_since > kIdleNs) {
      break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A change or quit ends the wait early; otherwise each 5 ms round adds about 240 samples.
    changed_.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return quit_ || !pending_.empty(); });
  }
  // The lead is still queued in the device, so it is played out before run() closes it.
  out->drain();
}

}  // namespace host
