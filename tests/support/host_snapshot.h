// Puts every table of the host interfaces back as it was when the snapshot
// was taken, however the test ends: a test that installs the headless
// stand-ins, or takes a service away, leaves the application's parts as the
// test program's main installed them (and the parts that installed their
// own since) for the tests after it in the same process.
#pragma once

#include "core/host/action_services.h"
#include "core/host/command_host.h"
#include "core/host/debugger_services.h"
#include "core/host/fatal_error_services.h"
#include "core/host/listing_host.h"
#include "core/host/main_loop_values.h"
#include "core/host/output_channels.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/report_host.h"
#include "core/host/screen_values.h"
#include "core/host/system_sources.h"
#include "core/host/user_dialogs.h"
#include "core/rows/row_services.h"
#include "core/values/value_containers.h"

class HostSnapshot {
public:
    HostSnapshot() = default;
    HostSnapshot(const HostSnapshot&) = delete;
    HostSnapshot& operator=(const HostSnapshot&) = delete;
    ~HostSnapshot() {
        ActionServices() = m_actions;
        CommandHost() = m_commands;
        ListingHost() = m_listings;
        ReportHost() = m_reports;
        DebuggerServices() = m_debugger;
        DebuggerDisplay() = m_debuggerDisplay;
        FatalErrorServices() = m_fatalError;
        MainLoopValues() = m_loopValues;
        MainLoopHooks() = m_loopHooks;
        OutputChannels() = m_channels;
        ProgramMenus() = m_menus;
        ProgramState() = m_program;
        ScreenValues() = m_screen;
        SystemSources() = m_sources;
        UserDialogs() = m_dialogs;
        RowServices() = m_rows;
        ValueContainers() = m_containers;
    }

private:
    ActionServiceTable m_actions = ActionServices();
    CommandHostTable m_commands = CommandHost();
    ListingHostServices m_listings = ListingHost();
    ReportHostServices m_reports = ReportHost();
    DebuggerServiceTable m_debugger = DebuggerServices();
    DebuggerDisplayServiceTable m_debuggerDisplay = DebuggerDisplay();
    FatalErrorServiceTable m_fatalError = FatalErrorServices();
    MainLoopValueServices m_loopValues = MainLoopValues();
    MainLoopHookServices m_loopHooks = MainLoopHooks();
    OutputChannelServices m_channels = OutputChannels();
    ProgramMenuServices m_menus = ProgramMenus();
    ProgramStateTable m_program = ProgramState();
    ScreenValueServices m_screen = ScreenValues();
    SystemSourceTable m_sources = SystemSources();
    UserDialogTable m_dialogs = UserDialogs();
    RowServiceTable m_rows = RowServices();
    ValueContainerOperations m_containers = ValueContainers();
};
