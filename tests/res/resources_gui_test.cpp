// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

#include "res/accelerators.h"
#include "res/command_ids.h"
#include "res/menu.h"
#include "res/strings.h"
#include "res/toolbar.h"

namespace {

std::string S(const QString& text) {
  return text.toStdString();
}

int OpaquePixels(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
    }
  }
  return count;
}

TEST(Resources, EveryMenuItemAndToolbarButtonHasPromptAndTooltip) {
  std::vector<int> commands;
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuItem& item : popup.items) {
      commands.push_back(item.command);
    }
  }
  for (const ToolbarEntry& entry : MainToolbar()) {
    commands.push_back(entry.command);
  }
  for (int command : commands) {
    if (command == 0) {
      EXPECT_TRUE(LoadResString(command).isEmpty()) << "a separator has no string";
      continue;
    }
    EXPECT_FALSE(CommandPrompt(command).isEmpty()) << command;
    EXPECT_FALSE(CommandTooltip(command).isEmpty()) << command;
    EXPECT_FALSE(CommandPrompt(command).contains(u'\n')) << command;
  }
}

TEST(Resources, SplitsAnEntryIntoPromptAndTooltip) {
  EXPECT_EQ(S(CommandPrompt(cmd::kFileInput)), "ファイルから読み込んだデータをCWに変換します");
  EXPECT_EQ(S(CommandTooltip(cmd::kFileInput)), "ファイルより");
  // Plain texts are their own prompt and have no tooltip.
  EXPECT_EQ(S(LoadResString(res::kStringAppName)), "Tessaly");
  EXPECT_EQ(S(CommandPrompt(res::kStringReady)), "ﾚﾃﾞｨ");
  EXPECT_TRUE(CommandTooltip(res::kStringReady).isEmpty());
  EXPECT_EQ(S(LoadResString(ind::kCaps)), "CAP");
  // Ids the table lacks give nothing at all.
  for (int missing : {-1, 0, 1, 32774, 57345 + 1, 65535}) {
    EXPECT_TRUE(LoadResString(missing).isEmpty()) << missing;
    EXPECT_TRUE(CommandPrompt(missing).isEmpty()) << missing;
    EXPECT_TRUE(CommandTooltip(missing).isEmpty()) << missing;
  }
}

TEST(Resources, DocumentStringHasSevenFields) {
  const DocString& doc = MainDocString();
  EXPECT_EQ(S(doc.windowTitle), "Pellaton");
  EXPECT_TRUE(doc.docName.isEmpty()) << "new documents must get the untitled name";
  EXPECT_EQ(S(doc.fileNewName), "Quibry");
  EXPECT_TRUE(doc.filterName.isEmpty());
  EXPECT_TRUE(doc.filterExt.isEmpty());
  EXPECT_EQ(S(doc.regFileTypeId), "Pellaton.Document");
  EXPECT_EQ(S(doc.regFileTypeName), "Quibry Document");
}

TEST(Resources, MenuHasFourPopupsInOrder) {
  const std::vector<MenuPopup>& menu = MainMenu();
  ASSERT_EQ(menu.size(), 4u);
  const std::vector<std::vector<int>> expected = {
      {cmd::kFileOpen, cmd::kAppExit},
      {cmd::kKeyboardInput, cmd::kFileInput, cmd::kRandom, 0, cmd::kSettings},
      {cmd::kViewToolbar, cmd::kViewStatusBar},
      {cmd::kAppAbout},
  };
  for (size_t p = 0; p < menu.size(); ++p) {
    std::vector<int> ids;
    for (const MenuItem& item : menu[p].items) {
      ids.push_back(item.command);
      EXPECT_EQ(item.text == nullptr, item.command == 0) << "only separators lack a text";
      // The resource checks the three mode items; SetMode clears two later.
      const bool mode = item.command == cmd::kKeyboardInput || item.command == cmd::kFileInput ||
                        item.command == cmd::kRandom;
      EXPECT_EQ(item.checked, mode) << item.command;
    }
    EXPECT_EQ(ids, expected[p]) << menu[p].title;
  }
  EXPECT_EQ(std::string(menu[1].title), "環境(&D)");
}

TEST(Resources, PracticePopupUsesAccessKeyKTwice) {
  int withK = 0;
  for (const MenuItem& item : MainMenu()[1].items) {
    if (item.text != nullptr && QString::fromUtf8(item.text).contains(u"(&K)")) {
      ++withK;
    }
  }
  EXPECT_EQ(withK, 2);
}

TEST(Resources, OpenItemShowsItsAcceleratorAfterATab) {
  const MenuItem& open = MainMenu()[0].items[0];
  const QString text = QString::fromUtf8(open.text);
  ASSERT_TRUE(text.contains(u'\t'));
  const QString shown = text.section(u'\t', 1);
  bool found = false;
  for (const Accelerator& accel : MainAccelerators()) {
    if (accel.command == open.command) {
      EXPECT_EQ(S(QKeySequence(accel.keys).toString(QKeySequence::PortableText)), S(shown));
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(Resources, AcceleratorTableInOrder) {
  const std::vector<std::pair<QString, int>> expected = {
      {QStringLiteral("Ctrl+N"), cmd::kFileNew},      {QStringLiteral("Ctrl+O"), cmd::kFileOpen},
      {QStringLiteral("Ctrl+S"), cmd::kFileSave},     {QStringLiteral("Ctrl+Z"), cmd::kEditUndo},
      {QStringLiteral("Ctrl+X"), cmd::kEditCut},      {QStringLiteral("Ctrl+C"), cmd::kEditCopy},
      {QStringLiteral("Ctrl+V"), cmd::kEditPaste},    {QStringLiteral("Alt+Backspace"), cmd::kEditUndo},
      {QStringLiteral("Shift+Del"), cmd::kEditCut},   {QStringLiteral("Ctrl+Ins"), cmd::kEditCopy},
      {QStringLiteral("Shift+Ins"), cmd::kEditPaste}, {QStringLiteral("F6"), cmd::kNextPane},
      {QStringLiteral("Shift+F6"), cmd::kPrevPane},
  };
  const std::vector<Accelerator>& table = MainAccelerators();
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(S(QKeySequence(table[i].keys).toString(QKeySequence::PortableText)), S(expected[i].first)) << i;
    EXPECT_EQ(table[i].command, expected[i].second) << i;
  }
}

TEST(Resources, ToolbarButtonsTakeTheStripImagesInOrder) {
  std::vector<int> commands;
  int nextImage = 0;
  for (const ToolbarEntry& entry : MainToolbar()) {
    commands.push_back(entry.command);
    if (entry.command == 0) {
      EXPECT_EQ(entry.image, -1);
    } else {
      EXPECT_EQ(entry.image, nextImage++) << entry.command;
    }
  }
  EXPECT_EQ(commands, (std::vector<int>{cmd::kFileOpen, 0, cmd::kKeyboardInput, cmd::kFileInput, cmd::kRandom,
                                        0, cmd::kSettings, cmd::kAppAbout}));
  EXPECT_EQ(nextImage, 6);
}

TEST(Resources, ImagesLoadWithTheirSizes) {
  const QPixmap strip(QStringLiteral(":/res/images/toolbar.png"));
  EXPECT_EQ(strip.size(), QSize(96, 15));
  for (int i = 0; i < 6; ++i) {
    const QPixmap button = ToolbarImage(i);
    EXPECT_EQ(button.size(), QSize(16, 15)) << i;
    EXPECT_GT(OpaquePixels(button), 16) << "button " << i << " is blank";
  }
  EXPECT_TRUE(ToolbarImage(-1).isNull());
  EXPECT_TRUE(ToolbarImage(6).isNull());

  for (const QIcon& icon : {AppIcon(), DocumentIcon()}) {
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
  }
}

}  // namespace
