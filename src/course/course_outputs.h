// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CourseEntry;
struct CourseManifest;

inline constexpr const char* kFeedName = "feed.xml";
inline constexpr const char* kSheetsName = "answer-sheets.pdf";
inline constexpr const char* kKeysName = "answer-keys.pdf";
inline constexpr const char* kCoursePlaylistName = "course.m3u8";
inline constexpr const char* kCourseJsonName = "course.json";

// The course's lists of its files, in the order given (CarouselOrder), as
// text: the playlists, the podcast feed and course.json. Every name in them
// is one the program made, relative to the course's folder.
class CourseOutputs {
 public:
  // entries by file, as the manifest lists them; published: YYYY-MM-DD, the
  // first item's date.
  CourseOutputs(const CourseManifest& manifest, const std::vector<CourseEntry>& entries,
                const std::vector<size_t>& order, const std::string& published);

  // (name, text): "course.m3u8" with every file, then one per speed,
  // "course-20wpm.m3u8", in the order the speeds first appear. UTF-8
  // extended M3U: #EXTINF with the whole seconds and the title, then the
  // file's name.
  std::vector<std::pair<std::string, std::string>> Playlists() const;
  // RSS 2.0 with the iTunes tags: one item per file, its enclosure under
  // the base address with its size in bytes and MIME type, its length as
  // itunes:duration (H:MM:SS), its episode number, and a date one minute
  // after the one before, from published at 00:00 UTC on, so that podcast
  // apps list the items in course order.
  std::string Feed() const;
  // Everything for programs: the course, its lessons' files with their keys,
  // sizes, lengths and hashes, the playlists, the feed, the students' sheets
  // and the instructor's keys.
  std::string Json() const;

 private:
  const CourseManifest& m_manifest;
  const std::vector<CourseEntry>& m_entries;
  const std::vector<size_t>& m_order;
  std::string m_published;
};

// "00:01:05" for 65.4 seconds (to the nearest second).
std::string FeedDuration(double seconds);
