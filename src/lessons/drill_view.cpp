// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/drill_view.h"

DrillView::DrillView(QWidget* parent) : QWidget(parent) {}

void DrillView::SetSetup(const DrillSetup& setup) {
  m_setup = setup;
}
