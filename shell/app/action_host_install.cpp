#include "shell/app/action_host_install.h"
#include "core/host/action_services.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "design/debugger_windows.h"
#include "design/method_editor_window.h"
#include "library/manage/class_management.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "method/debugger.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "shell/app/application_record.h"
#include "shell/app/main_loop.h"
#include "shell/app/program_message_box.h"
#include "shell/dde/dde_session.h"
#include "shell/events/debugger_design_events.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_message_action.h"

namespace {

void RunSystemEvent(int32_t code) {
    WindowMessageAction action(code, nullptr);
    action.Run();
}

void TellWindowsOfFatalError() {
    // Without the memory for the action the box is still shown.
    if (auto* action = new WindowMessageAction(MessageFatalError, nullptr)) {
        action->Run();
        delete action;
    }
}

void ShowFatalError(int32_t code, const CountedString* insert) {
    ShowMessageBox(false, false, MessageBoxOk, true, code, insert);
}

// A popup of the debugger's items at the mouse, owned by the main window.
int32_t TrackDebuggerPopup(const DebuggerPopupItem* items, int32_t count) {
    using namespace platform;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        AppendMenu(menu, (items[i].enabled ? MF_ENABLED : MF_GRAYED) | (items[i].checked ? MF_CHECKED : 0u),
                   static_cast<uintptr_t>(items[i].command), items[i].text);
    POINT at{};
    GetCursorPos(&at);
    // The popup belongs to the window the main loop runs for: the program's
    // main window.
    uint32_t chosen =
        TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, MainLoopWindow(), nullptr);
    DestroyMenu(menu);
    return static_cast<int32_t>(chosen);
}

bool DebuggerTakesError(int32_t code, const CountedString* insert) {
    return BreakIntoDebuggerOnError(nullptr, code, insert);
}

} // namespace

void InstallActionHost() {
    ActionServiceTable& actions = ActionServices();
    actions.runSystemEvent = RunSystemEvent;
    actions.currentWindowSerial = [](uint32_t& serial) {
        VisualObject* window = CurrentWindow();
        serial = window != nullptr ? window->Serial() : 0;
        return window != nullptr;
    };
    actions.dataFileOpen = [] { return DataFileState().DataFileOpened(); };

    FatalErrorServiceTable& fatal = FatalErrorServices();
    fatal.tellWindows = TellWindowsOfFatalError;
    fatal.showError = ShowFatalError;

    DebuggerServiceTable& debugger = DebuggerServices();
    debugger.active = DebuggerActive;
    debugger.takeError = DebuggerTakesError;
    debugger.textCaptureOn = IsTextCaptureOn;
    debugger.endTextCapture = EndTextCapture;
    debugger.debugWanted = [](bool wanted) {
        if (ApplicationRecord* record = Application())
            record->DeliverSystemEvent(
                SetDebugWanted(record->m_designState, wanted, LibraryState().Current()), false);
    };
    debugger.wanted = [] {
        ApplicationRecord* record = Application();
        return record != nullptr && record->m_designState.debugWanted;
    };

    DebuggerDisplayServiceTable& display = DebuggerDisplay();
    display.showLine = ShowMethodEditorLine;
    display.tellEditor = [](int32_t) {};
    display.peekUserBreak = [](bool) { return PollDebuggerBreak(); };
    display.discardInput = [] { FlushInputMessages(true, true); };
    display.trackPopup = TrackDebuggerPopup;
    // The design windows are not built yet: none is brought to front.
    display.frontDesignWindow = [] {};
    display.openWindow = OpenDebuggerWindow;
    // The value list of a file class's fields, opened through class
    // management.
    ClassManagement().services.openValueWindow = OpenFileClassValueList;
    // An execute text that failed to compile while the debugger is on: its
    // method is shown in the method editor.
    ExecuteServices().showFailedMethod = [](Library* library, int32_t item, int16_t method) {
        ShowMethodEditorLine(library, item, method, 0, true);
    };
    display.notifyWindows = [](int32_t code) { NotifyAllWindows(static_cast<int16_t>(code), 0, 0); };
    SetDesignEventServices(&TheDebuggerDesignEventServices());
}
