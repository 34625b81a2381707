// The dialog-control message box.
#pragma once

#include <string>

#include "toolkit/window_types.h"

// The message box: owned by `owner` (modal to it), with `text`, `caption` and a style of MB_ buttons
// and icon; answers IDOK or IDCANCEL.
int BWCCMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
