#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes a RIFF/WAVE file of 8-bit unsigned mono PCM at 44,100 samples per
// second. The samples go to a temporary file beside the target, which Finish
// renames over it once the header holds the final sizes; an abandoned or
// failed export leaves no partial file behind.
class WavFileWriter {
 public:
  // The most samples one file can hold: the RIFF sizes are 32-bit.
  static constexpr uint64_t kMaxSamples = 0xFFFFFFFFull - 36;

  WavFileWriter() = default;
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // False when the file cannot be created.
  bool Open(const std::string& path);
  // False on a write error or when the file would grow past kMaxSamples.
  bool Append(const uint8_t* samples, size_t count);
  // Writes the sizes into the header and puts the file in place.
  bool Finish();

  uint64_t SampleCount() const { return m_samples; }

 private:
  bool WriteHeader();
  void Abandon();

  std::FILE* m_file = nullptr;
  std::string m_target;
  std::string m_temporary;
  uint64_t m_samples = 0;
  bool m_failed = false;
};
