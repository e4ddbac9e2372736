// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

extern char** environ;

namespace private_sound_server {

// Starts a program with standard error to /dev/null; in a process group of
// its own with ownGroup, so that Stop ends its children too.
inline pid_t Spawn(const std::vector<std::string>& arguments, int stdoutFd = -1, int stdinFd = -1,
                   bool ownGroup = false) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline int Run(const std::vector<std::string>& arguments) {
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Spawn(arguments, quiet);
  ::close(quiet);
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void Stop(pid_t& pid, int signal = SIGTERM, bool group = false) {
  if (pid <= 0) return;
  ::kill(group ? -pid : pid, signal);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace private_sound_server

// The sample format a private sink renders in and a recorder records in, as
// the servers name it: the practice window's 8-bit samples, or the lesson
// window's 16-bit ones (each 8-bit sample has one exact 16-bit twin).
inline constexpr const char* kNarrowSamples = "u8";
inline constexpr const char* kWideSamples = "s16ne";

// A PulseAudio server of the test's own, with one null sink in the program's
// format (mono 44,100 Hz, u8 unless told s16ne, so that its monitor holds the
// samples played, unchanged), reached through PULSE_SERVER while the object
// lives. Nothing of the user's sound setup is used. Available() is false
// where pulseaudio is not installed.
class PrivateSoundServer {
 public:
  explicit PrivateSoundServer(std::string sinkFormat = kNarrowSamples)
      : m_sinkFormat(std::move(sinkFormat)),
        m_server("PULSE_SERVER", "unix:" + m_dir.File("pulse.sock")),
        m_runtime("PULSE_RUNTIME_PATH", m_dir.File("runtime")),
        m_state("PULSE_STATE_PATH", m_dir.File("state")),
        m_sink("PULSE_SINK", std::nullopt) {
    Start();
  }
  ~PrivateSoundServer() { Kill(SIGTERM); }
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  bool Available() const { return m_pid > 0; }
  // Ends the server at once, as a crash would (a frozen one too).
  void Kill(int signal = SIGKILL) {
    Thaw();
    private_sound_server::Stop(m_pid, signal);
  }
  // Stops the server's process where it is (SIGSTOP), as a machine that no
  // longer runs it would: connections are accepted and never answered.
  void Freeze() {
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
  }
  void Thaw() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
  }
  // Starts a server again on the same socket; true once it answers.
  bool Start() {
    m_pid = private_sound_server::Spawn(
        {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
         "--disable-shm=yes", "-L",
         "module-null-sink sink_name=test format=" + m_sinkFormat + " channels=1 rate=44100", "-L",
         "module-native-protocol-unix socket=" + m_dir.File("pulse.sock") + " auth-anonymous=1"});
    if (m_pid < 0) return false;
    for (int tries = 0; tries < 100; ++tries) {
      if (private_sound_server::Run({"pactl", "info"}) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
    return false;
  }

 private:
  std::string m_sinkFormat;
  TempDir m_dir;
  ScopedEnvironment m_server;
  ScopedEnvironment m_runtime;
  ScopedEnvironment m_state;
  ScopedEnvironment m_sink;
  pid_t m_pid = -1;
};

// A PipeWire of the test's own with its PulseAudio service, a dummy driver
// with a fixed quantum of 1024 samples and one null sink named "test" (from
// private_pipewire.conf), and WirePlumber to link the streams, reached
// through PULSE_SERVER while the object lives. Available() is false where
// pipewire or wireplumber is not installed.
class PrivatePipeWireServer {
 public:
  PrivatePipeWireServer()
      : m_server("PULSE_SERVER", "unix:" + m_dir.File("pulse.sock")),
        m_runtime("XDG_RUNTIME_DIR", m_dir.File("runtime")),
        m_config("XDG_CONFIG_HOME", m_dir.File("config")),
        m_state("XDG_STATE_HOME", m_dir.File("state")),
        m_sink("PULSE_SINK", std::nullopt) {
    std::filesystem::create_directory(m_dir.File("runtime"));
    std::filesystem::permissions(m_dir.File("runtime"), std::filesystem::perms::owner_all);
    if (!WriteConfig()) return;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_pipewire = private_sound_server::Spawn({"pipewire", "-c", m_dir.File("pipewire.conf")}, quiet);
    // WirePlumber on a session bus of its own, all in one process group.
    m_wireplumber = private_sound_server::Spawn({"dbus-run-session", "--", "wireplumber"}, quiet, -1, true);
    ::close(quiet);
    if (m_pipewire < 0 || m_wireplumber < 0 || !WaitForSink()) Stop();
  }
  ~PrivatePipeWireServer() { Stop(); }
  PrivatePipeWireServer(const PrivatePipeWireServer&) = delete;
  PrivatePipeWireServer& operator=(const PrivatePipeWireServer&) = delete;

  bool Available() const { return m_pipewire > 0; }

 private:
  bool WriteConfig() {
    std::ifstream in(std::string(SORVANE_TEST_SUPPORT_DIR) + "/private_pipewire.conf");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (config.empty()) return false;
    const std::pair<std::string, std::string> fills[] = {{"@PULSE_SOCKET@", m_dir.File("pulse.sock")},
                                                         {"@SINK@", "test"}};
    for (const auto& [placeholder, value] : fills) {
      for (size_t at = config.find(placeholder); at != std::string::npos; at = config.find(placeholder)) {
        config.replace(at, placeholder.size(), value);
      }
    }
    std::ofstream(m_dir.File("pipewire.conf")) << config;
    return true;
  }
  bool WaitForSink() {
    for (int tries = 0; tries < 100; ++tries) {
      if (private_sound_server::Run({"pactl", "set-default-sink", "test"}) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Stop() {
    private_sound_server::Stop(m_pipewire);
    private_sound_server::Stop(m_wireplumber, SIGTERM, true);
  }

  TempDir m_dir;
  ScopedEnvironment m_server;
  ScopedEnvironment m_runtime;
  ScopedEnvironment m_config;
  ScopedEnvironment m_state;
  ScopedEnvironment m_sink;
  pid_t m_pipewire = -1;
  pid_t m_wireplumber = -1;
};

// Records the private server's sink as it renders (its monitor) with parec,
// keeping every sample and when it arrived; in 8-bit samples unless told
// kWideSamples (then Samples and Arrivals count bytes, and WideSamples has
// the samples).
class MonitorRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  struct Arrival {
    Clock::time_point time;
    size_t samples;  // recorded in all once this read arrived
  };

  explicit MonitorRecorder(const std::string& format = kNarrowSamples) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = private_sound_server::Spawn({"parec", "--format=" + format, "--channels=1", "--rate=44100",
                                         "--latency-msec=20", "--raw", "-d", "test.monitor"},
                                        fds[1]);
    ::close(fds[1]);
    m_fd = fds[0];
    m_reader = std::thread([this] { Read(); });
    // Silence from a client of its own keeps the sink rendering, as on a
    // desktop where something else plays, at the recorder's low latency (set
    // first: a sink that starts with nobody asking for a latency renders two
    // seconds ahead at once); the monitor then has every sample in real time.
    const int zeros = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    m_keepAlive = private_sound_server::Spawn({"pacat", "--playback", "--format=s16le", "--channels=1",
                                               "--rate=44100", "--latency-msec=10", "--raw"},
                                              -1, zeros);
    ::close(zeros);
  }
  ~MonitorRecorder() { Stop(); }
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // Waits until the monitor delivers in real time: a new sink starts by
  // rendering far ahead, and nothing reaches the monitor for a second or two.
  bool WaitUntilRecording() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      {
        std::lock_guard lock(m_mutex);
        if (m_samples.size() >= 4410) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Stop() {
    private_sound_server::Stop(m_pid, SIGINT);
    private_sound_server::Stop(m_keepAlive);
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  std::vector<uint8_t> Samples() {
    std::lock_guard lock(m_mutex);
    return m_samples;
  }
  // The samples recorded from offset on, without copying the ones before.
  std::vector<uint8_t> SamplesFrom(size_t offset) {
    std::lock_guard lock(m_mutex);
    if (offset >= m_samples.size()) return {};
    return std::vector<uint8_t>(m_samples.begin() + static_cast<long>(offset), m_samples.end());
  }
  std::vector<int16_t> WideSamples() {
    std::lock_guard lock(m_mutex);
    std::vector<int16_t> samples(m_samples.size() / sizeof(int16_t));
    std::memcpy(samples.data(), m_samples.data(), samples.size() * sizeof(int16_t));
    return samples;
  }
  std::vector<Arrival> Arrivals() {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
  }

 private:
  void Read() {
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got <= 0) return;
      std::lock_guard lock(m_mutex);
      m_samples.insert(m_samples.end(), buffer, buffer + got);
      m_arrivals.push_back({Clock::now(), m_samples.size()});
    }
  }

  pid_t m_pid = -1;
  pid_t m_keepAlive = -1;
  int m_fd = -1;
  std::thread m_reader;
  std::mutex m_mutex;
  std::vector<uint8_t> m_samples;
  std::vector<Arrival> m_arrivals;
};
