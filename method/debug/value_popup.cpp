#include "method/debug/value_popup.h"

#include <algorithm>
#include <cstdlib>

#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/debug/method_debugger.h"
#include "method/run/execution_context.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"

namespace {

// The longest value text the value item shows.
constexpr int32_t ValueItemWidth = 40;

bool InName(uint8_t character) {
    return IsNameCharacter(character) || character == '.';
}

std::string Text(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string TextWith(int32_t number, const std::string& insert) {
    String255 text;
    LoadResourceText(number, text);
    String255 value;
    value.SetBytes(insert.data(), static_cast<int32_t>(std::min<size_t>(insert.size(), 255)));
    text.SubstituteDollar(value);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

bool IsValid(VariableReference& reference) {
    if (reference.IsUnset())
        return false;
    DataContext* context = CurrentDataContext();
    return context == nullptr || context->IsReferenceValid(reference);
}

std::string ScopeText(const VariableReference& reference) {
    int32_t group = reference.m_group;
    if (group == GroupMethodLocals)
        return reference.m_field > 0 ? TextWith(TextScopeParameter, std::to_string(reference.m_field))
                                     : Text(TextScopeLocals);
    if (group == GroupClassVariables)
        return Text(TextScopeClass);
    if (group == GroupTaskVariables)
        return Text(TextScopeTask);
    if (group < 100 || (group >= 118 && group != GroupHashScope))
        return Text(TextScopeGlobal);
    return Text(TextScopeOther);
}

} // namespace

bool ResolvePopupName(const ItemAddress& scope, const std::string& line, int32_t index,
                      VariableReference& out) {
    if (index < 0 || index >= static_cast<int32_t>(line.size()) ||
        !InName(static_cast<uint8_t>(line[static_cast<size_t>(index)])))
        return false;
    size_t first = static_cast<size_t>(index);
    size_t last = static_cast<size_t>(index);
    while (first > 0 && InName(static_cast<uint8_t>(line[first - 1])))
        --first;
    while (last + 1 < line.size() && InName(static_cast<uint8_t>(line[last + 1])))
        ++last;
    size_t longest = std::min(line.size() - first, static_cast<size_t>(PopupNameLimit));
    for (size_t length = last - first + 1; length <= longest; ++length) {
        String255 name;
        name.SetBytes(line.data() + first, static_cast<int32_t>(length));
        out.Init();
        if (ResolveVariableName(scope, name, out, 0, false) != 0 && !out.IsUnset())
            return true;
    }
    out.Init();
    return false;
}

ValueMenu BuildValueMenu(VariableReference& reference, int16_t depth, bool fromValueWindow, bool debuggerOn,
                         bool conditionsDisabled) {
    ValueMenu menu;
    menu.menuNumber = static_cast<int16_t>(ValuePopupMenuBase + std::min<int16_t>(depth, PopupDepthLimit));
    String255 name;
    GetVariableBareName(reference, name);
    std::string shownName(reinterpret_cast<const char*>(name.Text()), name.Length());
    menu.title = shownName;
    bool valid = IsValid(reference);

    ValueMenuItem window;
    window.command = fromValueWindow ? ValueItemRefresh : ValueItemOpenWindow;
    window.text = fromValueWindow ? Text(TextValueRefresh) : TextWith(TextValueWindowOf, shownName);
    window.enabled = valid && (fromValueWindow || !conditionsDisabled);
    menu.items.push_back(window);

    ValueMenuItem value;
    value.command = ValueItemValue;
    value.enabled = valid;
    if (!valid) {
        value.text = TextWith(TextValueIs, Text(TextNoVariable));
    } else {
        FullValueCell current;
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, current, false);
        String255 shown;
        if (current.IsNull())
            LoadResourceText(TextNullValue, shown);
        else
            current.FormatText(shown, false);
        if (shown.Length() > ValueItemWidth)
            shown.SetLength(ValueItemWidth);
        value.text =
            TextWith(TextValueIs, std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()));
    }
    menu.items.push_back(value);

    ValueMenuItem scope;
    scope.command = ValueItemScope;
    scope.text = ScopeText(reference) + "...";
    scope.enabled = valid && reference.m_group != 0;
    menu.items.push_back(scope);

    if (debuggerOn) {
        for (const WatchMenuItem& watch :
             TheMethodDebugger().Watches().BuildMenu(reference, conditionsDisabled)) {
            ValueMenuItem item;
            item.command = watch.command;
            item.text = watch.text;
            item.checked = watch.checked;
            item.enabled = watch.enabled && valid;
            menu.items.push_back(item);
        }
    }
    return menu;
}

void RunValueMenuItem(int32_t command, const VariableReference& reference) {
    MethodDebugger& debugger = TheMethodDebugger();
    switch (command) {
    case ValueItemRefresh:
        DebuggerDisplay().notifyWindows(NotifyValuesChanged);
        break;
    case ValueItemValue:
        if (debugger.Active())
            debugger.WatchOperation(WatchTraceValue, reference);
        break;
    case ValueItemOpenWindow:
        debugger.WatchOperation(WatchOpenValueWindow, reference);
        break;
    case ValueItemScope:
        debugger.WatchOperation(WatchOpenValueList, reference);
        break;
    default:
        if (command >= WatchToggleChange && command <= WatchShowMaximum)
            debugger.WatchOperation(command, reference);
        break;
    }
}

bool ShowValuePopupForName(const std::string& line, int32_t index) {
    MethodDebugger& debugger = TheMethodDebugger();
    if (!debugger.Active())
        return false;
    ItemAddress scope;
    if (ExecutionContext* stopped = debugger.StopContext())
        scope = stopped->Address();
    else
        scope.m_library = RunState().currentApplication;
    VariableReference reference;
    reference.Init();
    if (!ResolvePopupName(scope, line, index, reference))
        return false;
    ValueMenu menu = BuildValueMenu(reference, 0, false, true, false);
    std::vector<DebuggerPopupItem> items;
    for (const ValueMenuItem& item : menu.items)
        items.push_back(DebuggerPopupItem{item.command, item.text.c_str(), item.enabled, item.checked});
    int32_t chosen = DebuggerDisplay().trackPopup(items.data(), static_cast<int32_t>(items.size()));
    if (chosen != 0)
        RunValueMenuItem(chosen, reference);
    reference.Clear();
    return true;
}

int16_t ValueFieldKindOf(int32_t type) {
    switch (type) {
    case TypeCharacter:
    case TypeBoolean:
    case TypeDateTime:
    case TypeNumber:
    case TypeInteger:
    case TypeInteger2:
        return ValueFieldEdit;
    case TypeList:
        return ValueFieldListGrid;
    case TypeBinary27:
        return ValueFieldPicture;
    default:
        return ValueFieldNone;
    }
}

bool ValueFromEntryText(const std::string& entry, int32_t type, uint8_t subtype, ValueCell& out) {
    std::string text = entry;
    for (char& c : text)
        if (static_cast<uint8_t>(c) < ' ')
            c = ' ';
    if (text == Text(TextNullValue)) {
        out.SetNullOfType(type, subtype);
        return true;
    }
    // A figure is taken whole: a text with anything after its number makes
    // none.
    if (type == TypeNumber || type == TypeInteger || type == TypeInteger2) {
        size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos) {
            std::string figure = text.substr(first, text.find_last_not_of(' ') - first + 1);
            char* end = nullptr;
            std::strtod(figure.c_str(), &end);
            if (end == nullptr || *end != '\0')
                return false;
        }
    }
    out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
    if (type == TypeCharacter)
        return true;
    return out.ConvertTo(type, subtype);
}

bool StoreEntryText(VariableReference& reference, const std::string& entry) {
    FullValueCell current;
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, current, false);
    if (current.Type() == TypeEmpty)
        return false;
    FullValueCell value;
    if (!ValueFromEntryText(entry, current.Type(), current.Subtype(), value))
        return false;
    SetVariableValue(reference, value, false);
    DebuggerDisplay().notifyWindows(NotifyValuesChanged);
    return true;
}
