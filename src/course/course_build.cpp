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
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "course/answer_sheets.h"
#include "course/course_folder.h"
#include "course/course_manifest.h"
#include "course/course_outputs.h"
#include "export/run_export.h"
#include "platform/files/output_file.h"
#include "platform/process/exit_status.h"
#include "platform/process/stop_signals.h"
#include "res/version.h"
#include "settings/settings_file.h"

namespace {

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

// Writes bytes to name in the folder through the safe writer, never through
// a link. False with the reason in error.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  OutputFile file;
  OutputOptions options;
  options.regularOnly = true;
  options.noLinks = true;
  if (!file.Open(path, options) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    error = "cannot write '" + path + "': " + file.FailureText();
    return false;
  }
  return true;
}

// The build's record of one recording: what made it, how long it is, and
// what it and its keys held when the build wrote them, so that a rebuild
// keeps or removes only what is provably its own.
//   HASH
//   SECONDS
//   NAME BYTES MODIFIED SHA256     (one line a file: the recording, then its keys)
// Records of earlier releases have the first two lines only.
struct Stamp {
  std::string hash;
  double seconds = 0;
  std::map<std::string, FileContent> contents;
};

Stamp ReadStamp(const CourseFolder& folder, const std::string& name) {
  Stamp stamp;
  std::istringstream in(folder.Read(name, /*inRecords=*/true).value_or(std::string()));
  std::getline(in, stamp.hash);
  std::string line;
  if (std::getline(in, line)) stamp.seconds = std::atof(line.c_str());
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    FileContent content;
    if (fields >> file >> content.bytes >> content.modified >> content.sha256) stamp.contents[file] = content;
  }
  return stamp;
}

std::string StampText(const Stamp& stamp) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", stamp.seconds);
  std::string text = stamp.hash + "\n" + seconds + "\n";
  for (const auto& [name, content] : stamp.contents) {
    text += name + ' ' + std::to_string(content.bytes) + ' ' + std::to_string(content.modified) + ' ' +
            content.sha256 + '\n';
  }
  return text;
}

std::string StampName(const CourseFile& file) {
  return file.stem + ".stamp";
}

// How a file of the build stands against what the build wrote there.
enum class Standing { kMissing, kAsWritten, kChanged };

Standing StandingOf(const CourseFolder& folder, const std::string& name, const FileContent& written) {
  const std::optional<FileContent> now = folder.Content(name, /*hashed=*/false);
  if (!now) return Standing::kMissing;
  if (now->bytes != written.bytes) return Standing::kChanged;
  // Same size and time: the file was not written since; otherwise only its
  // bytes tell (a copy that kept the bytes but not the time).
  if (now->modified == written.modified) return Standing::kAsWritten;
  const std::optional<FileContent> hashed = folder.Content(name);
  return hashed && *hashed == written ? Standing::kAsWritten : Standing::kChanged;
}

// The recording and its two keys, by name.
std::vector<std::string> FilesOf(const CourseEntry& entry) {
  return {entry.audio, entry.file->stem + ".vtt", entry.file->stem + ".txt"};
}

// One file to render, and its child while it runs.
struct Job {
  CourseEntry* entry;
  ExportJob exportJob;  // the file's export, with its recording, keys and album
  pid_t child = -1;
  int messages = -1;  // the child's standard error, kept in memory
};

// In the child: renders the file, its keys and tags, saying on its
// standard error what the export says. Never returns.
[[noreturn]] void RenderInChild(const Job& job, int messages) {
  DefaultStops();
  // The folder may be shared: a link under one of the file's names is
  // refused, never written through.
  OutputFile::ConfineToRegularFiles();
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(messages, STDERR_FILENO);
  // One line a message, said of its file by the build (OfFile).
  ExportReport report;
  report.say = [](const std::string& text, bool /*usage*/) { std::cerr << text << '\n'; };
  const int status = RunExport(job.exportJob, report);
  std::cerr.flush();
  ::_exit(status);
}

// The renderer's lines, each said of its file: "sorvane: NAME: skipped ...".
std::string OfFile(const std::string& messages, const std::string& name) {
  std::string said;
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) said += ProgramMessage(name + ": " + line);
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
  Renderer(const CourseBuildOptions& options, const CourseFolder& folder, std::ostream& out,
           std::ostream& err)
      : m_options(options), m_folder(folder), m_out(out), m_err(err) {}

  // Renders the jobs; false when one failed or a stop came.
  bool Run(std::deque<Job> jobs) {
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
          ProgramLine(m_err) << "--course: '" << job.entry->audio << "' was not made";
        }
        continue;
      }
      // What the export had to say of a file it made (characters of a text
      // it skipped, a text it cut) is the instructor's to know.
      m_err << OfFile(messages, job.entry->audio);
      ++done;
      CourseEntry& entry = *job.entry;
      if (!Record(entry)) failed = true;
      m_out << "rendered " << entry.audio << " (" << done << "/" << total << ")\n" << std::flush;
    }
    RestoreStops();
    return !failed && g_stopSignal == 0;
  }

 private:
  bool Start(Job& job) {
    job.messages = ::memfd_create("sorvane-course-messages", MFD_CLOEXEC);
    if (job.messages < 0) {
      ProgramLine(m_err) << "--course: cannot start a renderer: " << std::strerror(errno);
      return false;
    }
    std::cout.flush();
    std::cerr.flush();
    m_out.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ProgramLine(m_err) << "--course: cannot start a renderer: " << std::strerror(errno);
      ::close(job.messages);
      return false;
    }
    if (pid == 0) RenderInChild(job, job.messages);
    job.child = pid;
    return true;
  }

  // Notes what a renderer made: the recording's length, and what it and its
  // keys hold, in the build's record of it.
  bool Record(CourseEntry& entry) {
    Stamp stamp{entry.hash, m_folder.AudioSeconds(entry.audio), {}};
    for (const std::string& name : FilesOf(entry)) {
      const std::optional<FileContent> content = m_folder.Content(name);
      if (!content) {
        ProgramLine(m_err) << "--course: '" << name << "' was not made";
        return false;
      }
      stamp.contents[name] = *content;
    }
    entry.seconds = stamp.seconds;
    entry.bytes = stamp.contents[entry.audio].bytes;
    entry.contents = stamp.contents;
    std::string error;
    if (!WriteWhole(m_folder.RecordPath(StampName(*entry.file)), StampText(stamp), error)) {
      ProgramLine(m_err) << "--course: " << error;
      return false;
    }
    return true;
  }

  const CourseBuildOptions& m_options;
  const CourseFolder& m_folder;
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

// What course.json says the build wrote under name; nullopt when it says
// nothing (a course.json of an earlier release).
std::optional<FileContent> RecordedContent(const QJsonObject& file, const std::string& name) {
  const QJsonObject record =
      file.value(QStringLiteral("contents")).toObject().value(QString::fromStdString(name)).toObject();
  if (!record.contains(QStringLiteral("sha256"))) return std::nullopt;
  FileContent content;
  content.bytes = static_cast<uint64_t>(record.value(QStringLiteral("bytes")).toDouble());
  content.sha256 = record.value(QStringLiteral("sha256")).toString().toStdString();
  return content;
}

// Removes what an earlier build of this folder made that this one does not:
// the recordings and keys its course.json lists, and their records; only
// those that still hold what the build wrote. A file changed since (a key
// the instructor edited) is the instructor's, and stays.
void RemoveDropped(const CourseFolder& folder, const QJsonObject& previous, const std::set<std::string>& kept,
                   std::ostream& out, std::ostream& err) {
  if (!previous.value(QStringLiteral("generator")).toString().startsWith(QStringLiteral("Sorvane "))) return;
  for (const QJsonValue& value : previous.value(QStringLiteral("files")).toArray()) {
    const QJsonObject file = value.toObject();
    for (const char* field : {"audio", "vtt", "txt"}) {
      const std::string name = file.value(QString::fromLatin1(field)).toString().toStdString();
      if (!IsCourseFileName(name) || kept.contains(name)) continue;
      if (std::string_view(field) == "audio")
        folder.Remove(name.substr(0, name.rfind('.')) + ".stamp", /*inRecords=*/true);
      const std::optional<FileContent> now = folder.Content(name);
      if (!now) continue;
      const std::optional<FileContent> written = RecordedContent(file, name);
      if (!written) {
        ProgramLine(err) << "kept " << name << ": no record of what the build wrote there";
      } else if (*now == *written && folder.Remove(name)) {
        out << "removed " << name << '\n';
      } else {
        ProgramLine(err) << "kept " << name << ": changed since the last build";
      }
    }
  }
}

// What a build does with one file of the course.
enum class Plan { kUpToDate, kRender, kRefuse };

// A record of an earlier release says nothing of the bytes: what is there
// is taken as the build's own while the recording still has the length the
// record gives, and the record is made anew.
bool AdoptEarlierRecord(const CourseFolder& folder, const Stamp& stamp, CourseEntry& entry) {
  if (stamp.seconds <= 0 || std::abs(folder.AudioSeconds(entry.audio) - stamp.seconds) > 0.001) return false;
  Stamp adopted = stamp;
  for (const std::string& name : FilesOf(entry)) {
    const std::optional<FileContent> content = folder.Content(name);
    if (!content) return false;
    adopted.contents[name] = *content;
  }
  std::string ignored;
  WriteWhole(folder.RecordPath(StampName(*entry.file)), StampText(adopted), ignored);
  entry.contents = adopted.contents;
  entry.bytes = adopted.contents[entry.audio].bytes;
  entry.seconds = adopted.seconds;
  return true;
}

// Up to date when it was made the way the course now asks and the
// recording and keys hold what the build wrote. A key changed by hand since
// goes into changed: it is kept as it is, and a recording that must be
// rendered again beside it is refused, so that the change is never lost.
Plan PlanFile(const CourseFolder& folder, CourseEntry& entry, std::vector<std::string>& changed) {
  const Stamp stamp = ReadStamp(folder, StampName(*entry.file));
  if (stamp.hash.empty()) return Plan::kRender;
  if (stamp.contents.empty())
    return stamp.hash == entry.hash && AdoptEarlierRecord(folder, stamp, entry) ? Plan::kUpToDate
                                                                                : Plan::kRender;
  bool whole = stamp.hash == entry.hash;
  for (const std::string& name : FilesOf(entry)) {
    const auto written = stamp.contents.find(name);
    const Standing standing =
        written == stamp.contents.end() ? Standing::kMissing : StandingOf(folder, name, written->second);
    if (standing == Standing::kMissing || (standing == Standing::kChanged && name == entry.audio)) {
      whole = false;
    } else if (standing == Standing::kChanged) {
      changed.push_back(name);
    }
  }
  if (!whole) return changed.empty() ? Plan::kRender : Plan::kRefuse;
  entry.contents = stamp.contents;
  entry.bytes = stamp.contents.at(entry.audio).bytes;
  entry.seconds = stamp.seconds;
  return Plan::kUpToDate;
}

// The build's record of the files it writes last, once every recording is
// there (the sheets, the keys, the playlists, the feed and course.json): one
// line a file,
//   NAME INPUTS BYTES MODIFIED SHA256
// INPUTS the hash of what the file is made of. A file is written again only
// when that changed, or when the file no longer holds what was written, so
// that a build with nothing new writes nothing at all.
constexpr const char* kOutputsStampName = "outputs.stamp";

struct WrittenOutput {
  std::string inputs;
  FileContent content;
};
using OutputRecords = std::map<std::string, WrittenOutput>;

OutputRecords ReadOutputRecords(const std::string& text) {
  OutputRecords records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name;
    WrittenOutput written;
    FileContent& content = written.content;
    if (fields >> name >> written.inputs >> content.bytes >> content.modified >> content.sha256)
      records[name] = written;
  }
  return records;
}

std::string OutputRecordsText(const OutputRecords& records) {
  std::string text;
  for (const auto& [name, written] : records) {
    const FileContent& content = written.content;
    text += name + ' ' + written.inputs + ' ' + std::to_string(content.bytes) + ' ' +
            std::to_string(content.modified) + ' ' + content.sha256 + '\n';
  }
  return text;
}

std::string Sha256Hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// A file the build writes last: its name, the hash of what it is made of,
// and how it is made, which is left undone when the file is up to date.
struct CourseOutput {
  std::string name;
  std::string inputs;
  std::function<bool(std::string& bytes, std::string& error)> make;
};

// A text made at once (a playlist, the feed, course.json): it is what it is
// made of.
CourseOutput TextOutput(const std::string& name, std::string text) {
  const std::string inputs = Sha256Hex(text);
  return {name, inputs, [text = std::move(text)](std::string& bytes, std::string&) {
            bytes = text;
            return true;
          }};
}

// The sheets first: they need the most (a GUI application for the fonts),
// and the lists that name the files come after them.
std::vector<CourseOutput> CourseOutputsOf(const CourseManifest& manifest,
                                          const std::vector<CourseEntry>& entries,
                                          const std::vector<size_t>& order, const CourseOutputs& outputs,
                                          const CourseFolder& folder) {
  std::vector<AnswerSheet> sheets;
  for (size_t index : order) {
    const CourseEntry& entry = entries[index];
    const CourseLesson& lesson = manifest.lessons[entry.file->lesson];
    sheets.push_back({lesson.title, CourseSpeedText(entry.file->speed), entry.audio, lesson.kind,
                      folder.Read(entry.file->stem + ".txt").value_or("")});
  }
  const std::string sheetInputs = AnswerSheetsHash(manifest.title, sheets);
  std::vector<CourseOutput> made;
  for (const auto& output :
       {std::pair{kSheetsName, AnswerDocument::kSheets}, std::pair{kKeysName, AnswerDocument::kKeys}}) {
    // A copy for the capture: clang 14 takes no structured binding there.
    const AnswerDocument document = output.second;
    made.push_back(
        {output.first, sheetInputs, [&manifest, sheets, document](std::string& pdf, std::string& error) {
           return MakeAnswerSheets(document, manifest.title, sheets, pdf, error);
         }});
  }
  for (auto& [name, text] : outputs.Playlists()) made.push_back(TextOutput(name, std::move(text)));
  if (!manifest.baseUrl.empty()) made.push_back(TextOutput(kFeedName, outputs.Feed()));
  made.push_back(TextOutput(kCourseJsonName, outputs.Json()));
  return made;
}

// Writes each output that is not up to date, then the record of them when
// it changed. False with the reason in error.
bool WriteOutputs(const CourseFolder& folder, const std::vector<CourseOutput>& outputs, std::string& error) {
  const std::string before = folder.Read(kOutputsStampName, /*inRecords=*/true).value_or(std::string());
  OutputRecords records = ReadOutputRecords(before);
  for (const CourseOutput& output : outputs) {
    const auto found = records.find(output.name);
    if (found != records.end() && found->second.inputs == output.inputs &&
        StandingOf(folder, output.name, found->second.content) == Standing::kAsWritten) {
      continue;
    }
    std::string bytes;
    if (!output.make(bytes, error) || !WriteWhole(folder.Path(output.name), bytes, error)) return false;
    std::optional<FileContent> content = folder.Content(output.name, /*hashed=*/false);
    if (!content) {
      error = std::string("'").append(folder.Path(output.name)).append("' was not made");
      return false;
    }
    content->sha256 = Sha256Hex(bytes);
    records[output.name] = {output.inputs, *content};
  }
  const std::string after = OutputRecordsText(records);
  return after == before || WriteWhole(folder.RecordPath(kOutputsStampName), after, error);
}

// Every name the build writes or reads in the folder, so that a link, a
// folder, a FIFO or a device under one is refused before anything is made.
std::vector<std::string> RefusedNames(const CourseFolder& folder, const CourseManifest& manifest,
                                      const std::vector<CourseEntry>& entries, bool inRecords) {
  std::vector<std::string> names;
  if (inRecords) {
    for (const CourseEntry& entry : entries) names.push_back(StampName(*entry.file));
    names.emplace_back(kOutputsStampName);
  } else {
    for (const CourseEntry& entry : entries) {
      for (std::string& name : FilesOf(entry)) names.push_back(std::move(name));
    }
    const std::vector<size_t> none;
    for (const auto& [name, text] : CourseOutputs(manifest, entries, none, {}).Playlists())
      names.push_back(name);
    for (const char* name : {kFeedName, kSheetsName, kKeysName, kCourseJsonName}) names.emplace_back(name);
  }
  std::vector<std::string> refusals;
  for (const std::string& name : names) {
    if (std::string why = folder.Refusal(name, CourseFolder::Expect::kFile, inRecords); !why.empty())
      refusals.push_back(std::move(why));
  }
  if (!inRecords) {
    if (std::string why = folder.Refusal(kStateFolder, CourseFolder::Expect::kFolder); !why.empty())
      refusals.push_back(std::move(why));
  }
  return refusals;
}

// Opens the folder and its records' folder once nothing under the build's
// names is refused; false having said why.
bool OpenCourseFolder(CourseFolder& folder, const CourseManifest& manifest,
                      const std::vector<CourseEntry>& entries, const std::string& out, std::ostream& err) {
  std::string error;
  if (!folder.Open(out, error)) {
    ProgramLine(err) << "--course: " << error;
    return false;
  }
  std::vector<std::string> refusals = RefusedNames(folder, manifest, entries, false);
  if (refusals.empty() && !folder.OpenRecords(kStateFolder, error)) refusals.push_back(error);
  if (refusals.empty()) refusals = RefusedNames(folder, manifest, entries, true);
  for (const std::string& why : refusals) {
    ProgramLine(err) << "--course: " << why
                     << ": the build writes only files of its own in its folder, and nothing was written";
  }
  return refusals.empty();
}

}  // namespace

std::string CourseFileHash(const CourseManifest& manifest, const CourseFile& file) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  auto add = [&hash](const std::string& text) {
    hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    hash.addData(QByteArrayView("\0", 1));
  };
  add(std::string("sorvane ") + kSorvaneRelease);
  // What the renderer makes of the same options, where a release changed it:
  // 2 since WPM speeds take PARIS's 7-unit word space, 3 since marks have
  // soft edges by default.
  add("render 3");
  add(file.stem + manifest.extension);
  add(ExportJobText(file.job));
  add(manifest.title);
  add(std::to_string(file.track));
  if (!file.input.empty()) add(FileBytes(file.input));
  // Random practice draws from the character classes the window saved.
  if (file.job.source.random) {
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
    ProgramLine(err) << "--start takes a lesson's place from 1 to " << manifest.lessons.size() << ", not "
                     << options.start;
    return kExitUsage;
  }
  std::vector<CourseEntry> entries(manifest.files.size());
  for (size_t i = 0; i < manifest.files.size(); ++i) {
    entries[i].file = &manifest.files[i];
    entries[i].audio = manifest.files[i].stem + manifest.extension;
    entries[i].hash = CourseFileHash(manifest, manifest.files[i]);
  }
  CourseFolder folder;
  if (!OpenCourseFolder(folder, manifest, entries, options.out, err)) return kExitFailure;

  std::deque<Job> jobs;
  size_t kept = 0;
  bool refused = false;
  for (CourseEntry& entry : entries) {
    std::vector<std::string> changed;
    const Plan plan = PlanFile(folder, entry, changed);
    if (plan == Plan::kRefuse) {
      refused = true;
      for (const std::string& name : changed) {
        ProgramLine(err) << "--course: cannot render '" << entry.audio << "' again: '" << name
                         << "' was changed since the last build; move it away or delete it, and build again";
      }
      continue;
    }
    for (const std::string& name : changed)
      ProgramLine(err) << "kept " << name
                       << ": changed since the last build; delete it to have it made again";
    if (plan == Plan::kUpToDate) {
      ++kept;
      continue;
    }
    Job job;
    job.entry = &entry;
    job.exportJob = entry.file->job;
    job.exportJob.output.path = folder.Path(entry.audio);
    job.exportJob.key.path = folder.Path(entry.file->stem + ".vtt");
    job.exportJob.key.plainPath = folder.Path(entry.file->stem + ".txt");
    job.exportJob.tags.album = manifest.title;
    job.exportJob.tags.track = entry.file->track;
    jobs.push_back(std::move(job));
  }
  out << manifest.files.size() << " files: " << jobs.size() << " to render, " << kept << " up to date\n"
      << std::flush;

  Renderer renderer(options, folder, out, err);
  const bool rendered = renderer.Run(std::move(jobs)) && !refused;
  if (g_stopSignal != 0) {
    ProgramLine(err) << "--course stopped: the files finished are kept; build again to make the rest";
    return ExitForSignal(g_stopSignal);
  }
  if (!rendered) {
    ProgramLine(err) << "--course: not every file was made: the playlists and the feed are not written";
    return kExitFailure;
  }

  // Everything here is small and quick; a stop drops the file being written
  // and ends the build.
  ExitOnTerminationSignals();
  const QJsonObject previous =
      QJsonDocument::fromJson(QByteArray::fromStdString(folder.Read(kCourseJsonName).value_or(std::string())))
          .object();
  std::string published = manifest.published;
  if (published.empty()) published = previous.value(QStringLiteral("published")).toString().toStdString();
  if (published.empty())
    published = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();

  const std::vector<size_t> order = CarouselOrder(manifest, options.start);
  CourseOutputs outputs(manifest, entries, order, published);
  std::string error;
  if (!WriteOutputs(folder, CourseOutputsOf(manifest, entries, order, outputs, folder), error)) {
    ProgramLine(err) << "--course: " << error;
    return kExitFailure;
  }
  std::set<std::string> names;
  for (const CourseEntry& entry : entries) {
    names.insert(entry.audio);
    names.insert(entry.file->stem + ".vtt");
    names.insert(entry.file->stem + ".txt");
  }
  RemoveDropped(folder, previous, names, out, err);
  out << "built " << manifest.files.size() << " files of '" << manifest.title << "' in " << options.out
      << '\n';
  return 0;
}
