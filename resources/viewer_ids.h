// The numbers the viewer's templates and its windows share: the frame's menu and its commands, the
// dialog templates and the progress dialog's controls. The toolkit's own dialogs name their control
// ids in toolkit/common_dialogs.h.
#pragma once

#include "toolkit/messages.h"

// Menu 1001, the frame's menu bar, and the commands the frame answers itself.
inline constexpr int kFrameMenuId = 1001;
inline constexpr UINT CM_FILEOPEN = CM_CREATECHILD;  // "&Open..."
inline constexpr UINT CM_FIND = 2001;
inline constexpr UINT CM_GOTO = 2002;
// In a detail window, the next or the previous place of the text searched for (F3, Shift+F3).
inline constexpr UINT CM_FINDNEXT = 2003;
inline constexpr UINT CM_FINDPREVIOUS = 2004;
inline constexpr UINT CM_DETAIL = 3001;
inline constexpr UINT CM_README = 998;
inline constexpr UINT CM_ABOUT = 999;
// The View popup: whole lines wrapped in detail windows, and the 80-column screen.
inline constexpr UINT CM_WRAPLINES = 4001;
inline constexpr UINT CM_EIGHTYCOLUMNS = 4002;
// The font of every listing window: chosen in a dialog, one size larger or smaller, the default size.
inline constexpr UINT CM_FONT = 4003;
inline constexpr UINT CM_ZOOMIN = 4004;
inline constexpr UINT CM_ZOOMOUT = 4005;
inline constexpr UINT CM_ZOOMNORMAL = 4006;
// Coloured listings on the PC's screen colours or the window's.
inline constexpr UINT CM_PCSCREENCOLOURS = 4007;
// View|Character Set: one command per set, from CM_CHARACTERSET on in the order of kCharacterSets.
inline constexpr UINT CM_CHARACTERSET = 4101;
inline constexpr int kCharacterSetItems = 6;
// The File popup's recent listings, numbered 1 to 4 from CM_RECENTLISTING on.
inline constexpr UINT CM_RECENTLISTING = 1101;
inline constexpr int kRecentListingItems = 4;

// The viewer's own messages: the listing named on the command line, posted to the frame by
// OpenAtStart; a window's status text that may have changed, sent to the frame
// (ViewWindow::StatusText); and a read that found the shown listing changed since it was indexed,
// posted to the frame with the number of the listing's opening as wParam.
inline constexpr UINT WM_OPENATSTART = WM_USER + 100;
inline constexpr UINT WM_STATUSCHANGED = WM_USER + 101;
inline constexpr UINT WM_LISTINGCHANGED = WM_USER + 102;

// The frame's accelerator table: the keys of the menu commands and of the MDI children.
inline constexpr int kFrameAcceleratorsId = 1001;

// The progress dialog of the index build and the search, and the controls its windows change.
inline constexpr int kProgressDialogId = 2000;
inline constexpr int kCountTextId = 2001;
inline constexpr int kPercentTextId = 2002;
inline constexpr int kHitsTextId = 2007;
inline constexpr int kThirdLabelId = 2008;

inline constexpr int kAboutDialogId = 3000;

// The templates of the toolkit's file dialogs.
inline constexpr int kFileOpenDialogId = 32512;
inline constexpr int kFileSaveAsDialogId = 32513;
