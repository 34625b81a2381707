// The numbers the windows rely on: messages, notifications, keys, commands, styles, colours, metrics
// and end codes, with the values the application code and its resources are written against.
#pragma once

#include "toolkit/window_types.h"

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDINEXT = 0x0224;
inline constexpr UINT WM_MDITILE = 0x0226;
inline constexpr UINT WM_MDICASCADE = 0x0227;
inline constexpr UINT WM_MDIICONARRANGE = 0x0228;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;

// Edit-control messages.
inline constexpr UINT EM_SETREADONLY = WM_USER + 31;

// Button notification carried in the high word of WM_COMMAND's wParam.
inline constexpr WORD BN_CLICKED = 0;

// WM_ENTERIDLE's wParam: what has gone idle.
inline constexpr WPARAM MSGF_DIALOGBOX = 0;
inline constexpr WPARAM MSGF_MENU = 2;

// WM_ACTIVATE's wParam (low word).
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_MDITILE's wParam.
inline constexpr WPARAM MDITILE_VERTICAL = 0;    // side by side, each as tall as the client area
inline constexpr WPARAM MDITILE_HORIZONTAL = 1;  // stacked, each as wide as the client area

// Scroll-bar codes of WM_HSCROLL and WM_VSCROLL (wParam); the thumb position is in lParam.
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;
inline constexpr WPARAM SB_PAGEUP = 2;
inline constexpr WPARAM SB_PAGEDOWN = 3;
inline constexpr WPARAM SB_THUMBPOSITION = 4;
inline constexpr WPARAM SB_THUMBTRACK = 5;
inline constexpr WPARAM SB_TOP = 6;
inline constexpr WPARAM SB_BOTTOM = 7;
inline constexpr WPARAM SB_ENDSCROLL = 8;
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// The wheel messages: wParam's low word holds the mouse key state (MK_), its high word the signed
// distance turned, WHEEL_DELTA a notch (WM_MOUSEWHEEL: positive away from the user, scrolling up;
// WM_MOUSEHWHEEL: positive to the right); lParam holds the pointer in screen coordinates.
inline constexpr int WHEEL_DELTA = 120;
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
  return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(wParam)));
}
inline constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wParam) {
  return LOWORD(static_cast<std::uintptr_t>(wParam));
}

// System commands (WM_SYSCOMMAND's wParam).
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// WM_COMMAND's notification (high word of wParam) for a command that came from an accelerator key.
inline constexpr WORD ACCELERATOR_COMMAND = 1;

// Accelerator flags: the modifiers held with the key.
inline constexpr UINT FSHIFT = 0x04;
inline constexpr UINT FCONTROL = 0x08;
inline constexpr UINT FALT = 0x10;

// Mouse key state (WM_LBUTTONDOWN's wParam).
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// Virtual-key codes.
inline constexpr WPARAM VK_LBUTTON = 1;
inline constexpr WPARAM VK_BACK = 8;
inline constexpr WPARAM VK_TAB = 9;
inline constexpr WPARAM VK_RETURN = 13;
inline constexpr WPARAM VK_SHIFT = 16;
inline constexpr WPARAM VK_CONTROL = 17;
inline constexpr WPARAM VK_MENU = 18;
inline constexpr WPARAM VK_ESCAPE = 27;
inline constexpr WPARAM VK_SPACE = 32;
inline constexpr WPARAM VK_PRIOR = 33;
inline constexpr WPARAM VK_NEXT = 34;
inline constexpr WPARAM VK_END = 35;
inline constexpr WPARAM VK_HOME = 36;
inline constexpr WPARAM VK_LEFT = 37;
inline constexpr WPARAM VK_UP = 38;
inline constexpr WPARAM VK_RIGHT = 39;
inline constexpr WPARAM VK_DOWN = 40;
inline constexpr WPARAM VK_INSERT = 45;
inline constexpr WPARAM VK_DELETE = 46;
// The plus and minus keys: of the number pad, and of the main block (plus shares its key with "=").
inline constexpr WPARAM VK_ADD = 0x6B;
inline constexpr WPARAM VK_SUBTRACT = 0x6D;
inline constexpr WPARAM VK_OEM_PLUS = 0xBB;
inline constexpr WPARAM VK_OEM_MINUS = 0xBD;
inline constexpr WPARAM VK_F1 = 0x70;  // F2 to F12 follow in order
inline constexpr WPARAM VK_F3 = VK_F1 + 2;
inline constexpr WPARAM VK_F4 = VK_F1 + 3;
inline constexpr WPARAM VK_F6 = VK_F1 + 5;

// Menu item states and flags.
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// Dialog end codes and message-box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Message-box styles.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Dialog, static, button, edit and panel styles used by the templates.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BBS_BITMAP = 0x8000;       // a picture button
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD BSS_GROUP = 0x0001;        // "BorShade": a shaded panel
inline constexpr DWORD BSS_HDIP = 0x0002;         // "BorShade": a horizontal line

// Window class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// System colours.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNTEXT = 18;

// ExtTextOut's options.
inline constexpr UINT ETO_OPAQUE = 0x0002;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;

// Stock objects.
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int SYSTEM_FONT = 13;

// Stock cursors for LoadCursor(0, ...).
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_WAIT = 32514;

// ShowWindow's commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;

// PeekMessage's removal flag.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Default placement in TWindowAttr.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// The toolkit's standard MDI and exit commands.
inline constexpr UINT CM_ARRANGEICONS = 24335;
inline constexpr UINT CM_TILECHILDREN = 24336;
inline constexpr UINT CM_CASCADECHILDREN = 24337;
inline constexpr UINT CM_CLOSECHILDREN = 24338;
inline constexpr UINT CM_CREATECHILD = 24339;
inline constexpr UINT CM_EXIT = 24340;
// The toolkit's MDI commands of the keyboard: close the active child as its system menu's Close does,
// step to the next or the previous child.
inline constexpr UINT CM_CLOSECHILD = 24341;
inline constexpr UINT CM_NEXTCHILD = 24342;
inline constexpr UINT CM_PREVCHILD = 24343;
// Sent to the frame when another MDI child has become active (wParam: its element, 0 for none).
inline constexpr UINT WM_MDIACTIVECHANGED = 0x0390;
// "More Windows...", after the ninth child of the child list: a dialog to activate any child.
inline constexpr UINT CM_MOREWINDOWS = 24344;

// Error statuses of windows and ExecDialog (negative).
inline constexpr int EM_INVALIDCHILD = -1;
inline constexpr int EM_INVALIDCLIENT = -2;
inline constexpr int EM_INVALIDMAINWINDOW = -3;
inline constexpr int EM_INVALIDWINDOW = -5;
inline constexpr int EM_OUTOFMEMORY = -6;

// Typed views of a message's parameters, decoded once here rather than by each response.

// WM_KEYDOWN: the virtual-key code and how many times the key repeated (1 for a single press).
struct TKeyView {
  explicit TKeyView(const TMessage& msg) : Key(static_cast<UINT>(msg.WParam)), Repeat(msg.LParamLo()) {}
  UINT Key;
  std::int32_t Repeat;
};

// The mouse messages (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK): where the pointer is, in client coordinates.
struct TPointView {
  explicit TPointView(const TMessage& msg) : X(msg.LParamLo()), Y(msg.LParamHi()) {}
  std::int32_t X;
  std::int32_t Y;
};

// The same for a pointer that may be left of or above the client area, as it is while a drag goes
// on outside it: the two halves of the parameter are signed.
struct TSignedPointView {
  explicit TSignedPointView(const TMessage& msg)
      : X(static_cast<std::int16_t>(msg.LParamLo())), Y(static_cast<std::int16_t>(msg.LParamHi())) {}
  std::int32_t X;
  std::int32_t Y;
};

// WM_SYSCOMMAND: the system command (SC_CLOSE, ...) without the low bits the system keeps for itself.
inline WPARAM SysCommandOf(const TMessage& msg) { return msg.WParam & 0xFFF0; }
// WM_COMMAND: the command's number, or the id of the control that sent it.
inline UINT CommandIdOf(const TMessage& msg) { return LOWORD(msg.WParam); }
// WM_ACTIVATE: true when the window becomes active, false when it becomes inactive.
inline bool IsActivation(const TMessage& msg) { return LOWORD(msg.WParam) != WA_INACTIVE; }
