/*
 * Runs two check-box dialogs, one over a library's settings and one over the help bar. Each open
 * function settles which library is meant, reuses or closes an open dialog of its kind, and fills
 * the boxes once the new window is open; closing with OK writes them back. A library setting lives
 * both in the library and in a cached byte that is inverted for some settings, so reads and writes
 * go through the helpers here.
 */
#include "fields/option_windows.h"

#include "core/core_errors.h"
#include "core/values/value_cell.h"
#include "fields/text_button_control.h"
#include "library/manage/library_passes.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"

namespace {

// The settings whose cached copy the open library keeps inverted.
bool CachedInverted(int16_t setting) {
    return setting == 2 || setting == 4 || setting == 6 || setting == 7;
}

// Whether the setting is on, as the library's cached copy says.
bool SettingOn(Library* library, int16_t setting) {
    // Cached byte 1 means on for setting 3 (true != false) but off for setting 4 (true != true).
    return (library->CachedSettingByte(setting) != 0) != CachedInverted(setting);
}

// Stores the setting in the library and in its cached copy.
void SetSettingOn(Library* library, int16_t setting, bool on) {
    FullValueCell value;
    value.SetInteger(on ? 1 : 0);
    library->SetSetting(setting, value, true);
    // Only the cached byte is inverted: switching setting 7 on stores 1 in the library and caches
    // 0, while setting 3 gets 1 in both.
    library->SetCachedSettingByte(setting, on != CachedInverted(setting) ? 1 : 0);
}

// Settings 2, 4 and 6 change only through the pass that follows them, which
// switches the setting itself once it has run; a pass not done leaves the
// setting as it was. False for the other settings.
bool ChangeThroughPass(Library* library, int16_t setting) {
    // The outcome in done is not passed on: true says that the setting belongs to a pass, so the
    // caller must not store it directly even when the pass was not done.
    bool done = false;
    switch (setting) {
    case 2:
        RunClassNameCheck(library, done, false);
        return true;
    case 4:
        RunLibraryBatchPass(library, done, false);
        return true;
    case 6:
        ToggleFileClassNameCase(library, false);
        return true;
    default:
        return false;
    }
}

} // namespace

// False covers both no open dialog and one just closed for another library; either way the caller
// goes on to make a new window.
bool FrontOpenDialogOfLibrary(int32_t kind, Library* library, bool store) {
    BuiltInDialog* open = BuiltInDialog::Find(kind);
    if (open == nullptr)
        return false;
    if (open->DialogLibrary() == library) {
        open->m_nativeWindow->BringToFront(true);
        return true;
    }
    open->CloseDialog(store);
    return false;
}

bool CheckBoxWindow::BoxChecked(int32_t box) const {
    TextButtonControl* button = Button(box);
    return button != nullptr && button->IsChecked();
}

void CheckBoxWindow::SetBox(int32_t box, bool checked) {
    if (TextButtonControl* button = Button(box))
        button->SetChecked(checked);
}

OptionsWindow::OptionsWindow(Library* library) : CheckBoxWindow(OptionsWindowKind, library) {}

OptionsWindow* OptionsWindow::Find() {
    return dynamic_cast<OptionsWindow*>(BuiltInDialog::Find(OptionsWindowKind));
}

void OptionsWindow::SetBox(int32_t box, bool checked) {
    CheckBoxWindow::SetBox(box, checked);
    EnableDependentBoxes();
}

void OptionsWindow::ShowSettings() {
    // Calls the base SetBox by name so that box 108 is updated once after the loop, not per box.
    // With cached byte 1, setting 4 is off and its inverse box 107 is shown checked.
    for (const LibrarySettingBox& b : LibrarySettingBoxes)
        CheckBoxWindow::SetBox(b.box, SettingOn(m_library, b.setting) != b.inverse);
    EnableDependentBoxes();
}

void OptionsWindow::EnableDependentBoxes() {
    EnableField(BoxNameCaseDependent, BoxChecked(BoxNameCase));
}

void OptionsWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier == BoxNameCase) {
        EnableDependentBoxes();
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void OptionsWindow::Closing(bool store) {
    // The library may have been closed while the window stood open, so its pointer is looked up
    // before it is used.
    if (!store || !OpenLibraries::Contains(m_library))
        return;
    for (const LibrarySettingBox& b : LibrarySettingBoxes) {
        bool on = BoxChecked(b.box) != b.inverse;
        // Compares with the present state, so an unchanged box does not start a pass over the
        // library.
        if (on == SettingOn(m_library, b.setting))
            continue;
        if (!ChangeThroughPass(m_library, b.setting))
            SetSettingOn(m_library, b.setting, on);
    }
}

int16_t OpenOptionsWindow(Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    if (library == nullptr || !OpenLibraries::Contains(library))
        return 1;
    if (FrontOpenDialogOfLibrary(OptionsWindowKind, library, false))
        return 0;
    auto* window = new OptionsWindow(library);
    if (BuiltInDialog::OpenWindow(window) == nullptr)
        return ErrorOutOfMemory;
    window->ShowSettings();
    return 0;
}

// ---- The help-bar options ----

HelpBarOptionsWindow::HelpBarOptionsWindow(Library* library)
    : CheckBoxWindow(HelpBarOptionsWindowKind, library) {}

HelpBarOptionsWindow* HelpBarOptionsWindow::Find() {
    return dynamic_cast<HelpBarOptionsWindow*>(BuiltInDialog::Find(HelpBarOptionsWindowKind));
}

void HelpBarOptionsWindow::Closing(bool store) {
    HelpBar* bar = TheHelpBar();
    if (!store || bar == nullptr)
        return;
    bar->SetNumericCodes(BoxChecked(BoxHelpBarNumericCodes));
    // The bar is closed and comes back as the options now say.
    bar->SetEnabled(false);
    bar->ApplyVisibility();
    bar->SetEnabled(BoxChecked(BoxHelpBarShown));
    bar->ApplyVisibility();
}

int16_t OpenHelpBarOptionsWindow(Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    HelpBar* bar = TheHelpBar();
    if (library == nullptr || !OpenLibraries::Contains(library) || bar == nullptr)
        return 1;
    if (FrontOpenDialogOfLibrary(HelpBarOptionsWindowKind, library, false))
        return 0;
    auto* window = new HelpBarOptionsWindow(library);
    if (BuiltInDialog::OpenWindow(window) == nullptr)
        return ErrorOutOfMemory;
    // The boxes come from the bar; the library only decides whether an open dialog is reused.
    window->SetBox(BoxHelpBarShown, bar->IsEnabled());
    window->SetBox(BoxHelpBarNumericCodes, bar->NumericCodes());
    return 0;
}
