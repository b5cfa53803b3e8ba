#include "method/debug/watch_table.h"

#include <algorithm>
#include <cstring>

#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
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
    // What the entry keeps may have changed: its next check reads the value.
    entry.seen.Forget();
    m_runs.clear();
    if (made) {
        if ((made->HasOption() || !made->conditionText.empty()) && Count() < WatchLimit) {
            if ((Count() + 1) * WatchEntrySize > m_room)
                m_room = (Count() + 1) * WatchEntrySize + WatchTableStartRoom;
            m_entries.push_back(std::move(made));
            LinkOwners();
            Refresh(Count());
        }
    } else {
        Refresh(n);
    }
    DebuggerDisplay().notifyWindows(NotifyWatchChanged);
}

void SeenValue::Take(const ValueCell& held) {
    kind = held.Kind();
    type = held.Type();
    subtype = held.Subtype();
    passes = false;
    payload = 0;
    mask = 0;
    if (kind > KindInline ||
        (kind == KindInline && type != TypeNumber && type != TypeInteger && type != TypeBoolean))
        kind = -1;
    if (kind == KindInline) {
        // The bytes of the payload's member that holds the value, in the
        // order the cell keeps them.
        size_t told = type == TypeNumber    ? sizeof(double)
                      : type == TypeInteger ? sizeof(int32_t)
                                            : sizeof(int16_t);
        uint8_t bytes[sizeof(uint64_t)] = {};
        std::fill(bytes, bytes + told, uint8_t{0xFF});
        std::memcpy(&mask, bytes, sizeof mask);
        payload = PayloadBits(held) & mask;
    }
}

namespace {

// The buffer that holds watched variables where a read as stored takes
// each value from its cell without any other step (reached directly,
// without calculated columns, loaded, in its own layout), and its columns
// from the first.
class HoldingBuffer {
public:
    // Found for the entry's reference; false when its value is read
    // otherwise.
    bool Find(WatchEntry& entry) {
        m_buffer = nullptr;
        DataSession* session = CurrentDataSession();
        if (session == nullptr)
            return false;
        ListObject* buffer = session->DirectBuffer(entry.reference, entry.way);
        // Calculated columns are computed on access, a record not current
        // is read first, and an empty cell of an older layout is loaded.
        if (buffer == nullptr || buffer->HasCalculatedColumns() ||
            (buffer->Slot() != nullptr && !buffer->IsCurrent()) || buffer->InAlternateMode())
            return false;
        m_buffer = buffer;
        TakeColumns();
        return true;
    }
    void Forget() { m_buffer = nullptr; }
    bool IsFound() const { return m_buffer != nullptr; }

    // The number of the first entry from the one given on that the check
    // has to look at: the entries passed are the one given (whose buffer
    // this is) and those after it that share its owner; they read their
    // values, test no condition and find their values in their cells as
    // they saw them last, so that there is nothing to do for them. A run
    // passed before from the same entry is passed again at once while the
    // buffer holds the same bytes in its fields' cells and definitions; a
    // run of two or more passed one by one is kept so.
    int32_t PassUnchanged(const std::vector<std::unique_ptr<WatchEntry>>& entries, int32_t from,
                          int32_t count, std::vector<PassedRun>& runs) const {
        PassedRun* kept = nullptr;
        for (PassedRun& run : runs)
            if (run.first == from)
                kept = &run;
        if (kept != nullptr && kept->last <= count && kept->high <= m_count && HoldsAsKept(*kept))
            return kept->last + 1;
        const int16_t columns = m_count;
        const ColumnDefinition* definitions = m_definitions;
        const ValueCell* cells = m_cells;
        int32_t n = from;
        int16_t low = columns;
        int16_t high = 1;
        for (; n <= count; ++n) {
            const WatchEntry& entry = *entries[static_cast<size_t>(n - 1)];
            // A value seen is one its cell held itself (empty, null or
            // inline), so a cell that matches holds its value itself too.
            int16_t field = entry.reference.m_field;
            if ((n > from && !entry.sharesOwner) || !entry.seen.passes || field < 1 || field > columns ||
                !ColumnHoldsItself(definitions[field]) || !entry.seen.Matches(cells[field]))
                break;
            low = std::min(low, field);
            high = std::max(high, field);
        }
        // A run over a few fields spread far apart is not kept: its bytes
        // would cost more than its entries.
        int32_t passed = n - from;
        if (passed >= 2 && high - low < 4 * passed) {
            if (kept == nullptr) {
                runs.emplace_back();
                kept = &runs.back();
            }
            Keep(*kept, from, n - 1, low, high);
        }
        return n;
    }

    // The cell that holds the field's value where it stands, or null. A
    // value still packed in its row is taken into its cell once, as a read
    // through the value's pointer takes it.
    ValueCell* HeldCell(int16_t field) {
        if (field < 1 || field > m_count)
            return nullptr;
        if (HoldsItself(field))
            return &m_cells[field];
        m_buffer->ColumnCell(field, false);
        TakeColumns();
        return field <= m_count && HoldsItself(field) ? &m_cells[field] : nullptr;
    }

private:
    // The bytes of the cells and definitions of the fields low to high.
    const uint8_t* CellBytes(int16_t low) const { return reinterpret_cast<const uint8_t*>(&m_cells[low]); }
    const uint8_t* DefinitionBytes(int16_t low) const {
        return reinterpret_cast<const uint8_t*>(&m_definitions[low]);
    }
    static size_t CellSpan(int16_t low, int16_t high) {
        return sizeof(ValueCell) * static_cast<size_t>(high - low + 1);
    }
    static size_t DefinitionSpan(int16_t low, int16_t high) {
        return sizeof(ColumnDefinition) * static_cast<size_t>(high - low + 1);
    }
    bool HoldsAsKept(const PassedRun& run) const {
        return std::memcmp(CellBytes(run.low), run.cells.data(), run.cells.size()) == 0 &&
               std::memcmp(DefinitionBytes(run.low), run.definitions.data(), run.definitions.size()) == 0;
    }
    void Keep(PassedRun& run, int32_t first, int32_t last, int16_t low, int16_t high) const {
        run.first = first;
        run.last = last;
        run.low = low;
        run.high = high;
        run.cells.assign(CellBytes(low), CellBytes(low) + CellSpan(low, high));
        run.definitions.assign(DefinitionBytes(low), DefinitionBytes(low) + DefinitionSpan(low, high));
    }

    // The arrays of the columns, numbered from 1 (the first slot is there,
    // unused).
    void TakeColumns() {
        m_count = m_buffer->RowColumnCount();
        m_definitions = m_count > 0 ? &m_buffer->ColumnDefinitionOf(0) : nullptr;
        m_cells = m_count > 0 ? &m_buffer->RawCell(0) : nullptr;
    }
    bool HoldsItself(int16_t field) const { return HoldsItself(m_definitions[field], m_cells[field]); }
    // Whether the column's cell holds its value itself (empty, null or
    // inline) as the column declares it, so that ListObject::GetColumnValue
    // as stored shares the cell as it stands. (Tested here, in line, as it
    // is for every watch before every line.)
    static bool HoldsItself(const ColumnDefinition& definition, const ValueCell& cell) {
        return ColumnHoldsItself(definition) && cell.Kind() <= KindInline;
    }
    // Whether the column keeps a value that its cell holds itself as it
    // stands: not rebuilt from the packed row, nor of a type read another
    // way.
    static bool ColumnHoldsItself(const ColumnDefinition& definition) {
        return !definition.reload && definition.valueType != TypeInteger2 &&
               definition.valueType != TypeVariableReference && definition.valueType != TypeObject;
    }

    ListObject* m_buffer = nullptr;
    int16_t m_count = 0;
    ColumnDefinition* m_definitions = nullptr;
    ValueCell* m_cells = nullptr;
};

// What one pass of the checks has found: whether a watch fired, its text
// and its reference.
struct CheckPass {
    bool resuming;
    CountedString& out;
    VariableReference& fired;
    bool anyFired = false;
};

bool IsListOrRow(const ValueCell& value) {
    return value.Type() == TypeList || value.Type() == TypeRow;
}

bool SameWatchedValue(ValueCell& a, ValueCell& b);

// Whether two lists, or two rows, hold the same: as many lines (a list) and
// columns, columns of the same names and types, and the same value in each
// cell. A cell is read through its list, so that a line still packed is
// loaded as any read loads it.
bool SameContents(ValueCell& a, ValueCell& b) {
    if (a.Type() != b.Type())
        return false;
    bool isList = a.Type() == TypeList;
    auto contents = [isList](ValueCell& value) {
        return static_cast<ListObject*>(isList ? value.GetList(false) : value.GetRow(false));
    };
    ListObject* x = contents(a);
    ListObject* y = contents(b);
    if (x == nullptr || y == nullptr || x == y)
        return x == y;
    int16_t columns = x->ColumnCount();
    if (columns != y->ColumnCount() || (isList && x->LineCount() != y->LineCount()))
        return false;
    const DefinitionOperations& definitions = RowServices().definitions;
    for (int16_t column = 1; column <= columns; ++column) {
        FieldType first, second;
        x->ColumnType(column, first);
        y->ColumnType(column, second);
        if (first.valueType != second.valueType || first.subtype != second.subtype ||
            first.length != second.length)
            return false;
        if (x->Definition() != nullptr && y->Definition() != nullptr) {
            String255 firstName, secondName;
            definitions.fieldName(x->Definition(), column, firstName);
            definitions.fieldName(y->Definition(), column, secondName);
            if (!NamesEqual(firstName, secondName, false))
                return false;
        }
    }
    int32_t lines = isList ? x->LineCount() : 1;
    for (int32_t line = 1; line <= lines; ++line) {
        for (int16_t column = 1; column <= columns; ++column) {
            FullValueCell first, second;
            if (isList) {
                x->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, first, false);
                y->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, second, false);
            } else {
                x->GetColumnValue(column, TypeAsStored, 0, first, false);
                y->GetColumnValue(column, TypeAsStored, 0, second, false);
            }
            if (!SameWatchedValue(first, second))
                return false;
        }
    }
    return true;
}

// Whether a watch takes the two values as the same: lists and rows by their
// contents (ValueCell::Compare orders them as numbers, which tells no list
// from another), any other values by their order.
bool SameWatchedValue(ValueCell& a, ValueCell& b) {
    if (IsListOrRow(a) || IsListOrRow(b))
        return IsListOrRow(a) && IsListOrRow(b) && SameContents(a, b);
    return a.Compare(b) == 0;
}

// Takes the entry's current value, from its cell when held is given (what
// the cell holds is then what the entry saw), and compares it with the
// last value and the range; false when the variable is gone.
[[gnu::noinline]] bool TakeCurrentValue(WatchEntry& entry, ValueCell* held, CheckPass& pass) {
    FullValueCell current;
    SeenValue now;
    if (held != nullptr) {
        now.Take(*held);
        current.Assign(*held);
    } else {
        ReadValue(entry.reference, current);
    }
    // The variable is gone (a local of a method that ended).
    if (IsEmptyValue(current))
        return false;
    if (entry.change || entry.once) {
        // A list or row read as stored may be the variable's own: the copy
        // the last value keeps is made now, so that the comparison reads
        // the copy and leaves the variable's list as it stands.
        if (IsListOrRow(current))
            current.MakeIndependent();
        if (!IsEmptyValue(entry.lastValue) && !pass.resuming && !SameWatchedValue(current, entry.lastValue) &&
            !pass.anyFired) {
            TextWithName(TextWatchChanged, entry.reference, pass.out);
            pass.fired.Assign(entry.reference);
            entry.once = false;
            pass.anyFired = true;
        }
        entry.lastValue.Assign(current);
    }
    if (entry.minMax) {
        if (IsEmptyValue(entry.minimum) || current.Compare(entry.minimum) < 0)
            entry.minimum.Assign(current);
        if (IsEmptyValue(entry.maximum) || current.Compare(entry.maximum) > 0)
            entry.maximum.Assign(current);
    }
    // What the cell held is now in the last value and the range; a value
    // read otherwise is compared the ordinary way again.
    now.passes = now.kind >= 0 && !entry.condition && entry.reference.m_group != GroupMethodLocals;
    entry.seen = now;
    return true;
}

// Evaluates the entry's condition in the scope; it fires when it turned
// true.
[[gnu::noinline]] void TestCondition(WatchEntry& entry, const ItemAddress& scope, CheckPass& pass) {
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
        if (!pass.resuming && !pass.anyFired) {
            TextWithName(TextWatchConditionTrue, entry.reference, pass.out);
            entry.armed = false;
            pass.fired.Assign(entry.reference);
            pass.anyFired = true;
        }
    } else if (!entry.armed && !isTrue) {
        entry.armed = true;
    }
}

} // namespace

bool WatchTable::Check(bool resuming, const ItemAddress& scope, CountedString& out,
                       VariableReference& fired) {
    CheckPass pass{resuming, out, fired};
    // The buffer found for the entry before, while nothing ran since that
    // could change the buffers (a value read the ordinary way, a condition
    // evaluated).
    HoldingBuffer holding;
    // The count is taken again after anything that could change the table.
    for (int32_t n = 1, count = Count(); n <= count; ++n) {
        WatchEntry& entry = Entry(n);
        if (!entry.sharesOwner)
            holding.Forget();
        // A local of a method that ended: its context's id names nothing.
        if (entry.reference.m_group == GroupMethodLocals &&
            !ExecutionContext::IsExecutionContext(entry.reference.m_word1)) {
            Remove(n--);
            count = Count();
            holding.Forget();
            continue;
        }
        if (entry.ReadsValue()) {
            // Most lines leave a watched value as it was: that is seen in
            // the cell that holds it, without a copy, and the entries with
            // nothing to do from this one on are passed in one go; the
            // check goes on at the first one that has.
            bool found = holding.IsFound() || holding.Find(entry);
            if (found && entry.seen.passes) {
                int32_t next = holding.PassUnchanged(m_entries, n, count, m_runs);
                if (next > n) {
                    n = next - 1;
                    continue;
                }
            }
            ValueCell* held = found ? holding.HeldCell(entry.reference.m_field) : nullptr;
            if (held == nullptr || !entry.seen.Matches(*held)) {
                holding.Forget();
                ForgetRunsWith(n);
                bool kept = TakeCurrentValue(entry, held, pass);
                if (!kept)
                    Remove(n--);
                count = Count();
                if (!kept)
                    continue;
            }
        }
        if (entry.condition && !entry.conditionText.empty()) {
            holding.Forget();
            TestCondition(entry, scope, pass);
            count = Count();
        }
    }
    return pass.anyFired;
}

void WatchTable::Refresh(int32_t n) {
    m_runs.clear();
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
        entry.seen.Forget();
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
        m_runs.clear();
        m_room = WatchTableStartRoom;
        return;
    }
    m_entries.erase(m_entries.begin() + (n - 1));
    LinkOwners();
}

void WatchTable::ForgetRunsWith(int32_t n) {
    std::erase_if(m_runs, [n](const PassedRun& run) { return run.first <= n && n <= run.last; });
}

void WatchTable::LinkOwners() {
    m_runs.clear();
    const VariableReference* before = nullptr;
    for (auto& entry : m_entries) {
        const VariableReference& reference = entry->reference;
        bool plain = reference.m_ownerObject == nullptr && reference.m_dataFile == nullptr;
        entry->sharesOwner = plain && before != nullptr && reference.m_group == before->m_group &&
                             reference.m_library == before->m_library &&
                             reference.m_word1 == before->m_word1 && reference.m_word2 == before->m_word2;
        before = plain ? &reference : nullptr;
        // Whether the entry is passed with those before it was taken with
        // its value.
        entry->seen.Forget();
    }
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
