// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <vector>

// The accelerator table (128). A key combination in it is consumed by its
// command whether or not that command does anything, so it never reaches the
// view's key handling. One command may own several combinations.

struct Accelerator {
  QKeyCombination keys;
  int command;
};

// The thirteen entries in table order. Lives for the whole program.
const std::vector<Accelerator>& MainAccelerators();
