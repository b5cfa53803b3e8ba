#include "shell/dialogs/import_export_file_dialogs.h"

#include <string>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "shell/dialogs/program_file_dialogs.h"

namespace {

constexpr int32_t TextFormatNameBase = 10000;
// The plain files' filter, for an import that asks for all files.
constexpr int32_t TextPlainFileFilter = 474;
constexpr int16_t RunCancelled = 3;

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// "<format name> (*.ext)", "*.ext", "*.*" for all files, NUL between the
// parts and a second NUL at the end.
std::string FormatFilter(int32_t formatType) {
    std::string extension = FormatFileExtension(formatType);
    std::string name = ResourceTextString(TextFormatNameBase + formatType);
    std::string filter = name + " (*" + extension + ")";
    filter += '\0';
    filter += "*" + extension;
    filter += '\0';
    filter += "All files (*.*)";
    filter += '\0';
    filter += "*.*";
    filter += '\0';
    filter += '\0';
    return filter;
}

void ShowRunError(int16_t code) {
    if (code >= 100)
        ShowOkMessage(code, nullptr);
}

} // namespace

const char* FormatFileExtension(int32_t formatType) {
    static const char* const extensions[] = {"",     ".dif", ".slk", ".dbf", ".wks",
                                             ".csv", ".txt", ".txt", ".zdt"};
    return formatType >= 1 && formatType <= 8 ? extensions[formatType] : "";
}

int16_t ExportToFileWithDialog(int32_t formatType, const FormatFileRun& run) {
    std::string filter = FormatFilter(formatType);
    for (;;) {
        String255 name;
        SaveDialogTarget target;
        target.fileName = &name;
        if (!RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextExportFileTitle,
                           FileFilterSpec{FilterReady, reinterpret_cast<uintptr_t>(filter.data())}, name, 0,
                           platform::OFN_OVERWRITEPROMPT, FileDialogTemplatePlain,
                           reinterpret_cast<platform::LPARAM>(&target), 0))
            return 1;
        SetCursorShape(CursorCode::Wait);
        if (!target.replaced.IsHeld())
            target.replaced.MoveAside(TextOf(name));
        DiskFile file;
        int16_t code = file.Create(name, nullptr, false);
        if (code != 0) {
            ExplainFileError(code, name, true, false);
            target.replaced.PutBack();
            ShowRunError(code);
            continue;
        }
        code = run(file);
        file.Close();
        if (code == 0 || code == RunCancelled) {
            target.replaced.Discard();
            return code == 0 ? 0 : 1;
        }
        target.replaced.PutBack();
        ShowRunError(code);
    }
}

int16_t ImportFromFileWithDialog(int32_t formatType, bool anyFile, const FormatFileRun& run) {
    std::string filter = FormatFilter(formatType);
    for (;;) {
        String255 name;
        FileFilterSpec spec = anyFile
                                  ? FilterText(TextPlainFileFilter)
                                  : FileFilterSpec{FilterReady, reinterpret_cast<uintptr_t>(filter.data())};
        if (!RunFileDialog(FileDialogFunction::Open, nullptr, TextImportFileTitle, spec, name, 0,
                           platform::OFN_FILEMUSTEXIST, FileDialogTemplatePlain, 0, 0))
            return 1;
        SetCursorShape(CursorCode::Wait);
        DiskFile file;
        int16_t code = file.Open(name, nullptr, true, false);
        if (code != 0) {
            ExplainFileError(code, name, false, false);
            ShowRunError(code);
            continue;
        }
        code = run(file);
        file.Close();
        if (code == 0)
            return 0;
        if (code == RunCancelled)
            return 1;
        ShowRunError(code);
    }
}
