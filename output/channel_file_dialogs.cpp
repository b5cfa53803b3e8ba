/*
 * Pairs a file dialog with an action on the chosen name, in a loop that starts over with a fresh
 * dialog when the name cannot be used. Where a save may replace a file, the old one is moved aside
 * before the new one is made, then discarded on success or put back on failure, so the order of
 * these steps matters. Channel files go on to OpenChannel, inserted files to the clipboard and a
 * paste action, query documents to the services held by QueryDocuments(), which must be installed
 * before the query routines run.
 */
#include "output/channel_file_dialogs.h"

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/command_host.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "data/files/disk_file.h"
#include "library/manage/open_libraries.h"
#include "output/channels.h"
#include "output/clipboard_transfers.h"
#include "output/report_settings.h"
#include "platform/gui/menus.h"
#include "shell/dialogs/program_file_dialogs.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"

namespace {

// SaveQueryDocumentAs takes this code from writeDocument as a cancel: the replaced file comes
// back, but no message and no further dialog follow.
constexpr int16_t RunStopped = 3;
constexpr int32_t PictureHeaderBytes = 16;
// The first file types the insertion offers a focused text or picture
// field.
constexpr uint32_t FirstTypeText = 1, FirstTypePicture = 2;

void SetFlag(bool on) {
    CommandHost().setMethodFlag(on);
}

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Runs once per command, before the dialog loop. Either half copes with a missing target: without
// a main window no menu bar is redrawn, without a methods queue nothing is stamped.
void Prepare(bool freeWindows, bool stamp) {
    if (freeWindows) {
        DeleteClosedWindows();
        if (platform::HWND main = ProgramMainWindow())
            platform::DrawMenuBar(main);
    }
    if (stamp)
        if (ActionQueue* events = QueueEntry(QueueEntryMethods))
            events->StampWaitingWindowActions();
}

void AfterChoice() {
    SetCursorShape(CursorCode::Wait);
    UpdateAllWindows();
}

// Codes below 100 give no message here: after a 99 the caller's loop just shows its dialog again,
// while a 100 is shown first.
void ShowError(int16_t code) {
    if (code >= 100)
        ShowOkMessage(code, nullptr);
}

// Closes and opens the channel of the kind on the chosen name, in a save
// (output) or an open (input) dialog.
int16_t ChooseChannelFile(int16_t kind, bool save, VisualObject* destinationWindow) {
    Prepare(true, true);
    for (;;) {
        String255 name;
        SaveDialogTarget target;
        target.fileName = &name;
        bool chosen =
            save ? RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextChooseOutputFileTitle,
                                 FilterText(TextOutputFileFilter), name, TextOutputFileExtension,
                                 platform::OFN_OVERWRITEPROMPT, FileDialogTemplatePlain,
                                 reinterpret_cast<platform::LPARAM>(&target), 0)
                 : RunFileDialog(FileDialogFunction::Open, nullptr, TextChooseInputFileTitle,
                                 FilterText(TextAnyFileFilter), name, 0, platform::OFN_FILEMUSTEXIST,
                                 FileDialogTemplatePlain, 0, 0);
        if (!chosen) {
            SetFlag(false);
            return 1;
        }
        AfterChoice();
        // For an output file OpenChannel deletes whatever has the chosen name, so the old file
        // must be out of the way first. It is moved here unless target.replaced already holds it.
        if (save && !target.replaced.IsHeld())
            target.replaced.MoveAside(TextOf(name));
        CloseChannel(kind);
        int16_t code = OpenChannel(kind, name, nullptr);
        if (code != 0) {
            // The old file goes back to its name before the message and the next dialog, so that
            // dialog can offer it again.
            target.replaced.PutBack();
            ExplainFileError(code, name, save, false);
            ShowError(code);
            continue;
        }
        target.replaced.Discard();
        // The pointer was taken before Prepare deleted closed windows and before the dialog ran,
        // so it is checked again before use.
        if (destinationWindow != nullptr && VisualObject::IsVisualObject(destinationWindow)) {
            CheckDestinationMenuItem(ChannelOutputFile);
            destinationWindow->Notify(NotifyOutputFileChosen, 0, 0);
            if (destinationWindow->m_nativeWindow != nullptr)
                destinationWindow->m_nativeWindow->Close(false);
        }
        SetFlag(true);
        return 0;
    }
}

// The file's bytes; false (with the error) when it cannot be read.
bool ReadWholeFile(const CountedString& name, std::vector<uint8_t>& out, int16_t& code) {
    DiskFile file;
    code = file.Open(name, nullptr, true, false);
    if (code != 0)
        return false;
    out.assign(static_cast<size_t>(file.Size()), 0);
    // An empty file counts as read: Read is skipped, the code is 0 and the result is an empty
    // vector.
    code = out.empty() ? 0 : file.Read(out.data(), 0, static_cast<int32_t>(out.size()));
    file.Close();
    return code == 0;
}

} // namespace

// The table is indexed by the file type itself, so entry 0 is a filler: type 2 gives 3, while 0, 4
// and above give 0.
uint8_t InsertedPictureKind(uint16_t fileType) {
    static constexpr uint8_t Kinds[] = {0, 4, 3, 8};
    return fileType >= 1 && fileType <= 3 ? Kinds[fileType] : 0;
}

int16_t ChooseOutputFile(VisualObject* destinationWindow) {
    return ChooseChannelFile(ChannelOutputFile, true, destinationWindow);
}

int16_t ChooseOutputFileDefault() {
    return ChooseOutputFile(nullptr);
}

int16_t ChooseInputFile() {
    return ChooseChannelFile(ChannelInputFile, false, nullptr);
}

int16_t InsertFromFileWithDialog() {
    uint32_t firstType = 0;
    if (VisualObject* focus = FocusObject()) {
        if (focus->m_kindCode == ObjectKindTextEdit)
            firstType = FirstTypeText;
        else if (focus->m_kindCode == ObjectKindSubWindow)
            firstType = FirstTypePicture;
    }
    Prepare(false, true);
    // The dialog gets the address of this string's characters, so the string must live, unchanged,
    // as long as the loop.
    std::string filter = BuildPictureFileFilter();
    for (;;) {
        String255 name;
        // The dialog's hook gets the address of this. The result counts text as 0 and bitmap as 1,
        // one less than firstType, where 1 is text and 2 is picture.
        uint16_t type = 0;
        if (!RunFileDialog(FileDialogFunction::Open, PictureFilterHook, TextInsertFromFileTitle,
                           FileFilterSpec{FilterReady, reinterpret_cast<uintptr_t>(filter.data())}, name, 0,
                           platform::OFN_FILEMUSTEXIST, FileDialogTemplatePlain,
                           reinterpret_cast<platform::LPARAM>(&type), firstType))
            return 1;
        SetCursorShape(CursorCode::Wait);
        std::vector<uint8_t> bytes;
        int16_t code = 0;
        if (!ReadWholeFile(name, bytes, code)) {
            ExplainFileError(code, name, false, false);
            ShowError(code);
            continue;
        }
        if (type > 3) {
            // The types after the picture types are the external picture
            // components', and there are none to take a file.
            ShowError(ErrorClipboardRefused);
            continue;
        }
        Library* library = LibraryState().Current();
        if (type == 0) {
            code = QueueClipboardPutBytes(ClipboardKindText, library, bytes.data(),
                                          static_cast<int32_t>(bytes.size()), true, false);
        } else {
            // A bitmap file (type 1) of 100 bytes becomes 116: 16 header bytes, zero but for the 4
            // at offset 1, then the file unchanged.
            std::vector<uint8_t> picture(PictureHeaderBytes, 0);
            picture[1] = InsertedPictureKind(type);
            picture.insert(picture.end(), bytes.begin(), bytes.end());
            code = QueueClipboardPutBytes(ClipboardKindPicture, library, picture.data(),
                                          static_cast<int32_t>(picture.size()), true, false);
        }
        // Unlike an unreadable file, a failed clipboard put ends the command with its code instead
        // of asking for another file.
        if (code != 0) {
            ShowError(code);
            return code;
        }
        // PushFront puts the paste ahead of the actions already waiting. Without a main queue no
        // paste follows, yet the answer is still 0.
        if (ActionQueue* main = QueueEntry(QueueEntryMain))
            main->PushFront(std::make_unique<CommandAction>(CommandActionPaste));
        return 0;
    }
}

// ---- Query documents ----

QueryDocumentServices& QueryDocuments() {
    // Built on the first call and shared from then on, so what the query tool installs here is
    // what the two routines below use.
    static QueryDocumentServices services;
    return services;
}

int16_t SaveQueryDocumentAs() {
    if (int16_t code = QueryDocuments().checkSave(); code != 0)
        return code;
    Prepare(true, true);
    for (;;) {
        String255 name;
        SaveDialogTarget target;
        target.fileName = &name;
        if (!RunFileDialog(FileDialogFunction::Save, ReplaceExistingFileHook, TextSaveQueryDocumentTitle,
                           FilterText(TextQueryDocumentFilter), name, TextQueryDocumentExtension,
                           platform::OFN_OVERWRITEPROMPT, FileDialogTemplateSaveCopy,
                           reinterpret_cast<platform::LPARAM>(&target), 0))
            return 1;
        AfterChoice();
        if (!target.replaced.IsHeld())
            target.replaced.MoveAside(TextOf(name));
        DiskFile file;
        int16_t code = file.Create(name, nullptr, false);
        if (code == 0) {
            code = QueryDocuments().writeDocument(file);
            // Closed whether or not the write worked, before PutBack or Discard deals with files
            // of this name.
            file.Close();
        } else {
            ExplainFileError(code, name, true, false);
        }
        if (code == 0) {
            target.replaced.Discard();
            return 0;
        }
        // What a failed write left goes; the file it replaced comes back.
        target.replaced.PutBack();
        if (code == RunStopped)
            return 1;
        ShowError(code);
    }
}

int16_t OpenQueryDocumentWithDialog(int32_t callerCode) {
    Prepare(true, true);
    bool runs = callerCode == QueryCallerRun || callerCode == QueryCallerRunFlagged;
    for (;;) {
        String255 name;
        if (!RunFileDialog(FileDialogFunction::Open, nullptr, TextOpenQueryDocumentTitle,
                           FilterText(TextQueryDocumentFilter), name, TextQueryDocumentExtension,
                           platform::OFN_FILEMUSTEXIST, FileDialogTemplatePlain, 0, 0))
            return 1;
        AfterChoice();
        intptr_t document = 0;
        int16_t code = QueryDocuments().openDocument(name, document);
        if (code == ErrorQueryDocumentOpen) {
            // The document is open already, so its window is told what to do: caller 7003 gives
            // 7112, 7004 gives 7113, and other callers give 0, which just brings it to the front.
            int32_t command = !runs                          ? 0
                              : callerCode == QueryCallerRun ? QueryWindowRunCommand
                                                             : QueryWindowRunFlaggedCommand;
            QueryDocuments().frontOpenDocument(name, command);
            return 0;
        }
        if (code != 0) {
            ShowError(code);
            continue;
        }
        if (runs)
            QueryDocuments().runDocument(document, callerCode == QueryCallerRunFlagged);
        else
            QueryDocuments().openQueryWindow(document);
        return 0;
    }
}
