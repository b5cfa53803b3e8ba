// The file open and save dialogs: a template dialog of our own with the
// standard controls, the folder listing behind it and the checks a chosen
// name passes before the dialog accepts it.
#include "platform/gui/file_dialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/code_pages.h"
#include "platform/base/paths.h"
#include "platform/gui/controls.h"
#include "platform/gui/focus.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/dialog_template.h"
#include "platform/modules/modules.h"

namespace platform {

namespace {

// The reference points into the window manager's shared state, so the checks here assign through
// it and CommDlgExtendedError reads the same slot. RunFileDialog sets it to 0 at the start, and a
// plain cancel leaves it so.
uint32_t& LastError() {
    return gui::WindowManager().dialogs.fileDialogError;
}

// The box the check messages show in (SetFileDialogMessageBox).
FileDialogMessageBox& CheckMessageBox() {
    // Set up on the first call and returned by reference, which lets SetFileDialogMessageBox
    // replace the stored function.
    static FileDialogMessageBox show = MessageBox;
    return show;
}

// The box is looked up at each call, so a replacement counts from the next message on, even while
// a dialog is open.
int32_t ShowCheckMessage(HWND dialog, const std::string& text, const std::string& title, uint32_t type) {
    return CheckMessageBox()(dialog, text.c_str(), title.c_str(), type);
}

// The standard part of the dialog, in dialog units.
constexpr int16_t StandardWidth = 274;
// Also the line where a caller's template begins: old style controls have it added to their y, and
// the Explorer child is moved down by it.
constexpr int16_t StandardHeight = 134;

// One dialog's run: the caller's request and what the dialog shows.
struct FileDialogRun {
    // Borrowed from the caller and written in place by StoreName; it must outlive the dialog.
    OPENFILENAME* request = nullptr;
    bool save = false;
    bool explorer = false;
    HWND dialog = nullptr;
    // Stays null in the old style, and in the Explorer style until the child has been created.
    HWND hookWindow = nullptr; // the child dialog of the Explorer style
    // The root is kept as an empty string, so folder + "/" + name gives "/name" there and not
    // "//name".
    std::string folder;        // the current folder, "/" separated, without a final "/"
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    // Wins over the chosen file type until another type is picked, which clears it.
    std::string typedPattern;                                 // a pattern typed into the name field
    // Set just before Accept ends the dialog. IDOK without it tells RunFileDialog that the dialog
    // was ended some other way.
    bool accepted = false;                                    // lpstrFile holds the chosen name
    // Copied at each change of the field, so RunFileDialog still has the name after the dialog has
    // ended.
    std::string shownName;                                    // what the name field shows
    // With 0, StoreName leaves the caller's nFilterIndex alone.
    uint32_t filterIndex = 0;                                 // the chosen file type, 1-based
};

// The pointer counts only with its flag. It can be null even then, so callers test the result.
LPOFNHOOKPROC HookOf(const OPENFILENAME* request) {
    return (request->Flags & OFN_ENABLEHOOK) ? request->lpfnHook : nullptr;
}

// Names on disk are UTF-8; the program's are Windows-1252.
std::string ToDisk(const std::string& name) {
    return Windows1252ToUtf8(name.data(), name.size());
}

// stat follows symbolic links, so a link to a folder counts as a folder. When stat fails the
// answer is false.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(ToDisk(ResolvePath(path.c_str())).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whatever exists and is not a folder counts as a file. A path that cannot be examined is neither
// file nor folder.
bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(ToDisk(ResolvePath(path.c_str())).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A pattern match ignoring case, "*" and "?" as wildcards; "*.*" matches
// every name, with or without an extension.
bool Matches(const char* pattern, const char* name) {
    // Only this exact pattern is special. "read*.*" still needs a dot and does not match "readme".
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    for (; *pattern; ++pattern, ++name) {
        // The rest of the pattern is tried at each position of the name, so this branch always
        // returns from inside the loop. With "*.txt" and "a.txt", ".txt" fails at "a.txt" and then
        // matches at ".txt".
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (Matches(pattern + 1, rest))
                    return true;
                // Tested after the attempt, so the rest is also tried against the empty end of the
                // name; that is how a final "*" matches.
                if (!*rest)
                    return false;
            }
        }
        // The pattern still wants a character here, and "?" does not match the end of the name.
        if (!*name)
            return false;
        // The casts matter for accented Windows-1252 letters: a negative char passed to tolower is
        // undefined.
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    // The whole name must be used up: "*.c" does not match "a.cpp", because "pp" is left over.
    return *name == '\0';
}

// Takes a list such as "*.bmp; *.jpg" apart at the semicolons and stops at the first pattern that
// matches. Empty pieces match nothing.
bool MatchesAny(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string one = patterns.substr(start, end - start);
        // Drops leading blanks, so a space after a semicolon does no harm. A piece of blanks alone
        // becomes empty, since npos erases all of it.
        one.erase(0, one.find_first_not_of(' '));
        if (!one.empty() && Matches(one.c_str(), name.c_str()))
            return true;
        // After the last piece end is patterns.size(), so start goes one past it and the loop
        // ends.
        start = end + 1;
    }
    return false;
}

// Names that differ only in case count as equal, so std::sort may leave them in either order.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Normalised(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A name typed in the dialog as a path: relative names start from the
// current folder.
std::string Absolute(const FileDialogRun& run, const std::string& typed) {
    // With the folder "/data", "maps\a.txt" is joined to "/data/maps/a.txt" before FullPath sees
    // it. The slashes are turned first, so a name that starts with "\" counts as absolute too.
    std::string name = Normalised(typed);
    if (name.empty() || name[0] != '/')
        name = run.folder + "/" + name;
    std::string full = FullPath(name.c_str());
    // An empty answer from FullPath falls back to the joined name.
    return full.empty() ? name : Normalised(full);
}

// A typed pattern comes first, then the chosen type, and "*.*" when the filter gave no types.
std::string CurrentPatterns(const FileDialogRun& run) {
    if (!run.typedPattern.empty())
        return run.typedPattern;
    LRESULT index = SendDlgItemMessage(run.dialog, FileDialogTypeComboId, CB_GETCURSEL, 0, 0);
    // The combo answers a negative index when nothing is chosen. Its lines were added in the order
    // of run.filters, so one index serves both.
    if (index >= 0 && static_cast<size_t>(index) < run.filters.size())
        return run.filters[static_cast<size_t>(index)].second;
    return "*.*";
}

// Fills the two lists from the current folder.
void ListFolder(FileDialogRun& run) {
    std::vector<std::string> files, folders;
    std::error_code error;
    std::string patterns = CurrentPatterns(run);
    // With the error argument a folder that cannot be opened gives an empty listing instead of an
    // exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(ToDisk(run.folder.empty() ? "/" : run.folder), error)) {
        std::string name;
        // Skips names that do not convert to the program's code page, which could not be passed
        // back to it, and names that start with a dot.
        if (!Utf8ToWindows1252(entry.path().filename().string(), name) || name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        // Folders are listed whatever the pattern; only files are filtered. An entry whose kind
        // cannot be read is treated as a file.
        if (entry.is_directory(kindError))
            folders.push_back(name);
        else if (MatchesAny(patterns, name))
            files.push_back(name);
    }
    // The list boxes are created without LBS_SORT, so the order of adding is the order shown.
    std::sort(files.begin(), files.end(), LessIgnoringCase);
    std::sort(folders.begin(), folders.end(), LessIgnoringCase);
    HWND fileList = GetDlgItem(run.dialog, FileDialogFileListId);
    HWND folderList = GetDlgItem(run.dialog, FileDialogFolderListId);
    SendMessage(fileList, LB_RESETCONTENT, 0, 0);
    SendMessage(folderList, LB_RESETCONTENT, 0, 0);
    for (const std::string& file : files)
        SendMessage(fileList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.c_str()));
    // The root has no parent to go up to.
    if (!run.folder.empty())
        SendMessage(folderList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
    for (const std::string& folder : folders) {
        // SelectedFolder takes these brackets off again, so the two must change together.
        std::string shown = "[" + folder + "]";
        SendMessage(folderList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    std::string shownFolder = run.folder.empty() ? "/" : run.folder;
    SetDlgItemText(run.dialog, FileDialogFolderTextId, shownFolder.c_str());
}

// Brings any spelling of a folder into the form run.folder keeps, then shows it. "/data/" becomes
// "/data" and "/" becomes empty.
void ChangeFolder(FileDialogRun& run, const std::string& folder) {
    std::string full = Normalised(FullPath(folder.c_str()));
    // The size test leaves a lone "/" for the next step to turn into the empty root.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    if (full == "/")
        full.clear();
    run.folder = full;
    ListFolder(run);
}

// The folder named by the selected line of the folder list.
bool SelectedFolder(FileDialogRun& run, std::string& out) {
    HWND list = GetDlgItem(run.dialog, FileDialogFolderListId);
    LRESULT line = SendMessage(list, LB_GETCURSEL, 0, 0);
    // A negative answer means no line is selected.
    if (line < 0)
        return false;
    // Two bytes more than MAX_PATH leave room for the brackets.
    char text[MAX_PATH + 2] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    std::string name(text);
    // Without both brackets the length size() - 2 below would wrap round.
    if (name.size() < 2)
        return false;
    // "[maps]" has six characters, so four are taken from position 1: "maps".
    name = name.substr(1, name.size() - 2);
    out = name == ".." ? run.folder + "/.." : run.folder + "/" + name;
    return true;
}

// Writes the chosen name into the caller's structure; false when the
// buffer is too small (its first two bytes then give the size needed).
bool StoreName(FileDialogRun& run, const std::string& path) {
    OPENFILENAME* request = run.request;
    // The terminator counts: a path of 10 characters needs nMaxFile to be at least 11.
    if (!request->lpstrFile || path.size() + 1 > request->nMaxFile) {
        if (request->lpstrFile && request->nMaxFile >= 2) {
            // The size must fit 16 bits, so a longer need is reported as 0xFFFF. It is written
            // with memcpy because a char buffer need not be aligned for a uint16_t.
            uint16_t needed = static_cast<uint16_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(request->lpstrFile, &needed, sizeof needed);
        }
        LastError() = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(request->lpstrFile, path.c_str(), path.size() + 1);
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // For "/data/a.txt" the last slash is at 5 and the dot at 7, which gives the name offset 6 and
    // the extension offset 8.
    request->nFileOffset = static_cast<uint16_t>(nameStart);
    // A dot before the name belongs to a folder: "/v1.2/readme" has no extension and gives 0.
    request->nFileExtension =
        static_cast<uint16_t>(dot != std::string::npos && dot >= nameStart ? dot + 1 : 0);
    if (request->lpstrFileTitle && request->nMaxFileTitle > 0) {
        std::string title = path.substr(nameStart);
        // A title that does not fit is cut short and is no error, unlike the full path. The test
        // for a size above 0 keeps the subtraction from wrapping.
        size_t count = std::min<size_t>(title.size(), request->nMaxFileTitle - 1);
        std::memcpy(request->lpstrFileTitle, title.data(), count);
        request->lpstrFileTitle[count] = '\0';
    }
    if (run.filterIndex)
        request->nFilterIndex = run.filterIndex;
    // The flag is set or cleared, so its value on the way in does not survive a stored name.
    if (IsDlgButtonChecked(run.dialog, FileDialogReadOnlyId) == BST_CHECKED)
        request->Flags |= OFN_READONLY;
    else
        request->Flags &= ~OFN_READONLY;
    return true;
}

// Used for the caption of the dialog and for the check messages. A null or empty title gives the
// default.
std::string DialogTitle(const FileDialogRun& run) {
    if (run.request->lpstrTitle && *run.request->lpstrTitle)
        return run.request->lpstrTitle;
    return run.save ? "Save As" : "Open";
}

// Blanks are trimmed before the quotes come off, so a quoted name keeps the blanks inside its
// quotes.
std::string NameFieldText(const FileDialogRun& run) {
    char text[MAX_PATH * 2] = {};
    GetDlgItemText(run.dialog, FileDialogNameEditId, text, sizeof text);
    std::string name(text);
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // At least two characters are needed, or a single quote would count as both ends of a pair.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

// Asks the hook whether it takes the name now in lpstrFile.
bool HookRefuses(FileDialogRun& run) {
    // StoreName must have run first, because the hook reads the chosen name from lpstrFile.
    LPOFNHOOKPROC hook = HookOf(run.request);
    if (!hook)
        return false;
    // In the Explorer style the hook is the child's procedure, so it is given the child's handle.
    HWND target = run.explorer && run.hookWindow ? run.hookWindow : run.dialog;
    UINT message = RegisterWindowMessage(FILEOKSTRING);
    // Cleared first, so a value left by an earlier message is not taken for a refusal.
    SetWindowLongPtr(target, DWLP_MSGRESULT, 0);
    intptr_t answer = hook(target, message, 0, reinterpret_cast<LPARAM>(run.request));
    // The hook may have destroyed its window, and then there is no result slot to read. That
    // counts as no refusal.
    if (!IsWindow(target))
        return false;
    // The hook may refuse by its return value or through DWLP_MSGRESULT.
    return answer != 0 || GetWindowLongPtr(target, DWLP_MSGRESULT) != 0;
}

// OK, Enter, or a double click on a file: check the name and end.
void Accept(FileDialogRun& run) {
    // Ends the dialog only when each check passes; an early return leaves it open for another try,
    // except when the caller's buffer is too small.
    HWND focus = GetFocus();
    std::string folder;
    // Enter sends IDOK wherever the focus is, so in the folder list it opens the selected folder
    // instead of taking the name.
    if (focus == GetDlgItem(run.dialog, FileDialogFolderListId) && SelectedFolder(run, folder)) {
        ChangeFolder(run, folder);
        return;
    }
    std::string typed = NameFieldText(run);
    if (typed.empty()) {
        MessageBeep(0);
        return;
    }
    if (typed.find_first_of("*?") != std::string::npos) {
        std::string pattern = Normalised(typed);
        size_t slash = pattern.find_last_of('/');
        if (slash != std::string::npos) {
            std::string where = Absolute(run, pattern.substr(0, slash + 1));
            // When the folder does not exist the current one stays, and the pattern is applied
            // there.
            if (IsFolder(where))
                run.folder = where == "/" ? "" : where;
            pattern = pattern.substr(slash + 1);
        }
        // Set before ListFolder, which gets it through CurrentPatterns.
        run.typedPattern = pattern;
        ListFolder(run);
        SetDlgItemText(run.dialog, FileDialogNameEditId, pattern.c_str());
        return;
    }
    std::string path = Absolute(run, typed);
    if (IsFolder(path)) {
        ChangeFolder(run, path);
        SetDlgItemText(run.dialog, FileDialogNameEditId, "");
        // A relative name left in the field would be looked up again inside the folder just
        // opened.
        return;
    }
    size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash + 1);
    const char* extension = run.request->lpstrDefExt;
    // The default extension is added only to a name without any dot: with "txt", "readme" becomes
    // "readme.txt" and "notes.old" stays as it is.
    if (extension && *extension && name.find('.') == std::string::npos) {
        path += ".";
        path += extension;
        // The text was added at the end, so slash still marks where the name begins.
        name = path.substr(slash + 1);
    }
    std::string title = DialogTitle(run);
    // For a file in the root, substr(0, 0) would give an empty parent.
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    // This check is made whatever the request's flags say.
    if (!IsFolder(parent)) {
        std::string text = name + "\nPath does not exist.\nPlease verify the correct path was given.";
        ShowCheckMessage(run.dialog, text, title, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool exists = IsFile(path);
    if (exists)
        path = Normalised(ResolvePath(path.c_str())); // the real case of the file on disk
    if ((run.request->Flags & OFN_FILEMUSTEXIST) && !exists) {
        std::string text = name + "\nFile not found.\nPlease verify the correct file name was given.";
        ShowCheckMessage(run.dialog, text, title, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(run.dialog, FileDialogNameEditId));
        return;
    }
    // Any answer but yes keeps the dialog open with the name still in the field.
    if (run.save && (run.request->Flags & OFN_OVERWRITEPROMPT) && exists) {
        std::string text = name + " already exists.\nDo you want to replace it?";
        if (ShowCheckMessage(run.dialog, text, title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    if (!StoreName(run, path)) {
        // IDABORT and not IDOK, so RunFileDialog answers false and does not try to store the name
        // again. The error is already set.
        EndDialog(run.dialog, IDABORT);
        return;
    }
    // The name is in lpstrFile by now, and stays there if the hook refuses.
    if (HookRefuses(run))
        return;
    // Without this RunFileDialog would store the name shown in the field a second time, without
    // the checks.
    run.accepted = true;
    EndDialog(run.dialog, IDOK);
}

FileDialogRun* RunOf(HWND dialog) {
    return reinterpret_cast<FileDialogRun*>(GetWindowLongPtr(dialog, DWLP_USER));
}

// The order matters: the file types must be in the combo and one chosen before ChangeFolder,
// because the listing filters by them.
void Initialise(FileDialogRun& run) {
    OPENFILENAME* request = run.request;
    // The file types.
    HWND types = GetDlgItem(run.dialog, FileDialogTypeComboId);
    // The list is pairs of strings closed by an empty one, such as "Text" NUL "*.txt" NUL NUL.
    // Each step skips a string and its terminator, and an empty description ends the loop.
    for (const char* p = request->lpstrFilter; p && *p;) {
        std::string description = p;
        p += description.size() + 1;
        std::string patterns = p;
        p += patterns.size() + 1;
        run.filters.emplace_back(description, patterns);
        SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
    }
    if (!run.filters.empty()) {
        uint32_t index = request->nFilterIndex;
        // 0 or an index past the end falls back to the first type.
        if (index == 0 || index > run.filters.size())
            index = 1;
        // The request counts from 1 and the combo from 0.
        SendMessage(types, CB_SETCURSEL, index - 1, 0);
        run.filterIndex = index;
    }
    SetDlgItemText(run.dialog, FileDialogTypeLabelId,
                   run.save ? "Save file as &type:" : "List files of &type:");
    ShowWindow(GetDlgItem(run.dialog, FileDialogReadOnlyId),
               (request->Flags & OFN_HIDEREADONLY) ? SW_HIDE : SW_SHOWNA);
    CheckDlgButton(run.dialog, FileDialogReadOnlyId,
                   (request->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    SetWindowText(run.dialog, DialogTitle(run).c_str());

    // The folder: the preset name's, the initial one, or the current one.
    std::string preset = request->lpstrFile ? Normalised(request->lpstrFile) : std::string();
    std::string folder =
        request->lpstrInitialDir && *request->lpstrInitialDir ? request->lpstrInitialDir : ".";
    size_t slash = preset.find_last_of('/');
    if (slash != std::string::npos) {
        std::string presetFolder = preset.substr(0, slash + 1);
        // A relative preset folder starts from the initial folder. presetFolder holds at least its
        // slash, so its first character can be read.
        std::string absolute =
            presetFolder[0] == '/' ? presetFolder : Normalised(FullPath(folder.c_str())) + "/" + presetFolder;
        // If the preset's folder does not exist, the initial one is shown and the preset keeps its
        // whole path in the name field.
        if (IsFolder(absolute)) {
            folder = absolute;
            preset = preset.substr(slash + 1);
        }
    }
    ChangeFolder(run, folder);
    SetDlgItemText(run.dialog, FileDialogNameEditId, preset.c_str());
}

intptr_t FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* run = reinterpret_cast<FileDialogRun*>(lParam);
        // Stored before Initialise, so that notifications sent while the controls are being filled
        // can find the run.
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        run->dialog = dialog;
        Initialise(*run);
        HWND edit = GetDlgItem(dialog, FileDialogNameEditId);
        SetFocus(edit);
        // Selects the whole preset name, so typing replaces it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        // The old style's hook shares the dialog's messages.
        if (LPOFNHOOKPROC hook = HookOf(run->request); hook && !run->explorer)
            hook(dialog, message, wParam, reinterpret_cast<LPARAM>(run->request));
        // Zero tells the dialog manager that the focus has been set here and is not to be moved.
        return 0;
    }
    FileDialogRun* run = RunOf(dialog);
    // Messages that arrive before WM_INITDIALOG find no run yet.
    if (!run)
        return 0;
    // In the old style the hook sees each message first, and a non-zero answer keeps it from the
    // code below. In the Explorer style the hook serves its own child dialog instead.
    if (LPOFNHOOKPROC hook = HookOf(run->request); hook && !run->explorer) {
        if (hook(dialog, message, wParam, lParam))
            return 1;
        // The hook may have destroyed the dialog, and its controls must not be touched then.
        if (!IsWindow(dialog))
            return 1;
    }
    if (message != WM_COMMAND)
        return 0;
    uintptr_t id = LOWORD(wParam);
    uint16_t code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        Accept(*run);
        return 1;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return 1;
    case 3:
        // Posted with lParam 1 to end the dialog with the name it shows.
        if (lParam == 1)
            EndDialog(dialog, IDOK);
        return 1;
    case FileDialogNameEditId:
        if (code == EN_CHANGE)
            run->shownName = NameFieldText(*run);
        return 1;
    case FileDialogFileListId:
        // A double click also copies the name first, so Accept reads the clicked file from the
        // name field.
        if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
            HWND list = GetDlgItem(dialog, FileDialogFileListId);
            LRESULT line = SendMessage(list, LB_GETCURSEL, 0, 0);
            if (line >= 0) {
                char text[MAX_PATH + 1] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
                SetDlgItemText(dialog, FileDialogNameEditId, text);
            }
            if (code == LBN_DBLCLK) {
                // Accept looks at the focus to tell a folder choice from a file name, so it is
                // moved to the name field first.
                SetFocus(GetDlgItem(dialog, FileDialogNameEditId));
                Accept(*run);
            }
        }
        return 1;
    case FileDialogFolderListId:
        if (code == LBN_DBLCLK) {
            std::string folder;
            if (SelectedFolder(*run, folder))
                ChangeFolder(*run, folder);
        }
        return 1;
    case FileDialogTypeComboId:
        if (code == CBN_SELCHANGE) {
            // The first line gives 1. With no selection the combo's -1 becomes 0, which means no
            // choice.
            run->filterIndex = static_cast<uint32_t>(
                SendDlgItemMessage(dialog, FileDialogTypeComboId, CB_GETCURSEL, 0, 0) + 1);
            // Must come before ListFolder, or the typed pattern would still win over the new type.
            run->typedPattern.clear();
            ListFolder(*run);
        }
        return 1;
    default:
        return 0;
    }
}

// The hook's child dialog of the Explorer style gets the OPENFILENAME at
// WM_INITDIALOG, as the hook expects.
DialogTemplate StandardTemplate(bool save) {
    DialogTemplate dialog;
    // DS_SETFONT makes the font size and name below count; the dialog units are measured from that
    // font.
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    dialog.width = StandardWidth;
    dialog.height = StandardHeight;
    dialog.fontSize = 8;
    dialog.fontName = "MS Sans Serif";
    dialog.title = save ? "Save As" : "Open";
    auto add = [&dialog](const char* className, uint16_t id, uint32_t style, int16_t x, int16_t y, int16_t w,
                         int16_t h, const char* text) {
        dialog.items.push_back(TemplateItem(className, id, style, x, y, w, h, text));
    };
    // The order of adding is the tab order. A label stands before its control, so its underlined
    // letter leads to the control after it.
    add(StaticClassName, FileDialogNameLabelId, SS_LEFT, 6, 6, 90, 9, "File &name:");
    add(EditClassName, FileDialogNameEditId, WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 6, 16, 96,
        12, "");
    add(ListBoxClassName, FileDialogFileListId, WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 6, 32, 96,
        68, "");
    // 0xFFFF stands for a label without an id of its own, and the clash test in RunFileDialog lets
    // it repeat.
    add(StaticClassName, 0xFFFF, SS_LEFT, 110, 6, 96, 9, "&Folders:");
    add(StaticClassName, FileDialogFolderTextId, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 110, 18, 96, 9, "");
    add(ListBoxClassName, FileDialogFolderListId, WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 110, 32,
        96, 68, "");
    add(StaticClassName, FileDialogTypeLabelId, SS_LEFT, 6, 104, 96, 9, "List files of &type:");
    // The height of 60 includes the list that drops down.
    add(ComboBoxClassName, FileDialogTypeComboId, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 6, 114, 96, 60,
        "");
    add(ButtonClassName, static_cast<uint16_t>(IDOK), WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 216, 6, 50,
        14, "OK");
    add(ButtonClassName, static_cast<uint16_t>(IDCANCEL), WS_TABSTOP | BS_PUSHBUTTON, 216, 24, 50, 14,
        "Cancel");
    add(ButtonClassName, static_cast<uint16_t>(FileDialogReadOnlyId), WS_TABSTOP | BS_AUTOCHECKBOX, 216, 68,
        54, 12, "&Read only");
    return dialog;
}

// MAKEINTRESOURCE puts a number in the pointer itself. A value below 0x10000 is such a number and
// must not be read as text.
bool IsNumber(const char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

bool LoadCallerTemplate(const OPENFILENAME* request, DialogTemplate& out) {
    if (!request->lpTemplateName) {
        LastError() = CDERR_FINDRESFAILURE;
        return false;
    }
    // A real string is read as a decimal number, so "123" names template 123. Text that does not
    // begin with a number gives 0.
    uintptr_t number = IsNumber(request->lpTemplateName)
                           ? reinterpret_cast<uintptr_t>(request->lpTemplateName)
                           : std::strtoul(request->lpTemplateName, nullptr, 10);
    if (!LoadDialogTemplate(static_cast<HMODULE>(request->hInstance), static_cast<uint32_t>(number), out)) {
        LastError() = CDERR_FINDRESFAILURE;
        return false;
    }
    return true;
}

// The Explorer style's child dialog: the caller's template (or an empty
// one for a hook alone) placed below the standard controls.
struct ChildRequest {
    // The dialog is modal, so this and the run it points to can live on RunFileDialog's stack
    // until it returns.
    FileDialogRun* run;
    DialogTemplate child;
};

// Adds the hook's child dialog to the standard one at WM_INITDIALOG and hands the other messages
// on unchanged.
intptr_t ExplorerFrameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* child = reinterpret_cast<ChildRequest*>(lParam);
        FileDialogRun& run = *child->run;
        // Runs first, so the standard controls are filled when the hook gets its own
        // WM_INITDIALOG. FileDialogProc expects the run as lParam, not the ChildRequest.
        FileDialogProc(dialog, message, wParam, reinterpret_cast<LPARAM>(&run));
        LPOFNHOOKPROC hook = HookOf(run.request);
        // The hook itself is the child's procedure. A template without a hook gets a procedure
        // that handles nothing.
        run.hookWindow = CreateDialogIndirectParam(
            run.request->hInstance, &child->child, dialog,
            hook ? hook : [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; },
            reinterpret_cast<LPARAM>(run.request));
        if (run.hookWindow) {
            RECT standard{0, 0, 0, StandardHeight};
            // Turns the standard height from dialog units into the pixels that SetWindowPos takes.
            MapDialogRect(dialog, &standard);
            // At the bottom of the window order the child comes after the standard controls when
            // tabbing.
            SetWindowPos(run.hookWindow, HWND_BOTTOM, 0, standard.bottom, 0, 0,
                         SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        // The focus is brought back only if it has left the dialog. A hook that moved it to a
        // control of its own keeps it, and a hook may also have ended the dialog.
        if (IsWindow(dialog) && GetFocus() != GetDlgItem(dialog, FileDialogNameEditId) &&
            !(GetFocus() && IsChild(dialog, GetFocus())))
            SetFocus(GetDlgItem(dialog, FileDialogNameEditId));
        return 0;
    }
    return FileDialogProc(dialog, message, wParam, lParam);
}

bool RunFileDialog(OPENFILENAME* request, bool save) {
    LastError() = 0;
    // Two structure sizes are accepted, the 76 bytes of the 32-bit layout and the size of the
    // structure as built here.
    if (!request ||
        (request->lStructSize != OpenFileNameSize400 && request->lStructSize != sizeof(OPENFILENAME))) {
        LastError() = CDERR_STRUCTSIZE;
        return false;
    }
    RegisterStandardControls();
    FileDialogRun run;
    run.request = request;
    run.save = save;
    run.explorer = (request->Flags & OFN_EXPLORER) != 0;
    DialogTemplate dialog = StandardTemplate(save);
    DialogTemplate extra;
    bool withTemplate = (request->Flags & OFN_ENABLETEMPLATE) != 0;
    // A template that cannot be loaded fails the call before any window is shown.
    if (withTemplate && !LoadCallerTemplate(request, extra))
        return false;
    intptr_t result;
    // The Explorer style with neither template nor hook needs no child and takes the plain path
    // below.
    if (run.explorer && (withTemplate || HookOf(request))) {
        ChildRequest child{&run, extra};
        // The template may describe a window of its own. Its frame styles are taken off so it can
        // sit inside the dialog, and DS_CONTROL lets the Tab key move into and out of it.
        child.child.style = (extra.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD |
                            DS_CONTROL | WS_VISIBLE;
        child.child.x = 0;
        child.child.y = 0;
        // Both dialogs must share a font, or their dialog units would differ and the heights added
        // below would not fit.
        child.child.fontSize = dialog.fontSize;
        child.child.fontName = dialog.fontName;
        child.child.className.clear();
        // A template 40 units high makes the dialog 134 + 40 = 174; a hook alone adds nothing.
        dialog.height = static_cast<int16_t>(dialog.height + (withTemplate ? extra.height : 0));
        dialog.width = std::max(dialog.width, withTemplate ? extra.width : dialog.width);
        result = DialogBoxIndirectParam(request->hInstance, &dialog, request->hwndOwner, ExplorerFrameProc,
                                        reinterpret_cast<LPARAM>(&child));
    } else {
        if (withTemplate) {
            // The old style takes the template's controls into the dialog.
            for (DialogItem item : extra.items) {
                // An id already in the dialog is skipped, so GetDlgItem keeps finding the standard
                // control. Controls added earlier from the same template count too.
                bool clash =
                    std::any_of(dialog.items.begin(), dialog.items.end(), [&item](const DialogItem& d) {
                        return d.id == item.id && item.id != 0xFFFF;
                    });
                if (clash)
                    continue;
                // Moves the control below the standard part: y 10 becomes 144.
                item.y = static_cast<int16_t>(item.y + StandardHeight);
                dialog.items.push_back(item);
            }
            dialog.height = static_cast<int16_t>(dialog.height + extra.height);
            dialog.width = std::max(dialog.width, extra.width);
        }
        result = DialogBoxIndirectParam(request->hInstance, &dialog, request->hwndOwner, FileDialogProc,
                                        reinterpret_cast<LPARAM>(&run));
    }
    if (result == IDOK && !run.accepted) {
        // Ended by a hook, or by command 3: the name the dialog showed is
        // taken as it is, unchecked.
        run.accepted = StoreName(run, run.shownName.empty() ? std::string() : Absolute(run, run.shownName));
    }
    // Both are needed: IDOK alone is not enough when the name did not fit the caller's buffer.
    return result == IDOK && run.accepted;
}

} // namespace

bool GetOpenFileName(OPENFILENAME* request) {
    return RunFileDialog(request, false);
}

bool GetSaveFileName(OPENFILENAME* request) {
    return RunFileDialog(request, true);
}

uint32_t CommDlgExtendedError() {
    return LastError();
}

// The function handed back is never null, because null is stored as MessageBox, so a caller can
// pass it in again to restore it.
FileDialogMessageBox SetFileDialogMessageBox(FileDialogMessageBox show) {
    FileDialogMessageBox previous = CheckMessageBox();
    CheckMessageBox() = show != nullptr ? show : MessageBox;
    return previous;
}

} // namespace platform
