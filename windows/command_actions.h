// Built-in commands: running a command action and the state of a command.
//
// Every built-in command of the environment (a menu line, a toolbar button,
// a key, an internal request) travels as a CommandAction
// (core/host/action_queue.h): a command number and two values. Running one
// dispatches the number to the part of the program that carries the
// command out (RunCommandAction, which the application installs as the
// action's run); a handler's error number of 100 or more is shown. A
// command whose handler is not part of the program yet is refused with a
// beep, never passed over in silence. GetCommandState answers, for the same
// numbers, whether a menu line or button is greyed, hidden or checked.
//
// The record commands 5002 to 5010 have their own action of several steps,
// the RecordCommandAction, that drives method commands one step at a time
// from the method queue; 5010 opens the main-file chooser
// (windows/main_file_chooser.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"

// The action kind of a record command's step.
constexpr int16_t PendingActionRecordCommand = 12;

// ---- Command numbers ----
// The first and last of the event commands 1 to 6, each an event object of
// its type run at once.
constexpr int32_t FirstEventCommand = 1, LastEventCommand = 6;
// Ends the program once the query windows closed.
constexpr int32_t CommandShutDown = 9;
// Opens the libraries the command line names.
constexpr int32_t CommandOpenCommandLine = 21;
// Closes the library of value2 (the current one when 0).
constexpr int32_t CommandCloseLibraryOfValue = 22;
// Shows or hides the debugger's menu; the user wants the debugger while it
// is on the bar.
constexpr int32_t CommandDebuggerMenu = 40;
// Close windows by the character of the number: "*" (42) the front owner's,
// "/" (47) every other owner's, "0" (48) all.
constexpr int32_t CommandCloseOwnerWindows = 42, CommandCloseOtherWindows = 47, CommandCloseAllWindows = 48;
// The open-file dialog.
constexpr int32_t CommandOpenFileDialog = 50;
// Opens the default data file of the library of value2 (or the current one).
constexpr int32_t CommandOpenLibraryDataFile = 52;
// The printer set-up dialog; every window is then told code 36.
constexpr int32_t CommandPrinterSetupDialog = 64;
constexpr int32_t PrinterSetupNotification = 36;
// Shows text 263 in a message box.
constexpr int32_t CommandAboutBox = 67, AboutBoxText = 263;
// Commands that do nothing.
constexpr int32_t CommandNothing = 80, FirstQuietCommand = 130, LastQuietCommand = 133;
// Re-selects the front-most window instance behind an event's methods.
constexpr int32_t CommandReselectWindow = 701;
// The debugger's menu commands.
constexpr int32_t FirstDebuggerCommand = 1901, LastDebuggerCommand = 1913;
// Answers message 24053 and nothing more.
constexpr int32_t CommandMessage24053 = 1912, Message24053 = 24053;
// The record commands.
constexpr int32_t FirstRecordCommand = 5002, LastRecordCommand = 5010;
constexpr int32_t CommandMainFileChooser = 5010;
// The end of the event cycle (8002 also with a key event) and the focus
// sync.
constexpr int32_t CommandEndEventCycle = 8000, CommandSyncFocus = 8001, CommandEndEventCycleWithKey = 8002;
// The first and last command offered to the UI components.
constexpr int32_t FirstComponentCommand = 9000, LastComponentCommand = 9499;
// Toggles a program option; its line sits in the submenu of line 23900.
constexpr int32_t CommandToggleOption = 23904, OptionSubmenuLine = 23900;
// The context-help mode (29051 to 29061, the commands before it, show
// help topics).
constexpr int32_t CommandContextHelp = 29062;
// Shows message 32000.
constexpr int32_t CommandMessage32000 = 32000;
// The messages of the record commands: no current record reference, no
// design window open, the main file's record not loaded, the main file
// class not kept in a data file.
constexpr int16_t MessageNoCurrentRecord = 8203, MessageNoDesignWindow = 8204, MessageRecordNotLoaded = 8205,
                  MessageNotInDataFile = 8208;
// The first error number a handler's result is shown for.
constexpr int32_t FirstShownCommandError = 100;

// Carries out the command action (the work of CommandAction::Run).
void RunCommandAction(CommandAction& action);

// The three answers for a built-in command; all start false.
void GetCommandState(int32_t command, bool& greyed, bool& hidden, bool& checked);

// Whether the installed menu of the number is on the menu bar: the checked
// state of the commands that show and hide built-in menus.
bool IsMenuOnBar(int32_t menuNumber);

// A record command (5002 to 5010). While a data file is open: 5010 brings
// the open main-file chooser to the front or makes one, the others push
// their first step at the head of the method queue. While none is open the
// command goes back on the main queue behind a command 52, so that the
// data file opens first. Answers 0, or 1109 when the chooser cannot be
// made.
int16_t RunRecordCommand(int32_t command);

// One step of a record command.
class RecordCommandAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    RecordCommandAction(int32_t command, int16_t step, uint8_t savedOption)
        : PendingAction(PendingActionRecordCommand), m_command(command), m_step(step),
          m_savedOption(savedOption) {}
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override {
        return std::make_unique<RecordCommandAction>(m_command, m_step, m_savedOption);
    }
    int32_t Command() const { return m_command; }
    int16_t Step() const { return m_step; }
    uint8_t SavedOption() const { return m_savedOption; }

private:
    int32_t m_command;
    int16_t m_step;
    uint8_t m_savedOption;
};

// Puts the command rules in: CommandAction runs through RunCommandAction,
// and the command states through GetCommandState.
void InstallCommandActions();
