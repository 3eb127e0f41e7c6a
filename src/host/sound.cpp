// Sound devices for the speaker: the terminal bell, and square waves played
// through the system's audio player from a thread of their own.
#include "host/sound.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace host {
namespace {

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// True when a program of that name is on the PATH.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool sound_card_present() {
  glob_t g{};
  bool found = glob("/dev/snd/pcmC*D*p", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
  globfree(&g);
  return found;
}

// Square waves streamed into the audio player's standard input by a thread
// of its own, so that a slow or stuck player never holds the program up. A
// stream runs while tones sound and stops after a short silence.
class PlayerSound final : public SoundSink {
 public:
  static constexpr int kRateHz = 22050;
  static constexpr int64_t kAheadNs = 30'000'000;     // sound queued ahead of real time
  static constexpr int64_t kStepNs = 5'000'000;       // how often the stream is topped up
  static constexpr int64_t kTailNs = 100'000'000;     // silence before a stream ends

  static std::unique_ptr<PlayerSound> start(std::function<void()> ring) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string rate = std::to_string(kRateHz);
    const char* argv[] = {"aplay", "-q", "-t", "raw", "-f", "U8", "-c", "1", "-r", rate.c_str(), "-B", "50000", nullptr};
    pid_t pid = -1;
    int err = posix_spawnp(&pid, "aplay", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (err != 0) {
      close(fds[1]);
      return nullptr;
    }
    return std::unique_ptr<PlayerSound>(new PlayerSound(pid, fds[1], std::move(ring)));
  }

  ~PlayerSound() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
    close(fd_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  void tone(int freq_hz) override {
    if (dead_) {
      bell_.tone(freq_hz);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      freq_ = freq_hz;
    }
    changed_.notify_all();
  }

  void silence() override {
    bell_.silence();
    std::lock_guard<std::mutex> lock(mutex_);
    freq_ = 0;
  }

 private:
  PlayerSound(pid_t pid, int fd, std::function<void()> ring)
      : pid_(pid), fd_(fd), bell_(std::move(ring), monotonic_ns) {
    worker_ = std::thread([this] { run(); });
  }

  // Writes the samples, waiting a little for room; false once the player is gone.
  bool send(const std::vector<uint8_t>& samples) {
    size_t done = 0;
    while (done < samples.size()) {
      ssize_t n = write(fd_, samples.data() + done, samples.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) return true;  // a stuck player: drop the rest
        continue;
      }
      return false;
    }
    return true;
  }

  void run() {
    // A player that has died must not kill the program with SIGPIPE.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
    SquareWave wave(kRateHz);
    std::vector<uint8_t> samples;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return quit_ || freq_ != 0; });
        if (quit_) return;
      }
      int64_t start = monotonic_ns();
      int64_t written = 0, quiet_since = -1;
      for (;;) {
        int freq;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (quit_) return;
          freq = freq_;
        }
        int64_t now = monotonic_ns();
        if (freq == 0) {
          if (quiet_since < 0) quiet_since = now;
          if (now - quiet_since > kTailNs) break;
        } else {
          quiet_since = -1;
        }
        int64_t target = (now - start + kAheadNs) * kRateHz / 1'000'000'000;
        if (written < target) {
          samples.clear();
          wave.fill(freq, static_cast<size_t>(target - written), samples);
          if (!send(samples)) {
            dead_ = true;
            return;
          }
          written = target;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::nanoseconds(kStepNs), [this, freq] { return quit_ || freq_ != freq; });
      }
    }
  }

  pid_t pid_;
  int fd_;
  BellSound bell_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int freq_ = 0;
  bool quit_ = false;
  std::atomic<bool> dead_{false};
};

// The player is started at the first tone, not before: until then it would
// hold the sound card for nothing.
class AutoSound final : public SoundSink {
 public:
  explicit AutoSound(std::function<void()> ring) : ring_(std::move(ring)) {}
  void tone(int freq_hz) override { sink().tone(freq_hz); }
  void silence() override {
    if (sink_) sink_->silence();
  }

 private:
  SoundSink& sink() {
    if (!sink_) sink_ = PlayerSound::start(ring_);
    if (!sink_) sink_ = make_bell_sound(ring_);
    return *sink_;
  }
  std::function<void()> ring_;
  std::unique_ptr<SoundSink> sink_;
};

}  // namespace

BellSound::BellSound(std::function<void()> ring, std::function<int64_t()> now_ns)
    : ring_(std::move(ring)), now_ns_(std::move(now_ns)) {}

void BellSound::tone(int freq_hz) {
  if (freq_hz <= 0) {
    silence();
    return;
  }
  if (sounding_) return;
  sounding_ = true;
  int64_t now = now_ns_();
  if (rung_ && now - last_ring_ns_ < kGapNs) return;
  rung_ = true;
  last_ring_ns_ = now;
  ring_();
}

void SquareWave::fill(int freq_hz, size_t count, std::vector<uint8_t>& out) {
  if (freq_hz <= 0 || freq_hz * 2 > rate_hz_) {
    // Silence, and tones above what the rate can carry.
    out.insert(out.end(), count, kQuiet);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    out.push_back(phase_ * 2 < rate_hz_ ? kHigh : kLow);
    phase_ += freq_hz;
    if (phase_ >= rate_hz_) phase_ -= rate_hz_;
  }
}

std::unique_ptr<SoundSink> make_bell_sound(std::function<void()> ring) {
  return std::make_unique<BellSound>(std::move(ring), monotonic_ns);
}

std::unique_ptr<SoundSink> make_auto_sound(std::function<void()> ring) {
  if (on_path("aplay") && sound_card_present()) return std::make_unique<AutoSound>(std::move(ring));
  return make_bell_sound(std::move(ring));
}

}  // namespace host
