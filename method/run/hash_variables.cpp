/*
 * Answers, assigns and describes the numbered system values from the run state, its event
 * information, the current list and the output channels. A read goes through EventTruth first, and
 * the number reaches the switch of GetSystemFunctionState only when that answers -1. The
 * description of the event is built from the same two routines, so a change to a number's meaning
 * shows in both places. GetSystemInformation has a number space of its own, in which 69 or 102 has
 * nothing to do with the hash variable of that number. InstallSystemValueServices connects the
 * hash variable routines to the row layer.
 */
#include "method/run/hash_variables.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "core/host/output_channels.h"
#include "core/host/program_state.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/row_services.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/stored_calculation.h"
#include "library/store/library.h"
#include "method/interpreter_state.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/profiler_control.h"
#include "method/run/run_state.h"

namespace {

// The command flag that commands set and methods test (#F).
constexpr int32_t HashCommandFlag = 101;
// The page number and the record count of the current output job (the
// last one's after it ended); the record count can be assigned.
constexpr int32_t HashOutputPageNumber = 61;
constexpr int32_t HashOutputRecordCount = 62;

// The cut of an assigned maximum line count.
constexpr int32_t MaximumLineCountLimit = 1000000000;

void SetText(ValueCell& out, const CountedString& text) {
    out.SetData(TypeCharacter, text.Text(), text.Length(), SubtypeNotGiven);
}

void SetTruth(ValueCell& out, bool value) {
    out.SetInteger(value ? 1 : 0);
}

// The text is emptied before the test, so callers can ignore the answer and show the text as it
// is: no class gives an empty text.
bool ClassName(const ClassRef& ref, CountedString& out) {
    out.SetLength(0);
    if (ref.library == nullptr || ref.classItem == 0)
        return false;
    ref.library->GetItemName(ref.classItem, out);
    return true;
}

// The truth values of the event and arrival codes, the modifiers and the
// marks; -1 for a number that is none of them.
int32_t EventTruth(int32_t number) {
    const MethodRunState& run = RunState();
    const EventInfo& e = run.eventInfo;
    const int32_t c = e.m_eventKind;
    const int32_t a = e.m_arrivalCode;
    const KeyCode k{e.m_keyCode};
    // Runs of numbers are mapped to consecutive codes by a fixed offset, so the case labels and
    // the subtraction must change together. Number 71 is true for event kind 71 - 69 = 2, and
    // number 77 for arrival code 77 - 71 = 6.
    switch (number) {
    case 69:
        // True whenever 70 or 71 is, which test kinds 1 and 2 singly. Number 82 covers 83 and 84
        // (kinds 11 and 12) in the same way.
        return c == 1 || c == 2;
    case 70:
    case 71:
    case 72:
        return c == number - 69;
    case 73:
        return c == 4 || c == 6;
    case 74:
        return c == 5 || c == 7;
    case 75:
    case 76:
    case 77:
    case 78:
        return a == number - 71;
    case 79:
        return a == 10;
    case 80:
        return c == 10;
    case 81:
        return run.interactionMode == 1;
    case 82:
        return c == 11 || c == 12;
    case 83:
    case 84:
        return c == number - 72;
    case 85:
        return c == 8;
    case 86:
    case 87:
        // Numbers 86 and 87 read marks 0 and 1.
        return run.cycleMarks[number - 86] != 0;
    case 88:
        return k.HasShift();
    case 89:
    case 90:
        return k.HasControl();
    case 91:
    case 92:
        return k.HasAlt();
    case 93:
        return run.cycleMarks[ValueChangedMark] != 0;
    case 94:
    case 95:
    case 96:
    case 97:
    case 98:
    case 99:
        // These six are known numbers that are false whatever the event. Answering 0 and not -1
        // makes GetSystemFunctionState store a 0 and report the number as answered.
        return 0;
    case 127:
        return a == 15;
    case 130:
    case 131:
    case 132:
    case 133:
        return a == number - 114;
    case 148:
    case 149:
        return a == number - 122;
    case 158:
    case 159:
    case 160:
        return c == number - 144;
    default:
        break;
    }
    if (number >= 135 && number <= 140)
        return a == number - 115;
    // Each of these seven numbers accepts two arrival codes, one from each range: 141 is true for
    // 5003 or 16002, and 147 for 5009 or 16008.
    if (number >= 141 && number <= 147)
        return a == number - 141 + 5003 || a == number - 141 + 16002;
    if (number >= 151 && number <= 155)
        return a == number - 123;
    // Numbers inside the covered span that carry a value or a text, such as 128, 129, 134, 156 and
    // 157, also end here, and the caller's own switch takes them.
    return -1;
}

// The name is found by posing as a variable: the hash variables form one group, and the number is
// the field in it. The field is 16 bits wide, which the numbers passed here, at most 160, fit.
void HashVariableName(Library* library, int32_t number, CountedString& out) {
    VariableReference reference;
    reference.m_library = library;
    reference.m_group = GroupHashVariables;
    reference.m_field = static_cast<int16_t>(number);
    GetVariableName(reference, false, out, false);
}

// Points the handle at the run state's current list. The handle is to be used only after a true
// answer, which is why the callers test this first.
bool HasCurrentList(ListHandle& list) {
    list.FromReference(&RunState().currentList);
    return list.IsValid();
}

} // namespace

bool GetSystemFunctionState(Library*, int32_t number, ValueCell& out) {
    MethodRunState& run = RunState();
    const EventInfo& e = run.eventInfo;
    // A truth is -1, 0 or 1, so the test for 0 or more accepts a false condition as an answer too;
    // testing for nonzero would confuse false with unknown.
    int32_t truth = EventTruth(number);
    if (truth >= 0) {
        SetTruth(out, truth != 0);
        return true;
    }
    String255 text;
    switch (number) {
    case HashCommandFlag:
        out.SetInteger(run.commandFlag);
        return true;
    case HashOutputPageNumber:
        out.SetInteger(OutputChannels().pageNumber());
        return true;
    case HashOutputRecordCount:
        out.SetInteger(OutputChannels().recordCount());
        return true;
    case 102:
    case 103:
    case 104: {
        ListHandle list;
        // Without a current list all three numbers answer 0, so a method cannot tell a missing
        // list from one without lines by them.
        if (!HasCurrentList(list)) {
            out.SetInteger(0);
            return true;
        }
        out.SetInteger(number == 102   ? list.CurrentLine()
                       : number == 103 ? list.MaximumLineCount()
                                       : list.LineCount());
        return true;
    }
    case 105:
        out.SetInteger(e.m_eventKind);
        return true;
    case 106:
        out.SetInteger(e.m_currentCode);
        return true;
    case 107:
        out.SetInteger(e.m_eventValue);
        return true;
    case 108:
        SetText(out, e.m_name);
        return true;
    case 111:
    case 156:
    case 157:
        // No window keeps bytes for its methods yet.
        out.SetInteger(0);
        return true;
    case 117:
        GetVariableName(run.currentList, true, text, false);
        SetText(out, text);
        return true;
    case 119:
        // No application window instance is listed among the native windows
        // yet, so there is no front one.
        SetText(out, text);
        return true;
    case 120: {
        ListHandle list;
        // The order of the tests matters: the handle is asked for its line only when it is valid,
        // and the flag is read only for a line above 0.
        bool flagged = HasCurrentList(list) && list.CurrentLine() > 0 && list.LineFlag(list.CurrentLine(), 0);
        SetTruth(out, flagged);
        return true;
    }
    case 128: {
        // For a key that is no character the text stays empty. Otherwise it is one character long,
        // made from the low byte of the key code.
        KeyCode k{e.m_keyCode};
        if (k.IsCharacter())
            text.AppendChar(static_cast<uint8_t>(k.code & 0xFF));
        SetText(out, text);
        return true;
    }
    case 129: {
        KeyCode k{e.m_keyCode};
        out.SetInteger(k.IsSpecial() ? k.KeyNumber() : 0);
        return true;
    }
    case 134:
        out.SetInteger(e.m_fieldNumber);
        return true;
    default:
        return false;
    }
}

void AssignSystemItem(Library*, int32_t number, ValueCell& value) {
    MethodRunState& run = RunState();
    EventInfo& e = run.eventInfo;
    switch (number) {
    case HashCommandFlag:
        // Stored as 0 or 1 whatever was assigned: after an assignment of 5 the flag reads back as
        // 1.
        run.commandFlag = value.GetInteger() != 0 ? 1 : 0;
        return;
    case HashOutputRecordCount:
        OutputChannels().setRecordCount(value.GetInteger());
        return;
    case 102: {
        ListHandle list;
        if (HasCurrentList(list))
            list.SetCurrentLine(value.GetInteger());
        return;
    }
    case 103: {
        ListHandle list;
        if (!HasCurrentList(list))
            return;
        // The value is cut at the upper limit first and then raised to the present line count, so
        // lines already in the list are never shut out. With 12 lines in the list, 5 or -1 gives
        // 12, 50 gives 50, and 2000000000 gives 1000000000.
        int32_t wanted = value.GetInteger();
        if (wanted > MaximumLineCountLimit)
            wanted = MaximumLineCountLimit;
        int32_t count = list.LineCount();
        list.SetMaximumLineCount(wanted > count ? wanted : count);
        return;
    }
    case 120: {
        ListHandle list;
        // The same guard as in the read of 120: with no current line the assignment is dropped.
        if (HasCurrentList(list) && list.CurrentLine() > 0)
            list.SetLineFlag(list.CurrentLine(), value.GetInteger() != 0, 0);
        return;
    }
    case 105:
        e.m_eventKind = value.GetInteger();
        return;
    case 106:
        e.m_currentCode = value.GetInteger();
        return;
    case 107:
        e.m_eventValue = value.GetInteger();
        return;
    case 108: {
        // DisplayText writes the name straight into the event information; its report of a change
        // is not used.
        bool changed = false;
        value.DisplayText(255, e.m_name, changed);
        return;
    }
    default:
        return;
    }
}

// Text positions count from 1. One character is read, so "7.2" gives 7 and "12.0" gives 1.
int16_t GetMajorVersionDigit() {
    String255 text;
    ProgramState().files.versionNumberText(text);
    if (text.IsEmpty() || text.At(1) < '0' || text.At(1) > '9')
        return 0;
    return static_cast<int16_t>(text.At(1) - '0');
}

void GetSystemVersionText(CountedString& out) {
    out.SetLength(0);
    struct utsname name;
    if (uname(&name) != 0)
        return;
    int major = 0, minor = 0;
    // The count of converted numbers is compared with 1, so a release that holds just a major
    // number passes and keeps minor 0: "6" becomes "6.0". Whatever follows the second number is
    // dropped: "5.15.0-91" becomes "5.15". A release that does not begin with a number leaves the
    // text empty.
    if (std::sscanf(name.release, "%d.%d", &major, &minor) < 1)
        return;
    // Two 32-bit integers with signs, the point and the closing zero need 24 bytes at most.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d.%d", major, minor);
    out.AssignCText(buffer);
}

// Builds the text in three steps: the names of the true conditions from 69 to 99, then the event's
// name and value, then the numbers from 127 on. The order of the steps and of the table below is
// the order in the text.
void DescribeCurrentEvent(Library* library, CountedString& out) {
    out.SetLength(0);
    String255 name;
    // Puts the separator in front of a part, never behind it, so the text neither begins nor ends
    // with a comma from here.
    auto appendSeparated = [&](const CountedString& part) {
        if (!out.IsEmpty())
            out.Append(String255(", "));
        out.Append(part);
    };
    // 81 stands out of numeric order so that its name, when true, comes first.
    static const int16_t truthOrder[] = {81, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 82, 83, 84,
                                         85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99};
    for (int16_t number : truthOrder) {
        if (EventTruth(number) > 0) {
            HashVariableName(library, number, name);
            appendSeparated(name);
        }
    }
    const EventInfo& e = RunState().eventInfo;
    // Left out when the name is empty and the value is 0. A name of Save with value 3 adds ";
    // Save(3)"; a value without a name adds just the number in its brackets.
    if (!e.m_name.IsEmpty() || e.m_eventValue != 0) {
        out.Append(String255("; "));
        out.Append(e.m_name);
        char digits[16];
        std::snprintf(digits, sizeof digits, "(%d)", e.m_eventValue);
        out.Append(String255(digits));
    }
    for (int32_t number = 127; number <= 160; ++number) {
        // These three are not truths, and EventTruth would answer -1 for them. Their values are
        // fetched through GetSystemFunctionState and shown themselves, where the other numbers
        // show their variable's name.
        if (number == 128 || number == 129 || number == 134) {
            FullValueCell cell;
            GetSystemFunctionState(library, number, cell);
            String255 part;
            if (number == 128) {
                cell.FormatText(part, false);
            } else {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", cell.GetInteger());
                part.AssignCText(digits);
            }
            // Such a value is added only behind earlier text, so it never opens the description. A
            // 0 from 129 or 134 is the text "0", not an empty one, and is added as well.
            if (!out.IsEmpty() && !part.IsEmpty())
                appendSeparated(part);
            continue;
        }
        // Greater than 0, not nonzero: the gaps in this range, such as 150 or 156, answer -1 and
        // must be skipped like false ones.
        if (EventTruth(number) > 0) {
            HashVariableName(library, number, name);
            appendSeparated(name);
        }
    }
}

void DescribeRunningMethod(CountedString& out) {
    out.SetLength(0);
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return;
    // The first execution context from the front is taken as the running method; actions of other
    // kinds before it are passed over. The kind has to be tested before the cast, which checks
    // nothing itself. With no context in the queue the text stays empty.
    for (PendingAction* item = queue->Front(); item != nullptr; item = item->Next()) {
        if (item->Kind() != PendingActionExecutionContext)
            continue;
        auto* context = static_cast<ExecutionContext*>(item);
        String255 name;
        if (context->GetLibrary() != nullptr && context->ClassItem() != 0)
            context->GetLibrary()->GetItemName(context->ClassItem(), name);
        // The slash is written only after a class name: method 5 of class Invoice gives
        // "Invoice/5", and without a class name the text is "5".
        out.Copy(name);
        if (!name.IsEmpty())
            out.AppendChar('/');
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", context->MethodNumber());
        out.Append(String255(digits));
        return;
    }
}

namespace {

// A null queue counts as 0, so the caller can add up the counts of two queues without testing
// either.
int32_t CountWaitingContexts(ActionQueue* queue) {
    int32_t count = 0;
    for (PendingAction* item = queue ? queue->Front() : nullptr; item != nullptr; item = item->Next())
        if (item->Kind() == PendingActionExecutionContext)
            ++count;
    return count;
}

// The class of menu position n of the bar (1-based): the standard menus
// replaced by menu classes, then the installed menus.
bool MenuBarClass(int32_t position, ClassRef& out) {
    const MethodRunState& run = RunState();
    int32_t n = 0;
    // The position is counted up only for an entry that is set, because the increment stands last
    // in the condition; moved forward, it would count empty entries too. With two of the standard
    // menus replaced, positions 1 and 2 are those, and position 3 is the first installed menu.
    for (const ClassRef& standard : run.standardMenus)
        if (standard.library != nullptr && standard.classItem != 0 && ++n == position) {
            out = standard;
            return true;
        }
    for (int16_t i = 0; i < run.installedMenuCount && i < 30; ++i)
        if (++n == position) {
            out = run.installedMenus[i];
            return true;
        }
    return false;
}

} // namespace

bool GetSystemInformation(Library* library, int32_t number, ValueCell& out) {
    MethodRunState& run = RunState();
    String255 text;
    // Number 30 asks for position 1 and number 49 for position 20. A position beyond the last menu
    // leaves the text empty, and the number still counts as answered.
    if (number >= 30 && number <= 49) {
        ClassRef ref;
        if (MenuBarClass(number - 29, ref))
            ClassName(ref, text);
        SetText(out, text);
        return true;
    }
    if (number >= 50 && number <= 79) {
        // No application window instance is listed among the native windows
        // yet: every position lies beyond the last.
        SetText(out, text);
        return true;
    }
    if (number >= ProfilerCodeFirst && number <= ProfilerCodeLast) {
        ProfilerControl(number, out);
        return true;
    }
    // These numbers are switches: asking for one acts and leaves the cell as it is. 3000 and 3001
    // turn the interpreter's trace on and off, 4000 and 4001 that of the externals. The rest of
    // the range is accepted and does nothing.
    if (number >= 3000 && number <= 4019) {
        if (number == 3000)
            Interpreter().traceEnabled = 1;
        else if (number == 3001)
            Interpreter().traceEnabled = 0;
        else if (number == 4000)
            ProgramState().externals.setTrace(true);
        else if (number == 4001)
            ProgramState().externals.setTrace(false);
        return true;
    }
    switch (number) {
    case 1:
        ProgramState().files.versionNumberText(text);
        SetText(out, text);
        return true;
    case 7:
        GetSystemVersionText(text);
        SetText(out, text);
        return true;
    case 8:
        // Methods written for the original platform test for this name.
        text.AssignCText("WIN32");
        SetText(out, text);
        return true;
    case 10:
        // With no asking library the text stays empty.
        if (library != nullptr)
            library->GetFileName(text, true);
        SetText(out, text);
        return true;
    case 21:
    case 22:
    case 23: {
        // Maps the three numbers to channel kinds: 21 asks for kind 2, 22 for kind 8 and 23 for
        // kind 3. The table and the case labels must stay equally long.
        static const int16_t kinds[] = {2, 8, 3};
        OutputChannels().channelPath(kinds[number - 21], text, false);
        SetText(out, text);
        return true;
    }
    case 80:
        // The library layer keeps no current class the methods can see.
        SetText(out, text);
        return true;
    case 81:
        ClassName(run.searchClass, text);
        SetText(out, text);
        return true;
    case 82:
        GetFileClassNameOfReference(run.mainFile, text, false);
        SetText(out, text);
        return true;
    case 84:
        DescribeCurrentEvent(library, text);
        SetText(out, text);
        return true;
    case 85:
        DescribeRunningMethod(text);
        SetText(out, text);
        return true;
    case 89:
        if (run.data.SearchCalculation() != nullptr)
            run.data.SearchCalculation()->GetText(out);
        return true;
    case 90:
        // Adds the contexts of the method queue to those of the main queue entry.
        out.SetInteger(CountWaitingContexts(TheMethodQueue()) +
                       CountWaitingContexts(QueueEntry(QueueEntryMain)));
        return true;
    case 112:
        out.SetInteger(1);
        return true;
    case 113:
    case 114:
        out.SetInteger(0);
        return true;
    case 115:
        ProgramState().files.programFolder(text);
        SetText(out, text);
        return true;
    default:
        return false;
    }
}

// The row layer passes the library as an untyped pointer, so what it hands over must really be a
// Library. An assignment comes without a library, and the current application is put in its place,
// looked up at each call and not when the services are installed.
void InstallSystemValueServices() {
    MethodLanguageOperations& methods = RowServices().methods;
    methods.systemFunctionState = [](void* library, int16_t number, ValueCell& out) {
        return GetSystemFunctionState(static_cast<Library*>(library), number, out);
    };
    methods.assignSystemItem = [](int16_t number, ValueCell& value) {
        AssignSystemItem(RunState().currentApplication, number, value);
    };
}
