#include "resources/viewer_resources.h"

#include "engine/character_set.h"
#include "resources/viewer_ids.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/messages.h"
#include "toolkit/resource.h"

namespace {

// Every control of a template is a visible child window.
constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;
constexpr DWORD kStaticCentred = kControl | WS_GROUP | SS_CENTER;  // 0x50020001
constexpr DWORD kStaticLeft = kControl | WS_GROUP | SS_LEFT;       // 0x50020000
constexpr DWORD kEdit = kControl | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;  // 0x50810080
constexpr DWORD kDefaultButton = kControl | WS_TABSTOP | BS_DEFPUSHBUTTON;   // 0x50010001
constexpr DWORD kButton = kControl | WS_TABSTOP;                             // 0x50010000
constexpr DWORD kListBox = kControl | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

// Control ids of the file dialogs' own controls (the buttons are 1 and 2).
constexpr int kFileNameEdit = 4096;
constexpr int kFolderText = 4097;
constexpr int kFileList = 4098;
constexpr int kFolderList = 4099;

static_assert(kCharacterSetItems == static_cast<int>(kCharacterSets.size()), "one item per character set");

std::vector<MenuItemTemplate> CharacterSetItems() {
  std::vector<MenuItemTemplate> items;
  for (std::size_t i = 0; i < kCharacterSets.size(); ++i) {
    items.push_back({std::string(MenuName(kCharacterSets[i])), CM_CHARACTERSET + static_cast<UINT>(i), MF_GRAYED});
  }
  return items;
}

void RegisterFrameMenu() {
  RegisterMenuTemplate({kFrameMenuId,
                        {
                            {"&File", {{"&Open...", CM_FILEOPEN, 0}, {"E&xit", CM_EXIT, 0}}},
                            {"&Search",
                             {{"&Find...", CM_FIND, MF_GRAYED},
                              {"&Goto", CM_GOTO, MF_GRAYED},
                              // Finding again in a detail window, after the menu's own items.
                              {"", 0, 0},
                              {"Find &Next", CM_FINDNEXT, MF_GRAYED},
                              {"Find &Previous", CM_FINDPREVIOUS, MF_GRAYED}}},
                            {"&Window",
                             {{"&Cascade", CM_CASCADECHILDREN, 0},
                              {"&Tile", CM_TILECHILDREN, 0},
                              {"Arrange &icons", CM_ARRANGEICONS, 0},
                              {"&Detail", CM_DETAIL, MF_GRAYED},
                              {"Close &All", CM_CLOSECHILDREN, 0},
                              // The keyboard's MDI commands, after the menu's own items.
                              {"", 0, 0},
                              {"Cl&ose", CM_CLOSECHILD, MF_GRAYED},
                              {"&Next", CM_NEXTCHILD, MF_GRAYED},
                              {"&Previous", CM_PREVCHILD, MF_GRAYED}}},
                            // Checked as the settings say when the frame is set up; the character
                            // set as the listing is read, grayed while none is open.
                            {"&View",
                             {{"&Wrap lines", CM_WRAPLINES, 0},
                              {"&80 columns", CM_EIGHTYCOLUMNS, 0},
                              {"", 0, 0},
                              {"&Character Set", 0, 0, CharacterSetItems()},
                              // The font of every listing window, after the items above.
                              {"", 0, 0},
                              {"&Font...", CM_FONT, 0},
                              {"Zoom &In", CM_ZOOMIN, 0},
                              {"Zoom &Out", CM_ZOOMOUT, 0},
                              {"&Normal Size", CM_ZOOMNORMAL, 0},
                              {"", 0, 0},
                              {"&PC screen colours", CM_PCSCREENCOLOURS, 0}}},
                            {"&Help", {{"&Read me...", CM_README, 0}, {"&About...", CM_ABOUT, 0}}},
                        }});
}

// The keys desktop programs share: Ctrl+O, F and G for Open, Find and Goto, Ctrl+Q to quit, Ctrl+F4
// to close the active child, Ctrl+F6 and Ctrl+Tab to the next child, Ctrl+Shift+Tab to the previous
// one, F1 for the read-me, F3 and Shift+F3 to find again; Ctrl with plus (either key, with or without Shift), minus and 0 zoom the
// listing windows' font. A menu shows the first key of its item.
void RegisterFrameAccelerators() {
  RegisterAcceleratorTemplate({kFrameAcceleratorsId,
                               {{'O', FCONTROL, CM_FILEOPEN},
                                {'F', FCONTROL, CM_FIND},
                                {'G', FCONTROL, CM_GOTO},
                                {'Q', FCONTROL, CM_EXIT},
                                {VK_F4, FCONTROL, CM_CLOSECHILD},
                                {VK_F6, FCONTROL, CM_NEXTCHILD},
                                {VK_TAB, FCONTROL, CM_NEXTCHILD},
                                {VK_TAB, FCONTROL | FSHIFT, CM_PREVCHILD},
                                {VK_F1, 0, CM_README},
                                {VK_F3, 0, CM_FINDNEXT},
                                {VK_F3, FSHIFT, CM_FINDPREVIOUS},
                                {VK_ADD, FCONTROL, CM_ZOOMIN},
                                {VK_ADD, FCONTROL | FSHIFT, CM_ZOOMIN},
                                {VK_OEM_PLUS, FCONTROL, CM_ZOOMIN},
                                {VK_OEM_PLUS, FCONTROL | FSHIFT, CM_ZOOMIN},
                                {VK_SUBTRACT, FCONTROL, CM_ZOOMOUT},
                                {VK_OEM_MINUS, FCONTROL, CM_ZOOMOUT},
                                {'0', FCONTROL, CM_ZOOMNORMAL}}});
}

// The progress dialog of the index build and the search: three labelled numbers over one button.
void RegisterProgressDialog() {
  RegisterDialogTemplate({kProgressDialogId,
                          "BorDlg",
                          "Reindex File",
                          "",
                          0,
                          68,
                          37,
                          128,
                          55,
                          WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,  // 0x90C80080
                          {
                              {kCountTextId, "Static", "", 11, 13, 27, 8, kStaticCentred},
                              {kPercentTextId, "Static", "", 50, 13, 27, 8, kStaticCentred},
                              {kHitsTextId, "Static", "", 87, 13, 27, 8, kStaticCentred},
                              {IDCANCEL, "BorBtn", "Button", 48, 32, 32, 21, kDefaultButton},
                              {2003, "BorShade", "", 5, 4, 119, 20, kControl | BSS_GROUP},
                              {2004, "BorShade", "", 0, 28, 128, 3, kControl | BSS_HDIP},
                              {2005, "Static", "# of files", 11, 5, 30, 8, kStaticCentred},
                              {2006, "Static", "% of file", 50, 5, 27, 8, kStaticCentred},
                              {kThirdLabelId, "Static", "", 87, 5, 27, 8, kStaticCentred},
                          }});
}

void RegisterAboutBox() {
  RegisterDialogTemplate({kAboutDialogId,
                          "BorDlg",
                          "About Fylex",
                          "",
                          0,
                          80,
                          30,
                          142,
                          92,
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,  // 0x80C80080
                          {
                              {101, "BorShade", "", 15, 5, 112, 46, kControl | BSS_GROUP},
                              {IDOK, "BorBtn", "Button", 57, 64, 32, 20, kControl | BS_DEFPUSHBUTTON},
                              // A picture button; no picture is supplied, so it shows as an empty face.
                              {102, "BorBtn", "", 27, 14, 12, 12, kControl | BBS_BITMAP},
                              {-1, "Static", "Fylex", 44, 8, 74, 10, kControl | SS_CENTER},
                              {-1, "Static", "file listing viewer", 44, 16, 74, 8, kControl | SS_CENTER},
                              // The four lines form one block: centred in one column beside the picture.
                              {-1, "Static", "Version 0.1", 44, 31, 74, 9, kControl | SS_CENTER},
                              {-1, "Static", "Index, browse, search", 44, 39, 74, 9, kControl | SS_CENTER},
                          }});
}

// A file dialog: the name typed or chosen, the folder shown, the files matching the pattern and the
// folders to move into. The toolkit shows the system's file dialog in their place.
DialogTemplate FileDialogTemplate(int id, const char* caption) {
  return {id,
          "BorDlg",
          caption,
          "Helv",
          8,
          40,
          30,
          196,
          126,
          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
          {
              {-1, "Static", "File&name:", 6, 8, 36, 10, kStaticLeft},
              {kFileNameEdit, "Edit", "", 44, 6, 98, 12, kEdit},
              {-1, "Static", "Directory:", 6, 22, 36, 10, kStaticLeft},
              {kFolderText, "Static", "", 44, 22, 98, 10, kStaticLeft},
              {-1, "Static", "&Files:", 6, 36, 64, 10, kStaticLeft},
              {kFileList, "ListBox", "", 6, 48, 64, 72, kListBox},
              {-1, "Static", "&Directories:", 78, 36, 64, 10, kStaticLeft},
              {kFolderList, "ListBox", "", 78, 48, 64, 72, kListBox},
              {IDOK, "BorBtn", "Button", 152, 6, 36, 24, kDefaultButton},
              {IDCANCEL, "BorBtn", "Button", 152, 36, 36, 24, kButton},
          }};
}

void RegisterInputBox() {
  RegisterDialogTemplate({kInputBoxId,
                          "BorDlg",
                          "",
                          "Helv",
                          8,
                          72,
                          63,
                          170,
                          64,
                          WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,  // 0x80C000C0
                          {
                              {kInputPromptId, "Static", "", 10, 8, 150, 10, kStaticLeft},
                              {kInputEditId, "Edit", "", 10, 20, 150, 12, kEdit},
                              {IDOK, "BorBtn", "Button", 46, 36, 36, 24, kDefaultButton},
                              {IDCANCEL, "BorBtn", "Button", 95, 36, 36, 24, kButton},
                          }});
}

}  // namespace

void RegisterViewerResources() {
  RegisterFrameMenu();
  RegisterFrameAccelerators();
  RegisterProgressDialog();
  RegisterAboutBox();
  RegisterDialogTemplate(FileDialogTemplate(kFileOpenDialogId, "Open"));
  RegisterDialogTemplate(FileDialogTemplate(kFileSaveAsDialogId, "File Save As"));
  RegisterInputBox();
}
