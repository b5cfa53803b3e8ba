/*
 * Runs the open and save dialogs for libraries, data files and plain files and carries out the
 * action on the chosen name. The routines go through RunFileDialog, which builds the request and
 * lets a hook watch the dialog; hooks reach their caller's data through the request and the shared
 * HookState. When a save replaces an existing file, ReplacedFile keeps the old one under another
 * name until the action's result is known. The library and data file routines loop: an error of
 * 100 or more brings the dialog back, while success, a cancelled dialog or a lower code ends the
 * routine.
 */
#include "shell/dialogs/program_file_dialogs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/host/user_dialogs.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "library/library_errors.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/run_state.h"
#include "platform/base/files.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "shell/shell_errors.h"

using namespace platform;

namespace {

// Texts of the dialogs: titles, filters and default extensions.
constexpr int32_t TextCreateLibraryTitle = 400;
constexpr int32_t TextOpenLibraryTitle = 406;
constexpr int32_t TextOpenDataFileTitle = 412;
constexpr int32_t TextNewDataFileTitle = 414;
constexpr int32_t TextSaveLibraryCopyTitle = 416;
constexpr int32_t TextLibraryExtension = 440;
constexpr int32_t TextDataFileExtension = 441;
constexpr int32_t TextPlainFileExtension = 450;
constexpr int32_t TextLibraryFilter = 460;
constexpr int32_t TextNewLibraryFilter = 461;
constexpr int32_t TextDataFileFilter = 462;
constexpr int32_t TextNewDataFileFilter = 463;
constexpr int32_t TextPlainFileFilter = 474;
constexpr int32_t TextChooseFileToSaveTitle = 13087;
constexpr int32_t TextChooseFileTitle = 13088; // the caller's kind 1
constexpr int32_t TextOpenFileTitle = 13089;

// The callers' data the hooks keep between WM_INITDIALOG and the end of
// their dialog. Only one file dialog is open at a time; the nested save
// dialog of the data-file dialog keeps its own target in its record.
struct FileDialogHookState {
    uint8_t* openFlag = nullptr;
    uint8_t* choiceFlag = nullptr;
    NewDataFileRecord* newDataFile = nullptr;
    uint16_t* pictureIndex = nullptr;
};
// WM_INITDIALOG brings the request in its lParam, but WM_COMMAND brings a control handle there.
// The hooks therefore store the pointer at the start and read it from here later. It points into
// the caller's local variables and is good only while that dialog runs.
FileDialogHookState& HookState() {
    static FileDialogHookState state;
    return state;
}

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

bool IsFileNameOk(UINT message) {
    uint32_t registered = ScreenValues().fileNameAcceptedMessage();
    if (registered == 0)
        registered = RegisterWindowMessage(FILEOKSTRING);
    return message == registered;
}

const OPENFILENAME* RequestOf(LPARAM lParam) {
    return reinterpret_cast<const OPENFILENAME*>(lParam);
}

// Valid only for messages whose lParam is the request, which means WM_INITDIALOG and the
// accepted-name message. T has to match what the caller passed as custom data, since the cast
// checks nothing.
template <typename T> T* CustomDataOf(LPARAM lParam) {
    const OPENFILENAME* request = RequestOf(lParam);
    return request != nullptr ? reinterpret_cast<T*>(request->lCustData) : nullptr;
}

// In the Explorer style the hook's window is a child dialog inside the file
// dialog; in the old style it is the file dialog itself.
bool IsExplorerHook(HWND window) {
    return (static_cast<uint32_t>(GetWindowLong(window, GWL_STYLE)) & WS_CHILD) != 0;
}
HWND FileDialogOf(HWND hookWindow) {
    return IsExplorerHook(hookWindow) ? GetParent(hookWindow) : hookWindow;
}

// A resource text with "$" replaced by the insert, in a box of the kind.
void ShowHookBox(HWND owner, int32_t number, const char* insert, uint32_t type) {
    String255 text;
    LoadResourceText(number, text);
    if (insert != nullptr)
        text.SubstituteDollar(String255(insert));
    UserDialogs().platformMessageBox(owner, text.CText(), "", type);
}

// The cursor is the arrow and the text caret is put away while a file
// dialog shows; both return when it ends.
class FileDialogScope {
public:
    FileDialogScope() : m_cursor(CurrentCursorShape()) {
        SetCursorShape(CursorCode::Arrow);
        ScreenValues().suspendCaret();
    }
    ~FileDialogScope() {
        ScreenValues().resumeCaret();
        SetCursorShape(m_cursor);
    }
    // A copy would resume the caret a second time for one suspension, so copying is ruled out.
    FileDialogScope(const FileDialogScope&) = delete;
    FileDialogScope& operator=(const FileDialogScope&) = delete;

private:
    int32_t m_cursor;
};

// ---- Preparation and results shared by the routines ----

constexpr uint8_t PrepareFreeWindows = 1, PrepareMenuBar = 2, PrepareStamp = 4;
constexpr uint8_t PrepareAll = PrepareFreeWindows | PrepareMenuBar | PrepareStamp;

// The menu bar refreshed without force: the platform's menu bar of the main
// window drawn again.
void RedrawMenuBar() {
    if (HWND main = ProgramMainWindow())
        DrawMenuBar(main);
}

// The steps are bits and run in this fixed order, whichever of them are asked for: closed windows
// are deleted before the menu bar is drawn again.
void PrepareForDialog(uint8_t steps) {
    if (steps & PrepareFreeWindows)
        DeleteClosedWindows();
    if (steps & PrepareMenuBar)
        RedrawMenuBar();
    if (steps & PrepareStamp)
        if (ActionQueue* events = QueueEntry(QueueEntryMethods))
            events->StampWaitingWindowActions();
}

void AfterChoice() {
    SetCursorShape(CursorCode::Wait);
    UpdateAllWindows();
}

void SetMethodFlag(bool on) {
    RunState().commandFlag = on ? 1 : 0;
}

// Errors of 100 and more are shown (1285, the user's own end, never).
void ShowRoutineError(int16_t code) {
    // The same limit of 100 steers the callers' loops: a code that is shown here leads back to the
    // dialog, a smaller one is returned without a box from here.
    if (code >= 100 && code != DataFileDeclined)
        ShowOkMessage(code, nullptr);
}

// After an action on a chosen name: success deletes a file moved aside,
// failure puts it back.
void FinishReplacement(SaveDialogTarget& target, int16_t code) {
    if (code == 0)
        target.replaced.Discard();
    else
        target.replaced.PutBack();
}

// The user agreed to replace an existing file of the name: it stays aside
// until the action is done. A file that cannot be moved (read-only) stays
// where it is, and the action's own error follows.
void HoldExistingFile(SaveDialogTarget& target, const CountedString& name) {
    // The hook may have moved the file already, when the dialog opened with a preset name. A
    // second move is skipped then, so the copy held stays the original file.
    if (!target.replaced.IsHeld())
        target.replaced.MoveAside(TextOf(name));
}

LPARAM AsParam(void* data) {
    return reinterpret_cast<LPARAM>(data);
}

// Copies the library's file into the chosen file; the old file of the name
// comes back when the copy fails, and a partial copy is deleted.
int16_t CopyLibraryTo(Library& library, const CountedString& name, SaveDialogTarget& target) {
    HoldExistingFile(target, name);
    bool writing = false;
    DiskFile file;
    // The trial opening decides whether to go on: success or "not found" leads to Create, and any
    // other code skips creation and becomes the result. The file is closed in between because the
    // same DiskFile is used again.
    int16_t code = file.Open(name, nullptr, true, false);
    if (code == 0 || code == FileNotFound) {
        file.Close();
        code = file.Create(name, nullptr, false);
        if (code == 0) {
            writing = true;
            code = library.CopyToFile(file);
            file.Close();
            if (code != 0)
                DeleteDiskFile(name, nullptr);
        }
    }
    // Comes after the file is closed and any partial copy is deleted, so that on failure the old
    // file returns to a free name. The error is explained last, once the disk is back in order.
    FinishReplacement(target, code);
    if (code != 0)
        ExplainFileError(code, name, true, writing);
    return code;
}

// The nested save dialog of the new-file button.
void RunNestedSaveDialog(HWND hookWindow, NewDataFileRecord& record) {
    HWND dialog = FileDialogOf(hookWindow);
    char typed[256] = {};
    GetDlgItemText(dialog, FileDialogNameEditId, typed, sizeof typed);
    // The typed text ends at the first line break and is cut to what record.name can hold; it then
    // serves as the preset name of the save dialog.
    size_t end = std::strcspn(typed, "\r\n");
    record.name.SetBytes(typed, static_cast<int32_t>(std::min<size_t>(end, record.name.Capacity())));
    // Both have to be ready before the nested dialog runs: NestedSaveHook reads record.dialog when
    // it starts and moves that window away, and the rectangle saved here is what brings it back
    // after a cancel.
    record.dialog = dialog;
    RECT where{};
    GetWindowRect(dialog, &where);
    record.target.fileName = &record.name;
    bool chosen = RunFileDialog(FileDialogFunction::Save, NestedSaveHook, TextNewDataFileTitle,
                                FilterText(TextNewDataFileFilter), record.name, TextDataFileExtension,
                                OFN_OVERWRITEPROMPT, FileDialogTemplatePlain, AsParam(&record.target), 0);
    if (!chosen) {
        // An empty name tells OpenFileWithDialog that no new file was asked for. Without this the
        // typed preset would remain after a cancel and be taken as a file to create.
        record.name.SetLength(0);
        MoveWindow(dialog, where.left, where.top, where.right - where.left, where.bottom - where.top, true);
        SetFocus(dialog);
        return;
    }
    // A chosen new name finishes the outer dialog as well, so control returns to
    // OpenFileWithDialog with record.name filled. In the old style the command is posted rather
    // than sent, so this hook call returns before the dialog handles it.
    if (IsExplorerHook(hookWindow))
        EndDialog(dialog, IDOK);
    else
        PostMessage(dialog, WM_COMMAND, 3, 1);
}

} // namespace

FileDialogServices& FileDialogServicesTable() {
    static FileDialogServices services;
    return services;
}

// ---- The runner ----

bool RunFileDialog(FileDialogFunction function, LPOFNHOOKPROC hook, int32_t titleText,
                   const FileFilterSpec& filter, CountedString& fileName, int32_t defaultExtensionText,
                   uint32_t extraFlags, uint32_t templateNumber, LPARAM customData,
                   uint32_t initialFilterIndex) {
    // Read once, because the flag and the template must agree: the Explorer style needs both
    // OFN_EXPLORER and the template number raised by the offset.
    bool explorer = GraphicsSettings().threeDLook;
    std::string filterText;
    const char* filterPointer = nullptr;
    // A ready filter is used in place, so the caller's text has to live until the dialog ends. Any
    // other kind carries the number of a resource text.
    if (filter.kind == FilterReady) {
        filterPointer = reinterpret_cast<const char*>(filter.value);
    } else {
        String255 text;
        LoadResourceText(static_cast<int32_t>(filter.value), text);
        filterText = TextOf(text);
        // The dialog wants zero bytes between the parts and two at the end. "Text|*.txt" becomes
        // "Text", zero, "*.txt", and the zero added below together with the string's own
        // terminator closes the list.
        for (char& c : filterText)
            if (c == '|')
                c = '\0';
        filterText.push_back('\0');
        // Taken after the last change to the string, since adding a character can move its buffer.
        filterPointer = filterText.data();
    }
    String255 title;
    LoadResourceText(titleText, title);
    // The extension texts begin with their dot, which the dialog adds itself.
    String255 extension;
    if (defaultExtensionText != 0) {
        LoadResourceText(defaultExtensionText, extension);
        if (!extension.IsEmpty() && extension.At(1) == '.')
            extension.Delete(1, 1);
    }

    OPENFILENAME request;
    request.lStructSize = OpenFileNameSize400;
    request.hwndOwner = ProgramMainWindow();
    request.hInstance = ResourceLibrary();
    request.lpstrFilter = filterPointer;
    request.nFilterIndex = initialFilterIndex;
    // The dialog edits the string's own buffer, so the preset name needs a closing zero. The
    // stored length is not touched until the dialog has ended, and ReplaceExistingFileHook depends
    // on that to tell whether a name was preset.
    fileName.Text()[fileName.Length()] = 0;
    request.lpstrFile = reinterpret_cast<char*>(fileName.Text());
    request.nMaxFile = fileName.Capacity();
    request.lpstrTitle = title.CText();
    request.lpstrDefExt = defaultExtensionText != 0 ? extension.CText() : nullptr;
    request.Flags = extraFlags | FileDialogStandardFlags;
    if (explorer)
        request.Flags |= OFN_EXPLORER;
    if (templateNumber != 0) {
        request.Flags |= OFN_ENABLETEMPLATE;
        request.lpTemplateName =
            MAKEINTRESOURCE(templateNumber + (explorer ? FileDialogExplorerTemplateOffset : 0));
    }
    if (hook != nullptr)
        request.Flags |= OFN_ENABLEHOOK;
    request.lCustData = customData;
    request.lpfnHook = hook;

    // The inner block ends the scope object right after the dialog, so caret and cursor are back
    // before the result is used.
    bool chosen;
    {
        FileDialogScope scope;
        chosen = function == FileDialogFunction::Open ? GetOpenFileName(&request) : GetSaveFileName(&request);
    }
    // The dialog wrote plain C text, so the length is counted now, bounded by the capacity. After
    // a cancel the length is still that of the preset name.
    if (chosen)
        fileName.SetLength(static_cast<int>(strnlen(request.lpstrFile, fileName.Capacity())));
    return chosen;
}

// ---- Replacing a file ----

int16_t ReplacedFile::MoveAside(const std::string& path) {
    std::string real = ResolvePath(path.c_str());
    // One object holds one file. Asking again for the same path succeeds without another move; a
    // different path, as when the user picks a second name, first returns the earlier file to its
    // place.
    if (IsHeld()) {
        if (real == m_path)
            return 0;
        PutBack();
    }
    struct stat status;
    // lstat looks at the name itself rather than at a link's target, so a symbolic link does not
    // count as a regular file and is refused below, as a folder is.
    if (::lstat(real.c_str(), &status) != 0)
        return 0; // nothing to replace
    // A read-only file refuses as it would refuse deletion, also for a user
    // whom the system lets write anything.
    if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0 || ::access(real.c_str(), W_OK) != 0)
        return FileCannotDelete;
    size_t slash = real.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
    // The old file stays in its own folder, so moving it back is a rename within one file system.
    // In process 77 the file "/data/a.txt" becomes "/data/.a.txt.replaced-77-1". Only a taken name
    // leads to the next number; any other error ends the search.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string aside =
            folder + "." + base + ".replaced-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (MoveFileEx(real.c_str(), aside.c_str(), 0)) {
            m_path = real;
            m_aside = aside;
            return 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return FileCannotDelete;
}

void ReplacedFile::Discard() {
    if (!IsHeld())
        return;
    ::unlink(m_aside.c_str());
    m_aside.clear();
    m_path.clear();
}

void ReplacedFile::PutBack() {
    if (!IsHeld())
        return;
    // Over whatever a failed action left under the name; when even that
    // fails the old file stays aside rather than being lost.
    if (::rename(m_aside.c_str(), m_path.c_str()) == 0) {
        m_aside.clear();
        m_path.clear();
    }
}

// Compares device and inode instead of spelling, so two hard links or two ways of writing a path
// count as the same file. A path that is empty or does not exist is the same as nothing.
bool IsSameDiskFile(const std::string& path, const std::string& protectedPath) {
    if (path.empty() || protectedPath.empty())
        return false;
    std::string first = ResolvePath(path.c_str());
    std::string second = ResolvePath(protectedPath.c_str());
    struct stat a, b;
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string LibraryFilePath(Library* library) {
    // An empty answer, for no library or a library without a file name, switches the own-file
    // check off, because IsSameDiskFile is false for empty paths.
    if (library == nullptr)
        return {};
    String255 name;
    library->GetFileName(name, true);
    return name.IsEmpty() ? std::string() : ResolvePath(name.CText());
}

// ---- The hooks ----

intptr_t ReplaceExistingFileHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return 1;
    // For the accepted-name message, 0 lets the dialog close with the name and 1 keeps it open for
    // another choice.
    if (!IsFileNameOk(message))
        return 0;
    SaveDialogTarget* target = CustomDataOf<SaveDialogTarget>(lParam);
    const OPENFILENAME* request = RequestOf(lParam);
    if (target == nullptr || request->lpstrFile == nullptr)
        return 0;
    std::string chosen = request->lpstrFile;
    // This test has to precede the move below; otherwise the library's own file would be taken
    // away from under its name.
    if (IsSameDiskFile(chosen, target->protectedFile)) {
        ShowHookBox(window, TextLibraryOwnFile, nullptr, MB_ICONINFORMATION);
        return 1;
    }
    // Only a name preset when the dialog opened (the length byte is still
    // the preset's) is replaced here; otherwise the routine does it.
    if (target->fileName == nullptr || target->fileName->Length() == 0)
        return 0;
    // A name with no file behind it also gives 0 here, so a new name passes straight through.
    if (target->replaced.MoveAside(chosen) != 0) {
        ShowHookBox(window, TextCannotReplaceFile, chosen.c_str(), MB_ICONWARNING);
        return 1;
    }
    return 0;
}

intptr_t LibraryOpenHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialogHookState& state = HookState();
    if (message == WM_INITDIALOG) {
        state.openFlag = CustomDataOf<uint8_t>(lParam);
        CheckDlgButton(window, FileDialogOptionCheckBox,
                       state.openFlag != nullptr && *state.openFlag ? BST_CHECKED : BST_UNCHECKED);
        // The check box is set from the flag but never seen by the user; the flag changes only if
        // a command for the box arrives.
        ShowWindow(GetDlgItem(window, FileDialogOptionCheckBox), SW_HIDE);
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == FileDialogOptionCheckBox && state.openFlag != nullptr)
        *state.openFlag = *state.openFlag ? 0 : 1;
    return 0;
}

intptr_t OpenDataFileHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialogHookState& state = HookState();
    if (message == WM_INITDIALOG) {
        state.newDataFile = CustomDataOf<NewDataFileRecord>(lParam);
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == FileDialogNewFileButton && state.newDataFile != nullptr) {
        RunNestedSaveDialog(window, *state.newDataFile);
        return 1;
    }
    return 0;
}

intptr_t NestedSaveHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The outer dialog's record comes from the shared state, because this dialog's own custom
        // data is the SaveDialogTarget that ReplaceExistingFileHook needs.
        NewDataFileRecord* record = HookState().newDataFile;
        if (record != nullptr && record->dialog != nullptr) {
            RECT outer{};
            // The outer dialog is measured before it is moved out of the way, since the nested one
            // is placed relative to where it stood.
            GetWindowRect(record->dialog, &outer);
            SetWindowPos(FileDialogOf(window), nullptr, outer.left + NestedDialogShiftX,
                         outer.top + NestedDialogShiftY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            MoveWindow(record->dialog, HiddenDialogPosition, HiddenDialogPosition, HiddenDialogSize,
                       HiddenDialogSize, true);
        }
    }
    // The remaining work is the same as for a plain save dialog, and passing WM_INITDIALOG on also
    // supplies its return value of 1.
    return ReplaceExistingFileHook(window, message, wParam, lParam);
}

intptr_t LibraryChoiceHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FileDialogHookState& state = HookState();
    if (message == WM_INITDIALOG) {
        state.choiceFlag = CustomDataOf<uint8_t>(lParam);
        // The caller's byte is both the starting choice and the result: 0 keeps, 1 replaces. It
        // changes with each click, so it holds the last choice even if the dialog is then
        // cancelled.
        bool replace = state.choiceFlag != nullptr && *state.choiceFlag;
        CheckDlgButton(window, replace ? FileDialogReplaceButton : FileDialogKeepButton, BST_CHECKED);
        return 1;
    }
    if (message == WM_COMMAND && state.choiceFlag != nullptr) {
        if (LOWORD(wParam) == FileDialogKeepButton)
            *state.choiceFlag = 0;
        else if (LOWORD(wParam) == FileDialogReplaceButton)
            *state.choiceFlag = 1;
        return 0;
    }
    if (IsFileNameOk(message)) {
        const OPENFILENAME* request = RequestOf(lParam);
        Library* current = LibraryState().Current();
        if (current == nullptr || request == nullptr || request->lpstrFile == nullptr)
            return 0;
        String255 name(request->lpstrFile);
        // Either test is enough to refuse the name: the library's own comparison, or both paths
        // leading to one file on disk.
        if (current->IsSameFile(name, nullptr) ||
            IsSameDiskFile(request->lpstrFile, LibraryFilePath(current))) {
            ShowHookBox(window, TextLibraryOwnFile, nullptr, MB_ICONINFORMATION);
            return 1;
        }
    }
    return 0;
}

intptr_t PictureFilterHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    FileDialogHookState& state = HookState();
    if (message == WM_INITDIALOG) {
        state.pictureIndex = CustomDataOf<uint16_t>(lParam);
        return 1;
    }
    if (!IsFileNameOk(message) || state.pictureIndex == nullptr)
        return 0;
    // The two styles count differently. The Explorer request numbers filters from 1, so the third
    // filter arrives as 3 and is stored as 2; the old style's combo box counts from 0 and its 2 is
    // stored unchanged. With nothing selected the box answers a negative number, and the dialog
    // stays open.
    if (IsExplorerHook(window)) {
        const OPENFILENAME* request = RequestOf(lParam);
        *state.pictureIndex = static_cast<uint16_t>(request->nFilterIndex - 1);
        return 0;
    }
    LRESULT selected = SendDlgItemMessage(window, FileDialogTypeComboId, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return 1;
    *state.pictureIndex = static_cast<uint16_t>(selected);
    return 0;
}

// ---- The picture filter ----

std::string BuildPictureFileFilter(const std::vector<PictureComponentEntry>& components) {
    String255 types;
    LoadResourceText(TextPictureFileTypes, types);
    std::string filter = TextOf(types);
    for (const PictureComponentEntry& component : components) {
        // The format's length still includes its conversion marks, so with the name, the extension
        // twice and the closing zero the buffer has room to spare. The resize below then cuts the
        // entry to what was written.
        size_t size = std::strlen(PictureComponentFilterFormat) + component.name.size() +
                      2 * component.extension.size() + 1;
        std::string entry(size, '\0');
        int written = std::snprintf(entry.data(), size, PictureComponentFilterFormat, component.name.c_str(),
                                    component.extension.c_str(), component.extension.c_str());
        entry.resize(written > 0 ? static_cast<size_t>(written) : 0);
        filter += entry;
    }
    // Done after all entries are joined, so the bars from the resource text and from the
    // components are turned alike. The result has the form RunFileDialog expects with FilterReady.
    for (char& c : filter)
        if (c == '|')
            c = '\0';
    filter.push_back('\0');
    return filter;
}

std::string BuildPictureFileFilter() {
    const auto& components = FileDialogServicesTable().pictureComponents;
    return BuildPictureFileFilter(components.Installed() ? components()
                                                         : std::vector<PictureComponentEntry>{});
}

// ---- The routines ----

int16_t SaveLibraryCopyAs(Library* library) {
    if (library == nullptr)
        return ErrorFailed;
    // The lock is taken before the dialog and held across its repeats; each return below has to
    // release it.
    if (library->LockFile() == 1)
        return LibraryFileNotLockable;
    std::string own = LibraryFilePath(library);
    for (;;) {
        String255 name;
        // Name and target are new in each round, so neither the rejected name nor its replacement
        // state reaches the next dialog.
        SaveDialogTarget target;
        target.fileName = &name;
        target.protectedFile = own;
        if (!RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextSaveLibraryCopyTitle,
                           FilterText(TextNewLibraryFilter), name, TextLibraryExtension, OFN_OVERWRITEPROMPT,
                           FileDialogTemplateSaveCopy, AsParam(&target), 0)) {
            library->UnlockFile(false);
            return ErrorFailed;
        }
        AfterChoice();
        // Copying a file onto itself would empty it before the copy began.
        if (IsSameDiskFile(TextOf(name), own)) {
            ShowOkMessage(TextLibraryOwnFile, nullptr);
            continue;
        }
        // Changes are written to the library before CopyToFile reads it, so that the copy contains
        // them.
        library->SaveChangedItems();
        int16_t code = CopyLibraryTo(*library, name, target);
        ShowRoutineError(code);
        if (code < 100) {
            library->UnlockFile(false);
            return code;
        }
    }
}

int16_t CreateLibraryWithDialog(Library*& out, bool closeOthers) {
    out = nullptr;
    PrepareForDialog(PrepareFreeWindows | PrepareMenuBar);
    for (;;) {
        String255 name;
        SaveDialogTarget target;
        target.fileName = &name;
        if (!RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextCreateLibraryTitle,
                           FilterText(TextNewLibraryFilter), name, TextLibraryExtension, OFN_OVERWRITEPROMPT,
                           FileDialogTemplatePlain, AsParam(&target), 0)) {
            SetMethodFlag(false);
            return ErrorFailed;
        }
        AfterChoice();
        // The dialog opened with an empty name, so the hook left any existing file alone and it is
        // moved here. This must come before OpenLibrary, which is to create a file under that
        // name.
        HoldExistingFile(target, name);
        int16_t code = OpenLibrary(ProgramState().application.record(), out, name, nullptr, true, closeOthers,
                                   false, nullptr, nullptr, false, false);
        // Settled before the error is shown: by the time the user sees a message, the old file is
        // back under its name.
        FinishReplacement(target, code);
        if (code == 0) {
            SetMethodFlag(true);
            return 0;
        }
        ShowRoutineError(code);
        if (code < 100)
            return code;
    }
}

int16_t OpenLibraryFileDialog(Library*& out, bool closeOthers) {
    out = nullptr;
    PrepareForDialog(PrepareAll);
    for (;;) {
        String255 name;
        uint8_t option = 1;
        if (!RunFileDialog(FileDialogFunction::Open, LibraryOpenHook, TextOpenLibraryTitle,
                           FilterText(TextLibraryFilter), name, TextLibraryExtension, OFN_FILEMUSTEXIST,
                           FileDialogTemplateOpenLibrary, AsParam(&option), 0)) {
            SetMethodFlag(false);
            return ErrorFailed;
        }
        AfterChoice();
        // Repeated in each round because the dialog has been up since the first preparation; the
        // waiting actions are not stamped again.
        PrepareForDialog(PrepareFreeWindows | PrepareMenuBar);
        int16_t code = OpenLibrary(ProgramState().application.record(), out, name, nullptr, false,
                                   closeOthers, false, nullptr, nullptr, false, false);
        if (code == 0) {
            SetMethodFlag(true);
            return 0;
        }
        ShowRoutineError(code);
        if (code < 100)
            return code;
    }
}

int16_t OpenFileWithDialog(OpenDataFile*& out, bool closeOthers, const CountedString* alias) {
    out = nullptr;
    PrepareForDialog(PrepareAll);
    for (;;) {
        String255 name;
        NewDataFileRecord record;
        if (!RunFileDialog(FileDialogFunction::Open, OpenDataFileHook, TextOpenDataFileTitle,
                           FilterText(TextDataFileFilter), name, TextDataFileExtension, OFN_FILEMUSTEXIST,
                           FileDialogTemplateDataFile, AsParam(&record), 0)) {
            HookState().newDataFile = nullptr;
            SetMethodFlag(false);
            return ErrorFailed;
        }
        // The record belongs to this round of the loop, so the shared pointer to it is cleared on
        // both ways out of the dialog.
        HookState().newDataFile = nullptr;
        AfterChoice();
        // A filled record.name means the new-file button was used. Its name then replaces whatever
        // the outer dialog returned, and the file is created instead of opened.
        bool create = !record.name.IsEmpty();
        if (create) {
            name.Copy(record.name);
            HoldExistingFile(record.target, name);
        }
        int16_t code = FileDialogServicesTable().openDataFile(ProgramState().application.record(), out, name,
                                                              nullptr, create, closeOthers, alias);
        FinishReplacement(record.target, code);
        if (code == 0) {
            SetMethodFlag(true);
            return 0;
        }
        ShowRoutineError(code);
        // When the user declines, ShowRoutineError stays silent and the loop simply offers the
        // dialog again.
        if (code < 100 && code != DataFileDeclined)
            return code;
    }
}

int16_t OpenFileDialogDefault() {
    OpenDataFile* file = nullptr;
    return OpenFileWithDialog(file, false, nullptr);
}

namespace {

// The start-up item of a library the user opened, unless Alt is held.
int16_t RunStartupUnlessAlt(int16_t code, Library* library) {
    // The top bit of GetKeyState means the key is down. The start-up item runs only after a
    // successful open, and the code returned is that of the open, whatever the item does.
    if (code == 0 && library != nullptr && (GetKeyState(VK_MENU) & 0x8000) == 0)
        RunStartupItem(ProgramState().application.record(), library, true, true);
    return code;
}

} // namespace

int16_t CreateLibraryCommand() {
    Library* library = nullptr;
    int16_t code = CreateLibraryWithDialog(library, false);
    return RunStartupUnlessAlt(code, library);
}

int16_t OpenLibraryCommand() {
    Library* library = nullptr;
    int16_t code = OpenLibraryFileDialog(library, false);
    return RunStartupUnlessAlt(code, library);
}

bool ChooseFileToSave(CountedString& name) {
    PrepareForDialog(PrepareAll);
    // The name comes from the caller and may be preset; in that case the hook moves an existing
    // file aside while the dialog is still open. With an empty name nothing is moved at all.
    SaveDialogTarget target;
    target.fileName = &name;
    // A file the hook moved aside returns when the target ends: the caller
    // replaces it with its own action.
    return RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextChooseFileToSaveTitle,
                         FilterText(TextPlainFileFilter), name, TextPlainFileExtension, OFN_OVERWRITEPROMPT,
                         FileDialogTemplatePlain, AsParam(&target), 0);
}

bool ChooseFileToOpen(CountedString& name, int16_t callerKind) {
    PrepareForDialog(PrepareAll);
    // No hook or custom data is needed, since nothing is replaced; OFN_FILEMUSTEXIST makes the
    // dialog itself turn down names without a file. The caller's kind affects the title alone.
    return RunFileDialog(FileDialogFunction::Open, nullptr,
                         callerKind == 1 ? TextChooseFileTitle : TextOpenFileTitle,
                         FilterText(TextPlainFileFilter), name, TextPlainFileExtension, OFN_FILEMUSTEXIST,
                         FileDialogTemplatePlain, 0, 0);
}
