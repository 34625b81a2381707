// The menu as the frame shows it and the dialog templates the viewer registers.
#include "resources/viewer_resources.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/accelerators.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"

namespace shell_test {
namespace {

using ResourcesTest = ShellTest;

// Takes the menu from the live frame window, which the ShellTest fixture provides, so the states
// checked are those of a frame with nothing open. Positions are checked with GetMenuItemID and
// contents by command number, so a failure tells a moved item from one with the wrong text or
// state.
TEST_F(ResourcesTest, FrameMenuHoldsEveryItemWithItsNumberAndStartState) {
  struct Item {
    int popup;
    const char* text;
    UINT command;
    int state;
  };
  // Rows of one popup must stand in menu order, because the loop below counts positions by row.
  // The popup field is the zero-based place in the menu bar: 0 is File, 4 is Help.
  const Item items[] = {
      {0, "&Open...", 24339, MF_ENABLED},      {0, "E&xit", 24340, MF_ENABLED},
      {1, "&Find...", 2001, MF_GRAYED},        {1, "&Goto", 2002, MF_GRAYED},
      {2, "&Cascade", 24337, MF_ENABLED},      {2, "&Tile", 24336, MF_ENABLED},
      {2, "Arrange &icons", 24335, MF_ENABLED}, {2, "&Detail", 3001, MF_GRAYED},
      {2, "Close &All", 24338, MF_ENABLED},
      // Whole lines wrapped is the default view.
      {3, "&Wrap lines", 4001, MF_ENABLED | MF_CHECKED}, {3, "&80 columns", 4002, MF_ENABLED},
      {4, "&Read me...", 998, MF_ENABLED},     {4, "&About...", 999, MF_ENABLED},
  };
  const HMENU menuBar = GetMenu(frame->HWindow);
  // Fatal, because the rest fetches popups by the fixed indexes 0 to 4.
  ASSERT_EQ(GetMenuItemCount(menuBar), 5);
  // The popup captions are read from the registered template, while the items further down are
  // read from the window's own menu.
  const MenuTemplate* menu = FindMenuTemplate(kFrameMenuId);
  ASSERT_NE(menu, nullptr);
  const char* popupTexts[] = {"&File", "&Search", "&Window", "&View", "&Help"};
  // Must stop the test on a mismatch, since the loop that follows indexes five popups without
  // checking.
  ASSERT_EQ(menu->popups.size(), 5u);
  for (std::size_t popup = 0; popup < 5; ++popup) EXPECT_EQ(menu->popups[popup].text, popupTexts[popup]);

  // The next expected position in each popup. The row for 2001 reads position 0 of popup 1 and
  // moves its counter to 1, where the row for 2002 then looks.
  int position[5] = {0, 0, 0, 0, 0};
  for (const Item& item : items) {
    SCOPED_TRACE(item.text);
    const HMENU popup = GetSubMenu(menuBar, item.popup);
    EXPECT_EQ(GetMenuItemID(popup, position[item.popup]++), item.command);
    EXPECT_EQ(GetMenuString(popup, item.command, MF_BYCOMMAND), item.text);
    // The whole state is compared, not single bits. MF_ENABLED is zero, so 4002 has to come back
    // with no bits set and 4001 with the check bit alone.
    EXPECT_EQ(GetMenuState(popup, item.command, MF_BYCOMMAND), item.state);
  }
  // Nothing else in the first popups; the Window popup lists the open children after its items.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menuBar, 0)), 2);
  // The Search popup goes on with a separator and finding again, its keys shown beside it.
  const HMENU search = GetSubMenu(menuBar, 1);
  EXPECT_EQ(GetMenuItemCount(search), 5);
  const struct {
    const char* text;
    UINT command;
    const char* key;
  } findAgainItems[] = {{"Find &Next", 2003, "F3"}, {"Find &Previous", 2004, "Shift+F3"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(findAgainItems[i].text);
    // Find and Goto hold positions 0 and 1 and the separator 2, so these two land on 3 and 4,
    // which makes the five counted above.
    EXPECT_EQ(GetMenuItemID(search, 3 + i), findAgainItems[i].command);
    EXPECT_EQ(GetMenuString(search, findAgainItems[i].command, MF_BYCOMMAND), findAgainItems[i].text);
    EXPECT_EQ(GetMenuState(search, findAgainItems[i].command, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(GetMenuAcceleratorText(search, findAgainItems[i].command), findAgainItems[i].key);
  }
  // The View popup goes on with a separator and the Character Set popup: one item per set, in the
  // order of the sets, grayed while no listing is open, code page 437 checked. After a separator
  // come the font's items, the zoom keys shown beside them, and after another the PC screen's
  // colours, on by default.
  const HMENU view = GetSubMenu(menuBar, 3);
  // Eleven counts the separators and the nested popup: two wrap items, separator, Character Set,
  // separator, four font items at 5 to 8, separator, and the colours item at 10.
  EXPECT_EQ(GetMenuItemCount(view), 11);
  EXPECT_EQ(GetMenuItemID(view, 10), 4007u);
  EXPECT_EQ(GetMenuString(view, 4007, MF_BYCOMMAND), "&PC screen colours");
  EXPECT_EQ(GetMenuState(view, 4007, MF_BYCOMMAND), static_cast<int>(MF_ENABLED | MF_CHECKED));
  // An empty key means that no shortcut text is expected beside the item, as for the font dialog.
  const struct {
    const char* text;
    UINT command;
    const char* key;
  } fontItems[] = {{"&Font...", 4003, ""},
                   {"Zoom &In", 4004, "Ctrl++"},
                   {"Zoom &Out", 4005, "Ctrl+-"},
                   {"&Normal Size", 4006, "Ctrl+0"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(fontItems[i].text);
    EXPECT_EQ(GetMenuItemID(view, 5 + i), fontItems[i].command);
    EXPECT_EQ(GetMenuString(view, fontItems[i].command, MF_BYCOMMAND), fontItems[i].text);
    EXPECT_EQ(GetMenuState(view, fontItems[i].command, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(GetMenuAcceleratorText(view, fontItems[i].command), fontItems[i].key);
  }
  const HMENU sets = GetSubMenu(view, 0);
  ASSERT_NE(sets, nullptr);
  const char* setNames[] = {"Code page 437 (DOS)", "Code page 850 (DOS Western)", "Code page 866 (DOS Cyrillic)",
                            "Windows-1252",        "ISO 8859-1",                  "UTF-8"};
  EXPECT_EQ(GetMenuItemCount(sets), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(setNames[i]);
    // Command numbers run on from 4101 in the order of the names, so UTF-8 at index 5 is 4106. A
    // set inserted in the middle shifts the numbers of those after it.
    EXPECT_EQ(GetMenuItemID(sets, i), 4101u + static_cast<UINT>(i));
    EXPECT_EQ(GetMenuString(sets, 4101u + static_cast<UINT>(i), MF_BYCOMMAND), setNames[i]);
    EXPECT_EQ(GetMenuState(sets, 4101u + static_cast<UINT>(i), MF_BYCOMMAND),
              static_cast<int>(MF_GRAYED | (i == 0 ? MF_CHECKED : 0)));
  }
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menuBar, 4)), 2);
}

// One expected control. The tables fill it by position, so reordering the numeric fields would
// still compile but compare the wrong values.
struct ControlRow {
  int id;
  const char* className;
  int x, y, cx, cy;
  DWORD style;
  const char* text;
};

// Compares one registered template with its table, field by field. A fatal check returns only from
// this helper, so the calling test still goes on to its next dialog.
void ExpectTemplate(int id, const char* caption, int x, int y, int cx, int cy, DWORD style,
                    const char* fontName, int fontSize, const std::vector<ControlRow>& rows) {
  SCOPED_TRACE("dialog " + std::to_string(id));
  const DialogTemplate* dialog = FindDialogTemplate(id);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->className, "BorDlg");
  EXPECT_EQ(dialog->caption, caption);
  EXPECT_EQ(dialog->x, x);
  EXPECT_EQ(dialog->y, y);
  EXPECT_EQ(dialog->cx, cx);
  EXPECT_EQ(dialog->cy, cy);
  EXPECT_EQ(dialog->style, style);
  EXPECT_EQ(dialog->fontName, fontName);
  EXPECT_EQ(dialog->fontSize, fontSize);
  // Equal sizes are needed before the loop, which uses one index for both lists.
  ASSERT_EQ(dialog->items.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlRow& row = rows[i];
    // Controls are paired by order, not by id, because ids can repeat: the About dialog has four
    // texts with id -1.
    const DialogItemTemplate& item = dialog->items[i];
    SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(row.id));
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.className, row.className);
    EXPECT_EQ(item.x, row.x);
    EXPECT_EQ(item.y, row.y);
    EXPECT_EQ(item.cx, row.cx);
    EXPECT_EQ(item.cy, row.cy);
    EXPECT_EQ(item.style, row.style);
    EXPECT_EQ(item.text, row.text);
  }
}

TEST(ViewerResourcesTest, ProgressAboutAndInputTemplatesAreAsDrawnUp) {
  // Has to come before the lookups, as no fixture sets anything up here. The next test calls it
  // too, so it may run repeatedly in one process.
  RegisterViewerResources();
  // The numbers fit together: captions at y 5 are 8 high, so the empty texts start right below at
  // 13, the button's centre, 48 + 16, is half the width of 128, and shade 2004 spans that width.
  ExpectTemplate(2000, "Reindex File", 68, 37, 128, 55, 0x90C80080, "", 0,
                 {{2001, "Static", 11, 13, 27, 8, 0x50020001, ""},
                  {2002, "Static", 50, 13, 27, 8, 0x50020001, ""},
                  {2007, "Static", 87, 13, 27, 8, 0x50020001, ""},
                  {2, "BorBtn", 48, 32, 32, 21, 0x50010001, "Button"},
                  {2003, "BorShade", 5, 4, 119, 20, 0x50000001, ""},
                  {2004, "BorShade", 0, 28, 128, 3, 0x50000002, ""},
                  {2005, "Static", 11, 5, 30, 8, 0x50020001, "# of files"},
                  {2006, "Static", 50, 5, 27, 8, 0x50020001, "% of file"},
                  {2008, "Static", 87, 5, 27, 8, 0x50020001, ""}});
  // The controls are visible children; their own style bits are those of the table.
  ExpectTemplate(3000, "About Fylex", 80, 30, 142, 92, 0x80C80080, "", 0,
                 {{101, "BorShade", 15, 5, 112, 46, 0x50000001, ""},
                  {1, "BorBtn", 57, 64, 32, 20, 0x50000001, "Button"},
                  {102, "BorBtn", 27, 14, 12, 12, 0x50008000, ""},
                  {-1, "Static", 44, 8, 74, 10, 0x50000001, "Fylex"},
                  {-1, "Static", 44, 16, 74, 8, 0x50000001, "file listing viewer"},
                  // The lower two lines take the column of the upper two: the four read as one block.
                  {-1, "Static", 44, 31, 74, 9, 0x50000001, "Version 0.1"},
                  {-1, "Static", 44, 39, 74, 9, 0x50000001, "Index, browse, search"}});
  // The only one of the three with a font of its own; the others expect an empty name and size 0.
  ExpectTemplate(32514, "", 72, 63, 170, 64, 0x80C000C0, "Helv", 8,
                 {{4091, "Static", 10, 8, 150, 10, 0x50020000, ""},
                  {4090, "Edit", 10, 20, 150, 12, 0x50810080, ""},
                  {1, "BorBtn", 46, 36, 36, 24, 0x50010001, "Button"},
                  {2, "BorBtn", 95, 36, 36, 24, 0x50010000, "Button"}});
}

// Looser than the full tables above: only caption, class and the two buttons are pinned, so the
// other controls can move without breaking this test.
TEST(ViewerResourcesTest, FileDialogTemplatesArePresentWithTheirButtons) {
  RegisterViewerResources();
  for (const auto& [id, caption] : {std::pair{32512, "Open"}, std::pair{32513, "File Save As"}}) {
    SCOPED_TRACE(id);
    const DialogTemplate* dialog = FindDialogTemplate(id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, caption);
    EXPECT_EQ(dialog->className, "BorDlg");
    int buttons = 0;
    for (const DialogItemTemplate& item : dialog->items) {
      // Class and id must both match, so another kind of control with id 1 is not counted, and a
      // third matching button would fail the check for two.
      if (item.className == "BorBtn" && (item.id == 1 || item.id == 2)) ++buttons;
    }
    EXPECT_EQ(buttons, 2);
  }
}

}  // namespace
}  // namespace shell_test
