// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the entries of the manual page's OPTIONS section, which the build
// puts into the page in place of its @OPTIONS@ line.
#include <iostream>

#include "cli/command_line.h"

int main() {
  std::cout << ManualOptionsText();
  return std::cout.good() ? 0 : 1;
}
