// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/answer_sheets.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "res/version.h"

namespace {

// Points: the writer's resolution is set to 72 a inch.
constexpr int kMargin = 48;
constexpr int kRowHeight = 34;
constexpr int kHeaderHeight = 96;
constexpr int kFooterHeight = 56;

class SheetPainter {
 public:
  SheetPainter(QPdfWriter& writer, QPainter& painter, const std::string& courseTitle)
      : m_writer(writer), m_painter(painter), m_courseTitle(QString::fromStdString(courseTitle)) {
    const QRect page = m_painter.viewport();
    m_width = page.width() > 0 ? page.width() * 72 / m_writer.resolution() : 595;
    m_height = page.height() > 0 ? page.height() * 72 / m_writer.resolution() : 842;
  }

  void Draw(const AnswerSheet& sheet, bool first) {
    const QStringList groups = QString::fromStdString(sheet.key).split(
        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int rows = std::max(1, (m_height - 2 * kMargin - kHeaderHeight - kFooterHeight) / kRowHeight);
    const int perPage = rows * 2;
    const int pages = std::max<int>(1, static_cast<int>((groups.size() + perPage - 1) / perPage));
    for (int page = 0; page < pages; ++page) {
      if (!first || page > 0) m_writer.newPage();
      Header(sheet, page, pages);
      const int columnWidth = (m_width - 2 * kMargin) / 2;
      for (int row = 0; row < perPage; ++row) {
        const qsizetype index = static_cast<qsizetype>(page) * perPage + row;
        if (index >= groups.size()) break;
        const int x = kMargin + (row / rows) * columnWidth;
        const int y = kMargin + kHeaderHeight + (row % rows) * kRowHeight;
        m_painter.setFont(Font(10, false, false));
        m_painter.drawText(QRect(x, y, 28, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(index + 1));
        const int keyWidth = columnWidth / 2 - 36;
        // A long word (a callsign with its /P, a word of a contact) gets a
        // smaller type rather than running into the box.
        QFont keyFont = Font(18, true, true);
        for (int points = 17;
             points >= 8 && QFontMetrics(keyFont).horizontalAdvance(groups[index]) > keyWidth - 8; --points) {
          keyFont.setPointSize(points);
        }
        m_painter.setFont(keyFont);
        m_painter.drawText(QRect(x + 36, y, keyWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           groups[index]);
        m_painter.drawRect(QRect(x + 36 + keyWidth, y + 4, columnWidth - keyWidth - 48, kRowHeight - 8));
      }
      if (page + 1 == pages) ScoreLine(groups.size());
    }
  }

 private:
  QFont Font(int points, bool bold, bool fixed) const {
    QFont font(fixed ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    if (fixed) font.setStyleHint(QFont::Monospace);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
  }

  void Header(const AnswerSheet& sheet, int page, int pages) {
    const int width = m_width - 2 * kMargin;
    m_painter.setFont(Font(10, false, false));
    m_painter.drawText(QRect(kMargin, kMargin, width, 16), Qt::AlignLeft, m_courseTitle);
    if (pages > 1) {
      m_painter.drawText(QRect(kMargin, kMargin, width, 16), Qt::AlignRight,
                         QStringLiteral("%1/%2").arg(page + 1).arg(pages));
    }
    m_painter.setFont(Font(18, true, false));
    m_painter.drawText(QRect(kMargin, kMargin + 18, width, 30), Qt::AlignLeft,
                       QString::fromStdString(sheet.title));
    m_painter.setFont(Font(10, false, false));
    m_painter.drawText(QRect(kMargin, kMargin + 50, width, 16), Qt::AlignLeft,
                       QStringLiteral("%1    Name: ______________________    Date: __________")
                           .arg(QString::fromStdString(sheet.audio)));
    m_painter.drawLine(kMargin, kMargin + kHeaderHeight - 12, m_width - kMargin,
                       kMargin + kHeaderHeight - 12);
  }

  void ScoreLine(qsizetype groups) {
    const int y = m_height - kMargin - kFooterHeight + 16;
    m_painter.drawLine(kMargin, y, m_width - kMargin, y);
    m_painter.setFont(Font(12, false, false));
    m_painter.drawText(
        QRect(kMargin, y + 8, m_width - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Score:  %1 to copy    errors ______    copied right ______ %").arg(groups));
  }

  QPdfWriter& m_writer;
  QPainter& m_painter;
  QString m_courseTitle;
  int m_width = 595;
  int m_height = 842;
};

// While the sheets' own application starts: Qt's remarks on the session it
// runs in (no XDG_RUNTIME_DIR) mean nothing to a command-line user.
void QuietStartMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
}

}  // namespace

bool MakeAnswerSheets(const std::string& courseTitle, const std::vector<AnswerSheet>& sheets,
                      std::string& pdf, std::string& error) {
  // Fonts need a GUI application; a command-line run has none, and gets one
  // on the offscreen platform, which needs no display.
  std::unique_ptr<QGuiApplication> application;
  static int argc = 3;
  static char name[] = "sorvane", platformOption[] = "-platform", platform[] = "offscreen";
  static char* argv[] = {name, platformOption, platform, nullptr};
  if (QCoreApplication::instance() == nullptr) {
    const QtMessageHandler previous = qInstallMessageHandler(QuietStartMessages);
    application = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(previous);
  }
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    error = "the answer sheets need Qt's GUI application for their fonts";
    return false;
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(courseTitle) + QStringLiteral(": answer sheets"));
    writer.setCreator(QStringLiteral("Sorvane ") + QString::fromLatin1(kSorvaneRelease));
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = "the PDF writer could not start";
      return false;
    }
    SheetPainter sheetPainter(writer, painter, courseTitle);
    for (size_t i = 0; i < sheets.size(); ++i) sheetPainter.Draw(sheets[i], i == 0);
    painter.end();
  }
  pdf = buffer.data().toStdString();
  return true;
}
