// The toolkit's ready-made windows on Qt: the file-open dialog (QFileDialog), the input box (a
// template dialog) and the text-file window (a read-only-capable QPlainTextEdit in an MDI child).
#include "toolkit/common_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPlainTextEdit>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/mdi.h"
#include "toolkit/platform.h"
#include "toolkit/profile.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/paint_context.h"
#include "toolkit/system.h"

namespace {

// Where the file dialog keeps the pattern chosen last: the label of its name filter.
constexpr const char* kFileDialogSection = "File Dialog";
constexpr const char* kPatternKey = "Pattern";

// "*.txt" -> ".txt"; a pattern without an extension of its own answers "".
std::string ExtensionOf(const std::string& pattern) {
  // Only the last path component counts, so a dot in a folder name is not taken for an extension.
  const std::size_t slash = pattern.find_last_of('/');
  const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  const std::string extension = name.substr(dot);
  // An extension with wildcards cannot be added to a name: "*.*" yields ".*" here and so answers
  // "".
  if (extension.find_first_of("*?") != std::string::npos) return {};
  return extension;
}

}  // namespace

// `pattern` is a copy of the caller's string, because `path` refers to that same string and is
// overwritten by the choice, while GetFolder still needs the pattern.
TFileDialog::TFileDialog(TWindow* parent, int resourceId, std::string& pathBuffer, std::string folder)
    : TDialog(parent, resourceId), path(pathBuffer), pattern(pathBuffer), startFolder(std::move(folder)) {}

std::string TFileDialog::GetFolder() const {
  const std::string current = startFolder.empty() ? QDir::currentPath().toStdString() : startFolder;
  const std::size_t slash = pattern.find_last_of('/');
  if (slash == std::string::npos) return current;
  return ResolveChoice(current, "", pattern.substr(0, slash));
}

std::string TFileDialog::ResolveChoice(const std::string& folder, const std::string& filePattern,
                                       const std::string& typed) {
  QString chosen = QString::fromStdString(typed);
  // An absolute path ignores `folder`. With folder "/bbs", "../files/A.LST" becomes
  // "/bbs/../files/A.LST", which cleanPath shortens to "/files/A.LST".
  if (QDir::isRelativePath(chosen)) chosen = QString::fromStdString(folder) + QLatin1Char('/') + chosen;
  chosen = QDir::cleanPath(chosen);
  std::string result = chosen.toStdString();
  const std::size_t slash = result.find_last_of('/');
  const std::string name = slash == std::string::npos ? result : result.substr(slash + 1);
  // A file that exists (one picked from the list, or typed in full) opens as it is named.
  if (!name.empty() && name.find('.') == std::string::npos && !QFileInfo::exists(chosen)) {
    result += ExtensionOf(filePattern);
  }
  return result;
}

void TFileDialog::Accept(const std::string& typed) { AcceptWith(typed, pattern); }

void TFileDialog::AcceptWith(const std::string& typed, const std::string& activePattern) {
  // The caller's string is filled in before the dialog closes, so it holds the full path by the
  // time IDOK is answered.
  path = ResolveChoice(GetFolder(), activePattern, typed);
  CloseWindow(IDOK);
}

HWND TFileDialog::CreateElement() {
  QWidget* owner = Parent != nullptr && IsLiveElement(Parent->HWindow) ? Parent->HWindow->outer.data()
                                                                        : nullptr;
  // The dialog belongs to the top-level window, even when Parent is a window inside it such as an
  // MDI child.
  if (owner != nullptr) owner = owner->window();
  const QString folder = QString::fromStdString(GetFolder());
  // The filter shows only the part after the last slash; the folder part has already gone into
  // GetFolder.
  QString filter = QString::fromStdString(pattern);
  const std::size_t slash = pattern.find_last_of('/');
  if (slash != std::string::npos) filter = QString::fromStdString(pattern.substr(slash + 1));
  auto* element = new WindowElement;
  element->kind = ElementKind::Dialog;
  element->object = this;
  element->text = "Open";
  auto* dialog = new QFileDialog(owner, QStringLiteral("Open"), folder);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  // Names that do not exist yet must be accepted, since ResolveChoice may still have to add the
  // extension to them.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // The listings of bulletin boards go by several extensions; the pattern asked for comes first.
  const QString listingsFilter = QStringLiteral("Listings (%1)").arg(filter);
  const QString allFilesFilter = QStringLiteral("All files (*)");
  dialog->setNameFilters({listingsFilter, QStringLiteral("BBS listings (*.bbs *.lst *.dir *.cat *.txt)"),
                          allFilesFilter});
  // The pattern chosen last, in this run or an earlier one, is chosen again.
  const QString remembered = QString::fromStdString(GetProfileString(kFileDialogSection, kPatternKey, ""));
  // The stored label is used only if this dialog offers it. After a run with "*.lst" the label
  // "Listings (*.lst)" is unknown to a dialog for "*.txt", and the first filter stays selected.
  // The same holds for the empty default.
  if (dialog->nameFilters().contains(remembered)) dialog->selectNameFilter(remembered);
  element->outer = dialog;
  RegisterElement(element, dialog);
  // Qt's end of the dialog is turned into the toolkit's here: a choice goes through AcceptWith,
  // anything else, including acceptance with no file selected, ends as IDCANCEL.
  const auto finished = [this, dialog, element, allFilesFilter](int result) {
    // The element may already have been taken down by the time the signal arrives, and there is
    // then no window left to close.
    if (!IsLiveElement(element)) return;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      (void)WriteProfileString(kFileDialogSection, kPatternKey, dialog->selectedNameFilter().toStdString());
      // Under "All files" a name typed without an extension is taken as it is.
      const bool listings = dialog->selectedNameFilter() != allFilesFilter;
      // "*" has no extension, so ResolveChoice adds nothing to the name. The second filter, like
      // the first, uses the extension of the dialog's own pattern.
      AcceptWith(dialog->selectedFiles().constFirst().toStdString(),
                 listings ? pattern : std::string("*"));
    } else {
      CloseWindow(IDCANCEL);
    }
  };
  // The dialog is also the connection's context, so the handler is disconnected when the dialog is
  // destroyed.
  QObject::connect(dialog, &QFileDialog::finished, dialog, finished);
  return element;
}

TInputDialog::TInputDialog(TWindow* parent, const std::string& caption, const std::string& prompt,
                           std::string& buffer, int bufferSize, int resourceId)
    : TDialog(parent, resourceId), Prompt(prompt), Buffer(buffer), BufferSize(bufferSize) {
  Title = caption;
  // The pointer is not kept: the control registers with its parent, and SetupWindow finds it again
  // by its id.
  new TBStatic(this, kInputPromptId, static_cast<int>(prompt.size()) + 1);
  Editor = new TEdit(this, kInputEditId, bufferSize);
}

void TInputDialog::SetupWindow() {
  TDialog::SetupWindow();
  SetCaption(Title);
  if (TWindow* prompt = ChildWithId(kInputPromptId)) SetWindowText(prompt->HWindow, Prompt);
  // The text goes in before it is selected, so that the selection from 0 to -1 covers all of it
  // and the first key typed replaces it.
  Type(Buffer);
  SetEditSelection(Editor->HWindow, 0, -1);
  // The history is handed over once, here; a change to History after this point is not passed on.
  SetEditHistory(Editor->HWindow, History);
}

namespace {

// `text` (UTF-8) cut after `characters` characters.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
  // Counts code points, not bytes, and never cuts inside one. Bytes of the form 10xxxxxx continue
  // a character. For "aéb" and 2 characters, the bytes are 61 C3 A9 62: 61 and C3 are counted, A9
  // is passed over, and 62 stops the loop at end 3, leaving "aé". Shorter text comes back whole.
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size(); ++end) {
    const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    if (startsCharacter && taken++ == characters) break;
  }
  return text.substr(0, end);
}

}  // namespace

void TInputDialog::Type(const std::string& text) {
  // One place of the buffer size is kept for a terminator: 13 allows 12 characters, while 1 or
  // less allows none.
  const std::size_t limit = BufferSize > 1 ? static_cast<std::size_t>(BufferSize - 1) : 0;
  Editor->SetText(FirstCharacters(text, limit));
}

void TInputDialog::Ok(TMessage& msg) {
  const std::size_t limit = BufferSize > 1 ? static_cast<std::size_t>(BufferSize - 1) : 0;
  // Cut again here, so that the limit holds whatever the edit control let in. Buffer is written
  // before the base class ends the dialog, and this is the one place that changes the caller's
  // text.
  Buffer = FirstCharacters(Editor->GetText(), limit);
  TDialog::Ok(msg);
}

TFileWindow::TFileWindow(TWindow* parent, const std::string& title, const std::string& fileName)
    : TWindow(parent, title), FileName(fileName) {
  // Only the object is made here. Its element comes from CreateElement, which ties it to the text
  // widget.
  Editor = new TEdit(this, 0, 0);
}

HWND TFileWindow::CreateElement() {
  auto* frame = dynamic_cast<TMDIFrame*>(Parent);
  // The window can exist only inside an MDI frame that already has its client window; with any
  // other parent, creation fails with null.
  if (frame == nullptr || frame->ClientWnd == nullptr) return nullptr;
  WindowClassInfo info;
  GetWindowClass(info);
  HWND element = CreateMdiChildElement(this, frame->ClientWnd->HWindow, Title, info.Style, false);
  if (element == nullptr) return nullptr;
  QWidget* container = element->subWindow->widget();
  auto* text = new QPlainTextEdit(container);
  text->setFont(OemFixedFont());
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Files dropped on the text go to the frame, as anywhere else in it.
  text->setAcceptDrops(false);
  text->viewport()->setAcceptDrops(false);
  // Relies on CreateMdiChildElement giving the container a grid layout; the cast is unchecked, so
  // the two must change together.
  static_cast<QGridLayout*>(container->layout())->addWidget(text, 0, 0);
  // Focus given to the MDI child's container passes on to the text, so keys reach it as soon as
  // the window is active.
  container->setFocusProxy(text);
  element->client = text;
  // The text widget gets a second element of its own, so that Editor can be addressed as a control
  // although it was not created as one. Its `outer` and the window's `client` are the same widget.
  auto* editor = new WindowElement;
  editor->kind = ElementKind::Control;
  editor->object = Editor;
  editor->outer = text;
  RegisterElement(editor, text);
  Editor->HWindow = editor;
  return element;
}

void TFileWindow::SetupWindow() {
  TWindow::SetupWindow();
  std::ifstream file(FileName, std::ios::binary);
  std::ostringstream contents;
  if (file) contents << file.rdbuf();
  // The stream is false when the file could not be opened, and bad() reports a read that broke
  // off. An empty file is neither and shows as an empty window.
  if (!file || file.bad()) {
    // EIO stands in when no error number was left behind, so that the message has a reason to
    // give.
    const std::string reason = std::strerror(errno != 0 ? errno : EIO);
    SetCaption("");
    TApplication* application = GetApplicationObject();
    BWCCMessageBox(Parent != nullptr ? Parent->HWindow : nullptr,
                   "Cannot read \"" + FileName + "\": " + reason + ".",
                   application != nullptr ? application->Name : std::string("Error"),
                   MB_OK | MB_ICONSTOP);
    return;
  }
  if (IsLiveElement(Editor->HWindow)) {
    // The cast holds because CreateElement made this widget a QPlainTextEdit. The file's bytes
    // pass through DisplayText first, as the widget takes a QString.
    static_cast<QPlainTextEdit*>(Editor->HWindow->outer.data())->setPlainText(DisplayText(contents.str()));
  }
  // Reached only after a successful read; a failed one has already returned with its caption
  // empty.
  if (Title.empty()) SetCaption(FileName);
}
