// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/strings.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <string_view>

#include "res/command_ids.h"

namespace {

struct Entry {
  int id;
  std::string_view text;  // UTF-8
};

// Kept sorted by id so that a lookup is a binary search.
constexpr std::array kStringTable = std::to_array<Entry>({
    {res::kMainFrame, "Pellaton\n\nQuibry\n\n\nPellaton.Document\nQuibry Document"},
    {cmd::kKeyboardInput, "キーボード入力を受け付けます\nキーボード入力"},
    {cmd::kFileInput, "ファイルから読み込んだデータをCWに変換します\nファイルより"},
    {cmd::kRandom, "ランダムにCWを流します\nランダム"},
    {cmd::kSettings, "CWやランダムモードの設定を行います\n環境設定"},
    {res::kStringAppName, "Tessaly"},
    {res::kStringReady, "ﾚﾃﾞｨ"},
    // Standard commands that sit on no menu or toolbar. Their prompts can
    // still reach the message pane, so they read like the others.
    {cmd::kFileNew, "新しいﾌｧｲﾙを作成します\n新規作成"},
    {cmd::kFileOpen, "ﾌｧｲﾙを開く\n開く"},
    {cmd::kFileClose, "作業中のﾌｧｲﾙを閉じます\n閉じる"},
    {cmd::kFileSave, "作業中のﾌｧｲﾙを保存します\n上書き保存"},
    {cmd::kFileSaveAs, "作業中のﾌｧｲﾙに名前を付けて保存します\n名前を付けて保存"},
    {57632, "選択範囲を消去します\n消去"},
    {57633, "すべてを消去します\nすべて消去"},
    {cmd::kEditCopy, "選択範囲をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします\nｺﾋﾟｰ"},
    {cmd::kEditCut, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移します\n切り取り"},
    {57636, "指定した文字列を検索します\n検索"},
    {cmd::kEditPaste, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を挿入します\n貼り付け"},
    {57640, "直前の操作を繰り返します\n繰り返し"},
    {57641, "指定した文字列を別の文字列に置き換えます\n置換"},
    {57642, "すべてを選択します\nすべて選択"},
    {cmd::kEditUndo, "直前の操作を取り消します\n元に戻す"},
    {57644, "取り消した操作をやり直します\nやり直し"},
    {57653, "作業中のｳｨﾝﾄﾞｳを分割します\n分割"},
    {cmd::kAppAbout, "CW練習ソフトについて\nCW練習ソフトについて"},
    {cmd::kAppExit, "CW練習を終わります\n終了"},
    {cmd::kNextPane, "次のﾍﾟｲﾝに切り替えます\n次のﾍﾟｲﾝ"},
    {cmd::kPrevPane, "前のﾍﾟｲﾝに切り替えます\n前のﾍﾟｲﾝ"},
    {ind::kExt, "EXT"},
    {ind::kCaps, "CAP"},
    {ind::kNum, "NUM"},
    {ind::kScrl, "SCRL"},
    {ind::kOvr, "上書"},
    {ind::kRec, "記録"},
    {ind::kKana, "ｶﾅ"},
    {cmd::kViewToolbar, "ﾂｰﾙ ﾊﾞｰの 表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {cmd::kViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
    // Prompts of the window's system menu.
    {61184, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更"},
    {61185, "ｳｨﾝﾄﾞｳの位置を変更"},
    {61186, "ｳｨﾝﾄﾞｳを最小化する"},
    {61187, "ｳｨﾝﾄﾞｳを最大化する"},
    {61188, "次のｳｨﾝﾄﾞｳに切り替える"},
    {61189, "前のｳｨﾝﾄﾞｳに切り替える"},
    {61190, "作業中のｳｨﾝﾄﾞｳを閉じ、変更したﾌｧｲﾙの保存を指示"},
    {61202, "ｳｨﾝﾄﾞｳを通常のｻｲｽﾞに戻す"},
    {61203, "ｱﾌﾟﾘｹｰｼｮﾝの切り替え"},
});
static_assert(std::ranges::is_sorted(kStringTable, {}, &Entry::id),
              "the string table must stay sorted by id");

// The sixteen recent-file commands share one prompt.
constexpr int kFirstRecentFile = 57616;
constexpr int kLastRecentFile = 57631;
constexpr std::string_view kRecentFilePrompt = "このﾌｧｲﾙを開きます\n最近使ったﾌｧｲﾙ";

std::string_view Lookup(int id) {
  if (id >= kFirstRecentFile && id <= kLastRecentFile) {
    return kRecentFilePrompt;
  }
  const auto* it = std::ranges::lower_bound(kStringTable, id, {}, &Entry::id);
  if (it == kStringTable.end() || it->id != id) {
    return {};
  }
  return it->text;
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString LoadResString(int id) {
  return FromUtf8(Lookup(id));
}

QString CommandPrompt(int id) {
  const std::string_view text = Lookup(id);
  return FromUtf8(text.substr(0, text.find('\n')));
}

QString CommandTooltip(int id) {
  const std::string_view text = Lookup(id);
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) {
    return {};
  }
  return FromUtf8(text.substr(newline + 1));
}

const DocString& MainDocString() {
  static const DocString doc = [] {
    const QStringList fields = LoadResString(res::kMainFrame).split(u'\n');
    DocString d;
    d.windowTitle = fields.value(0);
    d.docName = fields.value(1);
    d.fileNewName = fields.value(2);
    d.filterName = fields.value(3);
    d.filterExt = fields.value(4);
    d.regFileTypeId = fields.value(5);
    d.regFileTypeName = fields.value(6);
    return d;
  }();
  return doc;
}
