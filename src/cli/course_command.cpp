// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/course_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <ostream>

#include "cli/command_line.h"
#include "course/course_build.h"
#include "course/course_manifest.h"
#include "platform/process/exit_status.h"

int RunCourse(const CommandLine& line, std::ostream& out, std::ostream& err) {
  struct stat info {};
  if (::stat(line.course.c_str(), &info) != 0 || ::access(line.course.c_str(), R_OK) != 0) {
    ProgramLine(err) << "cannot read the course file '" << line.course << "': " << std::strerror(errno);
    return kExitFailure;
  }
  CourseManifest manifest;
  std::string message;
  if (!LoadCourse(line.course, manifest, message)) {
    err << message << "nothing is written\n";
    return kExitUsage;
  }
  CourseBuildOptions options;
  options.out = line.courseOut.empty() ? manifest.folder : line.courseOut;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  options.jobs = line.jobs > 0 ? line.jobs : static_cast<uint32_t>(cores > 0 ? cores : 1);
  options.start = line.startLesson;
  return BuildCourse(manifest, options, out, err);
}
