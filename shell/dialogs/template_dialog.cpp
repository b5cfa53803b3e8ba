/*
 * Runs a modal dialog from a template of the resource library and hands its messages to a
 * TemplateDialog object. RunTemplateDialog loads the title into the object and passes the object's
 * address as the creation parameter; DialogProc stores it in the window memory on WM_INITDIALOG
 * and looks it up there for later messages. The object stays the caller's, and must live until the
 * modal run returns.
 */
#include "shell/dialogs/template_dialog.h"

#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "platform/display/display.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/messages.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/dialog_template.h"
#include "platform/modules/modules.h"

using namespace platform;

namespace {

constexpr size_t LongestTitle = 63;

} // namespace

intptr_t DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before the title is set, so that the WM_SETTEXT which SetWindowText sends through
        // this procedure already finds the object.
        SetWindowLongPtr(dialog, DialogObjectOffset, lParam);
        auto* object = reinterpret_cast<TemplateDialog*>(lParam);
        if (object != nullptr && !object->m_title.empty())
            SetWindowText(dialog, object->m_title.c_str());
    }
    auto* object = reinterpret_cast<TemplateDialog*>(GetWindowLongPtr(dialog, DialogObjectOffset));
    return object != nullptr ? object->HandleDialogMessage(dialog, message, wParam, lParam) : 0;
}

intptr_t TemplateDialog::HandleDialogMessage(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return 0;
    SetCursorShape(CursorCode::Arrow);
    if (m_left == 0 || m_top == 0)
        return 0;
    RECT own;
    GetWindowRect(dialog, &own);
    int32_t width = m_width != 0 ? m_width : own.right - own.left;
    int32_t height = m_height != 0 ? m_height : own.bottom - own.top;
    HWND main = MainLoopValues().window();
    RECT client{0, 0, 0, 0};
    if (main != nullptr)
        GetClientRect(main, &client);
    POINT origin{0, 0};
    if (main != nullptr)
        ClientToScreen(main, &origin);
    int32_t x = m_left + origin.x;
    // With a top of -10, a client area 600 high and a dialog 200 high, this gives 390: the
    // dialog's lower edge ends 10 above the bottom of the client area.
    int32_t y = (m_top > 0 ? m_top : m_top + client.bottom - height) + origin.y;
    // A place off the screen is taken as screen coordinates after all.
    if (x < 0 || x + width > ScreenWidth())
        x -= origin.x;
    // Each axis is judged alone, so x can stay relative to the main window while y falls back to
    // the screen.
    if (y < 0 || y + height > ScreenHeight())
        y -= origin.y;
    MoveWindow(dialog, x, y, width, height, true);
    return 0;
}

void LoadDialogTitle(TemplateDialog& dialog, ModuleRecord* instance, int32_t textNumber) {
    dialog.m_instance = instance;
    dialog.m_title.clear();
    if (textNumber == 0 || instance == nullptr)
        return;
    char text[LongestTitle + 1];
    int length = LoadString(instance, static_cast<uint32_t>(textNumber), text, sizeof text);
    // A text that is missing gives length 0; the title stays empty and DialogProc then leaves the
    // template's own caption.
    if (length > 0)
        dialog.m_title.assign(text, static_cast<size_t>(length));
}

intptr_t RunTemplateDialog(HWND parent, ModuleRecord* instance, uint32_t templateNumber, int32_t titleText,
                           TemplateDialog& dialog) {
    MainLoopHooks().flushAllPendingRedraws();
    LoadDialogTitle(dialog, instance, titleText);
    // The templates live in the resource library, whatever module the
    // title comes from.
    ModuleRecord* library = ResourceLibrary();
    DialogTemplate layout;
    if (library == nullptr || !LoadDialogTemplate(library, templateNumber, layout))
        return -1;
    // The layout is a local, which is enough because this call returns only when the dialog has
    // ended.
    return DialogBoxIndirectParam(nullptr, &layout, parent, DialogProc, reinterpret_cast<LPARAM>(&dialog));
}
