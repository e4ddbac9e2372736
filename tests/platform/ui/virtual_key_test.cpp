// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/virtual_key.h"

#include <gtest/gtest.h>

#include "text/pellaton_doc.h"

namespace {

// One key press as Qt reports it, with the character it should yield.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Non-zero only in the two rows where Shift turns a digit key into a symbol; there Qt's key
  // value names the symbol, and the physical key has to supply the digit.
  quint32 scanCode;
  char typed;  // the practice character the key gives, 0 for none
};

// GoogleTest finds this overload through the type's namespace and prints the row's name with it;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class VirtualKeyTest : public ::testing::TestWithParam<KeyCase> {};

// What a key press becomes in keyboard mode: the low byte of its code, when
// that is a practice character.
TEST_P(VirtualKeyTest, GivesThePracticeCharacterOfItsCode) {
  const KeyCase& c = GetParam();
  // Keeping only the low byte lets a code double as a character: keypad 1 is virtual key 0x61,
  // which is 'a', F1 is 0x70, 'p', and Delete is 0x2E, '.'.
  auto code = static_cast<char>(VirtualKeyCode(c.key, c.modifiers, c.scanCode));
  // Codes that are not practice characters all count as 0, so a row expecting 0 does not pin down
  // the exact code. The message goes through uint8_t so that codes above 127 do not print as
  // negative numbers.
  EXPECT_EQ(CPellatonDoc::IsPracticeChar(code) ? code : 0, c.typed) << "code " << int(uint8_t(code));
}

// Short names that keep the table rows readable. The keypad flag matters: Key_1 with it gives 'a',
// while a plain digit key gives the digit itself.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kPad = Qt::KeypadModifier;

// The rows cover both sides of each boundary: F11 gives 'z' but F12 nothing, and keypad 1 to 9
// give letters but keypad 0 nothing. Punctuation is decided by the key and not by its printed
// sign, so Delete gives '.' while the main period key gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTest,
    ::testing::Values(
        KeyCase{"letter", Qt::Key_A, kNone, 0, 'A'},
        KeyCase{"shifted_letter", Qt::Key_A, Qt::ShiftModifier, 0, 'A'},
        KeyCase{"digit", Qt::Key_7, kNone, 0, '7'},
        KeyCase{"shift_1_by_physical_key", Qt::Key_Exclam, Qt::ShiftModifier, 10, '1'},
        KeyCase{"shift_0_by_physical_key", Qt::Key_ParenRight, Qt::ShiftModifier, 19, '0'},
        KeyCase{"enter", Qt::Key_Return, kNone, 0, '\r'},
        KeyCase{"keypad_enter", Qt::Key_Enter, kPad, 0, '\r'}, KeyCase{"space", Qt::Key_Space, kNone, 0, ' '},
        KeyCase{"delete", Qt::Key_Delete, kNone, 0, '.'},
        KeyCase{"keypad_delete", Qt::Key_Delete, kPad, 0, '.'},
        KeyCase{"right_arrow", Qt::Key_Right, kNone, 0, '\''},
        KeyCase{"keypad_6_num_lock_off", Qt::Key_Right, kPad, 0, '\''},
        KeyCase{"print_screen", Qt::Key_Print, kNone, 0, ','}, KeyCase{"keypad_1", Qt::Key_1, kPad, 0, 'a'},
        KeyCase{"keypad_9", Qt::Key_9, kPad, 0, 'i'}, KeyCase{"keypad_0", Qt::Key_0, kPad, 0, 0},
        KeyCase{"keypad_multiply", Qt::Key_Asterisk, kPad, 0, 'j'},
        KeyCase{"keypad_add", Qt::Key_Plus, kPad, 0, 'k'},
        KeyCase{"keypad_subtract", Qt::Key_Minus, kPad, 0, 'm'},
        KeyCase{"keypad_decimal", Qt::Key_Period, kPad, 0, 'n'},
        KeyCase{"keypad_divide", Qt::Key_Slash, kPad, 0, 'o'}, KeyCase{"f1", Qt::Key_F1, kNone, 0, 'p'},
        KeyCase{"f5", Qt::Key_F5, kNone, 0, 't'}, KeyCase{"f7", Qt::Key_F7, kNone, 0, 'v'},
        KeyCase{"f11", Qt::Key_F11, kNone, 0, 'z'}, KeyCase{"f12", Qt::Key_F12, kNone, 0, 0},
        KeyCase{"main_comma", Qt::Key_Comma, kNone, 0, 0},
        KeyCase{"main_period", Qt::Key_Period, kNone, 0, 0},
        KeyCase{"greater_than", Qt::Key_Greater, Qt::ShiftModifier, 0, 0},
        KeyCase{"question_mark", Qt::Key_Question, Qt::ShiftModifier, 0, 0},
        KeyCase{"slash", Qt::Key_Slash, kNone, 0, 0}, KeyCase{"backspace", Qt::Key_Backspace, kNone, 0, 0},
        KeyCase{"tab", Qt::Key_Tab, kNone, 0, 0}, KeyCase{"escape", Qt::Key_Escape, kNone, 0, 0},
        KeyCase{"left_arrow", Qt::Key_Left, kNone, 0, 0}, KeyCase{"home", Qt::Key_Home, kNone, 0, 0},
        KeyCase{"num_lock", Qt::Key_NumLock, kNone, 0, 0},
        KeyCase{"input_method", Qt::Key_Kanji, kNone, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
