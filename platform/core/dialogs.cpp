// Modal dialogs from templates, message boxes and the file-open dialog.
//
// Every modal wait here runs a loop that keeps dispatching the queue, so timer ticks
// and sound completions reach the main window while a box is open.
#include <cstring>
#include <string>

#include "platform/api.h"
#include "platform/core/core_internal.h"
#include "platform/faults.h"

using core::TheCore;

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
  // Only the count changes: the caller gets its own pointer back, and a null one is returned
  // uncounted.
  if (proc) ++TheCore().liveProcInstances;
  return proc;
}

// The check against zero keeps surplus releases from driving the count negative.
void FreeProcInstance(FARPROC proc) {
  if (proc && TheCore().liveProcInstances > 0) --TheCore().liveProcInstances;
}

namespace {
// The comparison is case-sensitive, and a class name other than these two becomes a Static.
WindowKind KindOfClass(const char* className) {
  if (std::strcmp(className, "BUTTON") == 0) return WindowKind::Button;
  if (std::strcmp(className, "EDIT") == 0) return WindowKind::Edit;
  return WindowKind::Static;
}
}  // namespace

// Returns the value given to EndDialog, or -1 when the dialog can't be built or its window is
// destroyed before the result is read.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  if (FaultFires(Fault::DialogBox)) return -1;
  const DialogTemplate* t = FindDialogTemplate(instance, templateName);
  if (!t || !proc) return -1;
  core::CoreState& s = TheCore();

  // The caption and the controls' texts in the interface's language; an icon's text is its name.
  HWND dialog = core::CreateWindowObject(WindowKind::Dialog, "#32770", TranslateText(t->caption),
                                         t->style & ~WS_VISIBLE, t->x, t->y, t->width, t->height, owner, -1);
  // The procedure and template must be in place before WM_INITDIALOG is sent below.
  dialog->dialogProc = proc;
  dialog->dialogTemplate = t;
  dialog->dialogUnits = true;
  for (int i = 0; i < t->controlCount; ++i) {
    const ControlTemplate& c = t->controls[i];
    WindowKind kind = KindOfClass(c.className);
    bool icon = kind == WindowKind::Static && (c.style & SS_TYPEMASK) == SS_ICON;
    HWND w = core::CreateWindowObject(kind, c.className, icon ? "" : TranslateText(c.text), c.style, c.x, c.y, c.width,
                                      c.height, dialog, c.id);
    w->dialogUnits = true;
    // Points into the template's own control array, so the template has to outlive the window.
    w->controlTemplate = &c;
    if (icon) w->icon = LoadIcon(instance, c.text);
  }
  // The backend hears of the dialog first and then its children, once all of them exist.
  if (s.backend) {
    s.backend->WindowCreated(dialog);
    for (HWND c : dialog->children) s.backend->WindowCreated(c);
  }
  // Pushed before WM_INITDIALOG, so a dialog opened by that handler is stacked above this one.
  s.modalDialogs.push_back(dialog);

  // A nonzero answer asks for the default focus. The handler may have ended or destroyed the
  // dialog, so both are checked again before it is touched.
  if (SendMessage(dialog, WM_INITDIALOG, 0, 0) && core::IsLive(dialog) && !dialog->modalEnded) {
    if (HWND first = core::NextTabStop(dialog, nullptr, false)) SetFocus(first);
  }
  // A dialog ended while it was being set up is never shown and takes no input.
  if (core::IsLive(dialog) && !dialog->modalEnded) {
    dialog->visible = true;
    if (s.backend) s.backend->DialogShown(dialog);
    core::RunModalLoop([dialog] { return !core::IsLive(dialog) || dialog->modalEnded; });
  }
  // Read before DestroyWindow below, while the window object still holds the result.
  int result = core::IsLive(dialog) ? dialog->modalResult : -1;
  auto& stack = s.modalDialogs;
  // Searches by handle instead of popping the top, so an entry that is elsewhere or already gone
  // does no harm.
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    if (*it == dialog) {
      stack.erase(it);
      break;
    }
  }
  if (core::IsLive(dialog)) DestroyWindow(dialog);
  return result;
}

// Only records the result; DialogBox leaves its loop on the flag and does the teardown. A second
// call before that replaces the result.
BOOL EndDialog(HWND dialog, int result) {
  if (!core::IsLive(dialog) || dialog->kind != WindowKind::Dialog) return 0;
  dialog->modalEnded = true;
  dialog->modalResult = result;
  return 1;
}

// Looks at direct children only; with duplicate ids the first in child order wins.
HWND GetDlgItem(HWND dialog, int id) {
  if (!core::IsLive(dialog)) return nullptr;
  for (HWND c : dialog->children)
    if (c->id == id) return c;
  return nullptr;
}

// A result of 0 can mean a missing control as well as the control's own answer.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  core::CoreState& s = TheCore();
  MessageBoxState box;
  box.owner = owner;
  box.text = text ? text : "";
  box.caption = caption ? caption : "";
  box.type = type;
  // The list holds a pointer to this stack object, so the entry must be removed before the
  // function returns.
  s.messageBoxes.push_back(&box);
  s.backend->MessageBoxOpened(&box);
  core::RunModalLoop([&box] { return box.closed; });
  for (auto it = s.messageBoxes.begin(); it != s.messageBoxes.end(); ++it) {
    if (*it == &box) {
      s.messageBoxes.erase(it);
      break;
    }
  }
  s.backend->MessageBoxClosed(&box);
  return IDOK;
}

void CloseMessageBox(MessageBoxState* box) {
  if (box) box->closed = true;
  PostMessage(nullptr, WM_NULL, 0, 0);  // lets the box's loop see that it is closed
}

// ---------------------------------------------------------------------------
// File-open dialog
// ---------------------------------------------------------------------------
BOOL GetOpenFileName(OPENFILENAME* request) {
  core::CoreState& s = TheCore();
  // One file dialog at a time: a nested request fails while s.fileDialog is set.
  if (!request || !request->lpstrFile || request->nMaxFile == 0 || s.fileDialog) return 0;
  FileDialogState dialog;
  dialog.request = request;
  s.fileDialog = &dialog;
  s.backend->FileDialogOpened(&dialog);
  core::RunModalLoop([&dialog] { return dialog.finished; });
  // Cleared ahead of every later return, since it points at a local.
  s.fileDialog = nullptr;
  if (!dialog.accepted || dialog.chosenPath.empty()) return 0;

  const std::string& path = dialog.chosenPath;
  // FindFirstNormalFile also turns down directories and names starting with a dot.
  if ((request->Flags & OFN_FILEMUSTEXIST) && !FindFirstNormalFile(path.c_str(), 0)) return 0;
  // The extra byte is the terminator: nMaxFile 10 takes a path of at most 9 bytes. Nothing in the
  // request has been written yet, so a refusal leaves it as it was.
  if (path.size() + 1 > request->nMaxFile) return 0;
  // For "/home/a/b.wav" slash is 7, which gives folder "/home/a", title "b.wav" and file offset 8.
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  CopyText(request->lpstrFile, request->nMaxFile, path.c_str());
  if (request->lpstrFileTitle && request->nMaxFileTitle > 0)
    CopyText(request->lpstrFileTitle, request->nMaxFileTitle, title.c_str());
  request->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
  // Searched in the title so that a dot in a folder name doesn't count. In "b.wav" dot is 1, so
  // the extension starts at 8 + 1 + 1 = 10; without a dot it is 0.
  size_t dot = title.rfind('.');
  request->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : request->nFileOffset + dot + 1);
  if (!(request->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectory(folder.c_str());
  return 1;
}

// The outcome is stored before the message is posted, so the woken loop finds it complete.
// Cancelling empties the path, and GetOpenFileName then returns 0.
void FinishFileDialog(FileDialogState* dialog, bool accepted, const std::string& path) {
  if (!dialog) return;
  dialog->accepted = accepted;
  dialog->chosenPath = accepted ? path : std::string();
  dialog->finished = true;
  PostMessage(nullptr, WM_NULL, 0, 0);  // lets the dialog's loop see that it is finished
}
