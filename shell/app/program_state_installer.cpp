/*
 * Fills the service tables through which the lower layers reach the application record, settings,
 * program files, screen values and main loop. InstallProgramState is the one entry: it installs
 * the core's defaults first, then the tables built here, then the main loop hooks and the menus.
 * The tables hold functions, not values, and those that need the application record look it up or
 * receive it at each call. They can therefore be filled before a record exists, and they test for
 * null where they use one.
 */
#include "shell/app/program_state_installer.h"

#include "core/host/main_loop_values.h"
#include "core/host/program_state.h"
#include "core/host/screen_values.h"
#include "core/host/system_sources.h"
#include "core/text/cursor_shape.h"
#include "core/text/keyboard_queries.h"
#include "core/text/system_values.h"
#include "core/text/tick_count.h"
#include "core/values/value_environment.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "platform/draw/text.h"
#include "platform/gui/focus.h"
#include "shell/app/application_record.h"
#include "shell/app/command_line.h"
#include "shell/app/default_fonts.h"
#include "shell/app/field_caret.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/program_files.h"
#include "shell/app/settings_store.h"
#include "shell/app/shell_flags.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/installed_menus.h"

namespace {

// The faces EnumFonts reports for the screen, each once.
void ScreenFontFaces(std::vector<ScreenFontFace>& out) {
    // The list's address goes through EnumFonts as an integer and comes back to
    // FontEnumerationProc, which fills the list. The pointer here keeps ownership, so the list
    // lives until its entries have been copied out.
    auto list = std::make_unique<FontEnumList>();
    list->skipDuplicates = 1;
    platform::EnumFonts(nullptr, nullptr, FontEnumerationProc, reinterpret_cast<intptr_t>(list.get()));
    out.clear();
    // names and fontTypes run in parallel, one index for both. Each name is a counted text, so its
    // length is passed along instead of relying on a closing zero.
    for (int n = 0; n < list->count; ++n)
        out.push_back(ScreenFontFace{
            std::string(reinterpret_cast<const char*>(list->names[n].Text()), list->names[n].Length()),
            list->fontTypes[n]});
}

// Two kinds of entry stand here. Those without a record argument ask Application() at each call;
// those with one use the record the caller gives and do not consult Application(). A setter
// without a record does nothing.
void InstallApplicationRecord() {
    ApplicationRecordServices& a = ProgramState().application;
    a.record = Application;
    a.mainWindow = [] {
        ApplicationRecord* application = Application();
        return application != nullptr ? application->m_mainWindow : nullptr;
    };
    a.instance = [] {
        ApplicationRecord* application = Application();
        return application != nullptr ? application->m_instance : nullptr;
    };
    // The active window is filled in even without an application record; the other two members
    // then keep the values they were constructed with.
    a.componentCallWindows = [] {
        ComponentCallWindows windows;
        windows.activeWindow = platform::GetActiveWindow();
        if (ApplicationRecord* application = Application()) {
            windows.mainWindow = application->m_mainWindow;
            windows.instance = application->m_instance;
        }
        return windows;
    };
    a.embedded = [] {
        ApplicationRecord* application = Application();
        return application != nullptr && application->m_embedded;
    };
    a.setShellOption = [](uint8_t option) {
        if (ApplicationRecord* application = Application())
            application->m_shellOption = option;
    };
    // The record keeps ownership of the help bar, as it does of the two queues below; callers get
    // a plain pointer that they must not delete or hold longer than the record's own.
    a.helpBar = [] {
        ApplicationRecord* application = Application();
        return application != nullptr ? application->m_helpBar.get() : nullptr;
    };
    // Points into the record itself, so it is valid only as long as the record is.
    a.runState = [] {
        ApplicationRecord* application = Application();
        return application != nullptr ? &application->m_runState : nullptr;
    };
    a.actionQueue = [](ApplicationRecord* application) {
        return application != nullptr ? application->m_actionQueue.get() : nullptr;
    };
    a.methodQueue = [](ApplicationRecord* application) {
        return application != nullptr ? application->m_methodQueue.get() : nullptr;
    };
    // Points into the record's own string and goes stale when that string changes or the record
    // ends. Without a record the answer is an empty string, so callers need no null test.
    a.commandLine = [](ApplicationRecord* application) {
        return application != nullptr ? application->m_commandLine.c_str() : "";
    };
    // One waiting method of the library is enough to empty the whole queue: if the second of three
    // entries belongs to it, all three go. The queue is left alone when none does.
    a.dropMethodsOfLibrary = [](ApplicationRecord* application, Library* library) {
        MethodQueue* queue = application != nullptr ? application->m_methodQueue.get() : nullptr;
        if (queue == nullptr)
            return;
        // The kind is tested before the cast because the queue holds PendingAction objects, and
        // only an ExecutionContext has a library to compare.
        for (PendingAction* action = queue->Front(); action != nullptr; action = action->Next())
            if (ExecutionContext::IsExecutionContext(action) &&
                static_cast<ExecutionContext*>(action)->GetLibrary() == library) {
                // The walk has to end here: DeleteAll removes the very action that the loop would
                // step on from.
                queue->DeleteAll();
                return;
            }
    };
    // The action is taken by reference and moved only when there is a queue for it. Otherwise the
    // caller's pointer still owns it, so a caller can see from a non-null pointer that nothing was
    // queued.
    a.queueMethod = [](ApplicationRecord* application, std::unique_ptr<PendingAction>& action) {
        if (application != nullptr && application->m_methodQueue != nullptr)
            application->m_methodQueue->Push(std::move(action));
    };
    a.makeCommandAction = [](int16_t command, std::unique_ptr<PendingAction>& out) {
        out = std::make_unique<CommandAction>(command);
    };
    // The cast is not checked, so the caller must pass an action that really is a CommandAction,
    // such as one from makeCommandAction.
    a.commandOfAction = [](const PendingAction* action) {
        return static_cast<int16_t>(static_cast<const CommandAction*>(action)->Command());
    };
    // Without a record the event is not delivered and the answer is false, the same as when
    // DeliverSystemEvent itself answers false.
    a.deliverSystemEvent = [](int16_t code, bool innerFirst) {
        ApplicationRecord* application = Application();
        return application != nullptr && application->DeliverSystemEvent(code, innerFirst);
    };
    a.processQueuedEvent = [](PendingAction& event, std::unique_ptr<PendingAction>& result) {
        RunState().ProcessQueuedEvent(event, result);
    };
    a.setErrorCodeAndText = ApplicationRecord::SetErrorCodeAndText;
    a.removeLookupTablesOfLibrary = ApplicationRecord::RemoveLookupTablesOfLibrary;
    a.eventCodeValue = [] {
        ApplicationRecord* application = Application();
        return application != nullptr ? application->m_eventCodeValue : 0;
    };
    a.setEventCodeValue = [](int32_t value) {
        if (ApplicationRecord* application = Application())
            application->m_eventCodeValue = value;
    };
    a.setValueChangedFlag = [](bool changed) { RunState().cycleMarks[ValueChangedMark] = changed ? 1 : 0; };
    a.recordPreparedForInsert = [] { return RunState().preparedForInsert != 0; };
}

void InstallProgramSettings() {
    ProgramSettingsServices& s = ProgramState().settings;
    // Numbers count from 1, so without a record colour 1 is element 0 of the defaults. The number
    // is not checked here; callers must keep it from 1 to CustomColourCount.
    s.customColour = [](int32_t number) {
        ApplicationRecord* application = Application();
        if (application != nullptr)
            return application->m_settings.Colour(number);
        return DefaultCustomColours[number - 1];
    };
    s.setCustomColour = [](int32_t number, uint32_t colour) {
        if (ApplicationRecord* application = Application())
            application->m_settings.SetColour(number, colour);
    };
    // A false answer means that there is no record, and the caller's byte is then left as it was.
    s.settingsByte = [](int32_t offset, uint8_t* out) {
        ApplicationRecord* application = Application();
        if (application == nullptr)
            return false;
        *out = application->m_settings.Byte(offset);
        return true;
    };
    // Changes the record in memory; this call does not write it to the settings store.
    s.setSettingsByte = [](int32_t offset, uint8_t value) {
        ApplicationRecord* application = Application();
        if (application == nullptr)
            return false;
        application->m_settings.SetByte(offset, value);
        return true;
    };
    s.isRegistryStore = IsRegistryStore;
    // Asked at each call instead of being copied at installation, so a start-up value set later is
    // still seen.
    s.lineFeedsAfterReturns = [] { return GetStartupValues().lineFeedsAfterReturns; };
    s.readSettingText = ReadSettingText;
    s.singleInstance = IsSingleInstance;
    // Gives the address of the shell's own flags, not a copy, so every caller looks at the same
    // object.
    s.shellFlags = [] { return &TheShellFlags(); };
}

void InstallProgramFiles() {
    ProgramFileServices& f = ProgramState().files;
    f.programFolder = GetProgramFolder;
    f.versionNumberText = GetVersionNumberText;
    f.commandLineFileName = CommandLineParser::Next;
    f.identifierCharacters = [] { return &IdentifierCharacters(); };
    f.wordSeparators = [] { return &WordSeparators(); };
    f.helpFileExists = HelpFileExists;
    f.showHelpContext = ShowHelpContext;
    f.showHelpKey = ShowHelpKey;
    f.closeHelp = CloseHelp;
}

void InstallScreenValues() {
    ScreenValueServices& v = ScreenValues();
    // This entry and the next two also hand out addresses of the shell's own objects, fetched anew
    // at each call, so measures taken after the installation are seen.
    v.screenMeasures = [] { return &GetScreenMeasures(); };
    v.characterSize = [] { return &MeasuredCharacterSize(); };
    v.nationalCharacters = [] { return &GetNationalCharacters(); };
    v.threeDPen = ThreeDPen;
    v.windowColour = WindowColour;
    v.standardBitmap = StandardBitmap;
    v.fileNameAcceptedMessage = FileNameAcceptedMessage;
    // Assigned into the caller's own object, which the caller may then alter without touching the
    // default.
    v.defaultFontSpec = [](FontSpec& out) { out = DefaultFontSpec(); };
    v.screenFontFaces = ScreenFontFaces;
    v.documentWindowProcedure = [] { return static_cast<platform::WNDPROC>(DocumentWindowClassProc); };
    v.hideCaretIfOwned = HideCaretIfOwned;
    v.showCaretIfOwned = ShowCaretIfOwned;
    v.caretShownFor = CaretShownFor;
    v.suspendCaret = SuspendCaret;
    v.resumeCaret = ResumeCaret;
    v.resumeCaretOfWindow = ResumeCaretOfWindow;
    v.releaseCaret = ReleaseCaret;
    v.createCaretFor = [](VisualObject* owner, const Rect& visible, const Point& origin, int16_t width,
                          int16_t height) {
        // The lower layers know only the visible rectangle and the origin. The braces
        // value-initialise the description, so members not set here do not reach CreateCaretFor
        // with leftover stack contents.
        ScrollViewDescription view{};
        view.visible = visible;
        view.origin = origin;
        CreateCaretFor(owner, view, width, height);
    };
    v.setCaretPosition = SetCaretPosition;
}

void InstallMainLoopValues() {
    MainLoopValueServices& m = MainLoopValues();
    m.window = MainLoopWindow;
    m.isMouseButtonStillDown = IsMouseButtonStillDown;
    m.isMouseButtonDown = IsMouseButtonDown;
    m.mousePoint = GetMousePoint;
    m.areMouseButtonsSwapped = AreMouseButtonsSwapped;
    m.debuggerBreakRequested = DebuggerBreakRequested;
}

} // namespace

void InstallProgramState() {
    // The shell adds its own answers to the system values and the cursor
    // where it has them (the printer's name once the device is set up, the
    // window manager's key states once the main window exists); the idle
    // wait polls through the user dialogs' pump.
    InstallSystemValueDefaults();
    InstallCursorDefaults();
    InstallKeyboardDefaults();
    InstallTimeDefaults();
    InstallDateDefaults();
    // From here on the steps only store functions and call none of them, so no application record
    // is needed yet. A colour asked for before there is one comes from DefaultCustomColours.
    InstallApplicationRecord();
    InstallProgramSettings();
    InstallProgramFiles();
    InstallScreenValues();
    InstallMainLoopValues();
    InstallMainLoopHookDefaults();
    InstallInstalledMenus();
}
