// The desktop's clipboard, holding text.
#pragma once

#include <string>

#include "toolkit/window_types.h"

// Puts `text` (UTF-8) on the clipboard in place of what it held; other programs can paste it while
// this program runs. FALSE when the window system has no clipboard.
BOOL SetClipboardText(const std::string& text);
// The clipboard's text (UTF-8), or "" when it holds none.
std::string GetClipboardText();
