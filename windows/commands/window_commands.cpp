/*
 * Carries out the method commands that act on window instances and their fields. Most take the
 * front window; closing and some redraws walk the native windows and pick those owned by an
 * instance. Changes to field states, event method and title first save the old value when a
 * reversal block is recording, together with the window's serial number and one of the Restore
 * functions, which later puts it back. Redraw commands finish by giving the DDE session its chance
 * to advise, and yes/no answers go into the run state's command flag.
 */
#include "windows/commands/window_commands.h"

#include <algorithm>
#include <vector>

#include "core/host/window_host.h"
#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/class_properties.h"
#include "windows/field_window.h"
#include "windows/front_window.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

constexpr int32_t FirstFieldIdent = 1000;

// Hide and show share one flag, the other commands the other. A reference is returned so that
// saving, comparing and writing all reach the same byte, and the restore finds it again from the
// recorded command number.
uint8_t& StoredFlag(VisualObject& field, uint16_t command) {
    return command == CommandHideFields || command == CommandShowFields ? field.m_storedHidden
                                                                        : field.m_storedDisabled;
}

int32_t IntegerParameter(CommandLine& line, int16_t n, const ItemAddress& address) {
    FullValueCell value;
    GetParameterValue(line, n, address, value, false);
    return value.GetInteger();
}

// The saved states: the first and last order number, then one byte for
// each field of the range.
struct SavedStates {
    // Both ends belong to the range, so last - first + 1 state bytes follow.
    int32_t first = 0;
    int32_t last = 0;
};

// Writes back each saved state that differs from the field's.
int16_t RestoreFieldStates(const ItemAddress&, int32_t command, intptr_t serial, const uint8_t* data,
                           int32_t length) {
    // The record holds a serial number rather than a pointer because the window may be closed
    // before the block ends; then there is nothing to restore.
    WindowInstance* window = FindWindowInstanceBySerial(static_cast<uint32_t>(serial));
    if (window == nullptr || data == nullptr || length < static_cast<int32_t>(sizeof(SavedStates)))
        return 0;
    SavedStates range;
    // The bytes are copied into a local because data need not be aligned for a SavedStates.
    std::copy(data, data + sizeof range, reinterpret_cast<uint8_t*>(&range));
    const uint8_t* states = data + sizeof range;
    // The loop is bounded by the bytes present as well as by the range. A record for fields 3 to 5
    // has 8 + 3 bytes, so count is 3 and states[0] belongs to field 3.
    int32_t count = length - static_cast<int32_t>(sizeof range);
    for (int32_t n = range.first; n <= range.last && n - range.first < count; ++n) {
        VisualObject* field = window->FindFieldByNumber(n);
        if (field == nullptr)
            continue;
        uint8_t saved = states[n - range.first];
        uint8_t& flag = StoredFlag(*field, static_cast<uint16_t>(command));
        if (flag != saved) {
            flag = saved;
            field->ApplyStoredState();
        }
    }
    return 0;
}

// Gives the window its saved event method back.
int16_t RestoreEventMethod(const ItemAddress&, int32_t, intptr_t serial, const uint8_t* data,
                           int32_t length) {
    WindowInstance* window = FindWindowInstanceBySerial(static_cast<uint32_t>(serial));
    // The event method is saved as its raw bytes, so only a record of exactly its size can be
    // copied back.
    if (window == nullptr || data == nullptr || length != static_cast<int32_t>(sizeof(WindowEventMethod)))
        return 0;
    WindowEventMethod method;
    std::copy(data, data + sizeof method, reinterpret_cast<uint8_t*>(&method));
    window->SetEventMethod(method);
    return 0;
}

int16_t SetFieldStates(CommandLine& line, const ItemAddress& address) {
    uint16_t command = line.Command();
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return ErrorNoWindowForFields;
    int32_t from = 0, to = 0;
    // A range without fields ends the command with 0, before anything is recorded or changed.
    if (!FormFieldRange(*window, IntegerParameter(line, 0, address), IntegerParameter(line, 1, address), from,
                        to))
        return 0;
    // 1 means hidden or disabled, 0 shown or enabled, for both stored flags.
    uint8_t wanted = command == CommandHideFields || command == CommandDisableFields ? 1 : 0;
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context != nullptr && context->ReversalRecording()) {
        // Every field of the range is saved, so that the end of the block
        // restores all of them.
        SavedStates range{from, to};
        std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(&range),
                                  reinterpret_cast<const uint8_t*>(&range) + sizeof range);
        for (int32_t n = from; n <= to; ++n) {
            VisualObject* field = window->FindFieldByNumber(n);
            // A number without a field still gets a byte, as the restore finds each state by its
            // distance from the first number. That filler is never applied while the field stays
            // missing.
            data.push_back(field != nullptr ? StoredFlag(*field, command) : wanted);
        }
        // Recording comes before the first change, so an error here leaves every field as it was.
        if (int16_t error =
                context->AddReversalRecord(RestoreFieldStates, command, window->Serial(), data.data(),
                                           static_cast<int32_t>(data.size()), false, nullptr))
            return error;
    }
    for (int32_t n = from; n <= to; ++n) {
        VisualObject* field = window->FindFieldByNumber(n);
        if (field == nullptr)
            continue;
        uint8_t& flag = StoredFlag(*field, command);
        // A field already in the wanted state is left alone, which spares it a needless
        // ApplyStoredState.
        if (flag != wanted) {
            flag = wanted;
            field->ApplyStoredState();
        }
    }
    return 0;
}

// The application's yes/no result.
void SetCommandFlag(bool value) {
    RunState().commandFlag = value ? 1 : 0;
}

// Closes the window instances from the front, each once; with keepFront
// the front-most stays open.
void CloseWindowInstances(bool keepFront) {
    CloseTransientWindows();
    bool passedFront = false;
    // Each round searches from the front again, since closing a window can change the list and
    // make the old cursor useless. With A, B and C open and keepFront set, the first round passes
    // A and closes B, the next passes A again and closes C, and the last finds nothing.
    for (;;) {
        NativeWindow* cursor = nullptr;
        NativeWindow* next = nullptr;
        while (next == nullptr && NativeWindow::NextWindow(cursor)) {
            // Windows already marked closed may still be in the list; skipping them keeps them
            // from being closed again or taken for the front one.
            if (cursor->m_closed != 0 || AsWindowInstance(cursor->m_ownerObject) == nullptr)
                continue;
            if (keepFront && !passedFront) {
                passedFront = true;
                continue;
            }
            next = cursor;
        }
        if (next == nullptr)
            return;
        next->Close(false);
        // The front window is met again in the next round and must be passed over again.
        passedFront = false;
    }
}

// The window class parameter 0 names: 0, 8114 when it names none, or the
// error of the name.
int16_t ResolveWindowClass(CommandLine& line, const ItemAddress& address, ResolvedClass& out) {
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    Library* classLibrary = running != nullptr ? running->GetLibrary() : address.m_library;
    int32_t classItem = running != nullptr ? running->ClassItem() : 0;
    int16_t number = 0;
    // The window kind is given for both kinds, so a menu class does not satisfy the name.
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, out, number,
                                               false, false, WindowClassKind, WindowClassKind);
    return answer == 1 ? ErrorNoMenuClass : answer;
}

// Gives the window its saved title back, and its caption the title
// evaluated.
int16_t RestoreTitle(const ItemAddress&, int32_t, intptr_t serial, const uint8_t* data, int32_t length) {
    WindowInstance* window = FindWindowInstanceBySerial(static_cast<uint32_t>(serial));
    // A length of 0 is valid here: it is the record of a window whose title was empty.
    if (window == nullptr || data == nullptr || length < 0)
        return 0;
    String255 title;
    title.SetBytes(data, std::min(length, 255));
    // The working copy gets the unevaluated title back even when there is no native window to show
    // a caption.
    ClassDefinition::SetTitle(window->WorkingCopy(), title);
    if (window->m_nativeWindow == nullptr)
        return 0;
    String255 caption;
    // The stored title is a compiled calculation, not display text, so it has to be evaluated
    // again for the caption. An empty one has nothing to evaluate.
    if (title.Length() > 0) {
        FullValueCell value;
        EvaluateCompiledCalculation(window->ClassItemAddress(), 0, title.Text(), title.Length(),
                                    TypeCharacter, 0, value, true);
        value.FormatText(caption, false);
    }
    window->m_nativeWindow->SetTitle(caption);
    return 0;
}

// The groups of the hash variables count as one.
constexpr int32_t HashGroup = 100;
constexpr int32_t LastHashGroup = 117;
constexpr int32_t OtherHashGroup = 124;
// A hash range that starts above this number and ends at or below it
// wraps round through 255.
constexpr int16_t HashWrapField = 60;
constexpr int16_t LastHashField = 255;
// The kind code of a repeating-row field.
constexpr int32_t RepeatingRowKindCode = 1035;

// Groups 100 to 117 and 124 all become 100, so 105 and 124 compare as equal; 118 stays 118.
int32_t CommonGroup(int32_t group) {
    return (group >= HashGroup && group <= LastHashGroup) || group == OtherHashGroup ? HashGroup : group;
}

// The variables of command 222: the group and file of the first, and the
// ranges of field numbers up to the second.
struct VariableRanges {
    HeldReference first;
    int32_t group = 0;
    // A range of 0 to -1 holds no field, so an unused second range needs no count or flag.
    int16_t ranges[2][2] = {{0, -1}, {0, -1}};

    // Whether the reference names a variable of the group and file, its
    // field in a range.
    bool Holds(const VariableReference& reference) const {
        if (CommonGroup(reference.m_group) != group)
            return false;
        int16_t field = reference.m_field;
        bool inRange = false;
        for (const auto& range : ranges)
            inRange = inRange || (field >= range[0] && field <= range[1]);
        if (!inRange)
            return false;
        // Group and field have been tested by now. Overwriting them in a copy with those of the
        // first variable leaves Equals to decide on the remaining parts of the reference alone.
        HeldReference alike;
        alike.reference.CopyFrom(reference);
        alike.reference.m_group = first.reference.m_group;
        alike.reference.m_field = first.reference.m_field;
        return alike.reference.Equals(first.reference, false);
    }
};

// A field that gives no data reference is bound to nothing and is not redrawn.
bool BoundTo(VisualObject& field, const VariableRanges& ranges) {
    HeldReference shown;
    return field.GetDataReference(shown.reference) && ranges.Holds(shown.reference);
}

// Redraws the window's fields bound to the variables; each run of redrawn
// fields is followed by the fields that depend on its last one.
void RedrawBoundFields(WindowInstance& window, const VariableRanges& ranges) {
    // Dependent fields are refreshed once for each run instead of once for each field. If A and B
    // are redrawn, C is not and D is, the refresh after B happens on reaching C, and the one after
    // D when the loop has ended.
    VisualObject* lastOfRun = nullptr;
    for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child)) {
        bool redrawn = false;
        if (child->m_kindCode == RepeatingRowKindCode) {
            // The fields inside a repeating row are not among the window's own children here, so
            // they are walked separately. Redrawing one of them makes the whole row count as
            // redrawn.
            for (VisualObject* inner = child->NextChild(nullptr); inner != nullptr;
                 inner = child->NextChild(inner))
                if (BoundTo(*inner, ranges)) {
                    inner->OnDataChanged(true);
                    redrawn = true;
                }
        }
        if (BoundTo(*child, ranges)) {
            child->OnDataChanged(true);
            redrawn = true;
        }
        if (redrawn) {
            lastOfRun = child;
        } else if (lastOfRun != nullptr) {
            window.RefreshDependentFieldsAfter(*lastOfRun);
            lastOfRun = nullptr;
        }
    }
    // A run that reaches the window's last child has no later child to end it, so it is finished
    // here.
    if (lastOfRun != nullptr)
        window.RefreshDependentFieldsAfter(*lastOfRun);
}

// The kind codes of the fields that show a list.
constexpr int32_t ComboBoxKindCode = 1030;
constexpr int32_t PopupListKindCode = 1033;

// After a redraw, the current library's DDE server tells its advise loops.
void AdviseAfterRedraw() {
    // There may be no session, and one that exists is told only if it asked for advice after
    // window updates.
    DdeSession* session = GetCurrentDdeSession();
    if (session != nullptr && session->adviseAfterWindowUpdate)
        session->PostAdviseAll();
}

// Redraws the window's list fields the test takes, and the children of its
// repeating-row fields; with linesOnly they draw their lines again.
template <typename Takes> void RedrawListFields(WindowInstance& window, bool linesOnly, Takes takes) {
    // With linesOnly the field's OnDataChanged is not called; the window host is told instead
    // which list field has changed.
    auto redraw = [linesOnly](VisualObject& field) {
        if (linesOnly) {
            FieldListLine line;
            line.listField = &field;
            WindowHost().notifyListFieldChanged(line);
        } else {
            field.OnDataChanged(true);
        }
    };
    VisualObject* lastOfRun = nullptr;
    for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child)) {
        bool redrawn = false;
        if (child->m_kindCode == RepeatingRowKindCode)
            for (VisualObject* inner = child->NextChild(nullptr); inner != nullptr;
                 inner = child->NextChild(inner))
                if (IsListLikeField(*inner) && takes(*inner))
                    redraw(*inner);
        // Only the window's own child starts or extends a run here; a list redrawn inside a
        // repeating row does not.
        if (IsListLikeField(*child) && takes(*child)) {
            redraw(*child);
            redrawn = true;
        }
        if (redrawn) {
            lastOfRun = child;
        } else if (lastOfRun != nullptr) {
            window.RefreshDependentFieldsAfter(*lastOfRun);
            lastOfRun = nullptr;
        }
    }
    if (lastOfRun != nullptr)
        window.RefreshDependentFieldsAfter(*lastOfRun);
}

// Each open window instance, front to back.
template <typename Visit> void ForEachWindowInstance(Visit visit) {
    // NextWindow moves the cursor on from the window just visited, so visit must not destroy that
    // window.
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor))
        if (WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
            window != nullptr && cursor->m_ownerObject == window)
            visit(*window);
}

} // namespace

bool FormFieldRange(WindowInstance& window, int32_t first, int32_t last, int32_t& from, int32_t& to) {
    // Numbers below 1000 already are order numbers. A field ident is looked up, and one the window
    // does not have becomes 0, which as the start makes the range fail.
    auto order = [&window](int32_t number) -> int32_t {
        if (number < FirstFieldIdent)
            return number;
        VisualObject* field = window.FindFieldByNumber(number);
        return field != nullptr ? window.OrderNumberOfField(*field) : 0;
    };
    if (first == 0)
        first = 1;
    // This must follow the default for first: 0 and 0 then give field 1 alone, and 7 and 0 give
    // field 7 alone.
    if (last == 0)
        last = first;
    from = order(first);
    to = order(last);
    int32_t count = window.WorkingCopy().FieldCount();
    // The end is cut to the field count and to 500, and the start is not. With 40 fields, 3 to 900
    // becomes 3 to 40, while 41 to 900 ends at 40 and holds nothing.
    to = std::min({to, count, MaximumFieldRange});
    // A reversed range such as 5 to 3 also fails here; the ends are not swapped.
    return from >= 1 && from <= to;
}

int16_t ExecuteFieldStateCommands(CommandLine& line, const ItemAddress& address) {
    return SetFieldStates(line, address);
}

int16_t ExecuteCloseWindowCommands(CommandLine& line, const ItemAddress&) {
    switch (line.Command()) {
    case CommandCloseAllWindows:
        CloseWindowInstances(false);
        break;
    case CommandCloseOtherWindows:
        CloseWindowInstances(true);
        break;
    case CommandCloseFrontWindow:
        // Having no window in front is no error; the command simply does nothing.
        if (WindowInstance* window = FrontWindowObject())
            window->CloseNativeWindow(true);
        break;
    default:
        break;
    }
    return 0;
}

int16_t ExecuteWindowOfClassCommands(CommandLine& line, const ItemAddress& address) {
    ResolvedClass named;
    if (int16_t error = ResolveWindowClass(line, address, named))
        return error;
    // The same lookup serves both commands: one only reports whether it found a window, the other
    // closes the one found. Finding none is no error for either.
    WindowInstance* open = FindOpenWindowOfClass(named.library, named.classItem);
    if (line.Command() == CommandWindowOpen)
        SetCommandFlag(open != nullptr);
    else if (open != nullptr)
        open->CloseNativeWindow(true);
    return 0;
}

int16_t ExecuteRedrawCommands(CommandLine& line, const ItemAddress& address) {
    WindowInstance* front = FrontWindowObject();
    if (line.Command() == CommandRedrawRange) {
        // Only the range command insists on a front window; redrawing everything without one just
        // goes on to the advise step.
        if (front == nullptr)
            return ErrorNoWindowToRedraw;
        int32_t from = 0, to = 0;
        if (FormFieldRange(*front, IntegerParameter(line, 0, address), IntegerParameter(line, 1, address),
                           from, to))
            for (int32_t n = from; n <= to; ++n)
                if (VisualObject* field = front->FindFieldByNumber(n))
                    field->OnDataChanged(true);
        // The DDE advise also happens when the range held no field.
        AdviseAfterRedraw();
        return 0;
    }
    // Used directly for the front window and as the visitor for every window, so both redraw their
    // fields in the same way.
    auto redrawAll = [](WindowInstance& window) {
        for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child))
            child->OnDataChanged(true);
    };
    if (!line.TestOption(1)) {
        if (front != nullptr)
            redrawAll(*front);
    } else {
        ForEachWindowInstance(redrawAll);
    }
    AdviseAfterRedraw();
    return 0;
}

int16_t ExecuteFieldTestCommands(CommandLine& line, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    // The number goes to the lookup as given, without the defaults of FormFieldRange, and the
    // parameter is not evaluated at all when no window is in front.
    VisualObject* field =
        window != nullptr ? window->FindFieldByNumber(IntegerParameter(line, 0, address)) : nullptr;
    // A missing field answers false to both tests, so false does not prove that a field is there
    // and disabled or hidden.
    if (field == nullptr)
        SetCommandFlag(false);
    else if (line.Command() == CommandFieldEnabled)
        SetCommandFlag(field->m_storedDisabled == 0);
    else
        SetCommandFlag(field->m_storedHidden == 0);
    return 0;
}

int16_t ExecuteRemoveEventMethodCommand(CommandLine&, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return 0;
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    // The old method is recorded first; if that fails, the window keeps it and the error is
    // returned.
    if (context != nullptr && context->ReversalRecording()) {
        WindowEventMethod old = window->EventMethod();
        if (int16_t error = context->AddReversalRecord(RestoreEventMethod, CommandRemoveEventMethod,
                                                       window->Serial(), &old, sizeof old, false, nullptr))
            return error;
    }
    // A default-constructed event method stands for having none.
    window->SetEventMethod(WindowEventMethod{});
    return 0;
}

int16_t ExecuteSetEventMethodCommand(CommandLine& line, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return 0;
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    Library* classLibrary = context != nullptr ? context->GetLibrary() : address.m_library;
    int32_t classItem = context != nullptr ? context->ClassItem() : 0;
    ResolvedClass found;
    int16_t number = 0;
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, found, number,
                                               true, false, WindowOrMenuKind, WindowOrMenuKind);
    // Stays at its default when the parameter names nothing (answer 1), so setting it below
    // removes the event method.
    WindowEventMethod method;
    if (answer == 0) {
        // A resolved name is accepted only if it gives both a library and a method number of at
        // least 0.
        if (number < 0 || found.library == nullptr)
            return ErrorNoSuchMethod;
        method = WindowEventMethod{found.library, found.classItem, number};
    } else if (answer != 1) {
        return answer;
    }
    // The record is made only once the name has been accepted, so a bad name leaves neither a
    // record nor a change behind.
    if (context != nullptr && context->ReversalRecording()) {
        WindowEventMethod old = window->EventMethod();
        if (int16_t error = context->AddReversalRecord(RestoreEventMethod, CommandSetEventMethod,
                                                       window->Serial(), &old, sizeof old, false, nullptr))
            return error;
    }
    window->SetEventMethod(method);
    return 0;
}

int16_t ExecuteSetWindowTitleCommand(CommandLine& line, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return ErrorNoWindowToTitle;
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context != nullptr && context->ReversalRecording()) {
        String255 old;
        // The title is recorded as stored, not as shown, because RestoreTitle evaluates it again.
        ClassDefinition::GetTitle(window->WorkingCopy(), old);
        if (int16_t error = context->AddReversalRecord(RestoreTitle, CommandSetWindowTitle, window->Serial(),
                                                       old.Text(), old.Length(), false, nullptr))
            return error;
    }
    String255 stored;
    // The parameter is read twice: raw for the working copy, which keeps the calculation, and
    // evaluated for the caption the user sees.
    GetParameterRawText(line, false, stored);
    ClassDefinition::SetTitle(window->WorkingCopy(), stored);
    String255 caption;
    GetParameterText(line, address, caption, false);
    if (window->m_nativeWindow != nullptr)
        window->m_nativeWindow->SetTitle(caption);
    return 0;
}

int16_t ExecuteRedrawVariablesCommand(CommandLine& line, const ItemAddress& address) {
    VariableRanges ranges;
    // Without a usable first variable the command ends with 0, and neither a redraw nor an advise
    // takes place.
    if (!GetParameterReference(line, address, ranges.first.reference) || ranges.first.reference.IsUnset() ||
        ranges.first.reference.m_group == 0)
        return 0;
    HeldReference last;
    // A missing second variable makes a range of one, from the first variable to itself.
    if (!GetSecondParameterReference(line, address, last.reference) || last.reference.IsUnset() ||
        last.reference.m_group == 0)
        last.reference.CopyFrom(ranges.first.reference);
    const VariableReference& first = ranges.first.reference;
    // The common group is kept because Holds reduces each field's group in the same way before
    // comparing.
    ranges.group = CommonGroup(first.m_group);
    {
        // The second variable is compared through a copy with its field, and its group if the
        // common groups match, set to the first's. A first in group 100 and a last in 105 can
        // therefore pass, while a difference in the rest of the reference is an error.
        HeldReference alike;
        alike.reference.CopyFrom(last.reference);
        alike.reference.m_field = first.m_field;
        if (CommonGroup(alike.reference.m_group) == ranges.group)
            alike.reference.m_group = first.m_group;
        if (!alike.reference.Equals(first, false))
            return ErrorVariablesOfTwoGroups;
    }
    int16_t from = first.m_field, to = last.reference.m_field;
    if (ranges.group == HashGroup && from > HashWrapField && to <= HashWrapField) {
        ranges.ranges[0][0] = from;
        ranges.ranges[0][1] = LastHashField;
        ranges.ranges[1][0] = 1;
        ranges.ranges[1][1] = HashWrapField;
    } else {
        // Without a wrap the fields are taken as given: 3 to 7 holds five field numbers, and 7 to
        // 3 holds none, so nothing is redrawn.
        ranges.ranges[0][0] = from;
        ranges.ranges[0][1] = to;
    }
    if (line.TestOption(1)) {
        ForEachWindowInstance([&ranges](WindowInstance& window) { RedrawBoundFields(window, ranges); });
    } else if (WindowInstance* front = FrontWindowObject()) {
        RedrawBoundFields(*front, ranges);
    }
    AdviseAfterRedraw();
    return 0;
}

int16_t ExecuteRedrawListsCommand(CommandLine& line, const ItemAddress&) {
    bool every = line.TestOption(2);
    bool linesOnly = line.TestOption(3);
    const VariableReference& current = RunState().currentList;
    // With option 2 the data reference is not even asked for, so lists without one are taken too.
    // Otherwise a field must give a reference equal to the current list. Whether it is a list at
    // all is tested in RedrawListFields.
    auto takes = [every, &current](VisualObject& field) {
        if (every)
            return true;
        HeldReference shown;
        return field.GetDataReference(shown.reference) && shown.reference.Equals(current, false);
    };
    // Both lambdas refer to locals of this function, which works because the windows are visited
    // before it returns.
    auto redraw = [linesOnly, &takes](WindowInstance& window) { RedrawListFields(window, linesOnly, takes); };
    if (line.TestOption(1))
        ForEachWindowInstance(redraw);
    else if (WindowInstance* front = FrontWindowObject())
        redraw(*front);
    AdviseAfterRedraw();
    return 0;
}

int16_t ExecuteSetWindowOptionCommand(CommandLine& line, const ItemAddress&) {
    // The palette switch belongs to the whole run state, so it is set even when no window is in
    // front.
    RunState().paletteSwitch = line.TestOption(2) ? 1 : 0;
    if (WindowInstance* window = FrontWindowObject()) {
        bool on = line.TestOption(1);
        // The option is kept in two places, the working copy and the native window, and both must
        // be set to agree. No reversal record is made for it.
        ClassDefinition::SetFlag16(window->WorkingCopy(), on);
        if (window->m_nativeWindow != nullptr)
            window->m_nativeWindow->m_classOption = on ? 1 : 0;
    }
    return 0;
}
