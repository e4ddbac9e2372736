// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/answer_sheets.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "res/version.h"

namespace {

// Raised whenever the pages drawn from the same sheets change, so that a
// rebuild draws them again.
constexpr int kLayoutRevision = 2;

// Points: the writer's resolution is set to 72 a inch.
constexpr double kMargin = 48;
constexpr double kHeaderHeight = 104;
constexpr double kFooterHeight = 56;
constexpr double kNumberWidth = 30;  // the item's number, right-aligned, and a space
constexpr double kColumnGap = 14;
// Room for one handwritten character: in a box, and on a ruled line.
constexpr double kBoxCharacter = 15;
constexpr double kLineCharacter = 9;
constexpr double kBoxRow = 34;
constexpr double kBoxHeight = 24;
constexpr double kRuleSpacing = 28;
constexpr int kKeyPoints = 14;
constexpr double kKeyLineHeight = 21;

// How a lesson's key is copied: groups of characters, words (and calls),
// or the lines of a contact or a text.
enum class Material { kGroups, kWords, kLines };

Material MaterialOf(const std::string& kind) {
  if (kind == "koch" || kind == "random") return Material::kGroups;
  if (kind == "qso" || kind == "file") return Material::kLines;
  return Material::kWords;
}

// The numbered items of a sheet: its groups or words, or its lines.
QStringList ItemsOf(const AnswerSheet& sheet) {
  const QString key = QString::fromStdString(sheet.key);
  if (MaterialOf(sheet.kind) != Material::kLines)
    return key.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QStringList lines;
  for (const QString& line : key.split(QLatin1Char('\n'))) {
    const QString simple = line.simplified();
    if (!simple.isEmpty()) lines.push_back(simple);
  }
  return lines;
}

QFont Font(double points, bool bold, bool fixed) {
  QFont font(fixed ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
  if (fixed) font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// text broken into lines no wider than width: at spaces, and a word wider
// than a line between its characters.
QStringList Wrapped(const QString& text, const QFontMetricsF& metrics, double width) {
  QStringList lines;
  QString line;
  auto fits = [&](const QString& candidate) { return metrics.horizontalAdvance(candidate) <= width; };
  for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.isEmpty()) lines.push_back(line);
    line.clear();
    while (!fits(word)) {
      qsizetype cut = 1;
      while (cut < word.size() && fits(word.left(cut + 1))) ++cut;
      lines.push_back(word.left(cut));
      word.remove(0, cut);
    }
    line = word;
  }
  if (!line.isEmpty() || lines.isEmpty()) lines.push_back(line);
  return lines;
}

// Where an item goes: its page of the sheet and its rectangle.
struct Placed {
  int page = 0;
  QRectF rect;
};

// Items of the given heights laid out in rows of columns, left to right,
// each row as high as its highest item, a new page when a row does not fit.
std::vector<Placed> PlaceItems(const std::vector<double>& heights, int columns, double columnWidth,
                               double top, double bottom) {
  std::vector<Placed> placed(heights.size());
  int page = 0;
  double y = top;
  for (size_t first = 0; first < heights.size(); first += static_cast<size_t>(columns)) {
    const size_t end = std::min(heights.size(), first + static_cast<size_t>(columns));
    const double rowHeight = *std::max_element(heights.begin() + static_cast<std::ptrdiff_t>(first),
                                               heights.begin() + static_cast<std::ptrdiff_t>(end));
    if (y + rowHeight > bottom && y > top) {
      ++page;
      y = top;
    }
    for (size_t i = first; i < end; ++i) {
      const double x = kMargin + static_cast<double>(i - first) * columnWidth;
      placed[i] = {page, QRectF(x, y, columnWidth - kColumnGap, heights[i])};
    }
    y += rowHeight;
  }
  return placed;
}

class SheetPainter {
 public:
  SheetPainter(QPdfWriter& writer, QPainter& painter, AnswerDocument document, const std::string& courseTitle)
      : m_writer(writer),
        m_painter(painter),
        m_document(document),
        m_courseTitle(QString::fromStdString(courseTitle)),
        m_keyFont(Font(kKeyPoints, true, true)),
        m_keyMetrics(m_keyFont, &writer) {
    const QRect page = m_painter.viewport();
    m_width = page.width() > 0 ? page.width() * 72.0 / m_writer.resolution() : 595;
    m_height = page.height() > 0 ? page.height() * 72.0 / m_writer.resolution() : 842;
  }

  void Draw(const AnswerSheet& sheet, bool first) {
    const QStringList items = ItemsOf(sheet);
    const Material material = MaterialOf(sheet.kind);
    const double body = m_width - 2 * kMargin;
    // Boxes and answers of words take columns as wide as the longest; lines
    // take the whole width.
    double columnWidth = body;
    if (material != Material::kLines) {
      const double widest = std::min(body, kNumberWidth + Widest(items) + kColumnGap);
      columnWidth = body / std::max(1.0, std::floor(body / widest));
    }
    const int columns = static_cast<int>(std::lround(body / columnWidth));
    const double textWidth = columnWidth - kColumnGap - kNumberWidth;
    std::vector<double> heights;
    std::vector<QStringList> answers;  // the key's lines of each item
    for (const QString& item : items) {
      if (m_document == AnswerDocument::kKeys) {
        answers.push_back(Wrapped(item, m_keyMetrics, textWidth));
        heights.push_back(static_cast<double>(answers.back().size()) * kKeyLineHeight + 6);
      } else if (material == Material::kLines) {
        heights.push_back(static_cast<double>(RulesFor(item, textWidth)) * kRuleSpacing + 8);
      } else {
        heights.push_back(kBoxRow);
      }
    }
    const double top = kMargin + kHeaderHeight;
    const double bottom = m_height - kMargin - kFooterHeight;
    const std::vector<Placed> placed = PlaceItems(heights, columns, columnWidth, top, bottom);
    const int pages = placed.empty() ? 1 : placed.back().page + 1;
    const double boxWidth = std::min(textWidth, LongestItem(items) * kBoxCharacter);
    int page = -1;
    for (qsizetype i = 0; i <= items.size(); ++i) {
      const int itemPage = i < items.size() ? placed[static_cast<size_t>(i)].page : pages - 1;
      while (page < itemPage) {
        if (!first || page >= 0) m_writer.newPage();
        ++page;
        Header(sheet, page, pages);
      }
      if (i == items.size()) break;
      const QRectF& rect = placed[static_cast<size_t>(i)].rect;
      Number(rect, i + 1, material == Material::kLines && m_document == AnswerDocument::kSheets);
      const QRectF room(rect.x() + kNumberWidth, rect.y(), rect.width() - kNumberWidth, rect.height());
      if (m_document == AnswerDocument::kKeys) {
        Answer(room, answers[static_cast<size_t>(i)]);
      } else if (material == Material::kLines) {
        Rules(room);
      } else {
        Box(room, boxWidth, material == Material::kGroups ? LongestItem(items) : 0);
      }
    }
    if (m_document == AnswerDocument::kSheets) ScoreLine(items.size(), material);
  }

 private:
  // The width the longest answer takes in the key, or the box for it.
  double Widest(const QStringList& items) const {
    if (m_document == AnswerDocument::kSheets) return LongestItem(items) * kBoxCharacter;
    double widest = 0;
    for (const QString& item : items) widest = std::max(widest, m_keyMetrics.horizontalAdvance(item));
    return widest;
  }

  static double LongestItem(const QStringList& items) {
    qsizetype longest = 1;
    for (const QString& item : items) longest = std::max(longest, item.size());
    return static_cast<double>(longest);
  }

  // Ruled lines enough to write a line of the key by hand.
  static int RulesFor(const QString& line, double width) {
    const double perRule = std::max(1.0, std::floor(width / kLineCharacter));
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(line.size()) / perRule)));
  }

  void Number(const QRectF& rect, qsizetype number, bool onFirstRule) {
    m_painter.setFont(Font(10, false, false));
    const double height = onFirstRule                           ? kRuleSpacing
                          : m_document == AnswerDocument::kKeys ? kKeyLineHeight
                                                                : kBoxRow;
    m_painter.drawText(QRectF(rect.x(), rect.y(), kNumberWidth - 6, height),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
  }

  void Answer(const QRectF& room, const QStringList& lines) {
    m_painter.setFont(m_keyFont);
    for (qsizetype line = 0; line < lines.size(); ++line) {
      m_painter.drawText(QRectF(room.x(), room.y() + static_cast<double>(line) * kKeyLineHeight, room.width(),
                                kKeyLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[line]);
    }
  }

  // An empty box; for a group, marks between its characters' places.
  void Box(const QRectF& room, double width, double characters) {
    const QRectF box(room.x(), room.y() + (kBoxRow - kBoxHeight) / 2, width, kBoxHeight);
    m_painter.setPen(QPen(Qt::black, 0.8));
    m_painter.drawRect(box);
    m_painter.setPen(QPen(Qt::gray, 0.5));
    for (int place = 1; place < static_cast<int>(characters); ++place) {
      const double x = box.x() + box.width() * place / characters;
      m_painter.drawLine(QPointF(x, box.bottom()), QPointF(x, box.bottom() - kBoxHeight / 3));
    }
    m_painter.setPen(QPen(Qt::black));
  }

  void Rules(const QRectF& room) {
    m_painter.setPen(QPen(Qt::gray, 0.6));
    for (double y = room.y() + kRuleSpacing - 4; y < room.bottom() - 4; y += kRuleSpacing)
      m_painter.drawLine(QPointF(room.x(), y), QPointF(room.right(), y));
    m_painter.setPen(QPen(Qt::black));
  }

  void Header(const AnswerSheet& sheet, int page, int pages) {
    const double width = m_width - 2 * kMargin;
    m_painter.setFont(Font(10, false, false));
    m_painter.drawText(QRectF(kMargin, kMargin, width, 16), Qt::AlignLeft, m_courseTitle);
    if (pages > 1) {
      m_painter.drawText(QRectF(kMargin, kMargin, width, 16), Qt::AlignRight,
                         QStringLiteral("%1/%2").arg(page + 1).arg(pages));
    }
    m_painter.setFont(Font(18, true, false));
    m_painter.drawText(QRectF(kMargin, kMargin + 18, width, 30), Qt::AlignLeft,
                       QString::fromStdString(sheet.lesson));
    m_painter.setFont(Font(10, false, false));
    m_painter.drawText(QRectF(kMargin, kMargin + 50, width, 16), Qt::AlignLeft,
                       QStringLiteral("Speed: %1    Recording: %2")
                           .arg(QString::fromStdString(sheet.speed), QString::fromStdString(sheet.audio)));
    m_painter.setFont(Font(11, m_document == AnswerDocument::kKeys, false));
    m_painter.drawText(QRectF(kMargin, kMargin + 70, width, 18), Qt::AlignLeft,
                       m_document == AnswerDocument::kKeys
                           ? QStringLiteral("Answer key, for the instructor")
                           : QStringLiteral("Name: ______________________________    Date: ______________"));
    m_painter.drawLine(QPointF(kMargin, kMargin + kHeaderHeight - 10),
                       QPointF(m_width - kMargin, kMargin + kHeaderHeight - 10));
  }

  void ScoreLine(qsizetype items, Material material) {
    const double y = m_height - kMargin - kFooterHeight + 16;
    m_painter.drawLine(QPointF(kMargin, y), QPointF(m_width - kMargin, y));
    m_painter.setFont(Font(12, false, false));
    const QString what = material == Material::kGroups  ? QStringLiteral("groups")
                         : material == Material::kWords ? QStringLiteral("words")
                                                        : QStringLiteral("lines");
    m_painter.drawText(
        QRectF(kMargin, y + 8, m_width - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Score:  %1 %2    errors ______    copied right ______ %").arg(items).arg(what));
  }

  QPdfWriter& m_writer;
  QPainter& m_painter;
  AnswerDocument m_document;
  QString m_courseTitle;
  QFont m_keyFont;
  QFontMetricsF m_keyMetrics;
  double m_width = 595;
  double m_height = 842;
};

// While the sheets' own application starts: Qt's remarks on the session it
// runs in (no XDG_RUNTIME_DIR) mean nothing to a command-line user.
void QuietStartMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
}

}  // namespace

bool MakeAnswerSheets(AnswerDocument document, const std::string& courseTitle,
                      const std::vector<AnswerSheet>& sheets, std::string& pdf, std::string& error) {
  // Fonts need a GUI application; a command-line run has none, and gets one
  // on the offscreen platform, which needs no display. Its arguments are
  // made anew each time: the application takes out those it reads.
  int argc = 3;
  char name[] = "sorvane", platformOption[] = "-platform", platform[] = "offscreen";
  char* argv[] = {name, platformOption, platform, nullptr};
  std::unique_ptr<QGuiApplication> application;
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
    writer.setTitle(QString::fromStdString(courseTitle) + (document == AnswerDocument::kKeys
                                                               ? QStringLiteral(": answer keys")
                                                               : QStringLiteral(": answer sheets")));
    writer.setCreator(QStringLiteral("Sorvane ") + QString::fromLatin1(kSorvaneRelease));
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = "the PDF writer could not start";
      return false;
    }
    SheetPainter sheetPainter(writer, painter, document, courseTitle);
    for (size_t i = 0; i < sheets.size(); ++i) sheetPainter.Draw(sheets[i], i == 0);
    painter.end();
  }
  pdf = buffer.data().toStdString();
  return true;
}

std::string AnswerSheetsHash(const std::string& courseTitle, const std::vector<AnswerSheet>& sheets) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  auto add = [&hash](const std::string& text) {
    hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    hash.addData(QByteArrayView("\0", 1));
  };
  add("answer sheets " + std::to_string(kLayoutRevision));
  add(courseTitle);
  for (const AnswerSheet& sheet : sheets) {
    for (const std::string* field : {&sheet.lesson, &sheet.speed, &sheet.audio, &sheet.kind, &sheet.key})
      add(*field);
  }
  return hash.result().toHex().toStdString();
}
