// SPDX-License-Identifier: GPL-3.0-or-later
// The export layer linked alone, without the window's libraries or Qt
// Widgets: it makes a Koch lesson and its key in a folder of its own and
// says whether both came out.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/export_job.h"
#include "export/run_export.h"

int main() {
  char folder[] = "/tmp/sorvane-layer-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  ExportJob job;
  job.source.koch = 5;
  job.source.count = 40;
  job.seed = 1;
  job.output.path = std::string(folder) + "/lesson.wav";
  job.key.path = std::string(folder) + "/lesson.vtt";
  ExportReport report;
  report.say = [](const std::string& text, bool) { std::fprintf(stderr, "%s\n", text.c_str()); };
  const int status = RunExport(job, report);
  const bool made = status == 0 && std::filesystem::file_size(job.output.path) > 44 &&
                    std::filesystem::file_size(job.key.path) > 0 && report.generatedText.size() >= 40;
  std::filesystem::remove_all(folder);
  std::printf("%s\n", made ? "the export layer renders alone" : "the export layer failed alone");
  return made ? 0 : 1;
}
