// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/generators/koch_text.h"

#include "text/pellaton_doc.h"
#include "text/random_text.h"

char DrawKochChar(uint32_t lesson) {
  const std::string_view characters = kKochOrder.substr(0, lesson);
  return characters[static_cast<size_t>(CRandomText::Draw(static_cast<int>(characters.size())))];
}

void FillKochText(CPellatonDoc& doc, uint32_t lesson, uint32_t count, uint32_t groupLength) {
  doc.ClearText();
  for (uint32_t i = 0; i < count; ++i)
    doc.AppendChar(i % (groupLength + 1) == groupLength ? ' ' : DrawKochChar(lesson));
}
