#include "method/debug/watch_table.h"

#include <algorithm>

#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/run/execution_context.h"
#include "method/run/run_services.h"

namespace {

// The notification all windows get when a watch changed.
// The longest value text a trace line shows, and a menu item.
constexpr int32_t TraceValueWidth = 200;
constexpr int32_t MenuValueWidth = 40;

bool IsEmptyValue(const ValueCell& value) {
    return value.Type() == TypeEmpty;
}

void Empty(FullValueCell& value) {
    value.SetEmptyOfType(TypeEmpty, SubtypeNotGiven);
}

void ReadValue(VariableReference& reference, FullValueCell& out) {
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
}

// A resource text with the reference's name in place of its "$".
void TextWithName(int32_t number, const VariableReference& reference, CountedString& out) {
    LoadResourceText(number, out);
    String255 name;
    GetVariableBareName(reference, name);
    out.SubstituteDollar(name);
}

void TraceValue(const WatchSinks& sinks, int32_t text, const VariableReference& reference, ValueCell& value) {
    if (sinks.trace == nullptr)
        return;
    String255 first;
    TextWithName(text, reference, first);
    String255 second;
    StoredValueText(value, TraceValueWidth, second);
    sinks.trace(first, second);
}

} // namespace

void StoredValueText(ValueCell& value, int32_t width, CountedString& out) {
    value.FormatText(out, false);
    if (out.Length() > width)
        out.SetLength(width);
}

int32_t WatchTable::Find(const VariableReference& reference) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->reference.Equals(reference, true))
            return static_cast<int32_t>(i) + 1;
    return 0;
}

void WatchTable::Operation(int32_t code, const std::vector<uint8_t>& text, const VariableReference& reference,
                           const WatchSinks& sinks) {
    int32_t n = Find(reference);
    std::unique_ptr<WatchEntry> made;
    if (n == 0) {
        made = std::make_unique<WatchEntry>();
        made->reference.Assign(reference);
        Empty(made->lastValue);
        Empty(made->minimum);
        Empty(made->maximum);
    }
    WatchEntry& entry = made ? *made : Entry(n);
    switch (code) {
    case WatchChangeOn:
        if (!entry.change) {
            entry.once = false;
            Empty(entry.lastValue);
        }
        entry.change = true;
        break;
    case WatchChangeOff:
        entry.change = false;
        entry.once = false;
        break;
    case WatchConditionOn:
        entry.condition = true;
        entry.armed = false;
        break;
    case WatchConditionOff:
        entry.condition = false;
        entry.armed = false;
        break;
    case WatchMinMaxOn:
        if (!entry.minMax) {
            Empty(entry.minimum);
            Empty(entry.maximum);
        }
        entry.minMax = true;
        break;
    case WatchMinMaxOff:
        entry.minMax = false;
        Empty(entry.minimum);
        Empty(entry.maximum);
        break;
    case WatchKeepOn:
    case WatchKeepOff:
        entry.keep = code == WatchKeepOn;
        break;
    case WatchTraceValue:
    case WatchTraceAll: {
        FullValueCell value;
        ReadValue(entry.reference, value);
        TraceValue(sinks, TextWatchValue, entry.reference, value);
        if (code == WatchTraceAll && entry.minMax) {
            TraceValue(sinks, TextWatchMinimum, entry.reference, entry.minimum);
            TraceValue(sinks, TextWatchMaximum, entry.reference, entry.maximum);
        }
        break;
    }
    case WatchTraceMinimum:
    case WatchShowMinimum:
        if (entry.minMax)
            TraceValue(sinks, TextWatchMinimum, entry.reference, entry.minimum);
        break;
    case WatchTraceMaximum:
    case WatchShowMaximum:
        if (entry.minMax)
            TraceValue(sinks, TextWatchMaximum, entry.reference, entry.maximum);
        break;
    case WatchOpenValueWindow:
    case WatchOpenValueList:
        if (sinks.openWindow != nullptr)
            sinks.openWindow(code, entry.reference);
        break;
    case WatchForgetLastValue:
        Empty(entry.lastValue);
        break;
    case WatchSetCondition:
        entry.conditionText = text;
        entry.armed = false;
        break;
    case WatchToggleChange:
        entry.change = !entry.change;
        entry.once = false;
        Empty(entry.lastValue);
        break;
    case WatchToggleOnce:
        entry.once = !entry.once;
        entry.change = false;
        Empty(entry.lastValue);
        break;
    case WatchToggleCondition:
        entry.condition = !entry.condition;
        entry.armed = false;
        if (entry.condition && entry.conditionText.empty() && sinks.openWindow != nullptr)
            sinks.openWindow(code, entry.reference);
        break;
    case WatchEditCondition:
        entry.condition = true;
        entry.armed = false;
        if (sinks.openWindow != nullptr)
            sinks.openWindow(WatchToggleCondition, entry.reference);
        break;
    case WatchToggleMinMax:
        entry.minMax = !entry.minMax;
        Empty(entry.minimum);
        Empty(entry.maximum);
        break;
    case WatchToggleKeep:
        entry.keep = !entry.keep;
        break;
    case WatchClearMinMax:
        Empty(entry.minimum);
        Empty(entry.maximum);
        break;
    default:
        break;
    }
    if (made) {
        if ((made->HasOption() || !made->conditionText.empty()) && Count() < WatchLimit) {
            if ((Count() + 1) * WatchEntrySize > m_room)
                m_room = (Count() + 1) * WatchEntrySize + WatchTableStartRoom;
            m_entries.push_back(std::move(made));
            Refresh(Count());
        }
    } else {
        Refresh(n);
    }
    DebuggerDisplay().notifyWindows(NotifyWatchChanged);
}

namespace {

// The cell of the column when it holds its value itself (empty, null or
// inline), read as stored without any other step; null otherwise.
ValueCell* SelfContainedCell(ListObject& buffer, int16_t field) {
    if (field > buffer.RowColumnCount())
        return nullptr;
    const ColumnDefinition& definition = buffer.ColumnDefinitionOf(field);
    if (definition.reload || definition.valueType == TypeInteger2 ||
        definition.valueType == TypeVariableReference || definition.valueType == TypeObject)
        return nullptr;
    ValueCell& cell = buffer.RawCell(field);
    return cell.Kind() <= KindInline ? &cell : nullptr;
}

// The buffers the watches of one check reach: the buffer found for one
// variable serves the next variable of the same owner and group, as long as
// nothing ran in between that could change the buffers (a value read the
// ordinary way, a condition evaluated).
class CheckBuffers {
public:
    explicit CheckBuffers(DataSession* session) : m_session(session) {}
    void Forget() { m_buffer = nullptr; }
    // The cell that holds the watched value where it stands, when the
    // variable is reached directly and its value is held in its cell; null
    // when it is read otherwise.
    ValueCell* HeldCell(WatchEntry& entry) {
        const VariableReference& reference = entry.reference;
        int16_t field = reference.m_field;
        if (m_session == nullptr || field < 1)
            return nullptr;
        ListObject* buffer = nullptr;
        if (m_buffer != nullptr && reference.m_group == m_group &&
            reference.m_library == m_address.m_library && reference.m_word1 == m_address.m_word1 &&
            reference.m_word2 == m_address.m_word2 && reference.m_ownerObject == nullptr &&
            reference.m_dataFile == nullptr) {
            buffer = m_buffer;
        } else {
            buffer = m_session->DirectBuffer(entry.reference, entry.way);
            if (buffer == nullptr || buffer->HasCalculatedColumns()) {
                m_buffer = nullptr;
                return nullptr;
            }
            m_buffer = buffer;
            m_address.Copy(reference);
            m_group = reference.m_group;
        }
        ValueCell* cell = SelfContainedCell(*buffer, field);
        // A value still packed in its row is taken into its cell once, as a
        // read through the value's pointer takes it.
        if (cell == nullptr) {
            buffer->ColumnCell(field, false);
            cell = SelfContainedCell(*buffer, field);
        }
        return cell;
    }

private:
    DataSession* m_session;
    ListObject* m_buffer = nullptr;
    ItemAddress m_address;
    int32_t m_group = 0;
};

// Whether the value is exactly the one the entry saw at its last check, so
// that neither a change nor the smallest and largest value can have moved.
// Only values held whole in their cells are told apart so; any other goes
// the ordinary way.
bool SeenBefore(WatchEntry& entry, ValueCell& held) {
    const ValueCell& last = entry.lastValue;
    if (!(entry.change || entry.once) || IsEmptyValue(last))
        return false;
    if (entry.minMax && (IsEmptyValue(entry.minimum) || IsEmptyValue(entry.maximum)))
        return false;
    if (held.Kind() != last.Kind() || held.Type() != last.Type() || held.Subtype() != last.Subtype())
        return false;
    // An empty or null value of the type is all there is to it.
    if (held.Kind() != KindInline)
        return true;
    switch (held.Type()) {
    case TypeNumber:
        return held.InlineNumber() == last.InlineNumber();
    case TypeInteger:
        return held.InlineInteger() == last.InlineInteger();
    case TypeBoolean:
        return held.InlineBoolean() == last.InlineBoolean();
    default:
        return false;
    }
}

} // namespace

bool WatchTable::Check(bool resuming, const ItemAddress& scope, CountedString& out,
                       VariableReference& fired) {
    bool anyFired = false;
    CheckBuffers buffers(CurrentDataSession());
    for (int32_t n = 1; n <= Count(); ++n) {
        WatchEntry& entry = Entry(n);
        // A local of a method that ended: its context's id names nothing.
        if (entry.reference.m_group == GroupMethodLocals &&
            !ExecutionContext::IsExecutionContext(entry.reference.m_word1)) {
            Remove(n--);
            continue;
        }
        if (entry.change || entry.once || entry.minMax) {
            // Most lines leave a watched value as it was: that is seen in
            // the cell that holds it, without a copy.
            ValueCell* held = buffers.HeldCell(entry);
            if (held == nullptr || !SeenBefore(entry, *held)) {
                buffers.Forget();
                FullValueCell current;
                if (held != nullptr)
                    current.Assign(*held);
                else
                    ReadValue(entry.reference, current);
                // The variable is gone (a local of a method that ended).
                if (IsEmptyValue(current)) {
                    Remove(n--);
                    continue;
                }
                if (entry.change || entry.once) {
                    if (!IsEmptyValue(entry.lastValue) && !resuming &&
                        current.Compare(entry.lastValue) != 0 && !anyFired) {
                        TextWithName(TextWatchChanged, entry.reference, out);
                        fired.Assign(entry.reference);
                        entry.once = false;
                        anyFired = true;
                    }
                    entry.lastValue.Assign(current);
                }
                if (entry.minMax) {
                    if (IsEmptyValue(entry.minimum) || current.Compare(entry.minimum) < 0)
                        entry.minimum.Assign(current);
                    if (IsEmptyValue(entry.maximum) || current.Compare(entry.maximum) > 0)
                        entry.maximum.Assign(current);
                }
            }
        }
        if (entry.condition && !entry.conditionText.empty()) {
            buffers.Forget();
            FullValueCell result;
            EvaluateCompiledCalculation(scope, 1, entry.conditionText.data(),
                                        static_cast<int32_t>(entry.conditionText.size()), TypeAsStored,
                                        SubtypeNotGiven, result, false);
            double number = 0;
            int16_t decimals = 0;
            bool ok = false;
            result.GetNumber(number, decimals, ok);
            bool isTrue = ok && number != 0;
            if (entry.armed && isTrue) {
                if (!resuming && !anyFired) {
                    TextWithName(TextWatchConditionTrue, entry.reference, out);
                    entry.armed = false;
                    fired.Assign(entry.reference);
                    anyFired = true;
                }
            } else if (!entry.armed && !isTrue) {
                entry.armed = true;
            }
        }
    }
    return anyFired;
}

void WatchTable::Refresh(int32_t n) {
    int32_t first = n == 0 ? 1 : n;
    int32_t last = n == 0 ? Count() : n;
    DataContext* context = CurrentDataContext();
    for (int32_t i = last; i >= first; --i) {
        WatchEntry& entry = Entry(i);
        if ((context != nullptr && !context->IsReferenceValid(entry.reference)) ||
            (!entry.HasOption() && entry.conditionText.empty())) {
            Remove(i);
            continue;
        }
        if (!entry.change && !entry.once)
            Empty(entry.lastValue);
        if (!entry.minMax) {
            Empty(entry.minimum);
            Empty(entry.maximum);
        }
    }
}

void WatchTable::Remove(int32_t n) {
    if (n == 0) {
        m_entries.clear();
        m_room = WatchTableStartRoom;
        return;
    }
    m_entries.erase(m_entries.begin() + (n - 1));
}

void WatchTable::ClearStops() {
    for (auto& entry : m_entries) {
        entry->change = false;
        entry->once = false;
    }
    Refresh(0);
}

std::string WatchTable::Marks(const VariableReference& reference) const {
    int32_t n = Find(reference);
    if (n == 0)
        return std::string();
    const WatchEntry& entry = *m_entries[static_cast<size_t>(n - 1)];
    String255 marks;
    LoadResourceText(TextWatchMarks, marks);
    auto mark = [&](bool on, int32_t position) {
        return static_cast<char>(on && marks.Length() >= position ? marks.Text()[position - 1]
                                                                  : WatchMarkOff);
    };
    std::string out;
    out += entry.change ? mark(true, 3) : mark(entry.once, 4);
    out += mark(entry.condition, 5);
    out += mark(entry.minMax, 6);
    return out;
}

std::vector<WatchMenuItem> WatchTable::BuildMenu(const VariableReference& reference,
                                                 bool conditionsDisabled) {
    int32_t n = Find(reference);
    WatchEntry* entry = n > 0 ? &Entry(n) : nullptr;
    std::vector<WatchMenuItem> items;
    auto add = [&](int32_t command, int32_t text, bool checked) {
        WatchMenuItem item;
        item.command = command;
        String255 loaded;
        LoadResourceText(text, loaded);
        item.text = loaded.CText();
        item.checked = checked;
        items.push_back(item);
        return &items.back();
    };
    add(WatchToggleChange, TextWatchMenuFirst, entry != nullptr && entry->change);
    add(WatchToggleOnce, TextWatchMenuFirst + 1, entry != nullptr && entry->once);
    add(WatchToggleCondition, TextWatchMenuFirst + 2, entry != nullptr && entry->condition)->enabled =
        !conditionsDisabled;
    add(WatchEditCondition, TextWatchMenuFirst + 3, false)->enabled = !conditionsDisabled;
    add(WatchToggleMinMax, TextWatchMenuFirst + 4, entry != nullptr && entry->minMax);
    add(WatchToggleKeep, TextWatchMenuFirst + 5, entry != nullptr && entry->keep);
    if (entry != nullptr && entry->minMax && !IsEmptyValue(entry->minimum) && !IsEmptyValue(entry->maximum)) {
        add(WatchClearMinMax, TextWatchMenuFirst + 6, false);
        String255 value;
        StoredValueText(entry->minimum, MenuValueWidth, value);
        add(WatchShowMinimum, TextWatchMenuFirst + 7, false)->text += value.CText();
        StoredValueText(entry->maximum, MenuValueWidth, value);
        add(WatchShowMaximum, TextWatchMenuFirst + 8, false)->text += value.CText();
    }
    return items;
}
