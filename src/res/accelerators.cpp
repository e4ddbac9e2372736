// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/accelerators.h"

#include "res/command_ids.h"

const std::vector<Accelerator>& MainAccelerators() {
  // The editing commands have two combinations each, the classic ones on
  // Backspace, Delete and Insert beside the Ctrl letters.
  static const std::vector<Accelerator> table = {
      {Qt::ControlModifier | Qt::Key_N, cmd::kFileNew},
      {Qt::ControlModifier | Qt::Key_O, cmd::kFileOpen},
      {Qt::ControlModifier | Qt::Key_S, cmd::kFileSave},
      {Qt::ControlModifier | Qt::Key_Z, cmd::kEditUndo},
      {Qt::ControlModifier | Qt::Key_X, cmd::kEditCut},
      {Qt::ControlModifier | Qt::Key_C, cmd::kEditCopy},
      {Qt::ControlModifier | Qt::Key_V, cmd::kEditPaste},
      {Qt::AltModifier | Qt::Key_Backspace, cmd::kEditUndo},
      {Qt::ShiftModifier | Qt::Key_Delete, cmd::kEditCut},
      {Qt::ControlModifier | Qt::Key_Insert, cmd::kEditCopy},
      {Qt::ShiftModifier | Qt::Key_Insert, cmd::kEditPaste},
      {QKeyCombination(Qt::Key_F6), cmd::kNextPane},
      {Qt::ShiftModifier | Qt::Key_F6, cmd::kPrevPane},
  };
  return table;
}
