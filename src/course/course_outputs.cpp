// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/course_outputs.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QXmlStreamWriter>
#include <cmath>

#include "course/course_build.h"
#include "course/course_manifest.h"
#include "res/version.h"

namespace {

// fromStdString reads the bytes as UTF-8, so titles with accents or kana reach the XML and JSON
// intact.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Vorbis and Opus share one type because both are carried in an Ogg container. The switch has no
// default, so a compiler can warn when a new format is not handled here.
const char* MimeType(AudioFormat format) {
  switch (format) {
    case AudioFormat::kMp3:
      return "audio/mpeg";
    case AudioFormat::kOggVorbis:
    case AudioFormat::kOpus:
      return "audio/ogg";
    case AudioFormat::kFlac:
      return "audio/flac";
    case AudioFormat::kWav:
      return "audio/wav";
  }
  return "application/octet-stream";
}

// RFC 822 as RSS wants it, in English whatever the locale.
QString Rfc822(const QDateTime& time) {
  // The offset is fixed text and nothing is converted, so time must already be in UTC, as Feed
  // makes it.
  return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

}  // namespace

std::string FeedDuration(double seconds) {
  // Rounding comes before the split, so 59.6 seconds gives 00:01:00 and not 00:00:60. 3725.2
  // becomes 3725: 1 hour, 62 % 60 = 2 minutes and 5 seconds.
  const long long whole = std::llround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// The manifest, entries and order are held by reference and must outlive this object; only
// published is copied. Each number in order is an index into entries, and each entry's file must
// point to a live CourseFile.
CourseOutputs::CourseOutputs(const CourseManifest& manifest, const std::vector<CourseEntry>& entries,
                             const std::vector<size_t>& order, const std::string& published)
    : m_manifest(manifest), m_entries(entries), m_order(order), m_published(published) {}

std::vector<std::pair<std::string, std::string>> CourseOutputs::Playlists() const {
  std::vector<std::pair<std::string, std::string>> lists;
  std::vector<CourseSpeed> speeds;
  // Speeds are gathered from the entries, not from m_order, so a different playing order leaves
  // the order of the playlists alone.
  for (const CourseEntry& entry : m_entries) {
    if (std::find(speeds.begin(), speeds.end(), entry.file->speed) == speeds.end())
      speeds.push_back(entry.file->speed);
  }
  // A null speed stands for the whole course: nothing is filtered out and the title carries no
  // speed.
  auto listOf = [this](const CourseSpeed* speed) {
    std::string text = "#EXTM3U\n";
    text += "#PLAYLIST:" + m_manifest.title +
            (speed != nullptr ? ", " + CourseSpeedText(*speed) : std::string()) + "\n";
    for (size_t index : m_order) {
      const CourseEntry& entry = m_entries[index];
      // Both fields of the speed must match, so 15 WPM and 15/10 WPM go to separate playlists.
      if (speed != nullptr && !(entry.file->speed == *speed)) continue;
      text += "#EXTINF:" + std::to_string(std::llround(entry.seconds)) + "," + entry.file->title + "\n";
      text += entry.audio + "\n";
    }
    return text;
  };
  // The full playlist is added first, ahead of those for one speed.
  lists.emplace_back(kCoursePlaylistName, listOf(nullptr));
  for (const CourseSpeed& speed : speeds)
    lists.emplace_back("course-" + SpeedLabel(speed) + ".m3u8", listOf(&speed));
  return lists;
}

// The writer streams straight into bytes, so the order of the calls is the order of the document,
// and each writeStartElement needs its own writeEndElement.
std::string CourseOutputs::Feed() const {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("rss"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
  // Both namespaces are declared on the root element, before any child, so that later elements use
  // the itunes and atom prefixes instead of ones the writer makes up.
  xml.writeNamespace(QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd"), QStringLiteral("itunes"));
  const QString itunes = QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd");
  const QString atom = QStringLiteral("http://www.w3.org/2005/Atom");
  xml.writeNamespace(atom, QStringLiteral("atom"));
  xml.writeStartElement(QStringLiteral("channel"));
  // RSS requires a channel description, so an empty one is replaced. The number in it counts
  // lessons, not files: one lesson at three speeds counts once.
  const QString description = m_manifest.description.empty()
                                  ? Q(m_manifest.title + ": " + std::to_string(m_manifest.lessons.size()) +
                                      " lessons of Morse code to copy by ear")
                                  : Q(m_manifest.description);
  xml.writeTextElement(QStringLiteral("title"), Q(m_manifest.title));
  xml.writeTextElement(QStringLiteral("link"), Q(m_manifest.baseUrl));
  xml.writeTextElement(QStringLiteral("description"), description);
  xml.writeTextElement(QStringLiteral("language"), Q(m_manifest.language));
  xml.writeTextElement(QStringLiteral("generator"), Q(std::string("Sorvane ") + kSorvaneRelease));
  // Where the feed itself lives, as feed readers and validators ask.
  xml.writeEmptyElement(atom, QStringLiteral("link"));
  // Attributes written after writeEmptyElement belong to that element until something else is
  // written. The base address ends in '/', so the name is simply appended.
  xml.writeAttribute(QStringLiteral("href"), Q(m_manifest.baseUrl + kFeedName));
  xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("self"));
  xml.writeAttribute(QStringLiteral("type"), QStringLiteral("application/rss+xml"));
  if (!m_manifest.author.empty())
    xml.writeTextElement(itunes, QStringLiteral("author"), Q(m_manifest.author));
  xml.writeTextElement(itunes, QStringLiteral("summary"), description);
  xml.writeTextElement(itunes, QStringLiteral("type"), QStringLiteral("serial"));
  xml.writeTextElement(itunes, QStringLiteral("explicit"), QStringLiteral("false"));
  xml.writeEmptyElement(itunes, QStringLiteral("category"));
  xml.writeAttribute(QStringLiteral("text"), QStringLiteral("Education"));
  // published has to be a valid ISO date: the dates of all items are counted from this midnight.
  const QDateTime first(QDate::fromString(Q(m_published), Qt::ISODate), QTime(0, 0), Qt::UTC);
  int episode = 0;
  for (size_t index : m_order) {
    const CourseEntry& entry = m_entries[index];
    xml.writeStartElement(QStringLiteral("item"));
    xml.writeTextElement(QStringLiteral("title"), Q(entry.file->title));
    xml.writeTextElement(QStringLiteral("description"), Q(entry.file->title + " (" + m_manifest.title +
                                                          "); the key is " + entry.file->stem + ".txt"));
    xml.writeEmptyElement(QStringLiteral("enclosure"));
    xml.writeAttribute(QStringLiteral("url"), Q(m_manifest.baseUrl + entry.audio));
    xml.writeAttribute(QStringLiteral("length"), QString::number(entry.bytes));
    xml.writeAttribute(QStringLiteral("type"), QString::fromLatin1(MimeType(m_manifest.format)));
    xml.writeStartElement(QStringLiteral("guid"));
    xml.writeAttribute(QStringLiteral("isPermaLink"), QStringLiteral("false"));
    // The guid joins the file name and the start of its hash. An unchanged file keeps its guid,
    // while a new hash makes podcast apps see a new episode. It is no address, hence isPermaLink
    // is false.
    xml.writeCharacters(Q(entry.audio + "#" + entry.hash.substr(0, 16)));
    xml.writeEndElement();
    // episode still counts from 0 here, so the first item is dated 00:00 and the third 00:02.
    xml.writeTextElement(QStringLiteral("pubDate"), Rfc822(first.addSecs(60LL * episode)));
    xml.writeTextElement(itunes, QStringLiteral("duration"), Q(FeedDuration(entry.seconds)));
    // The increment makes the number start at 1. It must stay after the date above, which needs
    // the old value.
    xml.writeTextElement(itunes, QStringLiteral("episode"), QString::number(++episode));
    xml.writeTextElement(itunes, QStringLiteral("episodeType"), QStringLiteral("full"));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes.toStdString();
}

std::string CourseOutputs::Json() const {
  QJsonObject course;
  course[QStringLiteral("title")] = Q(m_manifest.title);
  course[QStringLiteral("author")] = Q(m_manifest.author);
  course[QStringLiteral("generator")] = Q(std::string("Sorvane ") + kSorvaneRelease);
  course[QStringLiteral("published")] = Q(m_published);
  // The place of the lesson that comes first in the order, so an order beginning with lesson 4
  // gives 4. The empty case is split off because front() needs an element.
  course[QStringLiteral("start")] =
      m_order.empty() ? 1
                      : static_cast<int>(m_manifest.lessons[m_entries[m_order.front()].file->lesson].place);
  QJsonArray files;
  for (size_t index : m_order) {
    const CourseEntry& entry = m_entries[index];
    // CourseFile::lesson is an index from 0; the place written below counts from 1.
    const CourseLesson& lesson = m_manifest.lessons[entry.file->lesson];
    QJsonObject file;
    file[QStringLiteral("audio")] = Q(entry.audio);
    file[QStringLiteral("vtt")] = Q(entry.file->stem + ".vtt");
    file[QStringLiteral("txt")] = Q(entry.file->stem + ".txt");
    file[QStringLiteral("title")] = Q(entry.file->title);
    file[QStringLiteral("lesson")] = static_cast<int>(lesson.place);
    file[QStringLiteral("kind")] = Q(lesson.kind);
    // Zero means that no Koch lesson applies, and the key is then left out; farnsworth is treated
    // the same way.
    if (lesson.koch > 0) file[QStringLiteral("koch")] = static_cast<int>(lesson.koch);
    file[QStringLiteral("track")] = static_cast<int>(entry.file->track);
    file[QStringLiteral("wpm")] = static_cast<int>(entry.file->speed.wpm);
    if (entry.file->speed.farnsworth > 0)
      file[QStringLiteral("farnsworth")] = static_cast<int>(entry.file->speed.farnsworth);
    // JSON numbers are doubles here, which hold whole byte counts exactly up to 2^53.
    file[QStringLiteral("bytes")] = static_cast<double>(entry.bytes);
    // Kept to the millisecond: 65.43218 is written as 65.432.
    file[QStringLiteral("seconds")] = std::round(entry.seconds * 1000) / 1000;
    file[QStringLiteral("hash")] = Q(entry.hash);
    // What the build wrote, so that a later build removes or keeps only
    // what is still its own.
    QJsonObject contents;
    for (const auto& [name, content] : entry.contents) {
      QJsonObject record;
      record[QStringLiteral("bytes")] = static_cast<double>(content.bytes);
      record[QStringLiteral("sha256")] = Q(content.sha256);
      contents[Q(name)] = record;
    }
    // Qt's JSON objects are stored by value, so each one is filled before it goes into its parent.
    file[QStringLiteral("contents")] = contents;
    files.append(file);
  }
  course[QStringLiteral("files")] = files;
  QJsonArray playlists;
  // Playlists are built again just for their names, which keeps this list in step with what
  // Playlists returns.
  for (const auto& [name, text] : Playlists()) playlists.append(Q(name));
  course[QStringLiteral("playlists")] = playlists;
  if (!m_manifest.baseUrl.empty()) course[QStringLiteral("feed")] = QString::fromLatin1(kFeedName);
  course[QStringLiteral("sheets")] = QString::fromLatin1(kSheetsName);
  course[QStringLiteral("keys")] = QString::fromLatin1(kKeysName);
  return QJsonDocument(course).toJson().toStdString();
}
