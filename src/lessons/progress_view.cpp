// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/progress_view.h"

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
  Reload();
}

void ProgressView::Reload() {}
