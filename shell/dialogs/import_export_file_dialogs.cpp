/*
 * Runs an import or export on a file the user picks, asking again after a failure. Each pass goes
 * from dialog to opening or creating the file, to the caller's run, to closing, and the run's code
 * decides whether the loop ends. Export also keeps a file that is being replaced aside until the
 * outcome is known, so that a failed attempt can restore it.
 */
#include "shell/dialogs/import_export_file_dialogs.h"

#include <string>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "data/files/disk_file.h"
#include "shell/dialogs/program_file_dialogs.h"

namespace {

constexpr int16_t RunCancelled = 3;

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Codes 1 to 99 stay silent here, and the dialog simply comes again.
void ShowRunError(int16_t code) {
    if (code >= 100)
        ShowOkMessage(code, nullptr);
}

} // namespace

FormatFileTexts FormatFileTextsOf(int32_t formatType) {
    switch (formatType) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Type 3, for example, gives extension text 446 + 3 - 1 = 448 and filter 466 + 3 - 1 =
        // 468.
        return {TextFormatExtensionBase + formatType - 1, TextFormatFilterBase + formatType - 1};
    case 5:
    case 6:
    case 7:
        return {TextFormatExtensionBase + 4, TextFormatFilterBase + 4};
    case 8:
        return {TextFormatExtensionBase + 5, TextFormatFilterBase + 5};
    default:
        return {0, TextAnyFileFilter};
    }
}

int16_t ExportToFileWithDialog(int32_t formatType, const FormatFileRun& run) {
    FormatFileTexts texts = FormatFileTextsOf(formatType);
    for (;;) {
        String255 name;
        // Name and target are made anew in each pass, so nothing of a failed attempt reaches the
        // next one.
        SaveDialogTarget target;
        target.fileName = &name;
        if (!RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextExportFileTitle,
                           FilterText(texts.filter), name, texts.extension, platform::OFN_OVERWRITEPROMPT,
                           FileDialogTemplatePlain, reinterpret_cast<platform::LPARAM>(&target), 0))
            return 1;
        SetCursorShape(CursorCode::Wait);
        // The dialog's hook receives the target through its parameter and may already hold the old
        // file; moving is left to this line only when it does not.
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
        // Closing comes before the old file is put back, since both use the same name.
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
    // The caller may ask for no format filter: all files, no default
    // extension.
    FormatFileTexts texts = anyFile ? FormatFileTexts{0, TextAnyFileFilter} : FormatFileTextsOf(formatType);
    for (;;) {
        String255 name;
        if (!RunFileDialog(FileDialogFunction::Open, nullptr, TextImportFileTitle, FilterText(texts.filter),
                           name, texts.extension, platform::OFN_FILEMUSTEXIST, FileDialogTemplatePlain, 0, 0))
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
        // A stopped run ends the loop like a cancelled dialog, whereas code 120 would show its
        // message and ask again.
        if (code == RunCancelled)
            return 1;
        ShowRunError(code);
    }
}
