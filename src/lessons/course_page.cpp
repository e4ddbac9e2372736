// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/course_page.h"

CoursePage::CoursePage(QWidget* parent) : QWidget(parent) {}
