// The application record: the one process-wide object of the program.
//
// It is built as a stack of layers, innermost first: platform, application,
// library, design, run and shell. Each layer is a class derived from the one
// below it, with a start step, a stop step and a system-event step. A start
// step first runs the step of the layer below and does its own work only
// when that answered 0, so the platform's work comes first; stop steps run
// from the destructors, so they run in the reverse order. The platform and
// application layers' fields are held here; the outer layers belong to the
// library, design and run subsystems, which fill them in as they come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/character_table.h"
#include "externals/components/common/component_protocol.h"
#include "method/method_queue.h"
#include "method/run/run_state.h"
#include "platform/gui/gui_types.h"
#include "shell/app/settings_record.h"
#include "shell/app/startup_services.h"
#include "shell/events/design_events.h"

namespace platform {
struct ModuleRecord;
}
class OpenDataFile;
class ValueCell;

// The four values the program entry receives, in this order.
struct StartArguments {
    void* instance = nullptr;
    void* previousInstance = nullptr;
    const char* commandLine = "";
    int showCommand = 1; // SW_SHOWNORMAL
};

// System event codes that start-up and shutdown deliver.
constexpr int16_t SystemEventStartup = 31;
constexpr int16_t SystemEventShutdown = 32;
// Posted by a fatal error: the queued actions are abandoned.
constexpr int16_t SystemEventFatalReport = 47;
// The application layer marks these handled (24 also sets the arrow).
constexpr int16_t SystemEventHandled21 = 21, SystemEventHandled23 = 23, SystemEventArrowAndHandled = 24;
// The system settings changed: the standard menus are built again.
constexpr int16_t SystemEventRebuildMenus33 = 33, SystemEventRebuildMenus35 = 35;
constexpr int16_t SystemEventRebuildMenus38 = 38, SystemEventRebuildMenus39 = 39;

// The command actions start-up queues: 11 runs first, then 21 opens the
// library the command line names and runs its start-up item.
constexpr int16_t CommandStartSession = 11;
constexpr int16_t CommandOpenCommandLineLibrary = 21;
// The quit command: it ends the program through ShutDown.
constexpr int16_t CommandQuit = 9;
// The menu command that stands for the main window's close request.
constexpr uint16_t MenuCommandClose = 0xFFFF;

class PlatformLayer {
public:
    explicit PlatformLayer(int16_t* status) : m_status(status) {}
    virtual ~PlatformLayer();
    PlatformLayer(const PlatformLayer&) = delete;
    PlatformLayer& operator=(const PlatformLayer&) = delete;

    // The start step of the outermost layer: all start steps, innermost first.
    virtual int16_t Start(const StartArguments& arguments);
    // Offers a system event; handled is the result slot. innerFirst: the
    // platform layer sees it first, otherwise the run layer does.
    // Answers whether a layer marked it handled.
    bool DeliverSystemEvent(int16_t code, bool innerFirst);

    void* m_instance = nullptr;
    platform::ModuleRecord* m_resourceLibrary = nullptr;
    platform::HWND m_mainWindow = nullptr;
    platform::HMENU m_mainMenu = nullptr;
    std::string m_commandLine; // the copy StartPlatform keeps
    bool m_keyboardEcho = false;
    HostCallbackFunction m_hostCallback = nullptr;
    bool m_embedded = false;
    // The option byte that command 299 switches and menu line 72 shows.
    uint8_t m_shellOption = 0;
    // The event code value (see ProgramState().application.eventCodeValue).
    int32_t m_eventCodeValue = 0;
    platform::HWND m_hostWindow = nullptr;
    std::string m_iniFilePath;

protected:
    // The system-event steps of the layers, each acting only while handled
    // is still false.
    virtual void HandleEvent(int16_t code, bool& handled, bool innerFirst);
    int16_t* m_status;
};

class ApplicationLayer : public PlatformLayer {
public:
    using PlatformLayer::PlatformLayer;
    ~ApplicationLayer() override;

    int16_t Start(const StartArguments& arguments) override;

    SettingsRecord m_settings{};
    CharacterTable m_characterTable;
    CharacterTable m_inverseCharacterTable;
    uint8_t m_preferences[3] = {}; // working copies of bytes 128, 130 and 129
    std::unique_ptr<HelpBar> m_helpBar;
    // The fourth and fifth entries of the queue table.
    std::unique_ptr<ActionQueue> m_actionQueue;
    std::unique_ptr<MethodQueue> m_methodQueue;

protected:
    void HandleEvent(int16_t code, bool& handled, bool innerFirst) override;

private:
    // HandleApplicationEvent: the layer's own system-event step.
    void HandleApplicationEvent(int16_t code, bool& handled);
    bool m_dataManagementStarted = false;
};

// The library layer: the open libraries and the registered handler list of
// the library subsystem. Its stop step empties the handler list; its own
// event step comes with the libraries.
class LibraryLayer : public ApplicationLayer {
public:
    using ApplicationLayer::ApplicationLayer;
    ~LibraryLayer() override;
};

// The design layer: the debugger state of the development environment.
class DesignLayer : public LibraryLayer {
public:
    using LibraryLayer::LibraryLayer;

    DesignState m_designState;

protected:
    void HandleEvent(int16_t code, bool& handled, bool innerFirst) override;
};

// The run layer: event information, current references, error handlers and
// search state of the method language (method/run/run_state.h).
class RunLayer : public DesignLayer {
public:
    using DesignLayer::DesignLayer;
    ~RunLayer() override;

    // Every run-state field to its start value (the record's construction
    // does it once).
    void InitRunState() { m_runState.Init(); }

    MethodRunState m_runState;

    // Runs the inner start steps and, when they answered 0, checks the
    // report destination's menu line.
    int16_t Start(const StartArguments& arguments) override;

protected:
    void HandleEvent(int16_t code, bool& handled, bool innerFirst) override;
};

class ApplicationRecord : public RunLayer {
public:
    // Registers itself as the process's record.
    explicit ApplicationRecord(int16_t* status);
    ~ApplicationRecord() override;

    // The shell layer's start step (SetProgramPathVariable): sets ZERVA to
    // the current folder, then runs every inner start step.
    int16_t Start(const StartArguments& arguments) override;

    // The application's error number and text (method/application_error.h):
    // stores the number and the text (null or empty: the resource text of
    // the number) and marks the error pending for the interpreter.
    static bool SetErrorCodeAndText(int32_t number, const CountedString* text);
    static void GetErrorCodeAndText(int32_t& number, CountedString& text);

    // The lookup tables of the run state (method/run/lookup_tables.h): add
    // one (0, 2888 or 1109), remove the first of a name (0, or 1 when none
    // has it), remove those a library's lines defined (all for null), and
    // look a value up (0 or 2889).
    static int16_t AddLookupTable(const ItemAddress& address, const CountedString& name, OpenDataFile* link,
                                  int16_t keyField, int32_t& groupCode);
    static int16_t RemoveLookupTable(const CountedString& name);
    static void RemoveLookupTablesOfLibrary(Library* library);
    static int16_t LookupValue(const CountedString& name, ValueCell& key, int16_t column, ValueCell& out);

private:
    friend ApplicationRecord* Application();

    // The process's record: the last one built that is still alive.
    static inline ApplicationRecord* s_current = nullptr;
};

// The command action a menu command makes; null when it makes none. Only
// the close request makes one so far: the quit command.
std::unique_ptr<PendingAction> MakeMenuCommandAction(uint16_t menuCommand);

// The record of the running program; null before it is built. Inline: a
// component's call asks for it on every call.
inline ApplicationRecord* Application() {
    return ApplicationRecord::s_current;
}

// The value ZERVA takes: the folder, and ";" with the old value when there
// was one.
std::string ProgramPathValue(const std::string& folder, const char* oldValue);
