// Template dialogs, their modal loop and end codes, the idle notice, and the ready-made dialogs.
#include <memory>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "toolkit/application.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/dialog.h"
#include "toolkit/qt/elements.h"
#include "toolkit/resource.h"
#include "toolkit/profile.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/test_support/temp_dir.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// A frame that counts the idle notices of its modal dialogs, by kind.
class IdleCountingFrame : public TMDIFrame {
 public:
  IdleCountingFrame() : TMDIFrame("Idle Frame", kTestMenuId) {}
  int dialogIdles = 0;
  int otherIdles = 0;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override {
    static constexpr ResponseEntry<IdleCountingFrame> kResponses[] = {
        OnMessage(WM_ENTERIDLE, &IdleCountingFrame::WMEnterIdle),
    };
    // The frame's own table is tried first, and a message it does not answer goes on to TMDIFrame,
    // so counting idles leaves the rest of the frame's behaviour as it was.
    return Respond(*this, kResponses, route, number, msg) ||
           TMDIFrame::DispatchResponse(route, number, msg);
  }
  // WParam tells what went idle: MSGF_DIALOGBOX stands for a modal dialog, and another value, such
  // as the one for an open menu, lands in otherIdles.
  void WMEnterIdle(TMessage& msg) { (msg.WParam == MSGF_DIALOGBOX ? dialogIdles : otherIdles) += 1; }
};

// An application whose main window is the counting frame. The constructor registers the test
// resources before InitInstance, since the frame and the dialogs refer to them by number, and a
// test can use Frame() as soon as the object exists. The cast in Frame() holds because
// InitMainWindow puts nothing but an IdleCountingFrame into MainWindow.
class IdleApplication : public TApplication {
 public:
  IdleApplication() : TApplication("Dialog Test", argc, nullptr) {
    RegisterTestResources();
    InitInstance();
  }
  void InitMainWindow() override { MainWindow = new IdleCountingFrame; }
  IdleCountingFrame* Frame() const { return static_cast<IdleCountingFrame*>(MainWindow); }

 private:
  int argc = 0;
};

// Clears the idle hook and the message box responder when a test ends, an early return from a
// failed ASSERT included. Both outlive a single test, and the lambdas set here often capture its
// locals by reference, so one left behind would run against variables that are gone. Declared
// after the application, it is destroyed before it.
struct HookReset {
  ~HookReset() {
    SetModalIdleHook({});
    SetMessageBoxResponder({});
  }
};

// The hook runs once the modal loop has nothing left to do, so CloseWindow is called from inside
// the running loop. Code 7 stands beside the two usual ones to show that a number other than IDOK
// and IDCANCEL comes back unchanged.
TEST(ExecDialogTest, AnswersTheEndCodeTheDialogWasClosedWith) {
  IdleApplication app;
  HookReset reset;
  for (int code : {IDOK, IDCANCEL, 7}) {
    SCOPED_TRACE(code);
    SetModalIdleHook([code](TDialog& dialog) { dialog.CloseWindow(code); });
    EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), code);
  }
}

// Two kinds of failure are told apart by their answer: a dialog that is null or already marked bad
// counts as cancelled, while one whose window cannot be made gives a negative code, which no
// caller can mistake for IDOK or IDCANCEL.
TEST(ExecDialogTest, InvalidDialogsAnswerCancelAndUnmadeOnesANegativeCodeAfterABox) {
  IdleApplication app;
  HookReset reset;
  EXPECT_EQ(app.ExecDialog(nullptr), IDCANCEL);
  auto* invalid = new TDialog(app.Frame(), kTestDialogId);
  // The status is set before the dialog is run, so ExecDialog meets an object that is already
  // invalid although its template exists.
  invalid->Status = EM_OUTOFMEMORY;
  EXPECT_EQ(app.ExecDialog(std::unique_ptr<TDialog>(invalid)), IDCANCEL);

  // The count runs on through both failures below, one box each: 1 after the unknown template, 2
  // after the refused window. Answering IDOK here keeps a box from waiting for a user.
  int boxes = 0;
  SetMessageBoxResponder([&boxes](const MessageBoxRequest& request) -> std::optional<int> {
    EXPECT_EQ(request.caption, "Dialog Test");
    ++boxes;
    return IDOK;
  });
  EXPECT_LT(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), 9999)), 0);  // no such template
  EXPECT_EQ(boxes, 1);
  // This time the template exists and the creation of the window itself is made to fail, once, so
  // the negative code has a different cause from the one above.
  FailNextWindowCreations(1);
  EXPECT_LT(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), 0);
  EXPECT_EQ(boxes, 2);
}

TEST(ExecDialogTest, ButtonsOneAndTwoEndWithOkAndCancel) {
  IdleApplication app;
  HookReset reset;
  for (int id : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(id);
    // The hook never closes the dialog itself; the end code has to come from the click. Buttons
    // are matched by control id, not by caption, through the element that belongs to the Qt
    // widget.
    SetModalIdleHook([id](TDialog& dialog) {
      for (QPushButton* button : dialog.HWindow->outer->findChildren<QPushButton*>()) {
        if (ElementOfWidget(button)->id == id) button->click();
      }
    });
    EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), id);
  }
}

TEST(ExecDialogTest, TheOwnerIsToldOnceEachTimeTheLoopGoesIdle) {
  IdleApplication app;
  HookReset reset;
  int idlesSeenByHook = 0;
  SetModalIdleHook([&](TDialog& dialog) {
    ++idlesSeenByHook;
    // The owner's notice has to arrive before the hook runs, so inside the hook both counts
    // already agree: 1 and 1 on the first idle, 2 and 2 on the second. A notice sent repeatedly
    // during one idle period would put dialogIdles ahead.
    EXPECT_EQ(app.Frame()->dialogIdles, idlesSeenByHook);
    if (idlesSeenByHook == 1) {
      // Something new arrives later: exactly one more idle period follows it.
      QTimer::singleShot(20, [] {});
    } else {
      dialog.CloseWindow(IDOK);
    }
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), IDOK);
  // Two idle periods, two notices: one before the timer fires and one after it. The 20 ms of
  // waiting in between must not add a third.
  EXPECT_EQ(app.Frame()->dialogIdles, 2);
  EXPECT_EQ(app.Frame()->otherIdles, 0);
}

// The owner takes no input while its modal dialog runs, the dialog does; both before and after it
// ends the owner takes input again.
TEST(ExecDialogTest, TheOwnerIsNotEnabledWhileItsDialogRuns) {
  IdleApplication app;
  HookReset reset;
  HWND frame = app.Frame()->HWindow;
  EXPECT_TRUE(IsWindowEnabled(frame));
  int idles = 0;
  SetModalIdleHook([&](TDialog& dialog) {
    ++idles;
    // Checked from inside the loop, the one moment when the owner is shut off; the checks before
    // and after ExecDialog cover the other two states.
    EXPECT_FALSE(IsWindowEnabled(frame));
    EXPECT_TRUE(IsWindowEnabled(dialog.HWindow));
    dialog.CloseWindow(IDOK);
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), IDOK);
  EXPECT_EQ(idles, 1);
  EXPECT_TRUE(IsWindowEnabled(frame));
  // A null handle is answered with false, so callers may ask about a window that does not exist.
  EXPECT_FALSE(IsWindowEnabled(nullptr));
}

// Opens and hides a menu of the frame with no dialog running. Just dialogIdles is checked, so the
// toolkit remains free to send idle notices of another kind for menus.
TEST(ExecDialogTest, AnOpenMenuWithoutADialogSendsNoDialogIdle) {
  IdleApplication app;
  QMenu* file = app.Frame()->HWindow->outer->findChild<QMenu*>();
  ASSERT_NE(file, nullptr);
  file->popup(QPoint(0, 0));
  ProcessPendingEvents();
  file->hide();
  ProcessPendingEvents();
  EXPECT_EQ(app.Frame()->dialogIdles, 0);
}

// Template coordinates are dialog units: a quarter of the base width across and an eighth of the
// base height down. With a base of 8 by 16 pixels, the 100 by 50 dialog becomes 200 by 100 pixels,
// and the OK button at (10, 20) sized 32 by 20 lands at (20, 40) sized 64 by 40.
TEST(DialogTemplateTest, ControlsArePlacedInDialogUnits) {
  IdleApplication app;
  HookReset reset;
  QRect okGeometry;
  QSize dialogSize;
  QString cancelText;
  // The dialog is handed over to ExecDialog, so the hook copies out the sizes and texts while the
  // widgets exist, and the checks after the loop use the copies.
  SetModalIdleHook([&](TDialog& dialog) {
    dialogSize = dialog.HWindow->outer->size();
    for (QPushButton* button : dialog.HWindow->outer->findChildren<QPushButton*>()) {
      HWND control = ElementOfWidget(button);
      if (control->id == IDOK) okGeometry = button->geometry();
      if (control->id == IDCANCEL) cancelText = button->text();
    }
    dialog.CloseWindow(IDOK);
  });
  app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId));
  // The expected values are worked out from the base units of the running system, since these
  // depend on the font. Multiplying before dividing matters: with a base width of 7, 10 * 7 / 4 is
  // 17, while 10 * (7 / 4) would be 10.
  const int baseX = DialogBaseUnits().width();
  const int baseY = DialogBaseUnits().height();
  EXPECT_EQ(dialogSize, QSize(100 * baseX / 4, 50 * baseY / 8));
  EXPECT_EQ(okGeometry, QRect(10 * baseX / 4, 20 * baseY / 8, 32 * baseX / 4, 20 * baseY / 8));
  EXPECT_EQ(cancelText, "Cancel");
}

TEST(DialogTemplateTest, IsAFixedSizeDialogWindowCentredOnItsOwnersFrame) {
  IdleApplication app;
  HookReset reset;
  QWidget* frame = app.Frame()->HWindow->outer;
  frame->setGeometry(40, 60, 900, 640);
  struct Seen {
    Qt::WindowFlags flags;
    Qt::WindowType type;
    QSize size, minimum, maximum;
    QPoint centre;
  } seen{};
  // Records the window as it stands when the loop first goes idle, after it has been placed, and
  // then ends the dialog so that the next round can open a new one.
  const auto look = [&](TDialog& dialog) {
    QWidget* window = dialog.HWindow->outer;
    seen = {window->windowFlags(), window->windowType(), window->size(), window->minimumSize(),
            window->maximumSize(), window->frameGeometry().center()};
    dialog.CloseWindow(IDOK);
  };
  // The template's place is (0, 0) from the owner and its caption has a system menu.
  for (const char* situation : {"first", "with the frame moved"}) {
    SCOPED_TRACE(situation);
    SetModalIdleHook(look);
    app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId));
    EXPECT_EQ(seen.type, Qt::Dialog);
    EXPECT_FALSE(seen.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
    // Equal minimum, maximum and current sizes are what keep the window from being resized.
    EXPECT_EQ(seen.minimum, seen.size);
    EXPECT_EQ(seen.maximum, seen.size);
    const QPoint frameCentre = frame->frameGeometry().center();
    // Halving odd widths and heights can shift a centre by a pixel in each direction, hence a
    // total distance of up to 2 is accepted.
    EXPECT_LE((seen.centre - frameCentre).manhattanLength(), 2)
        << seen.centre.x() << "," << seen.centre.y() << " against " << frameCentre.x() << ","
        << frameCentre.y();
    // Moves the owner for the second round, which would fail if the dialog's place were remembered
    // from the first or worked out from the screen instead of the frame.
    frame->move(300, 20);
  }
}

TEST(DesktopIdentityTest, NamesTheDesktopEntryAndGivesEveryWindowTheIcon) {
  IdleApplication app;
  HookReset reset;
  // Two sizes of one drawing, as PNG files.
  std::vector<QByteArray> files;
  for (int size : {16, 32}) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    files.push_back(bytes);
  }
  // The views point into the byte arrays held by `files`, which therefore stays unchanged and
  // alive until the identity is reset at the end of the test.
  SetDesktopIdentity("fylex-test", {std::string_view(files[0].constData(), files[0].size()),
                                    std::string_view(files[1].constData(), files[1].size())});
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("fylex-test"));
  QList<QSize> sizes;
  SetModalIdleHook([&](TDialog& dialog) {
    sizes = dialog.HWindow->outer->windowIcon().availableSizes();
    dialog.CloseWindow(IDOK);
  });
  app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId));
  EXPECT_EQ(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32)})) << "the dialog's icon";
  EXPECT_EQ(app.Frame()->HWindow->outer->windowIcon().availableSizes(), sizes) << "the frame's icon";
  // PNG keeps colours exactly, so a pixel from the middle of the 16 pixel icon must match the fill
  // colour without any tolerance.
  EXPECT_EQ(app.Frame()->HWindow->outer->windowIcon().pixmap(16).toImage().pixelColor(8, 8),
            QColor(200, 40, 30));
  // The identity belongs to the whole process, not to this application object, so it is emptied
  // for the tests that follow.
  SetDesktopIdentity("", {});
}

// A dialog whose control 2 can be replaced by a control 1, as a finished run does.
class ReplacingDialog : public TDialog {
 public:
  // The button object is given an id but no place, unlike one made at run time: it stands for
  // control 2, which the template already describes.
  explicit ReplacingDialog(TWindow* parent) : TDialog(parent, kTestDialogId) {
    cancel = new TBButton(this, IDCANCEL);
  }
  // May be called once per dialog, while control 2 still exists; afterwards the pointer is null,
  // as the button it named has been closed.
  void ReplaceCancel() {
    cancel->CloseWindow();
    cancel = nullptr;
  }
  TBButton* cancel;
};

TEST(DialogTemplateTest, EscapeActsAsControlTwoOnlyWhileThereIsOne) {
  IdleApplication app;
  HookReset reset;
  int idles = 0;
  SetModalIdleHook([&](TDialog& dialog) {
    auto& replacing = static_cast<ReplacingDialog&>(dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // On the first idle control 2 goes away and Escape is sent; the empty timer then gives the
    // loop something to do, so that it goes idle again. The second idle finds the dialog still
    // visible and ends it with IDOK. Had Escape worked, the answer would have been IDCANCEL.
    if (++idles == 1) {
      replacing.ReplaceCancel();
      QApplication::sendEvent(dialog.HWindow->outer, &escape);  // nothing to press now
      QTimer::singleShot(0, [] {});
    } else {
      EXPECT_TRUE(dialog.HWindow->outer->isVisible());
      dialog.CloseWindow(IDOK);
    }
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<ReplacingDialog>(app.Frame())), IDOK);

  // The counterpart with control 2 left in place: the same key now ends the dialog, and the hook
  // needs no CloseWindow.
  SetModalIdleHook([](TDialog& dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.HWindow->outer, &escape);
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<ReplacingDialog>(app.Frame())), IDCANCEL);
}

TEST(DialogTemplateTest, TheSystemCloseEndsWithCancel) {
  IdleApplication app;
  HookReset reset;
  // Closes the Qt window directly, the way its title bar does, so the toolkit has to turn the
  // close event into an end code by itself.
  SetModalIdleHook([](TDialog& dialog) { dialog.HWindow->outer->close(); });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), IDCANCEL);
}

// A button made while the dialog runs takes its numbers as pixels, so they must come back exactly
// as given, with no conversion from dialog units as for template controls.
TEST(DialogTemplateTest, ARunTimeButtonIsPlacedInPixelsAndEndsTheDialogWithItsId) {
  IdleApplication app;
  HookReset reset;
  QRect placed;
  SetModalIdleHook([&](TDialog& dialog) {
    auto* ok = new TBButton(&dialog, IDOK, "OK", 12, 34, 56, 28, true);
    // MakeWindow takes over the ownership and answers the same pointer on success, which is why
    // the raw pointer may still be used below.
    ASSERT_EQ(GetApplicationObject()->MakeWindow(std::unique_ptr<TWindow>(ok)), ok);
    EXPECT_EQ(ok->GetId(), IDOK);
    // The geometry is read before the click, because the click ends the dialog.
    placed = static_cast<QWidget*>(ok->HWindow->outer)->geometry();
    static_cast<QPushButton*>(ok->HWindow->outer.data())->click();
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTestDialogId)), IDOK);
  EXPECT_EQ(placed, QRect(12, 34, 56, 28));
}

// Regression: a number set into a static text narrower than it was cut off at the control's edges.
TEST(DialogTemplateTest, AStaticTextSetWiderThanItsPlaceGrowsAboutItsAlignmentAndShrinksBack) {
  constexpr int kTextsDialogId = 503;
  RegisterDialogTemplate({kTextsDialogId, "BorDlg", "Texts", "", 0, 10, 10, 160, 40, 0x90C80080,
                          {{201, "Static", "", 4, 4, 20, 8, 0x50020000},
                           {202, "Static", "", 60, 4, 20, 8, 0x50020001},
                           {203, "Static", "", 120, 4, 20, 8, 0x50020002},
                           {2, "BorBtn", "Button", 60, 16, 32, 20, 0x50010000}}});
  IdleApplication app;
  HookReset reset;
  // Each alignment keeps one edge where it was (the centre: the sum of both edges, to a pixel).
  struct Case {
    int id;
    const char* alignment;
    int (*keptEdge)(const QRect&);
  };
  const Case cases[] = {{201, "left", [](const QRect& r) { return r.left(); }},
                        {202, "centred", [](const QRect& r) { return r.left() + r.right(); }},
                        {203, "right", [](const QRect& r) { return r.right(); }}};
  const std::string wide = "2147483647";
  SetModalIdleHook([&](TDialog& dialog) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.alignment);
      HWND control = GetDlgItem(dialog.HWindow, c.id);
      ASSERT_NE(control, nullptr);
      const QRect place = control->outer->geometry();
      // Measured in the control itself, so the check does not depend on the installed fonts. The
      // following assertion makes sure that the text really overflows; otherwise the checks for
      // growth would prove nothing.
      const int needed = TextWidthForTesting(control, wide);
      ASSERT_GT(needed, place.width()) << "the text is wider than the control";

      SetWindowText(control, wide);
      const QRect grown = control->outer->geometry();
      EXPECT_GE(grown.width(), needed);
      EXPECT_EQ(grown.top(), place.top());
      EXPECT_EQ(grown.height(), place.height());
      // One pixel of play is for the centred text, which cannot grow evenly by an odd amount. At
      // left 60 and width 40 the edges are 60 and 99, sum 159; grown to 81 from left 40 they are
      // 40 and 120, sum 160.
      EXPECT_LE(std::abs(c.keptEdge(grown) - c.keptEdge(place)), 1);

      // A short text must bring back the exact first geometry, which works only if the control's
      // own place is remembered rather than derived from its grown size.
      SetWindowText(control, "7");
      EXPECT_EQ(control->outer->geometry(), place) << "back at its place once the text fits";
    }
    dialog.CloseWindow(IDCANCEL);
  });
  app.ExecDialog(std::make_unique<TDialog>(app.Frame(), kTextsDialogId));
}

// The tests give TInputDialog no template number, so the template it is built from has to be
// registered before one is run.
void RegisterInputTemplate() {
  RegisterDialogTemplate({32514, "BorDlg", "", "Helv", 8, 72, 63, 170, 64, 0x80C000C0,
                          {{4091, "Static", "", 10, 8, 150, 10, 0x50020000},
                           {4090, "Edit", "", 10, 20, 150, 12, 0x50810080},
                           {1, "BorBtn", "Button", 46, 36, 36, 24, 0x50010001},
                           {2, "BorBtn", "Button", 95, 36, 36, 24, 0x50010000}}});
}

// The last argument is a buffer size that includes the closing zero: 79 leaves room for 78
// characters. The result arrives in the caller's string, and only when the dialog ends with OK.
TEST(InputDialogTest, TakesAtMostOneCharacterLessThanTheBuffer) {
  IdleApplication app;
  HookReset reset;
  RegisterInputTemplate();
  std::string text;
  std::string caption;
  SetModalIdleHook([&caption](TDialog& dialog) {
    caption = GetWindowText(dialog.HWindow);
    auto& input = static_cast<TInputDialog&>(dialog);
    input.Type(std::string(100, 'x'));
    // Sends the command an OK button gives instead of calling CloseWindow, so the dialog gets its
    // chance to copy the typed text out.
    SendMessage(dialog.HWindow, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TInputDialog>(app.Frame(), "Search", "Enter text.", text, 79)),
            IDOK);
  EXPECT_EQ(text, std::string(78, 'x'));
  EXPECT_EQ(caption, "Search");

  // The limit counts characters, not bytes: a Cyrillic text is cut after 78 letters, none split.
  std::string cyrillic100;
  // Each letter takes two bytes in UTF-8, so 100 letters are 200 bytes and the expected 78 letters
  // are the first 156. A limit counted in bytes would stop after 39 letters.
  for (int i = 0; i < 100; ++i) cyrillic100 += "\xD0\xB6";
  SetModalIdleHook([&cyrillic100](TDialog& dialog) {
    static_cast<TInputDialog&>(dialog).Type(cyrillic100);
    SendMessage(dialog.HWindow, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TInputDialog>(app.Frame(), "Search", "p", text, 79)), IDOK);
  EXPECT_EQ(text, cyrillic100.substr(0, 2 * 78));

  SetModalIdleHook([](TDialog& dialog) {
    static_cast<TInputDialog&>(dialog).Type("kept out");
    dialog.CloseWindow(IDCANCEL);
  });
  // Text typed before a cancel must not reach the caller's string.
  std::string untouched = "before";
  EXPECT_EQ(app.ExecDialog(std::make_unique<TInputDialog>(app.Frame(), "Search", "p", untouched, 79)),
            IDCANCEL);
  EXPECT_EQ(untouched, "before");
}

TEST(FileDialogTest, ChoicesBecomeAbsolutePathsWithThePatternExtensionWhenTheyHaveNone) {
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"Files", "/data/Lists/Files.txt"},
      {"Files.BBS", "/data/Lists/Files.BBS"},
      {"sub/ALL", "/data/Lists/sub/ALL.txt"},
      {"/elsewhere/Mixed.Case", "/elsewhere/Mixed.Case"},
      {"../up/one", "/data/up/one.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Relative choices are joined to the folder and \"..\" is folded away, so \"../up/one\"
    // becomes \"/data/up/one.txt\". An absolute choice ignores the folder, and a name that has an
    // extension keeps it, upper and lower case included.
    EXPECT_EQ(TFileDialog::ResolveChoice("/data/Lists", "*.txt", c.typed), c.expected);
  }
}

// Regression: an existing file without an extension (ALLFILES) was opened as ALLFILES.txt.
TEST(FileDialogTest, AnExistingFileIsTakenAsItIsAndOnlyANewNameWithoutExtensionGetsThePatterns) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fylex_file_choice";
  // The folder has a fixed name, so leftovers of an interrupted run are removed first; an old
  // NEWNAME there would change the answers.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "sub");
  // \"both\" exists with and without the extension to show that the exact name wins over the one
  // the pattern would make. \"sub\" is an existing folder and is likewise left as it is.
  for (const char* existing : {"ALLFILES", "sub/FILES", "both", "both.txt"}) std::ofstream(folder / existing) << "x";
  const std::string base = folder.string();
  const struct {
    std::string typed;
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"ALLFILES", "*.txt", base + "/ALLFILES"},
      {"sub/FILES", "*.txt", base + "/sub/FILES"},
      {base + "/ALLFILES", "*.txt", base + "/ALLFILES"},
      {"both", "*.txt", base + "/both"},
      {"NEWNAME", "*.txt", base + "/NEWNAME.txt"},
      {"NEWNAME", "*", base + "/NEWNAME"},
      {"NEWNAME.BBS", "*.txt", base + "/NEWNAME.BBS"},
      {"sub", "*.txt", base + "/sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " under " + c.pattern);
    EXPECT_EQ(TFileDialog::ResolveChoice(base, c.pattern, c.typed), c.expected);
  }
  std::filesystem::remove_all(folder);
}

// The real dialog: it starts in the pattern's folder, and a file picked from it under "All files",
// or a new name typed under it, is answered without an extension added.
TEST(FileDialogTest, TheRealDialogStartsInThePatternsFolderAndKeepsAPickedName) {
  IdleApplication app;
  HookReset reset;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fylex_file_pick";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "ALLFILES") << "x";
  struct Case {
    const char* name;
    bool allFiles;
    std::string expected;
  };
  // An existing file keeps its name under either filter. A new name tells the filters apart: it
  // gains \".txt\" under the listings pattern and nothing under \"All files\".
  for (const Case& c : {Case{"ALLFILES", true, (folder / "ALLFILES").string()},
                        Case{"ALLFILES", false, (folder / "ALLFILES").string()},
                        Case{"NEWNAME", true, (folder / "NEWNAME").string()},
                        Case{"NEWNAME", false, (folder / "NEWNAME.txt").string()}}) {
    SCOPED_TRACE(std::string(c.name) + (c.allFiles ? " under All files" : " under Listings"));
    // The string works both ways: it goes in as folder and pattern, and comes out as the chosen
    // path.
    std::string path = (folder / "*.txt").string();
    std::string startedIn;
    int idles = 0;
    SetModalIdleHook([&](TDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog.HWindow->outer.data());
      // Accepting should end the loop, so a second idle means that it did not; the dialog is then
      // cancelled and reported, since the test would otherwise wait for ever.
      if (files == nullptr || ++idles > 1) {
        ADD_FAILURE() << "the file dialog did not end when accepted";
        dialog.CloseWindow(IDCANCEL);
        return;
      }
      startedIn = files->directory().absolutePath().toStdString();
      files->selectNameFilter(c.allFiles ? QStringLiteral("All files (*)") : files->nameFilters().constFirst());
      // What a click on the file in the list or typing its name leaves in the name field.
      auto* nameField = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(nameField, nullptr);
      nameField->setText(QString::fromStdString(c.name));
      // QFileDialog keeps accept() protected, so it is called by name through Qt's meta-object
      // system.
      QMetaObject::invokeMethod(files, "accept");
    });
    EXPECT_EQ(app.ExecDialog(std::make_unique<TFileDialog>(app.Frame(), 32512, path)), IDOK);
    EXPECT_EQ(startedIn, folder.string());
    EXPECT_EQ(path, c.expected);
  }
  std::filesystem::remove_all(folder);
}

TEST(FileDialogTest, AcceptLeavesThePathInTheBufferAndEndsWithOk) {
  IdleApplication app;
  HookReset reset;
  std::string path = "*.txt";
  SetModalIdleHook([](TDialog& dialog) { static_cast<TFileDialog&>(dialog).Accept("LISTING"); });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TFileDialog>(app.Frame(), 32512, path)), IDOK);
  // The pattern names no folder, so the choice is resolved against the current one.
  EXPECT_EQ(path, std::filesystem::current_path().string() + "/LISTING.txt");

  path = "*.txt";
  // On cancel the string still holds the pattern it came with, so a caller has to look at the end
  // code before using it as a path.
  SetModalIdleHook([](TDialog& dialog) { dialog.CloseWindow(IDCANCEL); });
  EXPECT_EQ(app.ExecDialog(std::make_unique<TFileDialog>(app.Frame(), 32512, path)), IDCANCEL);
  EXPECT_EQ(path, "*.txt");
}

TEST(FileWindowTest, ShowsTheFileCaptionedWithItsPathOrReportsAnUnreadableOne) {
  IdleApplication app;
  HookReset reset;
  const fylex_test::TempDir folder;
  const std::string readable = folder.File("README.TXT");
  std::ofstream(readable) << "Hello\n";

  // The application owns the window once MakeWindow has taken it; the raw pointer is kept for the
  // checks.
  auto* shown = new TFileWindow(app.Frame(), "", readable);
  ASSERT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(shown)), shown);
  EXPECT_EQ(GetWindowText(shown->HWindow), readable);
  EXPECT_EQ(SendMessage(shown->Editor->HWindow, EM_SETREADONLY, 1, 0), 1);

  std::vector<MessageBoxRequest> boxes;
  SetMessageBoxResponder([&boxes](const MessageBoxRequest& request) -> std::optional<int> {
    boxes.push_back(request);
    return IDOK;
  });
  const std::string missing = folder.File("MISSING.TXT");
  auto* empty = new TFileWindow(app.Frame(), "", missing);
  // A file that cannot be read is not a failed creation: MakeWindow still answers the window, and
  // the user learns of the problem from the one box, whose text names the path.
  ASSERT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(empty)), empty);  // stays open, empty
  EXPECT_EQ(GetWindowText(empty->HWindow), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Dialog Test");
  EXPECT_NE(boxes[0].text.find(missing), std::string::npos);
}

}  // namespace

namespace {

// A dialog that records the activation states it was told of.
class ActivationDialog : public TDialog {
 public:
  explicit ActivationDialog(TWindow* parent) : TDialog(parent, kTestDialogId) {}
  std::vector<WORD> states;

 protected:
  // WM_ACTIVATE is caught by the table here; other messages fall through to TDialog.
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override {
    static constexpr ResponseEntry<ActivationDialog> kResponses[] = {
        OnMessage(WM_ACTIVATE, &ActivationDialog::WMActivate),
    };
    return Respond(*this, kResponses, route, number, msg) ||
           TDialog::DispatchResponse(route, number, msg);
  }
  void WMActivate(TMessage& msg) {
    // The low word of WParam holds the activation state; the high word is left out, as it tells
    // something else. The message then goes on to TDialog, so that recording does not replace its
    // handling.
    states.push_back(LOWORD(msg.WParam));
    TDialog::WMActivate(msg);
  }
};

TEST(DialogTemplateTest, ActivationChangesArriveAsActivateMessages) {
  IdleApplication app;
  HookReset reset;
  std::vector<WORD> seen;
  QWidget elsewhere;  // another top-level window taking the activation away
  elsewhere.show();
  int idles = 0;
  SetModalIdleHook([&](TDialog& dialog) {
    auto& recording = static_cast<ActivationDialog&>(dialog);
    if (++idles == 1) {
      QApplication::setActiveWindow(dialog.HWindow->outer);
      QApplication::setActiveWindow(&elsewhere);
      ProcessPendingEvents();
      // Copied before the dialog is closed, because closing may bring further activation changes
      // and the recording dialog does not outlive ExecDialog.
      seen = recording.states;
    }
    dialog.CloseWindow(IDOK);
  });
  app.ExecDialog(std::make_unique<ActivationDialog>(app.Frame()));
  // Showing the dialog may already have activated it, so the total is not fixed. What counts is
  // the order of the last two states: active, then inactive.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_NE(seen[seen.size() - 2], WA_INACTIVE);
  EXPECT_EQ(seen.back(), WA_INACTIVE);
}

}  // namespace

TEST(FileDialogTest, ThePatternChosenLastIsChosenAgain) {
  IdleApplication app;
  HookReset reset;
  struct Case {
    const char* choose;  // the pattern chosen in the dialog, or null to leave it as it starts
    const char* startsWith;
  };
  // The rows depend on their order, as each starts with the pattern the previous one left. The
  // first counts on no other choice being remembered yet, and the last two show that accepting
  // without a change keeps the pattern.
  const Case cases[] = {
      {"BBS listings (*.bbs *.lst *.dir *.cat *.txt)", "Listings (*.txt)"},
      {"All files (*)", "BBS listings (*.bbs *.lst *.dir *.cat *.txt)"},
      {nullptr, "All files (*)"},
      {nullptr, "All files (*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startsWith);
    std::string path = "*.txt";
    std::string startedWith;
    SetModalIdleHook([&](TDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog.HWindow->outer.data());
      ASSERT_NE(files, nullptr);
      startedWith = files->selectedNameFilter().toStdString();
      if (c.choose != nullptr) files->selectNameFilter(QString::fromUtf8(c.choose));
      auto* nameField = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(nameField, nullptr);
      nameField->setText(QStringLiteral("LISTING"));
      QMetaObject::invokeMethod(files, "accept");
    });
    EXPECT_EQ(app.ExecDialog(std::make_unique<TFileDialog>(app.Frame(), 32512, path)), IDOK);
    EXPECT_EQ(startedWith, c.startsWith);
  }
  // A cancelled dialog leaves the pattern remembered as it was.
  SetModalIdleHook([](TDialog& dialog) {
    // The filter is changed before cancelling; without that, the check below could not tell a
    // remembered pattern from an untouched one.
    qobject_cast<QFileDialog*>(dialog.HWindow->outer.data())->selectNameFilter(QStringLiteral("Listings (*.txt)"));
    dialog.CloseWindow(IDCANCEL);
  });
  std::string path = "*.txt";
  EXPECT_EQ(app.ExecDialog(std::make_unique<TFileDialog>(app.Frame(), 32512, path)), IDCANCEL);
  // The pattern is stored as the full filter text, and the empty default would show up here if
  // nothing had been stored.
  EXPECT_EQ(GetProfileString("File Dialog", "Pattern", ""), "All files (*)");
}
