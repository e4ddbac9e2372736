// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/course_build.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "course/answer_sheets.h"
#include "course/course_manifest.h"
#include "course/course_outputs.h"
#include "platform/files/output_file.h"
#include "platform/process/quit_signals.h"
#include "res/version.h"
#include "settings/settings_file.h"

namespace {

constexpr int kExitFileError = 1;
// The build's record of what made each file, one small file per recording.
constexpr const char* kStateFolder = ".sorvane-course";

volatile sig_atomic_t g_stopSignal = 0;

void NoteStop(int signal) {
  g_stopSignal = signal;
}

// SIGPIPE too: a reader of the build's lines that goes away stops the build
// as cleanly as Ctrl+C.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// While the children render, a stop is only noted: the loop tells the
// children and waits for them. No SA_RESTART, so that waitpid returns.
// What the process did with them before, put back once the renderers are
// done.
struct sigaction g_previousActions[std::size(kStopSignals)];

void CatchStops() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &action, &g_previousActions[i]);
}

void RestoreStops() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &g_previousActions[i], nullptr);
}

// The stop signal that ended a renderer, by itself or through its handler's
// exit status of 128 + the signal; 0 for none.
int StopSignalOf(int status) {
  const int signal = WIFSIGNALED(status)                              ? WTERMSIG(status)
                     : WIFEXITED(status) && WEXITSTATUS(status) > 128 ? WEXITSTATUS(status) - 128
                                                                      : 0;
  for (int stop : kStopSignals) {
    if (signal == stop) return signal;
  }
  return 0;
}

void DefaultStops() {
  for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsRegularFile(const std::string& path, uint64_t* bytes = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (bytes != nullptr) *bytes = static_cast<uint64_t>(info.st_size);
  return true;
}

// The length of an audio file as a decoder finds it, in seconds; 0 when it
// cannot be read.
double AudioSeconds(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
}

// Writes bytes to path through the safe writer. False with the reason in error.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  OutputFile file;
  if (!file.Open(path) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    error = "cannot write '" + path + "': " + file.FailureText();
    return false;
  }
  return true;
}

struct Stamp {
  std::string hash;
  double seconds = 0;
};

// "HASH\nSECONDS\n"; an empty hash when there is none.
Stamp ReadStamp(const std::string& path) {
  Stamp stamp;
  std::ifstream in(path);
  std::getline(in, stamp.hash);
  std::string seconds;
  if (std::getline(in, seconds)) stamp.seconds = std::atof(seconds.c_str());
  return stamp;
}

// One file to render, and its child while it runs.
struct Job {
  CourseEntry* entry;
  std::vector<std::string> arguments;
  std::string plainKey;
  std::string album;
  pid_t child = -1;
  int messages = -1;  // the child's standard error, kept in memory
};

// In the child: renders the file as `sorvane --export` would, with the
// course's tags and plain key. Never returns.
[[noreturn]] void RenderInChild(const Job& job, int messages) {
  DefaultStops();
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(messages, STDERR_FILENO);
  CommandLine line = ParseCommandLine(job.arguments);
  line.album = job.album;
  line.track = job.entry->file->track;
  line.plainKeyFile = job.plainKey;
  std::ostringstream ignored;
  const int status = RunCommandLineTool(line, ignored, std::cerr);
  std::cerr.flush();
  ::_exit(status);
}

// The renderer's lines, each said of its file: "sorvane: NAME: skipped ...".
std::string OfFile(const std::string& messages, const std::string& name) {
  std::string said;
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("sorvane: ")) line.erase(0, 9);
    said += "sorvane: ";
    said += name;
    said += ": ";
    said += line;
    said += '\n';
  }
  return said;
}

std::string ReadMessages(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return text;
}

class Renderer {
 public:
  Renderer(const CourseBuildOptions& options, std::ostream& out, std::ostream& err)
      : m_options(options), m_out(out), m_err(err) {}

  // Renders the jobs; false when one failed or a stop came.
  bool Run(std::deque<Job> jobs, const std::string& stateFolder) {
    const size_t total = jobs.size();
    size_t done = 0;
    std::map<pid_t, Job> running;
    bool failed = false;
    g_stopSignal = 0;
    CatchStops();
    while (!jobs.empty() || !running.empty()) {
      if (g_stopSignal == 0 && !jobs.empty() && running.size() < m_options.jobs) {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        if (!Start(job)) {
          failed = true;
          continue;
        }
        running.emplace(job.child, std::move(job));
        continue;
      }
      if (g_stopSignal != 0) {
        jobs.clear();
        for (const auto& [pid, job] : running) ::kill(pid, SIGTERM);
      }
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const auto found = running.find(pid);
      if (found == running.end()) continue;
      Job job = std::move(found->second);
      running.erase(found);
      const std::string messages = ReadMessages(job.messages);
      const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      // A renderer stopped from outside (Ctrl+C reaches the whole process
      // group, perhaps before it reaches this one) stops the build.
      if (const int signal = StopSignalOf(status); signal != 0 && g_stopSignal == 0) g_stopSignal = signal;
      if (!ok) {
        if (g_stopSignal == 0) {
          failed = true;
          m_err << OfFile(messages, job.entry->audio);
          m_err << "sorvane: --course: '" << job.entry->audio << "' was not made\n";
        }
        continue;
      }
      // What the export had to say of a file it made (characters of a text
      // it skipped, a text it cut) is the instructor's to know.
      m_err << OfFile(messages, job.entry->audio);
      ++done;
      CourseEntry& entry = *job.entry;
      IsRegularFile((std::filesystem::path(m_options.out) / entry.audio).string(), &entry.bytes);
      entry.seconds = AudioSeconds((std::filesystem::path(m_options.out) / entry.audio).string());
      std::string error;
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", entry.seconds);
      if (!WriteWhole(StampPath(stateFolder, entry), entry.hash + "\n" + seconds + "\n", error)) {
        m_err << "sorvane: --course: " << error << '\n';
        failed = true;
      }
      m_out << "rendered " << entry.audio << " (" << done << "/" << total << ")\n" << std::flush;
    }
    RestoreStops();
    return !failed && g_stopSignal == 0;
  }

  static std::string StampPath(const std::string& stateFolder, const CourseEntry& entry) {
    return (std::filesystem::path(stateFolder) / (entry.file->stem + ".stamp")).string();
  }

 private:
  bool Start(Job& job) {
    job.messages = ::memfd_create("sorvane-course-messages", MFD_CLOEXEC);
    if (job.messages < 0) {
      m_err << "sorvane: --course: cannot start a renderer: " << std::strerror(errno) << '\n';
      return false;
    }
    std::cout.flush();
    std::cerr.flush();
    m_out.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
      m_err << "sorvane: --course: cannot start a renderer: " << std::strerror(errno) << '\n';
      ::close(job.messages);
      return false;
    }
    if (pid == 0) RenderInChild(job, job.messages);
    job.child = pid;
    return true;
  }

  const CourseBuildOptions& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
};

// A name the build could have given a recording or a key:
// "05-koch-10-20wpm.mp3". Whatever else course.json holds is left alone.
bool IsCourseFileName(const std::string& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9]{2,4}-[a-z0-9-]+\\.(mp3|ogg|opus|flac|wav|vtt|txt)$"));
  return pattern.match(QString::fromStdString(name)).hasMatch();
}

// Removes what an earlier build of this folder made that this one does not:
// the recordings and keys its course.json lists, and their records.
void RemoveDropped(const std::string& folder, const std::string& stateFolder, const QJsonObject& previous,
                   const std::set<std::string>& kept, std::ostream& out) {
  if (!previous.value(QStringLiteral("generator")).toString().startsWith(QStringLiteral("Sorvane "))) return;
  for (const QJsonValue& value : previous.value(QStringLiteral("files")).toArray()) {
    const QJsonObject file = value.toObject();
    for (const char* field : {"audio", "vtt", "txt"}) {
      const std::string name = file.value(QString::fromLatin1(field)).toString().toStdString();
      if (!IsCourseFileName(name) || kept.contains(name)) continue;
      const std::string path = (std::filesystem::path(folder) / name).string();
      if (IsRegularFile(path) && ::unlink(path.c_str()) == 0) out << "removed " << name << '\n';
      if (std::string_view(field) == "audio") {
        const std::string stem = name.substr(0, name.rfind('.'));
        ::unlink((std::filesystem::path(stateFolder) / (stem + ".stamp")).c_str());
      }
    }
  }
}

}  // namespace

std::string CourseFileHash(const CourseManifest& manifest, const CourseFile& file) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  auto add = [&hash](const std::string& text) {
    hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    hash.addData(QByteArrayView("\0", 1));
  };
  add(std::string("sorvane ") + kSorvaneRelease);
  add(file.stem + manifest.extension);
  for (const std::string& argument : file.arguments) add(argument);
  add(manifest.title);
  add(std::to_string(file.track));
  if (!file.input.empty()) add(FileBytes(file.input));
  // Random practice draws from the character classes the window saved.
  if (std::find(file.arguments.begin(), file.arguments.end(), "--random") != file.arguments.end()) {
    add(FileBytes(SettingsFilePath()));
  }
  return hash.result().toHex().toStdString();
}

std::vector<size_t> CarouselOrder(const CourseManifest& manifest, uint32_t start) {
  std::vector<size_t> order;
  for (const bool later : {true, false}) {
    for (size_t i = 0; i < manifest.files.size(); ++i) {
      const bool fromStart = manifest.lessons[manifest.files[i].lesson].place >= start;
      if (fromStart == later) order.push_back(i);
    }
  }
  return order;
}

int BuildCourse(const CourseManifest& manifest, const CourseBuildOptions& options, std::ostream& out,
                std::ostream& err) {
  if (options.start < 1 || options.start > manifest.lessons.size()) {
    err << "sorvane: --start takes a lesson's place from 1 to " << manifest.lessons.size() << ", not "
        << options.start << '\n';
    return 2;
  }
  const std::filesystem::path folder(options.out);
  const std::string stateFolder = (folder / kStateFolder).string();
  std::error_code failure;
  std::filesystem::create_directories(stateFolder, failure);
  if (failure) {
    err << "sorvane: --course: cannot make the folder '" << stateFolder << "': " << failure.message() << '\n';
    return kExitFileError;
  }

  std::vector<CourseEntry> entries(manifest.files.size());
  std::deque<Job> jobs;
  size_t kept = 0;
  for (size_t i = 0; i < manifest.files.size(); ++i) {
    const CourseFile& file = manifest.files[i];
    CourseEntry& entry = entries[i];
    entry.file = &file;
    entry.audio = file.stem + manifest.extension;
    entry.hash = CourseFileHash(manifest, file);
    const std::string audio = (folder / entry.audio).string();
    const std::string vtt = (folder / (file.stem + ".vtt")).string();
    const std::string txt = (folder / (file.stem + ".txt")).string();
    const Stamp stamp = ReadStamp(Renderer::StampPath(stateFolder, entry));
    if (stamp.hash == entry.hash && IsRegularFile(audio, &entry.bytes) && IsRegularFile(vtt) &&
        IsRegularFile(txt)) {
      entry.seconds = stamp.seconds;
      ++kept;
      continue;
    }
    Job job;
    job.entry = &entry;
    job.arguments = {"--export=" + audio, "--key=" + vtt};
    job.arguments.insert(job.arguments.end(), file.arguments.begin(), file.arguments.end());
    job.plainKey = txt;
    job.album = manifest.title;
    jobs.push_back(std::move(job));
  }
  out << manifest.files.size() << " files: " << jobs.size() << " to render, " << kept << " up to date\n"
      << std::flush;

  Renderer renderer(options, out, err);
  const bool rendered = renderer.Run(std::move(jobs), stateFolder);
  if (g_stopSignal != 0) {
    err << "sorvane: --course stopped: the files finished are kept; build again to make the rest\n";
    return 128 + g_stopSignal;
  }
  if (!rendered) {
    err << "sorvane: --course: not every file was made: the playlists and the feed are not written\n";
    return kExitFileError;
  }

  // Everything here is small and quick; a stop drops the file being written
  // and ends the build.
  ExitOnTerminationSignals();
  QJsonObject previous;
  if (QFile json(QString::fromStdString((folder / "course.json").string())); json.open(QIODevice::ReadOnly)) {
    previous = QJsonDocument::fromJson(json.readAll()).object();
  }
  std::string published = manifest.published;
  if (published.empty()) published = previous.value(QStringLiteral("published")).toString().toStdString();
  if (published.empty())
    published = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();

  const std::vector<size_t> order = CarouselOrder(manifest, options.start);
  CourseOutputs outputs(manifest, entries, order, published);
  std::string error;
  // The sheets first: they need the most (a GUI application for the fonts),
  // and the lists that name the files come after them.
  std::vector<AnswerSheet> sheets;
  for (size_t index : order) {
    const CourseEntry& entry = entries[index];
    sheets.push_back(
        {entry.file->title, entry.audio, FileBytes((folder / (entry.file->stem + ".txt")).string())});
  }
  std::string pdf;
  bool written = MakeAnswerSheets(manifest.title, sheets, pdf, error) &&
                 WriteWhole((folder / kSheetsName).string(), pdf, error);
  for (const auto& [name, text] : outputs.Playlists()) {
    written = written && WriteWhole((folder / name).string(), text, error);
  }
  if (written && !manifest.baseUrl.empty()) {
    written = WriteWhole((folder / kFeedName).string(), outputs.Feed(), error);
  }
  if (written) written = WriteWhole((folder / "course.json").string(), outputs.Json(), error);
  if (!written) {
    err << "sorvane: --course: " << error << '\n';
    return kExitFileError;
  }
  std::set<std::string> names;
  for (const CourseEntry& entry : entries) {
    names.insert(entry.audio);
    names.insert(entry.file->stem + ".vtt");
    names.insert(entry.file->stem + ".txt");
  }
  RemoveDropped(options.out, stateFolder, previous, names, out);
  out << "built " << manifest.files.size() << " files of '" << manifest.title << "' in " << options.out
      << '\n';
  return 0;
}
