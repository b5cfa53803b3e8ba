/*
 * Fills a modeless list with file classes and, as the dialog closes, turns the current line into
 * the current record class. FillList rebuilds the list and m_classes together: each line carries
 * as its value the 1-based index of its entry in m_classes, and LineClass follows that value back
 * to the class. The dialog events only decide how the window closes and whether a choice is still
 * pending; the choice itself is made in one place, ChooseCurrentLine, which Closing calls.
 */
#include "fields/main_file_chooser.h"

#include "core/core_errors.h"
#include "core/host/command_host.h"
#include "core/memory/counted_string.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "fields/list_field_base.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "shell/native_windows/native_window.h"

namespace {

// The group is compared besides the address, so two classes that differ in the group alone stay
// distinct.
bool SameClass(const ItemAddress& a, int32_t groupA, const ItemAddress& b, int32_t groupB) {
    return a.m_library == b.m_library && a.m_word1 == b.m_word1 && a.m_word2 == b.m_word2 && groupA == groupB;
}

} // namespace

MainFileChooser::MainFileChooser(Library* library)
    : BuiltInDialog(MainFileChooserTemplate, library, MainFileChooserKind) {}

MainFileChooser* MainFileChooser::Find() {
    return dynamic_cast<MainFileChooser*>(BuiltInDialog::Find(MainFileChooserTemplate));
}

void MainFileChooser::PrepareList() {
    ListFieldBase* list = List(FieldMainFileClasses);
    list->m_threeDFrame = 0;
    PenSpec pen{};
    pen.SetSolid(1);
    list->SetFramePen(pen);
}

void MainFileChooser::AddLibraryClasses(Library* library) {
    ListFieldBase* list = List(FieldMainFileClasses);
    DataSession* session = CurrentDataSession();
    String255 prefix;
    CommandHost().buildLibraryPrefix(prefix, library, m_library);
    int32_t item = 0;
    String255 name;
    while (library->FindItemOfType(item, ClassTypeFile, &name, true, false)) {
        ClassOfLine line;
        line.address.SetFromLibraryItem(library, item);
        library->GetFileClassNumber(item, line.group);
        int32_t mode = StorageModeUnknown;
        // Without a session, or when the storage mode cannot be read or is neither locked nor
        // unlocked, the class gets no line. Skipping it before the push keeps the line values and
        // m_classes in step.
        if (session == nullptr || !session->GetStorageMode(line.address, line.group, mode) ||
            (mode != StorageModeLocked && mode != StorageModeUnlocked))
            continue;
        String255 text;
        text.Copy(prefix);
        text.Append(name);
        m_classes.push_back(line);
        // The size after the push is the new entry's 1-based index, so the first class gets value
        // 1 and 0 can never name an entry.
        list->InsertLine(0, text, static_cast<uint32_t>(m_classes.size()));
    }
}

void MainFileChooser::FillList() {
    ListFieldBase* list = List(FieldMainFileClasses);
    list->SetCurrentLine(0, false);
    // Deleting from the last line down leaves the numbers of the lines still to be deleted
    // unchanged.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    m_classes.clear();
    if (m_library != nullptr)
        AddLibraryClasses(m_library);
    Library* other = nullptr;
    while (OpenLibraries::Next(other))
        if (other != m_library)
            AddLibraryClasses(other);
    ItemAddress main;
    int32_t mainGroup = 0;
    if (CommandHost().currentRecordClass(main, mainGroup)) {
        for (size_t n = 0; n < m_classes.size(); ++n)
            if (SameClass(m_classes[n].address, m_classes[n].group, main, mainGroup)) {
                // The entry is found by its value because a line's position need not equal its
                // index in m_classes.
                list->SetCurrentLine(list->FindLineByValue(static_cast<uint32_t>(n + 1)), true);
                break;
            }
    }
    list->RefreshAll(false);
}

bool MainFileChooser::LineClass(int32_t line, ItemAddress& address, int32_t& group) const {
    ListFieldBase* list = List(FieldMainFileClasses);
    if (line < 1 || line > list->LineCount())
        return false;
    uint32_t value = list->GetLineValue(line);
    // The value is checked before it indexes m_classes, since value - 1 would wrap around for 0.
    if (value < 1 || value > m_classes.size())
        return false;
    address.Copy(m_classes[value - 1].address);
    group = m_classes[value - 1].group;
    return true;
}

void MainFileChooser::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Cancel) {
        // Cleared before the dialog closes, because ChooseCurrentLine reads it during closing and
        // would otherwise take the current line.
        m_choicePending = false;
        CloseDialog(false);
    } else if (event == DialogEvent::Ok ||
               (event == DialogEvent::DoubleClick && identifier == FieldMainFileClasses)) {
        CloseDialog(true);
    }
}

void MainFileChooser::OnActivate(bool active) {
    if (!active)
        CloseKeepingStore();
}

void MainFileChooser::Closing(bool) {
    ChooseCurrentLine();
}

void MainFileChooser::ChooseCurrentLine() {
    ItemAddress address;
    int32_t group = 0;
    // Without a current line (0) LineClass fails and the record class stays as it was.
    if (m_choicePending && LineClass(List(FieldMainFileClasses)->CurrentLine(), address, group))
        CommandHost().setCurrentRecordClass(address, group);
    CommandHost().setMethodFlag(true);
}

int16_t OpenMainFileChooser(Library* library) {
    if (MainFileChooser* open = MainFileChooser::Find()) {
        open->m_nativeWindow->BringToFront(true);
        return 0;
    }
    auto* chooser = new MainFileChooser(library);
    if (BuiltInDialog::OpenWindow(chooser) == nullptr)
        return ErrorOutOfMemory;
    chooser->PrepareList();
    chooser->FillList();
    return 0;
}
