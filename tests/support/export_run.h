// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/run_export.h"

// The export of the practice text file text into out, in the format out's
// extension names, with every other option at its default.
inline ExportJob ExportJobFor(const std::string& out, const std::string& text) {
  ExportJob job;
  job.output.path = out;
  job.output.format = AudioFormatForPath(out).value_or(AudioFormat::kWav);
  job.source.file = text;
  return job;
}

// Carries job out as the program does, its options checked together first
// (2 when they do not go together). What it says goes to err, a line each;
// generated practice's text to out. Returns the exit status.
inline int RunJob(ExportJob job, std::string& out, std::string& err) {
  out.clear();
  err.clear();
  if (const std::string error = Validate(job); !error.empty()) {
    err = error + '\n';
    return 2;
  }
  ExportReport report;
  report.say = [&err](const std::string& text, bool) { err += text + '\n'; };
  const int status = RunExport(job, report);
  out = report.generatedText;
  return status;
}

// The samples of an 8-bit WAV file the export wrote: all after its 44-byte
// header.
inline std::vector<uint8_t> WavSamples(const std::string& wav) {
  return wav.size() < 44 ? std::vector<uint8_t>{} : std::vector<uint8_t>(wav.begin() + 44, wav.end());
}
