// SPDX-License-Identifier: GPL-3.0-or-later
// A small course built for real through the command line (3 lessons at 2
// speeds, a minute each) and read back: the tree, the tags, the feed, the
// playlists and the answer sheets; rebuilds that render only what changed.
// On the GUI binary: the answer sheets need a GUI application for fonts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_environment.h"
#include "support/shell_output.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// Three lessons at two speeds make six recordings: "20/12" appears in file names as "20wpm-f12"
// and "25" as "25wpm". The tests find a heading such as "[koch 3]\n" in this text and edit there.
// Each koch heading is nine characters with its newline, so find() + 9 is the first place inside
// the section.
constexpr const char* kCourse =
    "[course]\n"
    "title = Club course\n"
    "author = The club\n"
    "base-url = https://example.org/cw\n"
    "speeds = 20/12, 25\n"
    "minutes = 1\n"
    "[koch 2]\n"
    "[koch 3]\n"
    "[file lesson.txt]\n";

ino_t Inode(const std::string& path) {
  struct stat info {};
  // A path that cannot be read gives 0, so a file that vanished compares as different from the
  // inode it had before.
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    // The last line may lack a newline: end is then npos, end - at is a huge count, and substr
    // cuts it to what is left. "a\nb" gives "a" and "b". "a\n" gives just "a", while an empty line
    // in the middle is kept as an empty string.
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Splits at any run of white space, newlines included, so texts compare equal however their lines
// are broken.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The file names a playlist lists, in order.
std::vector<std::string> Listed(const std::string& playlist) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(playlist)) {
    // Lines that start with '#' are the playlist's directives. The empty test must come first,
    // because front() may not be called on an empty string.
    if (!line.empty() && line.front() != '#') names.push_back(line);
  }
  return names;
}

// A course in a temporary folder of its own, with its sources beside the output folder "out".
// Tests change the sources or the output through Dir() and then call Build() again, so a Course
// carries its state from one build to the next.
class Course {
 public:
  Course() : m_config("XDG_CONFIG_HOME", m_dir.File("config")) {
    m_dir.Write("lesson.txt", "CQ CQ DE JA1ABC JA1ABC K\n");
    m_dir.Write("course.ini", kCourse);
  }
  // Runs the tool on course.ini and returns its exit code. What it printed is then read through
  // Printed() and Errors(). Arguments in more come after the fixed ones.
  int Build(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--course", m_dir.File("course.ini"), "--out", Out(), "--jobs",
                                          "2"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunTool(arguments, m_out, m_err);
  }
  std::string Out() const { return m_dir.File("out"); }
  // The name may lead into a subfolder, as ".sorvane-course/outputs.stamp" does.
  std::string Path(const std::string& name) const { return (std::filesystem::path(Out()) / name).string(); }
  std::string Read(const std::string& name) const { return TempDir::Read(Path(name)); }
  const TempDir& Dir() const { return m_dir; }
  const std::string& Printed() const { return m_out; }
  const std::string& Errors() const { return m_err; }

 private:
  // m_dir must stay declared before m_config: members are initialised in this order, and m_config
  // takes its path from m_dir. They are destroyed in reverse, so the folder outlives the
  // environment setting that names it.
  TempDir m_dir;
  ScopedEnvironment m_config;
  std::string m_out;
  std::string m_err;
};

// In course order: lesson by lesson, and within a lesson 20/12 before 25. Tests count on this, so
// even indexes are the 20/12 files and odd ones the 25 files. kAudio[3], for example, is the
// second lesson at 25 WPM.
const std::vector<std::string> kAudio = {"01-koch-2-20wpm-f12.mp3", "01-koch-2-25wpm.mp3",
                                         "02-koch-3-20wpm-f12.mp3", "02-koch-3-25wpm.mp3",
                                         "03-lesson-20wpm-f12.mp3", "03-lesson-25wpm.mp3"};

// One build shared by the tests that only read it.
class BuiltCourse : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pointer is set before the build is checked, so TearDownTestSuite has the object to
    // delete even when the build fails. Tests of this suite must not change the course, since they
    // share it and may run in any order.
    s_course = new Course();
    ASSERT_EQ(s_course->Build(), 0) << s_course->Errors();
  }
  static void TearDownTestSuite() {
    delete s_course;
    s_course = nullptr;
  }
  static Course* s_course;
};
Course* BuiltCourse::s_course = nullptr;

TEST_F(BuiltCourse, MakesTheExpectedTree) {
  // Eight fixed names, and three for each of the six recordings, make 26. The sets are compared
  // for equality, so a stray file fails the test as much as an absent one. The folder is not
  // walked recursively: the records' folder counts as one name.
  std::set<std::string> expected = {"course.m3u8", "course-20wpm-f12.m3u8", "course-25wpm.m3u8",
                                    "feed.xml",    "answer-sheets.pdf",     "answer-keys.pdf",
                                    "course.json", ".sorvane-course"};
  for (const std::string& audio : kAudio) {
    // Cuts the four characters of ".mp3": "01-koch-2-25wpm.mp3" gives "01-koch-2-25wpm", the stem
    // shared by the recording's two keys.
    const std::string stem = audio.substr(0, audio.size() - 4);
    expected.insert({audio, stem + ".vtt", stem + ".txt"});
  }
  std::set<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(s_course->Out())) {
    made.insert(entry.path().filename().string());
  }
  EXPECT_EQ(made, expected);
  // A minute of Koch groups: the plain key holds the groups the timed one cues.
  EXPECT_GT(s_course->Read("01-koch-2-25wpm.txt").size(), 60u);
  EXPECT_EQ(Words(s_course->Read("03-lesson-25wpm.txt")), Words("CQ CQ DE JA1ABC JA1ABC K"));
  // The lesson in the cue file is the Koch lesson's number, 3, and not its place in the course,
  // which is 2 as the file name's "02-" shows.
  EXPECT_NE(s_course->Read("02-koch-3-25wpm.vtt").find("kind=koch lesson=3 speed=25 unit=wpm"),
            std::string::npos);
}

TEST_F(BuiltCourse, TagsTheCourseAsAlbumAndThePlaceAsTrack) {
  if (!HasTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (size_t i = 0; i < kAudio.size(); ++i) {
    const std::string tags =
        ShellOutput("ffprobe -v error -show_entries format_tags=album,track,title -of default=nw=1 '" +
                    s_course->Path(kAudio[i]) + "'");
    // The newline ends the value, so that "track=1" would not be found in "track=10". The track
    // counts recordings and not lessons: kAudio[3] belongs to lesson 2 but is track 4.
    EXPECT_NE(tags.find("TAG:album=Club course\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:track=" + std::to_string(i + 1) + "\n"), std::string::npos) << tags;
  }
}

TEST_F(BuiltCourse, FeedIsRssWithTheITunesTagsAndTheFilesTrueSizesAndLengths) {
  // Elements are told apart by the namespace's address, because the prefix a feed binds to it is
  // free to differ.
  const QString itunes = QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd");
  QXmlStreamReader xml(QByteArray::fromStdString(s_course->Read("feed.xml")));
  // Each call to readNextStartElement goes one level down or on to the next sibling, and returns
  // false at the parent's end tag. The loops below must therefore consume each child whole, with
  // readElementText or skipCurrentElement. Otherwise the child's own end tag would end the loop
  // early.
  ASSERT_TRUE(xml.readNextStartElement());
  ASSERT_EQ(xml.name(), QStringLiteral("rss"));
  EXPECT_EQ(xml.attributes().value(QStringLiteral("version")), QStringLiteral("2.0"));
  ASSERT_TRUE(xml.readNextStartElement());
  ASSERT_EQ(xml.name(), QStringLiteral("channel"));
  std::map<std::string, std::string> channel;
  struct Item {
    std::map<std::string, std::string> fields;  // "title", "itunes:duration", "enclosure.url"...
  };
  std::vector<Item> items;
  while (xml.readNextStartElement()) {
    // The prefix keeps apart elements with the same local name. Without it the Atom link would
    // take the place of the plain RSS link in the map.
    const std::string prefix = xml.namespaceUri() == itunes ? "itunes:"
                               : xml.namespaceUri() == QStringLiteral("http://www.w3.org/2005/Atom") ? "atom:"
                                                                                                     : "";
    if (xml.name() != QStringLiteral("item")) {
      const std::string name = prefix + xml.name().toString().toStdString();
      // These two carry their value in an attribute and not in their text. Skipping the element
      // also passes over nested categories, on which readElementText would raise an error.
      if (name == "itunes:category" || name == "atom:link") {
        const QString attribute = name == "atom:link" ? QStringLiteral("href") : QStringLiteral("text");
        channel[name] = xml.attributes().value(attribute).toString().toStdString();
        xml.skipCurrentElement();
      } else {
        channel[name] = xml.readElementText().toStdString();
      }
      continue;
    }
    Item item;
    while (xml.readNextStartElement()) {
      const std::string name =
          (xml.namespaceUri() == itunes ? "itunes:" : "") + xml.name().toString().toStdString();
      if (name == "enclosure") {
        // The attributes become fields of their own, so url is found as "enclosure.url", next to
        // the item's plain text fields.
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          item.fields["enclosure." + attribute.name().toString().toStdString()] =
              attribute.value().toString().toStdString();
        }
        xml.skipCurrentElement();
      } else {
        item.fields[name] = xml.readElementText().toStdString();
      }
    }
    items.push_back(item);
  }
  // Broken XML also makes readNextStartElement return false, so the loops would end as if the feed
  // were merely short. This check tells the two apart.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  for (const char* required :
       {"title", "link", "description", "language", "itunes:author", "itunes:category", "itunes:explicit"}) {
    // operator[] adds an empty string for a name the feed did not have, so an absent element and
    // an empty one fail alike.
    EXPECT_FALSE(channel[required].empty()) << required;
  }
  EXPECT_EQ(channel["title"], "Club course");
  EXPECT_EQ(channel["atom:link"], "https://example.org/cw/feed.xml");
  ASSERT_EQ(items.size(), kAudio.size());
  QDateTime previous;
  std::set<std::string> guids;
  for (size_t i = 0; i < items.size(); ++i) {
    std::map<std::string, std::string>& item = items[i].fields;
    EXPECT_EQ(item["enclosure.url"], "https://example.org/cw/" + kAudio[i]);
    EXPECT_EQ(item["enclosure.type"], "audio/mpeg");
    // The length of an enclosure is its size in bytes, compared here as text with the size of the
    // file on disk.
    EXPECT_EQ(item["enclosure.length"],
              std::to_string(std::filesystem::file_size(s_course->Path(kAudio[i]))));
    EXPECT_EQ(item["itunes:episode"], std::to_string(i + 1));
    // insert() reports false in second when the value is already in the set, which makes a
    // repeated guid fail.
    EXPECT_TRUE(guids.insert(item["guid"]).second) << item["guid"];
    // RFC 822, each item after the one before, so that apps keep the order.
    QString date = QString::fromStdString(item["pubDate"]);
    date.chop(6);  // " +0000"
    // The C locale reads the English names of days and months whatever the language of the
    // machine. The format has no place for a zone, which is why the offset was cut off first.
    const QDateTime when = QLocale::c().toDateTime(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << item["pubDate"];
    if (i > 0) {
      EXPECT_GT(when, previous);
    }
    previous = when;
    int hours = 0, minutes = 0, seconds = 0;
    // All three parts must be there, hours included: "0:01:02" gives 0, 1 and 2, which is 62
    // seconds. The feed holds whole seconds while ffprobe reports fractions, hence the tolerance
    // of one second below.
    ASSERT_EQ(std::sscanf(item["itunes:duration"].c_str(), "%d:%d:%d", &hours, &minutes, &seconds), 3);
    if (HasTool("ffprobe")) {
      const double probed =
          std::atof(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                s_course->Path(kAudio[i]) + "'")
                        .c_str());
      EXPECT_NEAR(hours * 3600 + minutes * 60 + seconds, probed, 1.0) << kAudio[i];
    }
  }
}

TEST_F(BuiltCourse, PlaylistsListTheFilesInCourseOrder) {
  const std::string all = s_course->Read("course.m3u8");
  EXPECT_TRUE(all.starts_with("#EXTM3U\n"));
  EXPECT_EQ(Listed(all), kAudio);
  // The playlist of one speed takes every second recording: the odd indexes for 25 WPM, the even
  // ones for 20/12.
  EXPECT_EQ(Listed(s_course->Read("course-25wpm.m3u8")),
            (std::vector<std::string>{kAudio[1], kAudio[3], kAudio[5]}));
  EXPECT_EQ(Listed(s_course->Read("course-20wpm-f12.m3u8")),
            (std::vector<std::string>{kAudio[0], kAudio[2], kAudio[4]}));
  // Each file after its length in whole seconds and its title.
  const std::vector<std::string> lines = Lines(all);
  // The header, the playlist's title, the first entry's #EXTINF line and its file name make at
  // least four lines, so lines[2] can be read below.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[2].starts_with("#EXTINF:")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(",Koch lesson 2, 20/12 WPM")) << lines[2];
  // "#EXTINF:" is eight characters long, so the number starts at offset 8, and atoi stops at the
  // comma after it: "#EXTINF:61,Koch..." gives 61. Lengths from 50 to 70 seconds pass.
  EXPECT_NEAR(std::atoi(lines[2].c_str() + 8), 60, 10) << lines[2];
}

TEST_F(BuiltCourse, CourseJsonNamesTheSheetsAndTheKeys) {
  // Text that is not JSON gives an empty object, whose values read as empty strings, so the
  // comparisons below fail without a crash.
  const QJsonObject course =
      QJsonDocument::fromJson(QByteArray::fromStdString(s_course->Read("course.json"))).object();
  EXPECT_EQ(course[QStringLiteral("sheets")].toString(), QStringLiteral("answer-sheets.pdf"));
  EXPECT_EQ(course[QStringLiteral("keys")].toString(), QStringLiteral("answer-keys.pdf"));
}

// Both documents from the course's real keys: a page for each file at
// least; the students' sheets hold no answer, the instructor's keys all.
TEST_F(BuiltCourse, AnswerSheetsAreBlankAndTheKeysHoldEveryAnswer) {
  for (const char* name : {"answer-sheets.pdf", "answer-keys.pdf"}) {
    // These first checks look at the raw bytes, so they also run on a machine without pdftotext.
    const std::string pdf = s_course->Read(name);
    ASSERT_TRUE(pdf.starts_with("%PDF-")) << name;
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos) << name;
    const size_t count = pdf.find("/Count ");
    ASSERT_NE(count, std::string::npos) << name;
    // "/Count " is seven characters long, and the number of pages follows it. The test asks for at
    // least six pages, one a recording, and not exactly six, because a long key may run over to
    // another page.
    EXPECT_GE(std::atoi(pdf.c_str() + count + 7), static_cast<int>(kAudio.size())) << name;
  }
  if (!HasTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::vector<std::string> sheets =
      Words(ShellOutput("pdftotext '" + s_course->Path("answer-sheets.pdf") + "' -"));
  const std::vector<std::string> keys =
      Words(ShellOutput("pdftotext '" + s_course->Path("answer-keys.pdf") + "' -"));
  const std::set<std::string> inSheets(sheets.begin(), sheets.end());
  const std::set<std::string> inKeys(keys.begin(), keys.end());
  for (const std::string& audio : kAudio) {
    // The answers come from the plain key the build wrote, so the groups need not be known here.
    // Whole words are compared: the answer "K" does not clash with "Koch" in a heading, but a
    // heading holding "K" as a word of its own would fail the test.
    for (const std::string& answer : Words(s_course->Read(audio.substr(0, audio.size() - 4) + ".txt"))) {
      EXPECT_FALSE(inSheets.contains(answer)) << answer;
      EXPECT_TRUE(inKeys.contains(answer)) << answer;
    }
  }
}

// The files a build writes last, after the recordings.
const std::vector<std::string> kLastWritten = {"course.m3u8", "course-20wpm-f12.m3u8", "course-25wpm.m3u8",
                                               "feed.xml",    "answer-sheets.pdf",     "answer-keys.pdf",
                                               "course.json"};

// Which file stands under a name: its inode and time.
std::pair<ino_t, int64_t> Identity(const std::string& path) {
  // Inode and time work together: the inode changes when a new file takes the name, the time when
  // the same file is written in place. The seconds are widened to 64 bits before they are
  // multiplied into nanoseconds. A path that cannot be read gives {0, 0}.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {0, 0};
  return {info.st_ino, static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// One step of a course's life after its first build, and the files written
// last that the next build must write again.
struct RebuildStep {
  // The label names the step in a failure message. An empty rewritten set means that the next
  // build must leave all these files alone.
  const char* label;
  std::function<void(Course&)> change;
  std::set<std::string> rewritten;
};

// The playlists, the feed, the sheets, the keys and course.json are written
// only when what they hold changed, or when they no longer hold what the
// build wrote.
TEST(CourseRebuild, WritesTheListsAndSheetsOnlyWhenWhatTheyHoldChanged) {
  const std::set<std::string> all(kLastWritten.begin(), kLastWritten.end());
  std::string retitled = kCourse;
  // The title goes in right after the heading's nine characters, and so belongs to the Koch 3
  // lesson alone.
  retitled.insert(retitled.find("[koch 3]\n") + 9, "title = Third letters\n");
  std::string renamed = retitled;
  // Made from retitled and not from kCourse, so this step changes the course's title and nothing
  // else. "Club course" is the 11 characters replaced.
  renamed.replace(renamed.find("Club course"), 11, "Club course 2");
  const std::string edited = "KMKMM MMKKM KKKMK\n";
  // The steps run in this order on one course, each starting from what the step before it left.
  // The last one shows that a key edited by hand has the sheets written again once, and not at
  // every later build.
  const RebuildStep steps[] = {
      {"NothingChanged", [](Course&) {}, {}},
      {"TheSheetsDeleted",
       [](Course& c) { std::filesystem::remove(c.Path("answer-sheets.pdf")); },
       {"answer-sheets.pdf"}},
      {"TheKeysCutShort",
       [](Course& c) { ASSERT_EQ(::truncate(c.Path("answer-keys.pdf").c_str(), 100), 0); },
       {"answer-keys.pdf"}},
      {"APlaylistChangedInPlace",
       [](Course& c) {
         // One character is swapped for another, so the playlist keeps its length and a look at
         // its size alone would not show the change.
         std::string list = c.Read("course.m3u8");
         list[list.find("#PLAYLIST")] = '%';
         c.Dir().Write("out/course.m3u8", list);
       },
       {"course.m3u8"}},
      {"ALessonTitled", [&](Course& c) { c.Dir().Write("course.ini", retitled); }, all},
      {"TheCourseRetitled", [&](Course& c) { c.Dir().Write("course.ini", renamed); }, all},
      {"AKeyEditedByHand",
       [&](Course& c) { c.Dir().Write("out/01-koch-2-25wpm.txt", edited); },
       {"answer-sheets.pdf", "answer-keys.pdf"}},
      {"NothingChangedAgain", [](Course&) {}, {}},
  };
  Course course;
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  for (const RebuildStep& step : steps) {
    SCOPED_TRACE(step.label);
    std::map<std::string, std::pair<ino_t, int64_t>> before;
    // Taken before the change, so a file that the step deletes is compared with the one that stood
    // there at the end of the last build.
    for (const std::string& name : kLastWritten) before[name] = Identity(course.Path(name));
    step.change(course);
    ASSERT_EQ(course.Build(), 0) << course.Errors();
    std::set<std::string> rewritten;
    for (const std::string& name : kLastWritten) {
      if (Identity(course.Path(name)) != before[name]) rewritten.insert(name);
    }
    EXPECT_EQ(rewritten, step.rewritten);
    // What was written again is whole, and holds what it is made of now.
    EXPECT_TRUE(course.Read("answer-keys.pdf").starts_with("%PDF-"));
    // Also shows that the '%' put into the playlist by one of the steps is gone again.
    EXPECT_TRUE(course.Read("course.m3u8").starts_with("#EXTM3U\n#PLAYLIST:"));
  }
  // The last checks look at the sum of the steps: the lesson's title and the course's new title
  // are both still in force at the end.
  EXPECT_NE(course.Read("feed.xml").find("<title>Third letters, 25 WPM</title>"), std::string::npos);
  EXPECT_NE(course.Read("course.json").find("\"title\": \"Club course 2\""), std::string::npos);
  if (HasTool("pdftotext")) {
    // "MMKKM" is the second group of the key edited by hand: the instructor's document follows the
    // key as it stands on disk.
    EXPECT_NE(ShellOutput("pdftotext '" + course.Path("answer-keys.pdf") + "' -").find("MMKKM"),
              std::string::npos);
  }
}

TEST(CourseRebuild, RendersOnlyWhatChangedAndDropsWhatWentAway) {
  Course course;
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  std::map<std::string, ino_t> first;
  // A new inode is taken as the sign that a recording was made again, an unchanged one as the sign
  // that it was left alone.
  for (const std::string& audio : kAudio) first[audio] = Inode(course.Path(audio));

  ASSERT_EQ(course.Build(), 0) << course.Errors();
  // The tool counts recordings and not lessons: three lessons at two speeds are six.
  EXPECT_NE(course.Printed().find("6 files: 0 to render, 6 up to date"), std::string::npos)
      << course.Printed();
  for (const std::string& audio : kAudio) EXPECT_EQ(Inode(course.Path(audio)), first[audio]) << audio;

  // One lesson's section changes: its two files, and only they, are new.
  std::string toned = kCourse;
  toned.insert(toned.find("[koch 3]\n") + 9, "tone = 600\n");
  course.Dir().Write("course.ini", toned);
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_NE(course.Printed().find("6 files: 2 to render, 4 up to date"), std::string::npos)
      << course.Printed();
  for (const std::string& audio : kAudio) {
    // Both sides are yes or no, so the line fails in two cases: when a "02-" file was not renewed,
    // and when any other file was.
    EXPECT_EQ(Inode(course.Path(audio)) != first[audio], audio.starts_with("02-")) << audio;
    first[audio] = Inode(course.Path(audio));
  }
  // Back to the first course file. The inodes are taken again after this build, so the next
  // comparison sees the change of the text and nothing from the tone.
  course.Dir().Write("course.ini", kCourse);
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  for (const std::string& audio : kAudio) first[audio] = Inode(course.Path(audio));

  // The text of one lesson changes: its two files, and only they, are new.
  course.Dir().Write("lesson.txt", "CQ CQ DE JH1XYZ K\n");
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_NE(course.Printed().find("6 files: 2 to render, 4 up to date"), std::string::npos)
      << course.Printed();
  for (const std::string& audio : kAudio) {
    EXPECT_EQ(Inode(course.Path(audio)) != first[audio], audio.starts_with("03-")) << audio;
  }
  EXPECT_EQ(Words(course.Read("03-lesson-20wpm-f12.txt")), Words("CQ CQ DE JH1XYZ K"));

  // A missing key is made again with its recording.
  std::filesystem::remove(course.Path("01-koch-2-25wpm.vtt"));
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_NE(course.Printed().find("rendered 01-koch-2-25wpm.mp3"), std::string::npos) << course.Printed();
  EXPECT_TRUE(std::filesystem::exists(course.Path("01-koch-2-25wpm.vtt")));

  // Lesson 3 leaves the course: its files go, the text lesson takes place 2.
  // What else the last course.json lists is no file the build made, and stays.
  course.Dir().Write("out/notes.txt", "mine\n");
  std::string json = course.Read("course.json");
  const std::string dropped = "\"txt\": \"02-koch-3-25wpm.txt\"";
  ASSERT_NE(json.find(dropped), std::string::npos) << json;
  // The list of the last build now claims notes.txt as the plain key of a lesson that is about to
  // go. A cleanup that took course.json at its word would delete the user's file.
  json.replace(json.find(dropped), dropped.size(), "\"txt\": \"notes.txt\"");
  course.Dir().Write("out/course.json", json);
  std::string ini = kCourse;
  // With the nine characters of "[koch 3]\n" gone, the text lesson moves from place 3 to 2. Its
  // files change from "03-lesson-..." to "02-lesson-...", so the old names must go as well as
  // those of Koch 3.
  ini.erase(ini.find("[koch 3]\n"), 9);
  course.Dir().Write("course.ini", ini);
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_FALSE(std::filesystem::exists(course.Path("02-koch-3-25wpm.mp3")));
  EXPECT_FALSE(std::filesystem::exists(course.Path("02-koch-3-25wpm.vtt")));
  EXPECT_FALSE(std::filesystem::exists(course.Path("03-lesson-25wpm.mp3")));
  EXPECT_TRUE(std::filesystem::exists(course.Path("notes.txt")));
  EXPECT_EQ(Listed(course.Read("course.m3u8")),
            (std::vector<std::string>{"01-koch-2-20wpm-f12.mp3", "01-koch-2-25wpm.mp3",
                                      "02-lesson-20wpm-f12.mp3", "02-lesson-25wpm.mp3"}));
}

TEST(CourseCarousel, StartsThePlaylistsAndTheFeedAtTheLesson) {
  Course course;
  // The start is a lesson's place and not a recording's, so 2 begins at kAudio[2]. The order then
  // wraps round: lessons 2, 3 and 1, with no recording left out.
  ASSERT_EQ(course.Build({"--start", "2"}), 0) << course.Errors();
  EXPECT_EQ(Listed(course.Read("course.m3u8")),
            (std::vector<std::string>{kAudio[2], kAudio[3], kAudio[4], kAudio[5], kAudio[0], kAudio[1]}));
  const std::string feed = course.Read("feed.xml");
  EXPECT_LT(feed.find(kAudio[2]), feed.find(kAudio[0]));
  EXPECT_NE(feed.find("<itunes:episode>1</itunes:episode>"), std::string::npos);

  std::string out;
  std::string err;
  // One past the last place. The limit is the three lessons, not the six recordings, and a bad
  // argument exits with 2, where a build that fails exits with 1.
  EXPECT_EQ(
      RunTool({"--course", course.Dir().File("course.ini"), "--out", course.Out(), "--start", "4"}, out, err),
      2);
  EXPECT_NE(err.find("--start takes a lesson's place from 1 to 3"), std::string::npos) << err;
}

// A text the export refuses: the other files are made, and no playlist or
// feed names a file that is not there.
TEST(CourseBuild, AFileThatCannotBeMadeLeavesNoPlaylist) {
  Course course;
  // The length is given because the bytes hold zeros: without it the string would end after the
  // first four. The count is 2 letters, 2 control bytes, 3 zeros and the 6 letters of "binary", 13
  // in all.
  course.Dir().Write("lesson.txt", std::string("PK\x03\x04\0\0\0binary", 13));
  EXPECT_EQ(course.Build(), 1);
  EXPECT_NE(course.Errors().find("is not a practice text"), std::string::npos) << course.Errors();
  EXPECT_NE(course.Errors().find("'03-lesson-25wpm.mp3' was not made"), std::string::npos) << course.Errors();
  EXPECT_TRUE(std::filesystem::exists(course.Path(kAudio[0])));
  EXPECT_FALSE(std::filesystem::exists(course.Path("03-lesson-25wpm.mp3")));
  // This is the first build in the folder, so none of these can be left over from an earlier one.
  for (const char* name :
       {"course.m3u8", "feed.xml", "course.json", "answer-sheets.pdf", "answer-keys.pdf"}) {
    EXPECT_FALSE(std::filesystem::exists(course.Path(name))) << name;
  }
}

// What a folder holds, name by name, links not followed, the records'
// folder included.
std::map<std::string, std::string> Tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(item.path(), folder).string();
    // The link test comes first because is_regular_file follows links and would take a link to a
    // file for the file itself. Folders and FIFOs are recorded without being read: opening a FIFO
    // to read would wait for a writer.
    tree[name] = item.is_symlink()        ? "link to " + std::filesystem::read_symlink(item.path()).string()
                 : item.is_regular_file() ? TempDir::Read(item.path().string())
                                          : "(other)";
  }
  return tree;
}

// A shared folder others may write to holds links, folders and FIFOs under
// the build's own names: the build refuses before it makes anything, names
// what it refused, and nothing outside the folder changes.
struct HostileFolder {
  // The name is a path inside the output folder, and said is what the error message must call the
  // thing found under it.
  const char* label;
  const char* name;
  const char* prepared;  // what stands under the name: "link", "folder", "fifo"
  bool afterABuild;      // the name is one inside the records' folder
  const char* said;
};

class HostileCourseFolders : public testing::TestWithParam<HostileFolder> {};

TEST_P(HostileCourseFolders, AreRefusedWithNothingWrittenAnywhere) {
  const HostileFolder& hostile = GetParam();
  Course course;
  // The file and the empty folder the links aim at lie outside the output folder. If the build
  // wrote through a link, the change would show up here.
  const std::string victim = course.Dir().Write("victim.txt", "the user's own file\n");
  const std::string victimFolder = course.Dir().File("elsewhere");
  std::filesystem::create_directories(victimFolder);
  // A first build makes the records' folder and its real files, one of which the case then
  // replaces.
  if (hostile.afterABuild) {
    ASSERT_EQ(course.Build(), 0) << course.Errors();
  }
  std::filesystem::create_directories(course.Out());
  const std::string at = course.Path(hostile.name);
  // Nothing may stand under the name when the link or FIFO is made, or making it would fail. When
  // there is no such file, remove does nothing.
  std::filesystem::remove(at);
  // The string_view is needed: == on two const char* would compare their addresses and not their
  // text.
  if (std::string_view(hostile.prepared) == "link") {
    // The records' folder needs a link to a folder, since a build that followed it would put files
    // there. The other names get a link to a file, whose text would change.
    std::filesystem::create_symlink(
        std::string_view(hostile.name) == ".sorvane-course" ? victimFolder : victim, at);
  } else if (std::string_view(hostile.prepared) == "folder") {
    std::filesystem::create_directories(at);
  } else {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
  }
  // Taken with the trap already in place, so the comparison at the end also shows that the link,
  // folder or FIFO was neither removed nor replaced.
  const std::map<std::string, std::string> before = Tree(course.Out());

  EXPECT_EQ(course.Build(), 1);
  // The message is matched from the end of the quoted name on, as in "feed.xml' is a folder".
  EXPECT_NE(course.Errors().find(std::string(hostile.name) + "' is " + hostile.said), std::string::npos)
      << course.Errors();
  EXPECT_NE(course.Errors().find("nothing was written"), std::string::npos) << course.Errors();
  EXPECT_EQ(TempDir::Read(victim), "the user's own file\n");
  EXPECT_TRUE(std::filesystem::is_empty(victimFolder));
  EXPECT_EQ(Tree(course.Out()), before);
}

// The label becomes part of the test's name, so it must be unique in the table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileCourseFolders,
    testing::Values(
        HostileFolder{"LinkAsPlainKey", "01-koch-2-20wpm-f12.txt", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsKey", "01-koch-2-25wpm.vtt", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsRecording", "03-lesson-25wpm.mp3", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsPlaylist", "course.m3u8", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsSpeedPlaylist", "course-25wpm.m3u8", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsFeed", "feed.xml", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsCourseJson", "course.json", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsSheets", "answer-sheets.pdf", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsKeys", "answer-keys.pdf", "link", false, "a symbolic link"},
        HostileFolder{"LinkAsRecordOfTheLists", ".sorvane-course/outputs.stamp", "link", true,
                      "a symbolic link"},
        HostileFolder{"LinkAsRecordsFolder", ".sorvane-course", "link", false, "a symbolic link"},
        HostileFolder{"LinkInsideRecordsFolder", ".sorvane-course/02-koch-3-25wpm.stamp", "link", true,
                      "a symbolic link"},
        HostileFolder{"FolderAsFeed", "feed.xml", "folder", false, "a folder"},
        HostileFolder{"FifoAsPlainKey", "02-koch-3-25wpm.txt", "fifo", false, "a FIFO"},
        HostileFolder{"FifoInsideRecordsFolder", ".sorvane-course/01-koch-2-25wpm.stamp", "fifo", true,
                      "a FIFO"}),
    [](const testing::TestParamInfo<HostileFolder>& param) { return std::string(param.param.label); });

// Links under four of the build's names all aim at one file beside the
// folder: every one is named, and the file keeps its bytes.
TEST(CourseBuild, LinksUnderItsNamesAreAllNamedAndNothingIsWrittenThroughThem) {
  Course course;
  const std::string victim = course.Dir().Write("victim1.txt", "mine\n");
  std::filesystem::create_directories(course.Out());
  // A relative link is resolved from the folder it lies in, so "../victim1.txt" leads from "out"
  // to the file beside it.
  for (const char* name : {"01-koch-2-25wpm.txt", "course.m3u8", "feed.xml", "course.json"})
    std::filesystem::create_symlink("../victim1.txt", course.Path(name));
  EXPECT_EQ(course.Build(), 1);
  // One run must report all four, so the check may not stop at the first name it refuses.
  for (const char* name : {"01-koch-2-25wpm.txt", "course.m3u8", "feed.xml", "course.json"})
    EXPECT_NE(course.Errors().find(std::string(name) + "' is a symbolic link"), std::string::npos) << name;
  EXPECT_EQ(TempDir::Read(victim), "mine\n");
  // Not even the records' folder is there, which shows that the names are checked before anything
  // is made.
  EXPECT_FALSE(std::filesystem::exists(course.Path(".sorvane-course")));
}

// The folder itself may be a link the user made.
TEST(CourseBuild, BuildsIntoAFolderThatIsALink) {
  Course course;
  std::filesystem::create_directories(course.Dir().File("real"));
  // The refusal of links is for the names inside the folder. The output folder may itself be one,
  // and the build must write to where it leads without putting a real folder in its place.
  std::filesystem::create_symlink(course.Dir().File("real"), course.Out());
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_TRUE(std::filesystem::is_symlink(course.Out()));
  EXPECT_TRUE(std::filesystem::is_regular_file(course.Dir().File("real/course.json")));
}

// What course.json says of each file: its size and the hash of its bytes.
struct Listing {
  uint64_t bytes = 0;
  std::string sha256;
};

// Flattens the list: each entry under "files" has a "contents" object that maps a file name to its
// size and hash, and all of them go into one map by name. Text that cannot be parsed gives an
// empty map.
std::map<std::string, Listing> ListedContents(const std::string& json) {
  std::map<std::string, Listing> listed;
  const QJsonArray files =
      QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()[QStringLiteral("files")].toArray();
  for (const QJsonValue& file : files) {
    const QJsonObject contents = file.toObject()[QStringLiteral("contents")].toObject();
    for (const QString& name : contents.keys()) {
      const QJsonObject record = contents[name].toObject();
      // JSON numbers are read as doubles, which are exact for whole numbers up to 2^53, far above
      // the size of these files.
      listed[name.toStdString()] = {static_cast<uint64_t>(record[QStringLiteral("bytes")].toDouble()),
                                    record[QStringLiteral("sha256")].toString().toStdString()};
    }
  }
  return listed;
}

// The hash is in lower-case hexadecimal, and the comparison with course.json is letter by letter.
std::string Sha256Of(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// A rebuild keeps a key the instructor edited, renders a recording that was
// cut or deleted, and lists only files that are whole.
TEST(CourseRebuild, KeepsWhatWasEditedAndRendersWhatIsBroken) {
  Course course;
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  const std::string edited = "01-koch-2-25wpm.txt";
  // Three kinds of damage before one build: a plain key edited, one recording cut to 100 bytes and
  // another deleted. The last two must be rendered. The lesson with the edited key counts among
  // the four that are up to date.
  course.Dir().Write("out/" + edited, "my own notes\n");
  ASSERT_EQ(::truncate(course.Path(kAudio[2]).c_str(), 100), 0);
  std::filesystem::remove(course.Path(kAudio[4]));

  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_NE(course.Printed().find("6 files: 2 to render, 4 up to date"), std::string::npos)
      << course.Printed();
  EXPECT_NE(course.Errors().find("kept " + edited + ": changed since the last build"), std::string::npos)
      << course.Errors();
  EXPECT_EQ(course.Read(edited), "my own notes\n");
  // The cut file had 100 bytes, so a size above 1000 shows that the recording was made anew.
  EXPECT_GT(std::filesystem::file_size(course.Path(kAudio[2])), 1000u);
  EXPECT_TRUE(std::filesystem::exists(course.Path(kAudio[4])));
  // Every recording course.json lists is whole: its size and bytes are
  // those listed (the edited key stays listed as what the build wrote).
  for (const auto& [name, listing] : ListedContents(course.Read("course.json"))) {
    if (name == edited) continue;
    EXPECT_EQ(std::filesystem::file_size(course.Path(name)), listing.bytes) << name;
    EXPECT_EQ(Sha256Of(course.Read(name)), listing.sha256) << name;
  }

  // The lesson must be made again (its tone changed): the edited key
  // would be lost, so that lesson is refused, and the key stays.
  std::string toned = kCourse;
  // The tone affects both speeds of the first lesson, but the edited key belongs to the 25 WPM
  // recording, the one the error must name.
  toned.insert(toned.find("[koch 2]\n") + 9, "tone = 600\n");
  course.Dir().Write("course.ini", toned);
  EXPECT_EQ(course.Build(), 1);
  EXPECT_NE(course.Errors().find("cannot render '01-koch-2-25wpm.mp3' again: '" + edited + "' was changed"),
            std::string::npos)
      << course.Errors();
  EXPECT_EQ(course.Read(edited), "my own notes\n");

  // The lesson leaves the course: its files go, but for the edited key.
  std::string ini = kCourse;
  // Cut from kCourse, so the tone set above is gone too. Koch 3 now takes the first place, and no
  // file of this course has the stem "01-koch-2-25wpm" any more.
  ini.erase(ini.find("[koch 2]\n"), 9);
  course.Dir().Write("course.ini", ini);
  // Keeping the edited key is reported among the errors, yet the build succeeds. This differs from
  // the refusal above, where a recording the course needs could not be made.
  ASSERT_EQ(course.Build(), 0) << course.Errors();
  EXPECT_NE(course.Errors().find("kept " + edited + ": changed since the last build"), std::string::npos)
      << course.Errors();
  EXPECT_EQ(course.Read(edited), "my own notes\n");
  // The edit protects the plain key alone: the recording and the timed key with the same stem are
  // removed.
  EXPECT_FALSE(std::filesystem::exists(course.Path(kAudio[1])));
  EXPECT_FALSE(std::filesystem::exists(course.Path("01-koch-2-25wpm.vtt")));
}

}  // namespace
