/*
 * Carries one run of the program from its entry to its exit code. WinMain reads the
 * single-instance setting once and lets that value decide about the hand-over, about naming the
 * channel after a good start and about closing it at the end. FinalCleanup runs on each of its
 * ways out, also when the start failed or was handed over. ShutDown is the orderly end: it closes
 * libraries, windows and channels while the main window still exists, then destroys it and waits
 * for the quit flag.
 */
#include "shell/app/startup.h"
#include "shell/app/working_message.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "fields/field_factory.h"
#include "library/manage/open_data_files.h"
#include "method/text/method_line_parser.h"
#include "platform/base/last_error.h"
#include "platform/base/module_file_name.h"
#include "platform/base/termination_request.h"
#include "platform/gui/message_box.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_tree.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/application_record.h"
#include "shell/app/channels_at_exit.h"
#include "shell/app/keyboard_connection.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/program_message_box.h"
#include "shell/app/settings_store.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/window_activation.h"

using namespace platform;

namespace {

constexpr const char* FailureCaption = "ZERVA 7";
constexpr const char* FailurePrefix = "Cannot initialize: ";
constexpr size_t FailureTextLimit = 256;

} // namespace

// "/opt/zerva7.bin" gives "/opt/zervares.so": the base name starts at 5 and five characters are
// taken. "/opt/ab.bin" stops at the dot and gives "/opt/abres.so". Without a separator the folder
// part is empty.
std::string ResourceLibraryPath(const std::string& programPath) {
    size_t baseStart = programPath.find_last_of("/\\:");
    baseStart = baseStart == std::string::npos ? 0 : baseStart + 1;
    std::string path = programPath.substr(0, baseStart);
    for (size_t i = baseStart; i < programPath.size() && i < baseStart + 5 && programPath[i] != '.'; ++i)
        path += programPath[i];
    return path + "res.so";
}

ModuleRecord* LoadResourceLibrary() {
    char programPath[4096];
    GetModuleFileName(nullptr, programPath, sizeof programPath);
    std::string path = ResourceLibraryPath(programPath);
    // Clears an older error, so that 0 after a failed load means that the loader gave no code.
    SetLastError(0);
    ModuleRecord* module = LoadLibrary(path.c_str());
    if (module != nullptr)
        return module;
    uint32_t error = GetLastError();
    // A file that cannot be reached overrides the loader's code, which makes the message say "not
    // found". ENOTDIR means that a part of the path is no folder. A file that is there but failed
    // without a code counts as a bad format.
    if (access(path.c_str(), F_OK) != 0)
        error = errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    else if (error == 0)
        error = ERROR_BAD_EXE_FORMAT;
    CountedText<255> text;
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    // These texts come from the program itself, since the resource library that holds the others
    // is what failed to load.
    LoadProgramText(missing ? ProgramTextLibraryNotFound : ProgramTextLibraryNotLoaded, text);
    std::string shown = std::string(text.CText()) + path;
    if (!missing)
        shown += " " + std::to_string(error);
    HWND owner = Application() != nullptr ? Application()->m_mainWindow : nullptr;
    ShowPlatformMessageBox(owner, shown.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
}

// Without the resource library there is no text to look up, so status 105 is shown as "Cannot
// initialize: 105".
std::string StartupFailureText(int16_t status, bool haveResourceLibrary) {
    std::string text = FailurePrefix;
    if (haveResourceLibrary) {
        CountedText<255> message;
        LoadResourceText(status, message);
        text += message.CText();
    } else {
        text += std::to_string(status);
    }
    // The whole text, prefix included, is cut to 255 characters.
    if (text.size() > FailureTextLimit - 1)
        text.resize(FailureTextLimit - 1);
    return text;
}

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand) {
    InstallApplicationHost();
    // Before the display opens, so that the display leaves them alone.
    CatchTerminationSignals();
    SetCursorShape(CursorCode::AppStarting);
    int16_t status = 0;
    ApplicationRecord record(&status);
    StartArguments arguments{instance, previousInstance, commandLine, showCommand};
    record.m_instance = instance;
    record.m_resourceLibrary = LoadResourceLibrary();
    SetResourceLibrary(record.m_resourceLibrary);

    char programPath[256];
    GetModuleFileName(nullptr, programPath, sizeof programPath);
    // Must come before IsSingleInstance, which reads the settings store set up here.
    ConfigureSettingsStoreFromProgram(programPath);
    bool singleInstance = IsSingleInstance(nullptr);
    if (singleInstance) {
        std::string running = FindRunningInstance();
        // If the hand-over fails, this start goes on as an ordinary one and later names its own
        // channel.
        if (!running.empty() && HandOverToRunningInstance(running, commandLine)) {
            FinalCleanup();
            return 0;
        }
    }

    status = record.Start(arguments);
    if (status != 0) {
        // A status from 1 to 99 ends the program without a box, but is still the exit code.
        if (status >= 100) {
            std::string text = StartupFailureText(status, record.m_resourceLibrary != nullptr);
            ShowPlatformMessageBox(nullptr, text.c_str(), FailureCaption,
                                   MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
        }
        if (singleInstance)
            StoreRunningInstance(nullptr);
        FinalCleanup();
        return status;
    }
    // Only now is there a main window, which the channel's timer needs.
    if (singleInstance)
        StoreRunningInstance(record.m_mainWindow);
    SetMainLoopWindow(record.m_mainWindow);
    ConnectKeyboardQueries();
    InstallProgramLoopHooks();
    // Delivered when the loop's window and hooks are in place, so that layers reacting to it find
    // the loop ready.
    record.DeliverSystemEvent(SystemEventStartup, true);
    SetCursorShape(CursorCode::Arrow);
    int32_t result = RunMainLoop(nullptr);
    // A way out that did not pass the shutdown (a fatal error without a
    // recovery point) still delivers the output written so far.
    CloseChannelsAtExit();
    // A nonzero result of the loop is kept; only a run that would end with 0 reports the refused
    // library.
    if (result == 0 && DataFileState().CommandLineLibraryRefused())
        result = ExitCodeLibraryRefused;
    if (singleInstance)
        StoreRunningInstance(nullptr);
    FinalCleanup();
    return result;
}

void InstallProgramLoopHooks() {
    MainLoopHookServices& hooks = MainLoopHooks();
    // Asks for the application record at each call instead of keeping a pointer, so an event that
    // comes when there is none is dropped.
    hooks.deliverSystemEvent = [](int16_t code) {
        if (Application() != nullptr)
            Application()->DeliverSystemEvent(code, false);
    };
    hooks.deleteClosedWindows = DeleteClosedWindows;
    hooks.syncFocusWithActiveWindow = [] { return SyncFocusWithActiveWindow(true, false); };
    hooks.frontCancelTarget = FrontWorkingMessageCancelTarget;
    hooks.clickOnCancelButton = ClickOnWorkingMessageButton;
}

// Answers 0 also when there is no application record, and then does nothing.
int16_t ShutDown() {
    ApplicationRecord* record = Application();
    if (record == nullptr)
        return 0;
    SetCursorShape(CursorCode::Wait);
    CloseLibrary(nullptr, true);
    CloseAllWindows();
    // Before the main window goes, so that a failed last write is told over it.
    CloseChannelsAtExit();
    record->DeliverSystemEvent(SystemEventShutdown, false);
    // The position has to be read while the window still exists.
    SaveMainWindowPosition(record->m_mainWindow);
    // A window already being destroyed is neither destroyed again nor waited for.
    if (!IsMainWindowBeingDestroyed() && IsWindow(record->m_mainWindow)) {
        DestroyWindow(record->m_mainWindow);
        // The destruction posted the quit message: take messages, without
        // dispatching them, until it has come.
        MSG message;
        while (!IsQuitFlagSet())
            GetNextMessage(message, true);
    }
    return 0;
}

// Also runs after a hand-over, before record.Start was called, so each step here has to cope with
// parts that were never started.
void FinalCleanup() {
    // The remembered radio group holds a data reference: it goes before the
    // data globals do.
    FieldFactory::ClearRadioGroupAtExit();
    FreeDataManagementGlobals();
    FreeCommandNameTables();
    // The case tables of counted strings are fixed tables: nothing to free.
    if (EventHookManager* hooks = CurrentEventHookManager()) {
        // Disconnected before the global is cleared; code that reports events, such as
        // IsCancelMessage, tests the global for null first.
        hooks->Disconnect();
        SetCurrentEventHookManager(nullptr);
    }
}
