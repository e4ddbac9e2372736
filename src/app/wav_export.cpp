/*
 * Renders a document's practice text into a WAV file with the live sounder and, separately, loads
 * a text file as file input. The sounder writes to a WaveOut whose buffers go straight into the
 * file writer, so RenderToWav needs no sound device and no waiting between characters. The
 * document's play position is shared state: rendering starts there and moves it towards the end.
 */
#include "app/wav_export.h"

#include <cstring>
#include <memory>

#include "app/practice_text.h"
#include "platform/wav_file.h"
#include "platform/wave_out.h"
#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"

namespace {

// A device that plays nothing: every buffer goes straight into the WAV file
// and is done at once.
class WavFileWaveOut final : public WaveOut {
 public:
  explicit WavFileWaveOut(WavFileWriter& writer) : m_writer(writer) {}
  int Open() override { return kWaveOutOk; }
  int PrepareHeader(WaveHeader& /*header*/) override { return kWaveOutOk; }
  // A failed append leaves the done flag unset, which keeps the sounder busy; RenderToWav takes
  // that as the write error.
  int Write(WaveHeader& header) override {
    if (!m_writer.Append(header.data, header.length)) return kWaveOutNoDevice;
    header.flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
    return kWaveOutOk;
  }

 private:
  WavFileWriter& m_writer;
};

}  // namespace

bool RenderToWav(CPellatonDoc& doc, uint32_t speed, uint32_t tone, const std::string& path,
                 std::string& error) {
  WavFileWriter writer;
  if (!writer.Open(path)) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // Declared after writer, so it is destroyed first: its device holds a reference to writer.
  auto sound = std::make_unique<CMorseSound>(std::make_unique<WavFileWaveOut>(writer));
  sound->SetSpeed(speed);
  sound->SetTone(tone);
  for (char ch = doc.NextChar(); ch != 0; ch = doc.NextChar()) {
    sound->SendChar(ch);
    if (sound->IsBusy() != 0) {
      error = "cannot write '" + path + "': the disk is full or the recording is too long for a WAV file";
      return false;
    }
  }
  if (!writer.Finish()) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LoadFileInputText(CPellatonDoc& doc, const std::string& path, std::string& error) {
  std::string why;
  switch (LoadPracticeFile(doc, path, why)) {
    case PracticeFileLoad::kCannotOpen:
      error = "cannot open '" + path + "': not a readable regular file";
      return false;
    case PracticeFileLoad::kReadError:
      error = "cannot read '" + path + "': " + why;
      return false;
    case PracticeFileLoad::kLoaded:
      break;
  }
  BuildFileInputText(doc);
  return true;
}
