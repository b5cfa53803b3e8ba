// The state of the running program, as the lower layers ask for it.
//
// The application record (shell/app/application_record.h) is the one
// process-wide object of the program: its main window and instance, its
// queues, its settings record, the run state of the method language, the
// help bar. The settings store, the program's files, the shell's switches
// and the component host's entries sit beside it. The core, the data engine, the library store, the
// method language, the notation, the shell's services and the windows read
// and change them through this table, which the application installs
// (InstallProgramState in shell/app/program_state_installer.h); without the
// shell, the stand-ins of InstallHeadlessHost answer as a program whose
// record is not built yet: no record, no window, no queues, the default
// settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/memory/service.h"
#include "platform/gui/gui_types.h"

class ActionQueue;
class ApplicationRecord;
class BitSet;
class CommandLine;
class CountedString;
class HelpBar;
class Library;
class MethodQueue;
class MethodRunState;
class PendingAction;
class VisualObject;
struct ItemAddress;

// The bytes of the settings record that the lower layers read and set (the
// record's offset table is in shell/app/settings_record.h).
// Characters and lines per inch of character output (0: 10 and 6).
constexpr int32_t SettingsCharsPerInchOffset = 176;
constexpr int32_t SettingsLinesPerInchOffset = 177;
constexpr int32_t SettingsCommandOptionOffset = 178;
constexpr int32_t SettingsEventHooksOffset = 184;
constexpr int32_t SettingsTrackingOptionOffset = 186;

// The custom colours of a fresh settings record, colour 1 first; with a
// 16-bit count of 15 in front they are also the colour record of the
// library's colour list.
constexpr int32_t CustomColourCount = 15;
constexpr uint32_t DefaultCustomColours[CustomColourCount] = {
    0x800000, 0x8000, 0x808000, 0x80, 0x800080, 0x8080, 0x808080, 0xC0C0C0,
    0xFF0000, 0xFF00, 0xFFFF00, 0xFF, 0xFF00FF, 0xFFFF, 0xFFFFFF};

// The section of the general values of the settings store.
constexpr const char* GeneralSection = "General";

// Application-wide switches the shell keeps: the development environment
// shows some of them as check marks of its menu lines, the help bar, the
// built-in functions and the field classes read others, and methods read and
// assign all of them as properties of the application item.
struct ShellFlags {
    // Shown as the check mark of built-in command 44.
    uint8_t commandCheck44 = 0;
    // Shown as the check mark of built-in command 4001.
    uint8_t commandCheck4001 = 0;
    // Measurements are shown and taken in centimetres instead of inches.
    uint8_t metricOption = 0;
    // Read by the help bar.
    uint8_t helpBarOption = 0;
    // Set at start-up; read by the built-in functions.
    uint8_t functionOption = 0;
    // Read by the field classes.
    uint8_t fieldOption = 0;
    // An option byte read by the import and export formats.
    uint8_t importExportOptionByte = 0;
};

// The windows and the instance a call of a component hands its library:
// the main window, the active window and the program instance (each null
// when there is none).
struct ComponentCallWindows {
    platform::HWND mainWindow = nullptr;
    platform::HWND activeWindow = nullptr;
    void* instance = nullptr;
};

// The application record and what it holds.
struct ApplicationRecordServices {
    // The record of the running program; null before it is built.
    Service<ApplicationRecord*()> record{"ProgramState().application", "record"};
    // Its main window and program instance; null without a record.
    Service<platform::HWND()> mainWindow{"ProgramState().application", "mainWindow"};
    Service<void*()> instance{"ProgramState().application", "instance"};
    // The main window, the active window and the instance together, as a
    // component call hands them.
    Service<ComponentCallWindows()> componentCallWindows{"ProgramState().application",
                                                         "componentCallWindows"};
    // Whether the program runs inside a host window.
    Service<bool()> embedded{"ProgramState().application", "embedded"};
    // Sets the option byte that command 299 switches (nothing without a
    // record).
    Service<void(uint8_t option)> setShellOption{"ProgramState().application", "setShellOption"};
    // The help bar; null without one.
    Service<HelpBar*()> helpBar{"ProgramState().application", "helpBar"};
    // The record's run state of the method language; null without a record.
    Service<MethodRunState*()> runState{"ProgramState().application", "runState"};
    // The record's action and method queues (the fourth and fifth entries
    // of the queue table) and the copy of the command line it keeps; null
    // (an empty text) for a null record.
    Service<ActionQueue*(ApplicationRecord* application)> actionQueue{"ProgramState().application",
                                                                      "actionQueue"};
    Service<MethodQueue*(ApplicationRecord* application)> methodQueue{"ProgramState().application",
                                                                      "methodQueue"};
    Service<const char*(ApplicationRecord* application)> commandLine{"ProgramState().application",
                                                                     "commandLine"};
    // Drops every method waiting in the record's method queue when one of
    // them belongs to the library: they cannot run once it is gone.
    Service<void(ApplicationRecord* application, Library* library)> dropMethodsOfLibrary{
        "ProgramState().application", "dropMethodsOfLibrary"};
    // Appends the action (an execution context or a command action) to the
    // record's method queue, which takes it; none without a queue.
    Service<void(ApplicationRecord* application, std::unique_ptr<PendingAction>& action)> queueMethod{
        "ProgramState().application", "queueMethod"};
    // Makes a command action for the action or method queue into out (the
    // stand-in makes none).
    Service<void(int16_t command, std::unique_ptr<PendingAction>& out)> makeCommandAction{
        "ProgramState().application", "makeCommandAction"};
    // The command number of an action of the command kind that
    // makeCommandAction made.
    Service<int16_t(const PendingAction* action)> commandOfAction{"ProgramState().application",
                                                                  "commandOfAction"};
    // Offers a system event to the record's layers (nothing without a
    // record); answers whether a layer marked it handled.
    Service<bool(int16_t code, bool innerFirst)> deliverSystemEvent{"ProgramState().application",
                                                                    "deliverSystemEvent"};
    // Offers an event that no object consumed to the application's event
    // processing, which may set result (the shared null action: taken).
    // The stand-in leaves it empty.
    Service<void(PendingAction& event, std::unique_ptr<PendingAction>& result)> processQueuedEvent{
        "ProgramState().application", "processQueuedEvent"};
    // The application's error number and text: stores both and marks the
    // error pending for the interpreter (method/application_error.h).
    Service<bool(int32_t number, const CountedString* text)> setErrorCodeAndText{"ProgramState().application",
                                                                                 "setErrorCodeAndText"};
    // The application's event code value: set by the window commands and by
    // a click on a push button of button kind k (5000 + k); the window
    // reports it in place of an event's own code while it lies between 5001
    // and 5100. 0 (nothing kept) without a record.
    Service<int32_t()> eventCodeValue{"ProgramState().application", "eventCodeValue"};
    Service<void(int32_t value)> setEventCodeValue{"ProgramState().application", "setEventCodeValue"};
    // Removes the lookup tables that the library's lines defined.
    Service<void(Library* library)> removeLookupTablesOfLibrary{"ProgramState().application",
                                                                "removeLookupTablesOfLibrary"};
    // The program-wide value-changed flag that methods read with code 93 of
    // the system information function: set by a field that stored a value
    // different from the one it replaced, cleared by one that stored the
    // same value.
    Service<void(bool changed)> setValueChangedFlag{"ProgramState().application", "setValueChangedFlag"};
    // Whether the main file's record was last prepared for insertion (not
    // for an edit): until it is written or the run ends.
    Service<bool()> recordPreparedForInsert{"ProgramState().application", "recordPreparedForInsert"};
};

// The settings of the program: the settings record, the settings store and
// the shell's switches.
struct ProgramSettingsServices {
    // Custom colour number 1 to 15 of the settings record; without a record
    // the fresh record's.
    Service<uint32_t(int32_t number)> customColour{"ProgramState().settings", "customColour"};
    // Sets it; nothing without a record.
    Service<void(int32_t number, uint32_t colour)> setCustomColour{"ProgramState().settings",
                                                                   "setCustomColour"};
    // A byte of the settings record; false (out left alone) without one.
    Service<bool(int32_t offset, uint8_t* out)> settingsByte{"ProgramState().settings", "settingsByte"};
    Service<bool(int32_t offset, uint8_t value)> setSettingsByte{"ProgramState().settings",
                                                                 "setSettingsByte"};
    // Whether the settings live in the registry (else in INI files).
    Service<bool()> isRegistryStore{"ProgramState().settings", "isRegistryStore"};
    // A text of the settings store; false when it has none.
    Service<bool(const char* section, const char* name, std::string& out)> readSettingText{
        "ProgramState().settings", "readSettingText"};
    // The single-instance setting; with newValue, stores it first.
    Service<bool(const uint8_t* newValue)> singleInstance{"ProgramState().settings", "singleInstance"};
    // The shell's switches.
    Service<ShellFlags*()> shellFlags{"ProgramState().settings", "shellFlags"};
    // Whether text on the clipboard gets a line feed after each lone
    // carriage return (and loses it on the way in), as read at start-up.
    Service<bool()> lineFeedsAfterReturns{"ProgramState().settings", "lineFeedsAfterReturns"};
};

// The help files the help services name.
constexpr int16_t HelpFileMain = 0;
constexpr int16_t HelpFileSecond = 1;
constexpr int16_t HelpFileApplication = 2;

// The length of the short version text ("7.0.1").
constexpr int32_t ShortVersionTextLength = 15;

// The program's files and its start.
struct ProgramFileServices {
    // The folder of the program file.
    Service<void(CountedString& out)> programFolder{"ProgramState().files", "programFolder"};
    // The program's version number text.
    Service<void(CountedString& out)> versionNumberText{"ProgramState().files", "versionNumberText"};
    // The file name the command line names (see CommandLineParser in
    // shell/app/command_line.h); false when it names none.
    Service<bool(const char* commandLine, CountedString& name, void** second)> commandLineFileName{
        "ProgramState().files", "commandLineFileName"};
    // The characters of identifiers, built at start-up.
    Service<const BitSet*()> identifierCharacters{"ProgramState().files", "identifierCharacters"};
    // The word-break characters, where text wraps and words end.
    Service<const BitSet*()> wordSeparators{"ProgramState().files", "wordSeparators"};
    // The help files (HelpFileMain, ...): whether the file
    // exists, help by context and by key, and closing it.
    Service<bool(ApplicationRecord* application, int16_t type)> helpFileExists{"ProgramState().files",
                                                                               "helpFileExists"};
    Service<bool(ApplicationRecord* application, uint32_t context, int16_t type)> showHelpContext{
        "ProgramState().files", "showHelpContext"};
    Service<bool(ApplicationRecord* application, int16_t type, platform::UINT command, const char* key)>
        showHelpKey{"ProgramState().files", "showHelpKey"};
    Service<void(ApplicationRecord* application, int16_t type)> closeHelp{"ProgramState().files",
                                                                          "closeHelp"};
};

// The entries of the external components the component host registered,
// and its calls.
struct ExternalEntryServices {
    // The entry id of the registered entry of the name in the key space (1
    // external commands, 2 external functions); 0 when there is none.
    Service<uint32_t(const CountedString& name, int16_t keySpace)> entryIdByName{"ProgramState().externals",
                                                                                 "entryIdByName"};
    // The name of the entry of the id in the key space; empty when none.
    Service<void(uint32_t entryId, int16_t keySpace, CountedString& out)> entryNameById{
        "ProgramState().externals", "entryNameById"};
    // How many external calls are in progress (closed windows are not freed
    // meanwhile), and a change of that count for a call made elsewhere.
    Service<int32_t()> callsInProgress{"ProgramState().externals", "callsInProgress"};
    Service<void(int32_t change)> countCallInProgress{"ProgramState().externals", "countCallInProgress"};
    // Switches the trace of external calls (system information 4000, 4001).
    Service<void(bool on)> setTrace{"ProgramState().externals", "setTrace"};
    // Releases the libraries the calls loaded (library close, end of run).
    Service<void()> releaseLibraries{"ProgramState().externals", "releaseLibraries"};
    // The externals folder, without a trailing separator.
    Service<std::string()> externalFolderPath{"ProgramState().externals", "externalFolderPath"};
    // Whether the file is a module this program can load, and its format
    // flags.
    Service<bool(const std::string& path, int16_t& formatFlags)> readModuleFormat{"ProgramState().externals",
                                                                                  "readModuleFormat"};
    // Pushes the frame of an SQL module call (no component entry) with the
    // calling method's context, or none; false when the frame stack is full.
    Service<bool(const ItemAddress* context)> pushModuleCallFrame{"ProgramState().externals",
                                                                  "pushModuleCallFrame"};
    // Pops that frame again.
    Service<void()> popModuleCallFrame{"ProgramState().externals", "popModuleCallFrame"};
    // A field of kind 10, whose painting and events go to the external
    // routine of the name, made at the rectangle (left, top, right, bottom)
    // and linked into the parent container, with the type-10 value it keeps
    // for the routine; null when the program runs without the component
    // host.
    Service<VisualObject*(int16_t identifier, VisualObject* parent, const int16_t rect[4],
                          const CountedString& name, int32_t typeValue)>
        makeRoutineField{"ProgramState().externals", "makeRoutineField"};
    // The handler of the external routine commands (call, load and release
    // a routine or an event handler, the external command of an entry id):
    // 0, or the error of the call.
    Service<int16_t(CommandLine& line, const ItemAddress& address)> runRoutineCommand{
        "ProgramState().externals", "runRoutineCommand"};
    // Calls the external function of the entry id (key space 2) from a
    // calculation, by the id's entry name; its arguments and its result cell
    // are the evaluator's external call. 0, 1 when nothing was called (no
    // entry has the id), or the error of the call.
    Service<int16_t(const ItemAddress& address, uint32_t entryId)> callFunction{
        "ProgramState().externals", "callFunction"};
    // Lets the component of the external command of the id describe its
    // line: the template's valid byte and its first twenty slots, which the
    // component may change.
    Service<void(uint32_t entryId, uint8_t& valid, int32_t* slots)> describeCommand{
        "ProgramState().externals", "describeCommand"};
};

struct ProgramStateTable {
    ApplicationRecordServices application;
    ProgramSettingsServices settings;
    ProgramFileServices files;
    ExternalEntryServices externals;
};

// The process-wide table; the application fills it at start-up. (Its
// services start empty, so the table needs no construction at run time.)
inline ProgramStateTable& ProgramState() {
    static ProgramStateTable table;
    return table;
}

// The command action that makeCommandAction makes, as a value; null from the
// stand-in. (A template only so that the action's type must be complete
// where it is used, not everywhere this header is.)
template <typename Action = PendingAction> std::unique_ptr<Action> MakeCommandAction(int16_t command) {
    std::unique_ptr<Action> action;
    ProgramState().application.makeCommandAction(command, action);
    return action;
}
