// The toolkit's ready-made windows: the file-open dialog, the input box and the text-file window;
// with them the dialog-control message box (message_box.h).
#pragma once

#include <string>
#include <vector>

#include "toolkit/dialog.h"
#include "toolkit/message_box.h"

// The file-open dialog (resource 32512). `path` is borrowed and must outlive the dialog: it holds the
// file pattern (such as "*.txt") when the dialog starts, which also chooses the folder when it names
// one; on OK the dialog leaves the chosen file's absolute path there, as typed (never lower-cased),
// with the pattern's extension added only to a name without one that names no existing file (a
// picked or existing file opens as it is). It starts in `folder` when the pattern names none, in the
// current folder when both do not. The pattern chosen in its list on OK is chosen again the next
// time, in this run or a later one (the settings file).
class TFileDialog : public TDialog {
 public:
  TFileDialog(TWindow* parent, int resourceId, std::string& path, std::string folder = {});
  // Takes `typed` as the user's choice (a name or path, relative to the dialog's folder) and ends the
  // dialog with IDOK, as the OK button does with the listings' pattern chosen.
  void Accept(const std::string& typed);
  // The same with `activePattern` the pattern chosen in the dialog ("*" for all files).
  void AcceptWith(const std::string& typed, const std::string& activePattern);
  // The absolute path the dialog would answer for `typed` in `folder` with `pattern`.
  static std::string ResolveChoice(const std::string& folder, const std::string& pattern,
                                   const std::string& typed);
  const char* GetClassName() override { return "FileDialog"; }
  const std::string& GetPattern() const { return pattern; }
  // The folder the dialog starts in and resolves a typed name against.
  std::string GetFolder() const;

 protected:
  HWND CreateElement() override;

 private:
  std::string& path;
  std::string pattern;
  std::string startFolder;
};

// The input box's template and its controls.
inline constexpr int kInputBoxId = 32514;
inline constexpr int kInputEditId = 4090;
inline constexpr int kInputPromptId = 4091;

// The input box (resource kInputBoxId): a caption, a prompt and an edit control. `buffer` is borrowed; it
// holds the starting text, shown selected so that typing replaces it, and on OK what was typed
// (UTF-8), at most bufferSize - 1 characters. Up and Down in the edit control step through History.
class TInputDialog : public TDialog {
 public:
  TInputDialog(TWindow* parent, const std::string& caption, const std::string& prompt,
               std::string& buffer, int bufferSize, int resourceId = kInputBoxId);
  void SetupWindow() override;
  void Ok(TMessage& msg) override;
  // Puts `text` in the edit control, as typing would (cut to bufferSize - 1 characters).
  void Type(const std::string& text);

  std::string Prompt;
  // Earlier texts, the most recent first; set before the dialog runs.
  std::vector<std::string> History;
  std::string& Buffer;
  int BufferSize;
  TEdit* Editor;  // owned by the dialog as its child
};

// An MDI child showing a text file in an edit control. With an empty title the caption is the file's
// path. A file that cannot be read is reported in a message box captioned with the application's
// name; the window stays open, empty, with an empty caption.
class TFileWindow : public TWindow {
 public:
  TFileWindow(TWindow* parent, const std::string& title, const std::string& fileName);
  void SetupWindow() override;
  const char* GetClassName() override { return "TFileWindow"; }

  std::string FileName;
  TEdit* Editor;  // owned as the window's child; answers EM_SETREADONLY

 protected:
  HWND CreateElement() override;
};
