// The program's file dialogs: every file name the program asks the user for
// goes through RunFileDialog, and around it one routine per purpose shows
// the dialog, tries the action on the chosen name, shows the error and asks
// again until the action succeeds or the user cancels (answer 1).
//
// RunFileDialog hands the platform's open or save dialog a template of the
// resource library (the old style's number, or five higher with OFN_EXPLORER
// in the three-dimensional look), a title and a file-type filter from the
// resource texts, and the hook procedure of its purpose. The file name is a
// counted string of capacity 255 whose text part is the dialog's buffer; a
// caller clears its length, or presets a name, before each dialog.
//
// Replacing a file: a save dialog's hook does not delete the existing file
// of the name chosen. It moves the file aside (refusing a file that is
// read-only or in use with message 226), and so does the routine for a file
// the user agreed to replace; the action on the name then either succeeds,
// and the old file is deleted, or fails, and the old file comes back over
// whatever the action left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "platform/gui/file_dialogs.h"

class Library;
class OpenDataFile;
class ApplicationRecord;

// Resource texts and templates of the file dialogs.
constexpr int32_t TextCannotReplaceFile = 226; // "$": the file name
constexpr int32_t TextLibraryOwnFile = 13008;
constexpr int32_t TextPictureFileTypes = 472;
constexpr const char* PictureComponentFilterFormat = "%s (*.%s)|*.%s|";
// The templates of the old-style dialog; the Explorer style's are these
// plus FileDialogExplorerTemplateOffset.
constexpr uint32_t FileDialogTemplatePlain = 30000;
constexpr uint32_t FileDialogTemplateLibraryChoice = 30001;
constexpr uint32_t FileDialogTemplateDataFile = 30002;
constexpr uint32_t FileDialogTemplateOpenLibrary = 30003;
constexpr uint32_t FileDialogTemplateSaveCopy = 30004;
constexpr uint32_t FileDialogExplorerTemplateOffset = 5;
// Items of the templates the hooks use.
constexpr int FileDialogKeepButton = 31000;
constexpr int FileDialogReplaceButton = 31001;
constexpr int FileDialogNewFileButton = 31002;
constexpr int FileDialogOptionCheckBox = 31003;
// Flags every file dialog gets (OFN_SHAREAWARE | OFN_HIDEREADONLY).
constexpr uint32_t FileDialogStandardFlags = 0x4004;
// Where the nested save dialog puts itself beside the open dialog, and where
// the open dialog waits out of sight meanwhile.
constexpr int NestedDialogShiftX = 8, NestedDialogShiftY = 24;
constexpr int HiddenDialogPosition = 20000, HiddenDialogSize = 10;

enum class FileDialogFunction { Open, Save };

// Where the filter comes from: kind 1, a ready filter (description NUL
// pattern NUL ... NUL NUL) at value; any other kind, the resource text of
// number value, "|" between its parts.
constexpr uint32_t FilterReady = 1;
struct FileFilterSpec {
    uint32_t kind = 0;
    uintptr_t value = 0;
};
inline FileFilterSpec FilterText(int32_t number) {
    return FileFilterSpec{0, static_cast<uintptr_t>(number)};
}

// Shows the dialog; true when a name was chosen (the length of fileName is
// then that of the name). Around the dialog the cursor is the arrow and the
// program's text caret is put away; both come back afterwards.
bool RunFileDialog(FileDialogFunction function, platform::LPOFNHOOKPROC hook, int32_t titleText,
                   const FileFilterSpec& filter, CountedString& fileName, int32_t defaultExtensionText,
                   uint32_t extraFlags, uint32_t templateNumber, platform::LPARAM customData,
                   uint32_t initialFilterIndex);

// The existing file of a chosen name, moved aside while an action replaces
// it. Whatever is still held when the object ends is put back.
class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile() { PutBack(); }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Moves the file of the path aside: 0 (also when there is none, or it
    // is held already), or 1216 when it is read-only, in use or cannot be
    // renamed, and nothing was moved.
    int16_t MoveAside(const std::string& path);
    // The action succeeded: the old file is deleted.
    void Discard();
    // The action failed: the old file returns to its name.
    void PutBack();
    bool IsHeld() const { return !m_aside.empty(); }
    const std::string& AsideName() const { return m_aside; }

private:
    std::string m_path;
    std::string m_aside;
};

// The custom data of ReplaceExistingFileHook: the caller's file name (its
// length as the dialog opened tells whether a name was preset), the file it
// moved aside, and a file the name must not be (the library being copied;
// empty for none).
struct SaveDialogTarget {
    CountedString* fileName = nullptr;
    ReplacedFile replaced;
    std::string protectedFile;
};

// The custom data of OpenDataFileHook: the name of a data file to create
// instead (empty: open the chosen one), with the nested save dialog's own
// target, and the open dialog while the nested one runs.
struct NewDataFileRecord {
    String255 name;
    SaveDialogTarget target;
    platform::HWND dialog = nullptr;
};

// The hook procedures.
intptr_t ReplaceExistingFileHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
intptr_t LibraryOpenHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                         platform::LPARAM lParam);
intptr_t OpenDataFileHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                          platform::LPARAM lParam);
intptr_t NestedSaveHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                        platform::LPARAM lParam);
intptr_t LibraryChoiceHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                           platform::LPARAM lParam);
intptr_t PictureFilterHook(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                           platform::LPARAM lParam);

// An external picture component as the file filter offers it.
struct PictureComponentEntry {
    std::string name;
    std::string extension;
};

// What the file dialogs need of other parts of the program. openDataFile
// is OpenDataFileCommand of the data files (application, out data file,
// name, folder, create, close others, alias): 0, 1285 or an error.
// pictureComponents lists the external picture components; while the
// component registry does not install it there are none.
struct FileDialogServices {
    Service<int16_t(ApplicationRecord* application, OpenDataFile*& out, const CountedString& name,
                    const CountedString* folder, bool create, bool closeOthers, const CountedString* alias)>
        openDataFile{"FileDialogServicesTable()", "openDataFile"};
    Service<std::vector<PictureComponentEntry>()> pictureComponents{"FileDialogServicesTable()",
                                                                    "pictureComponents"};
};
FileDialogServices& FileDialogServicesTable();

// The filter of the picture insertion: the types of text 472, then one
// entry for each component; NUL between the parts and a second NUL at the
// end. Sized from its texts, so a name of any length fits.
std::string BuildPictureFileFilter(const std::vector<PictureComponentEntry>& components);
std::string BuildPictureFileFilter();

// Whether the path names the file of the path protectedPath (the same file
// on disk, by device and inode, or the same name).
bool IsSameDiskFile(const std::string& path, const std::string& protectedPath);
// The library's own file, as a path the disk knows; empty when it has none.
std::string LibraryFilePath(Library* library);

// ---- The purpose routines ----

// Command action 71 on the current library: copies the library's file under
// a new name. 0 when done, 1 when cancelled, 1277 when the file could not be
// locked. The library's own file is refused with message 13008.
int16_t SaveLibraryCopyAs(Library* library);
// Creates a library under a chosen name and opens it: 0 and the library,
// or 1 when cancelled (the method flag follows).
int16_t CreateLibraryWithDialog(Library*& out, bool closeOthers);
// Opens an existing library chosen by the user.
int16_t OpenLibraryFileDialog(Library*& out, bool closeOthers);
// Opens a data file chosen by the user, or creates the one named in the
// nested save dialog of the new-file button.
int16_t OpenFileWithDialog(OpenDataFile*& out, bool closeOthers, const CountedString* alias);
// Command action 50.
int16_t OpenFileDialogDefault();
// Commands 23 and 20 (once the windows agreed to close): the routine, then
// the start-up item of the library opened unless the Alt key is down.
int16_t CreateLibraryCommand();
int16_t OpenLibraryCommand();
// The plain pickers of the find and replace tools: true and the name, or
// false when cancelled. A preset name is kept; a file the user agreed to
// replace is left in place for the caller's own action.
bool ChooseFileToSave(CountedString& name);
bool ChooseFileToOpen(CountedString& name, int16_t callerKind);
