#include "windows/command_actions.h"

#include "core/host/action_services.h"
#include "core/host/command_host.h"
#include "core/host/command_state.h"
#include "core/host/debugger_services.h"
#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/ui_component_drawing.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/text/cursor_shape.h"
#include "data/data_errors.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "platform/gui/message_beep.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_services.h"
#include "shell/printer/printer_device.h"

namespace {

// ---- What the commands share ----

void Beep() {
    platform::MessageBeep(0xFFFFFFFF);
}

// The library the environment works on; null when none is open.
Library* CurrentLibrary() {
    return LibraryState().Current();
}

// The library a command's second value names: 0 the current library, n the
// n-th open library in the order they were opened (null past the last).
Library* LibraryOfValue(int32_t value2) {
    if (value2 == 0)
        return CurrentLibrary();
    Library* library = nullptr;
    for (int32_t n = 0; n < value2; ++n)
        if (!OpenLibraries::Next(library))
            return nullptr;
    return library;
}

// The queue that held the running action: the queue whose item runs, the
// method queue when none does.
ActionQueue* HoldingQueue() {
    if (ActionQueue* running = QueueEntry(QueueEntryRedirect))
        return running;
    return QueueEntry(QueueEntryMethods);
}

// Commands that first ask every SQL query window to close are dropped when
// one refuses.
bool QueryWindowsClosed() {
    return CloseQueryWindows(nullptr, false) == 0;
}

// The option byte that command 23904 toggles, and the data-entry option
// that the record commands 5005 to 5007 save, set and restore.
class CommandOptions {
public:
    bool ToggledOption() const { return m_toggled != 0; }
    void Toggle() { m_toggled = m_toggled != 0 ? 0 : 1; }
    uint8_t DataEntryOption() const { return m_dataEntry; }
    void SetDataEntryOption(uint8_t value) { m_dataEntry = value; }

private:
    uint8_t m_toggled = 0;
    uint8_t m_dataEntry = 0;
};

CommandOptions& Options() {
    static CommandOptions options;
    return options;
}

// ---- Built-in menus on the bar ----

// The commands that show and hide a built-in menu, with its number.
struct MenuCommand {
    int32_t command;
    int32_t menuNumber;
};
constexpr MenuCommand MenuCommands[] = {{40, 104}, {41, 107}, {43, 105}, {45, 106},
                                        {68, 111}, {69, 109}, {73, 116}, {74, 115}};

// The built-in menu of the debugger, shown and hidden by command 40.
constexpr int32_t DebuggerMenuNumber = 104;

int32_t MenuOfCommand(int32_t command) {
    for (const MenuCommand& m : MenuCommands)
        if (m.command == command)
            return m.menuNumber;
    return 0;
}

// Takes the built-in menu off the bar when it is on it, else opens it and
// places it.
void ToggleMenuOnBar(int32_t menuNumber) {
    MenuRef menu;
    if (menu.Find(menuNumber) && menu.BarPosition() != 0)
        menu.PlaceOnMenuBar(0);
    else if (menu.OpenBuiltIn(menuNumber))
        menu.PlaceOnMenuBar(static_cast<int16_t>(menuNumber));
    menu.Release();
}

// Command 23904: the option toggles and the check mark of its line in the
// submenu of line 23900 shows while the option is off.
void ToggleOptionLine() {
    Options().Toggle();
    MenuRef menu;
    if (menu.FindBuiltInWithCommand(OptionSubmenuLine)) {
        InstalledMenuTable& table = InstalledMenus();
        if (uint16_t submenu = table.GetLineSubmenu(menu.Instance(), OptionSubmenuLine))
            table.CheckLine(submenu, CommandToggleOption, !Options().ToggledOption());
    }
    menu.Release();
}

// ---- The end of the event cycle ----

// Commands 8000 and 8002: a marker of command 8000 goes at the head of the
// queue that held the action, the application's cycle end runs, and the
// marker is deleted when it is still at the head afterwards; so the cycle
// ends again only after whatever was queued in front of it has run.
void EndEventCycle() {
    ActionQueue* queue = HoldingQueue();
    if (queue == nullptr) {
        CommandHost().endEventCycle();
        return;
    }
    auto owned = std::make_unique<CommandAction>(CommandEndEventCycle);
    CommandAction* marker = owned.get();
    uint32_t serial = marker->Serial();
    queue->PushFront(std::move(owned));
    CommandHost().endEventCycle();
    if (queue->Front() == marker && marker->Serial() == serial)
        queue->Unlink(marker);
}

// ---- The dispatch ----

// Carries out the command; its error number (0: none).
int16_t Dispatch(CommandAction& action) {
    int32_t command = action.Command();
    ApplicationRecord* application = ProgramState().application.record();
    if (command >= FirstEventCommand && command <= LastEventCommand) {
        static constexpr int32_t EventTypes[] = {14, 9, 10, 11, 12, 13};
        EventObject event(EventTypes[command - FirstEventCommand]);
        event.Run();
        return 0;
    }
    if (command >= FirstRecordCommand && command <= LastRecordCommand)
        return RunRecordCommand(command);
    if (command >= FirstDebuggerCommand && command <= LastDebuggerCommand && command != CommandMessage24053) {
        if (DebuggerServices().active())
            return CommandHost().runDebuggerMenu(command);
        Beep();
        return 0;
    }
    if (command >= FirstHelpTopicCommand && command <= LastHelpTopicCommand) {
        if (HelpBar* bar = ProgramState().application.helpBar())
            bar->ShowHelpTopic(command);
        else
            Beep();
        return 0;
    }
    if (command >= FirstQuietCommand && command <= LastQuietCommand)
        return 0;
    if (command == CommandDebuggerMenu) {
        // The line switches the debugger, and the debugger's menu shows
        // while it is wanted: the menu may be on the bar from the start
        // with the debugger off, and choosing the line there turns the
        // debugger on rather than taking the menu away.
        bool wanted = !DebuggerServices().wanted();
        if (IsMenuOnBar(DebuggerMenuNumber) != wanted)
            ToggleMenuOnBar(DebuggerMenuNumber);
        DebuggerServices().debugWanted(wanted);
        return 0;
    }
    if (int32_t menuNumber = MenuOfCommand(command)) {
        ToggleMenuOnBar(menuNumber);
        return 0;
    }
    int16_t result = 0;
    if (CommandHost().runOutputCommand(command, action.Value(), result))
        return result;
    if (CommandHost().runDialogCommand(command, action.Value(), result))
        return result;
    switch (command) {
    case CommandShutDown:
        if (QueryWindowsClosed())
            CommandHost().shutDown();
        return 0;
    case CommandOpenCommandLine:
        CommandHost().openStartupLibraries();
        return 0;
    case CommandCloseLibraryOfValue: {
        Library* library = LibraryOfValue(action.Value2());
        if (library == nullptr)
            return 0;
        if (library == CurrentLibrary() && !QueryWindowsClosed())
            return 0;
        CloseLibrary(application, library, false);
        return 0;
    }
    case CommandCloseOwnerWindows:
    case CommandCloseOtherWindows:
    case CommandCloseAllWindows:
        // The number is the character of the command: "*", "/" or "0".
        CloseWindowsByCommand(static_cast<char>(command));
        return 0;
    case CommandOpenLibraryDataFile:
        return OpenDefaultDataFile(application, LibraryOfValue(action.Value2()));
    case CommandPrinterSetupDialog:
        if (ThePrinterDevice().RunSetupDialog() == 0)
            NotifyAllWindows(PrinterSetupNotification, 0, 0);
        return 0;
    case CommandAboutBox:
        UserDialogs().messageBox(false, false, MessageBoxOk, false, AboutBoxText, nullptr);
        return 0;
    case CommandNothing:
        return 0;
    case CommandMessage24053:
        return Message24053;
    case CommandEndEventCycle:
    case CommandEndEventCycleWithKey:
        EndEventCycle();
        return 0;
    case CommandSyncFocus:
        SyncFocusWithActiveWindow(false, true);
        return 0;
    case CommandToggleOption:
        ToggleOptionLine();
        return 0;
    case CommandContextHelp:
        if (!ThreeDLook())
            Beep();
        else if (HelpBar* bar = ProgramState().application.helpBar())
            bar->SetContextHelpMode(false);
        else
            Beep();
        return 0;
    case CommandMessage32000:
        ShowOkMessage(CommandMessage32000, nullptr);
        return 0;
    default:
        // The handlers of the other numbers are not part of the program
        // yet; the command is refused as an unknown one is.
        Beep();
        return 0;
    }
}

// ---- States ----

// Bits of the library word.
constexpr int16_t LibraryWordBit0 = 1 << 0, LibraryWordBit6 = 1 << 6, LibraryWordBit7 = 1 << 7;

bool SettingOn(uint8_t* setting) {
    return setting != nullptr && *setting != 0;
}

bool InRange(int32_t command, int32_t first, int32_t last) {
    return command >= first && command <= last;
}

template <size_t N> bool OneOf(int32_t command, const int32_t (&commands)[N]) {
    for (int32_t c : commands)
        if (c == command)
            return true;
    return false;
}

} // namespace

void RunCommandAction(CommandAction& action) {
    // Commands 9000 to 9499 go to the UI component libraries first, with
    // the data of the object holding the focus.
    if (action.Command() >= FirstComponentCommand && action.Command() <= LastComponentCommand) {
        MemoryBlock data;
        VisualObject* focus = FocusObject();
        if (focus != nullptr)
            focus->CopyText(data);
        bool has = focus != nullptr && data.Length() > 0;
        if (UiComponentDrawing().routeCommand(action.Command(), has ? data.Data() : nullptr,
                                              has ? static_cast<uint32_t>(data.Length()) : 0))
            return;
    }
    int16_t result = Dispatch(action);
    if (result >= FirstShownCommandError)
        ShowOkMessage(result, nullptr);
}

bool IsMenuOnBar(int32_t menuNumber) {
    MenuRef menu;
    bool onBar = menu.Find(menuNumber) && menu.BarPosition() != 0;
    menu.Release();
    return onBar;
}

void GetCommandState(int32_t command, bool& greyed, bool& hidden, bool& checked) {
    greyed = hidden = checked = false;
    Library* library = CurrentLibrary();
    bool noLibrary = library == nullptr;
    int16_t word = 0;
    int16_t level = OpenLibraries::GetAccessLevel(library, &word);
    bool negativeWord = level < 0;
    auto bit = [&](int16_t mask) { return noLibrary || negativeWord || (word & mask) != 0; };
    ShellFlags* flags = ProgramState().settings.shellFlags();

    static constexpr int32_t NoLibraryRow[] = {42, 47, 48, 60, 113};
    static constexpr int32_t Bit0Row[] = {40, 69};
    static constexpr int32_t NegativeRow[] = {41, 73, 107, 50, 71, 68, 111, 64, 90, 114};
    static constexpr int32_t Bit6Row[] = {45, 74, 106, 115, 190, 1200, 1250, 1400, 1700, 1820, 1300, 23900};
    static constexpr int32_t Bit7Row[] = {43, 44, 51, 66, 70, 72, 105, 630, 660, 670, 4007};

    if (OneOf(command, NoLibraryRow)) {
        greyed = noLibrary;
    } else if (OneOf(command, Bit0Row)) {
        greyed = bit(LibraryWordBit0);
        checked = IsMenuOnBar(command == 40 ? 104 : 109);
    } else if (OneOf(command, NegativeRow) || InRange(command, FirstRecordCommand, LastRecordCommand) ||
               InRange(command, 7001, 7004)) {
        greyed = noLibrary || negativeWord;
        if (command == 41)
            checked = IsMenuOnBar(107);
        else if (command == 73)
            checked = IsMenuOnBar(116);
        else if (command == 68)
            checked = IsMenuOnBar(111);
        else if (command == 114)
            greyed = greyed || ThePrinterDevice().IsPrintJobOpen();
    } else if (OneOf(command, Bit6Row)) {
        greyed = bit(LibraryWordBit6);
        if (command == 45)
            checked = IsMenuOnBar(106);
        else if (command == 74)
            checked = IsMenuOnBar(115);
        else if (command == 1300 || command == 23900)
            hidden = noLibrary;
    } else if (OneOf(command, Bit7Row) || InRange(command, 4001, 4006)) {
        greyed = bit(LibraryWordBit7);
        if (command == 43)
            checked = IsMenuOnBar(105);
        else if (command == 44)
            checked = flags != nullptr && flags->commandCheck44 != 0;
        else if (command == 66)
            checked = !noLibrary && SettingOn(OpenLibraries::CachedSetting3(library));
        else if (command == 70)
            // The option that allows the palette window is not kept yet: it
            // is clear.
            greyed = true;
        else if (command == 4007)
            checked = false; // its option flag is not kept yet
        else if (command == 660 || command == 670 || InRange(command, 4001, 4006)) {
            if (noLibrary) {
                hidden = true;
                checked = false;
            } else if (command == 4001) {
                checked = flags != nullptr && flags->commandCheck4001 != 0;
            } else if (command == 4002) {
                checked = SettingOn(OpenLibraries::CachedSetting2(library));
            } else if (command == 4003) {
                checked = !SettingOn(OpenLibraries::CachedSetting4(library));
            } else if (command == 4004) {
                if (SettingOn(OpenLibraries::CachedSetting4(library)))
                    greyed = true;
                else
                    checked = SettingOn(OpenLibraries::CachedSetting5(library));
            } else if (command == 4005) {
                checked = SettingOn(OpenLibraries::CachedSetting7(library));
            } else if (command == 4006) {
                checked = SettingOn(OpenLibraries::CachedSetting6(library));
            }
        }
    } else if (command == 53) {
        // Never greyed, never checked.
    } else if (command == 108 || InRange(command, FirstDebuggerCommand, 1911) || command == 1913) {
        if (DebuggerServices().active())
            CommandHost().debuggerCommandState(command, greyed, hidden, checked);
        else
            hidden = true;
    } else if (InRange(command, 7105, 7111)) {
        // The commands of the front query window.
        greyed = !CommandHost().frontWindowIsQueryWindow();
    } else if (command == 1942 || command == 1943) {
        // The windows and templates that would answer for these are not
        // part of the program yet: they refuse.
        greyed = true;
    } else if (command == CommandToggleOption) {
        checked = !Options().ToggledOption();
    } else if (InRange(command, 28001, 28007)) {
        static constexpr int32_t Destinations[] = {0, 1, 7, 2, 3, 4, 5};
        checked = CommandHost().outputDestination() == Destinations[command - 28001];
    } else if (command == 28009) {
        int32_t destination = CommandHost().outputDestination();
        greyed = destination != 2 && destination != 3;
    } else if (InRange(command, FirstHelpTopicCommand, LastHelpTopicCommand)) {
        greyed = ProgramState().application.helpBar() == nullptr;
    } else if (command == CommandContextHelp) {
        if (!ThreeDLook())
            greyed = hidden = true;
        else
            greyed = noLibrary;
    }
}

int16_t RunRecordCommand(int32_t command) {
    if (ActionServices().dataFileOpen()) {
        if (command == CommandMainFileChooser) {
            int16_t result = 0;
            CommandHost().runDialogCommand(command, 0, result);
            return result;
        }
        if (ActionQueue* methods = QueueEntry(QueueEntryMethods))
            methods->PushFront(std::make_unique<RecordCommandAction>(command, 0, 0));
        return 0;
    }
    if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
        main->PushFront(std::make_unique<CommandAction>(command));
        main->PushFront(std::make_unique<CommandAction>(CommandOpenLibraryDataFile));
    }
    return 0;
}

void RecordCommandAction::Run() {
    CommandHostTable& host = CommandHost();
    if (!host.hasCurrentRecordReference()) {
        ShowOkMessage(MessageNoCurrentRecord, nullptr);
        return;
    }
    // The step chooses a method command (0: none) and its options, or a
    // message that ends the command.
    int16_t methodCommand = 0;
    uint32_t options = 0;
    int32_t message = 0;
    int16_t step = m_step;
    uint8_t saved = m_savedOption;
    int32_t command = m_command;
    // The option bit of the command, which the method command 220 reads.
    const uint32_t commandOption = 1u << (command - FirstRecordCommand);
    bool entering = command >= 5005 && command <= 5007;
    if (!entering) {
        if (step == 0) {
            switch (command) {
            case 5002:
                methodCommand = 65;
                break;
            case 5003:
                methodCommand = 66;
                break;
            case 5004:
                if (host.designWindowOpen())
                    methodCommand = 63;
                else
                    message = MessageNoDesignWindow;
                break;
            case 5008:
                if (!host.mainRecordLoaded())
                    message = MessageRecordNotLoaded;
                else if (host.mainFileInDataFile())
                    methodCommand = 100;
                else
                    message = MessageNotInDataFile;
                break;
            case 5009:
                methodCommand = 121;
                break;
            default:
                break;
            }
        } else if (step == 1) {
            methodCommand = 220;
            options = commandOption;
            if (!host.methodFlag() && command != 5004 && command != 5009) {
                Beep();
                options = 0;
            }
        }
    } else {
        switch (step) {
        case 0:
            if (command == 5005 && !host.mainRecordLoaded()) {
                message = MessageRecordNotLoaded;
            } else if (host.mainFileInDataFile()) {
                if (host.designWindowOpen()) {
                    methodCommand = static_cast<int16_t>(80 + (command - 5005));
                    saved = Options().DataEntryOption();
                    Options().SetDataEntryOption(1);
                } else {
                    message = MessageNoDesignWindow;
                }
            } else {
                message = MessageNotInDataFile;
            }
            break;
        case 1:
            if (host.methodFlag()) {
                methodCommand = 220;
                options = commandOption;
            } else {
                Options().SetDataEntryOption(saved);
            }
            break;
        case 2:
            methodCommand = 83;
            break;
        case 3:
            if (host.methodFlag()) {
                methodCommand = 85;
            } else {
                methodCommand = 121;
                step = 4;
            }
            break;
        case 4:
        case 5:
            if (host.methodFlag() || step == 5) {
                methodCommand = 220;
                options = commandOption;
                Options().SetDataEntryOption(saved);
            } else {
                bool hasText = false;
                int32_t error = host.lastRecordError(hasText);
                if (error == DuplicateKey || error == RequiredValueMissing) {
                    // The record goes back to be entered again: the next
                    // step repeats from 3.
                    ShowOkMessage(error, nullptr);
                    methodCommand = 83;
                    step = 2;
                } else if (hasText) {
                    ShowOkMessage(error, nullptr);
                } else {
                    Beep();
                }
            }
            break;
        default:
            break;
        }
    }
    if (message != 0) {
        ShowOkMessage(message, nullptr);
        return;
    }
    if (methodCommand == 0)
        return;
    SetCursorShape(CursorCode::Wait);
    ActionQueue* queue = HoldingQueue();
    RecordCommandAction* next = nullptr;
    uint32_t nextSerial = 0;
    if (queue != nullptr) {
        auto owned = std::make_unique<RecordCommandAction>(command, static_cast<int16_t>(step + 1), saved);
        next = owned.get();
        nextSerial = next->Serial();
        queue->PushFront(std::move(owned));
    }
    int16_t result = host.runMethodCommand(methodCommand, options);
    if (result >= FirstShownCommandError) {
        if (next != nullptr && queue->Contains(next) && next->Serial() == nextSerial)
            queue->Unlink(next);
        ShowOkMessage(result, nullptr);
    }
}

void InstallCommandActions() {
    ActionServices().runCommand = RunCommandAction;
    CommandStates().state = GetCommandState;
}
