// Files dropped on a window from other programs (drag and drop from a file manager).
#pragma once

#include <string>

#include "toolkit/window_types.h"

// Asks for the number of files with DragQueryFile.
inline constexpr UINT kDropFileCount = 0xFFFFFFFF;

// Lets `window` take files dropped on it (or on any part of it that takes no drops itself), or
// refuse them again. A drop reaches the window as WM_DROPFILES, posted once the drag has ended, with
// wParam the HDROP of the files, which is valid while that message is handled.
void DragAcceptFiles(HWND window, BOOL accept);
// With `index` kDropFileCount: the number of files dropped. Otherwise the length of the path of
// file `index` (in the order dropped), which is stored in `path` when that is not null; 0 when
// there is no such file.
UINT DragQueryFile(HDROP drop, UINT index, std::string* path);
