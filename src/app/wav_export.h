#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class CPellatonDoc;

// Renders the practice text of doc from its play position to its end through
// a real CMorseSound into a WAV file: each character's buffer right after the
// previous one, exactly the stream the sounder renders, without the gaps the
// timer adds while playing. Returns false and says why in error when the file
// cannot be written.
bool RenderToWav(CPellatonDoc& doc, uint32_t speed, uint32_t tone, const std::string& path,
                 std::string& error);

// Loads a practice text file into doc the way the file-input mode builds its
// text: a space, then the file's practice characters. False (with a reason in
// error) when the file cannot be opened or read.
bool LoadFileInputText(CPellatonDoc& doc, const std::string& path, std::string& error);
