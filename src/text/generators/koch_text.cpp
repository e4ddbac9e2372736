// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/generators/koch_text.h"

#include "text/pellaton_doc.h"
#include "text/random_text.h"

void FillKochText(CPellatonDoc& doc, uint32_t lesson, uint32_t count) {
  const std::string_view characters = kKochOrder.substr(0, lesson);
  doc.ClearText();
  for (uint32_t i = 0; i < count; ++i) {
    const bool endOfGroup = i % (kKochGroupLength + 1) == kKochGroupLength;
    doc.AppendChar(
        endOfGroup ? ' '
                   : characters[static_cast<size_t>(CRandomText::Draw(static_cast<int>(characters.size())))]);
  }
}
