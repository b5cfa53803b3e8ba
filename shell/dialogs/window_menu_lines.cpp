/*
 * Builds the window lines of the Window menu and carries out the choice of one. Filling the menu
 * and activating a window both call ListedWindows afresh, and no list is kept between them. A
 * command number is therefore just a position, and it means the same window only while the order,
 * visibility and titles of the windows stay as they were when the menu was filled.
 */
#include "shell/dialogs/window_menu_lines.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "library/store/library.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The window kinds whose windows without caption are listed under the name
// of the class they show.
bool ShowsClassObject(int32_t windowKind) {
    return windowKind == 400 || windowKind == 500 || windowKind == DocumentWindowKind;
}

} // namespace

void GetWindowListTitle(NativeWindow* window, CountedString& out) {
    out.SetLength(0);
    if (window->m_titleCopy && !window->m_titleCopy->IsEmpty()) {
        out.Copy(*window->m_titleCopy);
        return;
    }
    window->GetTitle(out);
    if (!out.IsEmpty() || !ShowsClassObject(window->m_windowKind) || window->m_content == nullptr)
        return;
    // The address is filled in by the content object; without both a library and an item number
    // the title stays empty, and ListedWindows leaves the window out.
    ClassAddress address;
    window->m_content->GetClassAddress(address);
    if (address.library != nullptr && address.item != 0)
        address.library->GetItemName(address.item, out);
}

std::vector<NativeWindow*> ListedWindows() {
    std::vector<NativeWindow*> listed;
    // Null starts the walk; NextWindow then moves the pointer on until it answers false.
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window)) {
        if (window->m_windowKind == WindowListDialogKind || !window->IsVisible())
            continue;
        String255 title;
        GetWindowListTitle(window, title);
        if (!title.IsEmpty())
            listed.push_back(window);
    }
    return listed;
}

bool FillWindowMenu(uint16_t menuInstance) {
    InstalledMenuTable& table = InstalledMenus();
    std::vector<NativeWindow*> listed = ListedWindows();
    NativeWindow* front = NativeWindow::FrontWindow();
    for (int32_t i = 0; i < static_cast<int32_t>(listed.size()) && i < WindowMenuLineLimit; ++i) {
        // The ampersand makes the digit the line's access key: the window at index 0 titled Main
        // becomes "&1 Main".
        String255 text("&");
        String255 number;
        number.AssignCText(std::to_string(i + 1).c_str());
        text.Append(number);
        text.AppendChar(' ');
        String255 title;
        GetWindowListTitle(listed[i], title);
        text.Append(title);
        table.AddLine(menuInstance, FirstWindowMenuCommand + i, text, 0, true, listed[i] == front, false);
    }
    // Nine windows fill the lines exactly and need no list line; a tenth brings it in.
    if (listed.size() > static_cast<size_t>(WindowMenuLineLimit)) {
        String255 more;
        LoadResourceText(TextMoreWindowsLine, more);
        table.AddLine(menuInstance, WindowListMenuCommand, more, 0, true, false, false);
    }
    return listed.empty();
}

int16_t ActivateListedWindow(int32_t command) {
    // Command 8500 gives n = 1. Command 8509 gives n = 10, the tenth window, so a caller must
    // catch the menu's list line before coming here.
    int32_t n = command - (FirstWindowMenuCommand - 1);
    std::vector<NativeWindow*> listed = ListedWindows();
    if (n < 1 || n > static_cast<int32_t>(listed.size())) {
        platform::MessageBeep(0xFFFFFFFF);
        return 1;
    }
    listed[n - 1]->BringToFront(true);
    return 0;
}
