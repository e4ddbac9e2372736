// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/menu.h"

#include "res/command_ids.h"

const std::vector<MenuPopup>& MainMenu() {
  // All three mode items carry a check mark here; the frame clears two of
  // them when it selects keyboard input at creation.
  static const std::vector<MenuPopup> menu = {
      {"ﾌｧｲﾙ(&F)",
       {
           {cmd::kFileOpen, "開く(&O)...\tCtrl+O", false},
           {cmd::kAppExit, "CW練習の終了(&X)", false},
       }},
      {"環境(&D)",
       {
           {cmd::kKeyboardInput, "キーボード入力(&K)", true},
           {cmd::kFileInput, "ファイル入力(&F)", true},
           {cmd::kRandom, "ランダム(&R)", true},
           {0, nullptr, false},
           // Shares the access key K with the keyboard item; Alt+D, K then
           // cycles between the two instead of choosing one.
           {cmd::kSettings, "環境設定(&K)", false},
       }},
      {"表示(&V)",
       {
           {cmd::kViewToolbar, "ﾂｰﾙ ﾊﾞｰ(&T)", false},
           {cmd::kViewStatusBar, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", false},
       }},
      {"ﾍﾙﾌﾟ(&H)",
       {
           {cmd::kAppAbout, "Sorvaneについて(&A)...", false},
       }},
  };
  return menu;
}
