/*
 * Starts the program, routes system events and shuts it down through a chain of derived layers.
 * Each layer's Start runs the one below it and passes back a nonzero status at once, so after a
 * failure the later objects do not exist and the destructors must cope with that. An event enters
 * at DeliverSystemEvent, and one shared handled flag then travels through the HandleEvent
 * overrides in the order the caller picked. The shutdown event saves the settings; the destructors
 * release what is left.
 */
#include "shell/app/application_record.h"

#include "shell/app/program_files.h"

#include <cstring>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/cursor_shape.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/manage/open_data_files.h"
#include "method/application_error.h"
#include "method/run/lookup_tables.h"
#include "output/query_tool.h"
#include "output/report_settings.h"
#include "platform/base/environment.h"
#include "shell/app/main_loop.h"
#include "shell/app/platform_startup.h"
#include "shell/app/settings_store.h"
#include "shell/app/standard_menus.h"
#include "shell/app/startup.h"
#include "shell/native_windows/installed_menus.h"

namespace {

// The folder of the current directory is kept to this many characters.
constexpr size_t CurrentFolderLimit = 520;

} // namespace

std::unique_ptr<PendingAction> MakeMenuCommandAction(uint16_t menuCommand) {
    if (menuCommand == MenuCommandClose)
        return std::make_unique<CommandAction>(CommandQuit);
    return nullptr;
}

// The error and the lookup tables belong to the method language, which
// keeps them in the application's current library and in the run state.
bool ApplicationRecord::SetErrorCodeAndText(int32_t number, const CountedString* text) {
    return SetApplicationErrorCodeAndText(number, text);
}

void ApplicationRecord::GetErrorCodeAndText(int32_t& number, CountedString& text) {
    GetApplicationErrorCodeAndText(number, text);
}

int16_t ApplicationRecord::AddLookupTable(const ItemAddress& address, const CountedString& name,
                                          OpenDataFile* link, int16_t keyField, int32_t& groupCode) {
    return RunState().lookupTables.Add(address, name, link, keyField, groupCode);
}

int16_t ApplicationRecord::RemoveLookupTable(const CountedString& name) {
    return RunState().lookupTables.Remove(name);
}

void ApplicationRecord::RemoveLookupTablesOfLibrary(Library* library) {
    RunState().lookupTables.RemoveOfLibrary(library);
}

int16_t ApplicationRecord::LookupValue(const CountedString& name, ValueCell& key, int16_t column,
                                       ValueCell& out) {
    return RunState().lookupTables.LookupValue(name, key, column, out);
}

// --- Platform layer ---

PlatformLayer::~PlatformLayer() {
    ReleasePlatformObjects(*this);
}

int16_t PlatformLayer::Start(const StartArguments& arguments) {
    return StartPlatform(*this, arguments);
}

// The virtual call enters at the outermost override in both orders; innerFirst only decides
// whether a layer calls the one below before or after its own step. True gives platform,
// application, design, run; false gives the reverse.
bool PlatformLayer::DeliverSystemEvent(int16_t code, bool innerFirst) {
    bool handled = false;
    HandleEvent(code, handled, innerFirst);
    return handled;
}

// The end of the chain, so the order no longer matters here. The platform step is called even when
// handled is already true.
void PlatformLayer::HandleEvent(int16_t code, bool& handled, bool) {
    HandlePlatformEvent(*this, code, handled);
}

// --- Application layer ---

ApplicationLayer::~ApplicationLayer() {
    // ReleaseStartupObjects; the platform layer's stop step follows. A
    // start-up that failed after data management began ends it here.
    if (m_dataManagementStarted)
        StopDataManagement();
    // The main loop and the queue table hold plain pointers to queues this layer owns, so they are
    // cleared before the queues are destroyed. A table entry is cleared only while it still names
    // this layer's queue; another queue set there since stays.
    SetMainLoopQueues(nullptr, nullptr);
    if (QueueEntry(QueueEntryMain) == m_actionQueue.get())
        SetQueueEntry(QueueEntryMain, nullptr);
    if (QueueEntry(QueueEntryMethods) == m_methodQueue.get())
        SetQueueEntry(QueueEntryMethods, nullptr);
    m_actionQueue.reset();
    m_methodQueue.reset();
    ReleaseVersionTexts();
    SetSettingsFilePath(std::string());
}

int16_t ApplicationLayer::Start(const StartArguments& arguments) {
    if (int16_t status = PlatformLayer::Start(arguments))
        return status;
    if (int16_t status = ReadSettingsRecord(m_settings))
        return status;
    // The slots do not follow the numbering: slot 1 holds preference 3 and slot 2 holds preference
    // 2. The shutdown step writes them back with the same crossing, so change both places
    // together.
    m_preferences[0] = m_settings.Byte(SettingsPreference1Offset);
    m_preferences[1] = m_settings.Byte(SettingsPreference3Offset);
    m_preferences[2] = m_settings.Byte(SettingsPreference2Offset);
    if (!m_characterTable.Load(0))
        return ErrorCharacterTableMissing;
    m_inverseCharacterTable.CopyFrom(m_characterTable);
    m_inverseCharacterTable.Invert();
    if (int16_t status = StartDataManagement())
        return status;
    // Set only after a successful start, so the destructor does not stop data management that
    // never began.
    m_dataManagementStarted = true;
    m_actionQueue = std::make_unique<ActionQueue>();
    m_methodQueue = std::make_unique<MethodQueue>();
    SetMainLoopQueues(m_actionQueue.get(), m_methodQueue.get());
    SetQueueEntry(QueueEntryMain, m_actionQueue.get());
    SetQueueEntry(QueueEntryMethods, m_methodQueue.get());
    if (int16_t status = CreateGlobalWindowObjects(m_mainWindow))
        return status;

    m_helpBar = std::make_unique<HelpBar>();
    if (int16_t status = m_helpBar->Construct())
        return status;
    m_helpBar->SetEnabled(m_settings.Byte(SettingsHelpBarOffset) != 0);
    m_helpBar->Clear();
    m_helpBar->ApplyVisibility();

    SetCurrentEventHookManager(EventHookManager::Create());
    if (m_settings.Byte(SettingsEventHooksOffset) != 0) {
        // A non-empty text from Connect means it refused. The setting is then switched off in
        // memory, which also makes the shutdown step skip Disconnect and write the setting back as
        // off.
        const char* refusal = CurrentEventHookManager()->Connect();
        if (refusal != nullptr && *refusal != '\0')
            m_settings.SetByte(SettingsEventHooksOffset, 0);
    }

    CountedText<255> description;
    LoadResourceText(TextProductDescription, description);
    description.UpperCase();
    // The search is case-sensitive and the description is upper-cased by now, so ProductWord must
    // contain no lower-case letters.
    if (std::strstr(description.CText(), ProductWord) == nullptr)
        return ErrorForeignResourceLibrary;
    // Both go to the front, so the one pushed last runs first: pushing 21 and then 11 leaves 11,
    // 21 at the head of the queue.
    m_actionQueue->PushFront(std::make_unique<CommandAction>(CommandOpenCommandLineLibrary));
    m_actionQueue->PushFront(std::make_unique<CommandAction>(CommandStartSession));
    InstallStandardMenus(m_settings, m_mainWindow, m_mainMenu);
    return 0;
}

void ApplicationLayer::HandleEvent(int16_t code, bool& handled, bool innerFirst) {
    if (innerFirst)
        PlatformLayer::HandleEvent(code, handled, innerFirst);
    if (!handled)
        HandleApplicationEvent(code, handled);
    if (!innerFirst)
        PlatformLayer::HandleEvent(code, handled, innerFirst);
}

// Only codes 21 to 24 are marked handled here. Shutdown, menu rebuilding and the fatal report
// leave the flag false, so the layers after this one still act on them.
void ApplicationLayer::HandleApplicationEvent(int16_t code, bool& handled) {
    switch (code) {
    case SystemEventArrowAndHandled:
        SetCursorShape(CursorCode::Arrow);
        [[fallthrough]];
    case SystemEventHandled21:
    case SystemEventHandled21 + 1:
    case SystemEventHandled23:
        handled = true;
        break;
    case SystemEventShutdown: {
        if (m_settings.Byte(SettingsEventHooksOffset) != 0 && CurrentEventHookManager() != nullptr) {
            CurrentEventHookManager()->Disconnect();
            SetCurrentEventHookManager(nullptr);
        }
        DeleteIconStore();
        DeleteDesignSurfaceGlobal();
        if (m_dataManagementStarted) {
            StopDataManagement();
            // Keeps the destructor from stopping data management a second time.
            m_dataManagementStarted = false;
        }
        // The help bar's state has to be read before the reset below; without a help bar the
        // setting is saved as 0. The menus are also saved into the settings before the record is
        // written, or their state would miss the file.
        m_settings.SetByte(SettingsHelpBarOffset, m_helpBar != nullptr && m_helpBar->IsEnabled() ? 1 : 0);
        m_settings.SetByte(SettingsPreference1Offset, m_preferences[0]);
        m_settings.SetByte(SettingsPreference3Offset, m_preferences[1]);
        m_settings.SetByte(SettingsPreference2Offset, m_preferences[2]);
        InstalledMenuList::Save(m_settings);
        WriteSettingsRecord(m_settings);
        m_helpBar.reset();
        break;
    }
    case SystemEventRebuildMenus33:
    case SystemEventRebuildMenus33 + 1:
    case SystemEventRebuildMenus35:
    case SystemEventRebuildMenus38:
    case SystemEventRebuildMenus39: {
        MenuRef menu;
        for (int16_t number = FirstSavedMenu; number <= LastSavedMenu; ++number)
            if (menu.Find(number))
                menu.Rebuild();
        menu.Release();
        // The titles on the bar follow the menus' new states.
        InstalledMenus().RedrawMenuBar(false);
        break;
    }
    case SystemEventFatalReport:
        // The queue is null until Start has come far enough to create it. Waiting methods in the
        // other queue are not touched.
        if (m_actionQueue != nullptr)
            m_actionQueue->DeleteAll();
        break;
    default:
        break; // 44 (idle) and the others: nothing
    }
}

// --- Library, design and run layers ---

LibraryLayer::~LibraryLayer() {
    ReleaseHandlerList();
}

void DesignLayer::HandleEvent(int16_t code, bool& handled, bool innerFirst) {
    // The library layer has no override of its own, so this call reaches the application layer's
    // step.
    if (innerFirst)
        LibraryLayer::HandleEvent(code, handled, innerFirst);
    if (!handled)
        HandleDesignEvent(m_designState, code, handled);
    if (!innerFirst)
        LibraryLayer::HandleEvent(code, handled, innerFirst);
}

RunLayer::~RunLayer() {
    // This runs before the inner layers' destructors, so the method queue still exists while the
    // run state is released.
    m_runState.Release();
}

int16_t RunLayer::Start(const StartArguments& arguments) {
    int16_t status = DesignLayer::Start(arguments);
    if (status == 0)
        CheckDestinationMenuItem(0);
    return status;
}

void RunLayer::HandleEvent(int16_t code, bool& handled, bool innerFirst) {
    if (innerFirst)
        DesignLayer::HandleEvent(code, handled, innerFirst);
    if (!handled)
        ProcessQueuedEvent(code, handled);
    // Called even when the event is already handled, unlike the step above.
    QueryMenuNotify(code, handled);
    if (!innerFirst)
        DesignLayer::HandleEvent(code, handled, innerFirst);
}

// --- Shell layer ---

ApplicationRecord::ApplicationRecord(int16_t* status) : RunLayer(status) {
    s_current = this;
}

ApplicationRecord::~ApplicationRecord() {
    // A newer record may have registered itself since; destroying the older one must not
    // unregister it. The inner destructors run after this, so by then Application() no longer
    // returns this record.
    if (s_current == this)
        s_current = nullptr;
}

// With folder "/work" and old value "/lib" the result is "/work;/lib"; a null or empty old value
// gives just "/work", with no trailing semicolon.
std::string ProgramPathValue(const std::string& folder, const char* oldValue) {
    std::string value = folder;
    if (oldValue != nullptr && *oldValue != '\0') {
        value += ';';
        value += oldValue;
    }
    return value;
}

int16_t ApplicationRecord::Start(const StartArguments& arguments) {
    char folder[CurrentFolderLimit + 1] = {};
    if (getcwd(folder, sizeof folder) == nullptr)
        folder[0] = '\0';
    const char* old = std::getenv("ZERVA");
    // The old value is copied into the new string before the variable is set, because setting it
    // may invalidate the pointer from getenv.
    std::string value = ProgramPathValue(folder, old);
    platform::SetEnvironmentVariable("ZERVA", value.c_str());
    return RunLayer::Start(arguments);
}
