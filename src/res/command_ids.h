// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numbers of the commands, status-bar indicators and resources. They keep the
// values of the original resource script, so the tables in this folder, the
// frame's command map and the tests all speak of the same integers.

namespace cmd {
// Practice commands of the program's own.
inline constexpr int kKeyboardInput = 32771;
inline constexpr int kFileInput = 32772;
inline constexpr int kRandom = 32773;
inline constexpr int kSettings = 32775;

// Standard commands of the document/view shell.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;

// Show or hide the bars; also the bars' control ids.
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
}  // namespace cmd

// Status-bar key indicators; each one's text is the string of the same id.
namespace ind {
inline constexpr int kExt = 59136;
inline constexpr int kCaps = 59137;
inline constexpr int kNum = 59138;
inline constexpr int kScrl = 59139;
inline constexpr int kOvr = 59140;
inline constexpr int kRec = 59141;
inline constexpr int kKana = 59142;
}  // namespace ind

namespace res {
// One id names the menu, the accelerators, the toolbar, the main icon and the
// document string together.
inline constexpr int kMainFrame = 128;
inline constexpr int kAboutBox = 100;
inline constexpr int kSettingsDialog = 130;
inline constexpr int kDocumentIcon = 129;

inline constexpr int kStringAppName = 57344;
inline constexpr int kStringReady = 57345;
}  // namespace res
