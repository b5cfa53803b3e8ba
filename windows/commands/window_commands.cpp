#include "windows/commands/window_commands.h"

#include <algorithm>
#include <vector>

#include "core/values/value_cell.h"
#include "method/run/application_commands.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

namespace {

constexpr int32_t FirstFieldIdent = 1000;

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
    int32_t first = 0;
    int32_t last = 0;
};

// Writes back each saved state that differs from the field's.
int16_t RestoreFieldStates(const ItemAddress&, int32_t command, intptr_t serial, const uint8_t* data,
                           int32_t length) {
    WindowInstance* window = FindWindowInstanceBySerial(static_cast<uint32_t>(serial));
    if (window == nullptr || data == nullptr || length < static_cast<int32_t>(sizeof(SavedStates)))
        return 0;
    SavedStates range;
    std::copy(data, data + sizeof range, reinterpret_cast<uint8_t*>(&range));
    const uint8_t* states = data + sizeof range;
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
    if (!FormFieldRange(*window, IntegerParameter(line, 0, address), IntegerParameter(line, 1, address), from,
                        to))
        return 0;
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
            data.push_back(field != nullptr ? StoredFlag(*field, command) : wanted);
        }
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
    for (;;) {
        NativeWindow* cursor = nullptr;
        NativeWindow* next = nullptr;
        while (next == nullptr && NativeWindow::NextWindow(cursor)) {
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
    int16_t answer = ResolveClassNameParameter(line, true, classLibrary, classItem, address, out, number,
                                               false, false, WindowClassKind, WindowClassKind);
    return answer == 1 ? ErrorNoMenuClass : answer;
}

} // namespace

bool FormFieldRange(WindowInstance& window, int32_t first, int32_t last, int32_t& from, int32_t& to) {
    auto order = [&window](int32_t number) -> int32_t {
        if (number < FirstFieldIdent)
            return number;
        VisualObject* field = window.FindFieldByNumber(number);
        return field != nullptr ? window.OrderNumberOfField(*field) : 0;
    };
    if (first == 0)
        first = 1;
    if (last == 0)
        last = first;
    from = order(first);
    to = order(last);
    int32_t count = window.WorkingCopy().FieldCount();
    to = std::min({to, count, MaximumFieldRange});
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
        if (front == nullptr)
            return ErrorNoWindowToRedraw;
        int32_t from = 0, to = 0;
        if (FormFieldRange(*front, IntegerParameter(line, 0, address), IntegerParameter(line, 1, address),
                           from, to))
            for (int32_t n = from; n <= to; ++n)
                if (VisualObject* field = front->FindFieldByNumber(n))
                    field->OnDataChanged(true);
        return 0;
    }
    auto redrawAll = [](WindowInstance& window) {
        for (VisualObject* child = window.FirstChild(); child != nullptr; child = window.NextChild(child))
            child->OnDataChanged(true);
    };
    if (!line.TestOption(1)) {
        if (front != nullptr)
            redrawAll(*front);
        return 0;
    }
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor))
        if (WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
            window != nullptr && cursor->m_ownerObject == window)
            redrawAll(*window);
    return 0;
}

int16_t ExecuteFieldTestCommands(CommandLine& line, const ItemAddress& address) {
    WindowInstance* window = FrontWindowObject();
    VisualObject* field =
        window != nullptr ? window->FindFieldByNumber(IntegerParameter(line, 0, address)) : nullptr;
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
    if (context != nullptr && context->ReversalRecording()) {
        WindowEventMethod old = window->EventMethod();
        if (int16_t error = context->AddReversalRecord(RestoreEventMethod, CommandRemoveEventMethod,
                                                       window->Serial(), &old, sizeof old, false, nullptr))
            return error;
    }
    window->SetEventMethod(WindowEventMethod{});
    return 0;
}
