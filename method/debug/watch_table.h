// The debugger's watches: options attached to one variable or field. A
// watch stops the method when the value changes (each time, or once), when
// a condition goes from false to true, or keeps the smallest and largest
// value seen. The debugger checks every watch before each line.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"

class CountedString;

// The most watches the table holds.
constexpr int32_t WatchLimit = 3000;
// The size of one entry in the table's room, and the room a new table
// starts with, in bytes.
constexpr int32_t WatchEntrySize = 72;
constexpr int32_t WatchTableStartRoom = 100;

// The watch operations.
constexpr int32_t WatchChangeOn = 101;
constexpr int32_t WatchChangeOff = 102;
constexpr int32_t WatchConditionOn = 103;
constexpr int32_t WatchConditionOff = 104;
constexpr int32_t WatchMinMaxOn = 105;
constexpr int32_t WatchMinMaxOff = 106;
constexpr int32_t WatchKeepOn = 107;
constexpr int32_t WatchKeepOff = 108;
constexpr int32_t WatchTraceValue = 109;
constexpr int32_t WatchTraceMinimum = 110;
constexpr int32_t WatchTraceMaximum = 111;
constexpr int32_t WatchTraceAll = 112;
// The notification every window gets when a watch changed.
constexpr int32_t NotifyWatchChanged = 17;
constexpr int32_t WatchOpenValueWindow = 113;
constexpr int32_t WatchOpenValueList = 114;
constexpr int32_t WatchForgetLastValue = 198;
constexpr int32_t WatchSetCondition = 199;
constexpr int32_t WatchToggleChange = 3461;
constexpr int32_t WatchToggleOnce = 3462;
constexpr int32_t WatchToggleCondition = 3463;
constexpr int32_t WatchEditCondition = 3464;
constexpr int32_t WatchToggleMinMax = 3465;
constexpr int32_t WatchToggleKeep = 3466;
constexpr int32_t WatchClearMinMax = 3468;
constexpr int32_t WatchShowMinimum = 3469;
constexpr int32_t WatchShowMaximum = 3470;

// Texts of the watches.
constexpr int32_t TextWatchChanged = 20065;
constexpr int32_t TextWatchConditionTrue = 20066;
constexpr int32_t TextWatchValue = 20057;
constexpr int32_t TextWatchMinimum = 20058;
constexpr int32_t TextWatchMaximum = 20059;
constexpr int32_t TextWatchMenuFirst = 20361;
// The characters of the watch marks: the third for change, the fourth for
// once, the fifth for a condition, the sixth for min and max.
constexpr int32_t TextWatchMarks = 20020;
// A mark that is off.
constexpr uint8_t WatchMarkOff = 160;

// What a check saw of a watched value where it is held: the kind, type
// and subtype of its cell and, for an inline number, integer or flag, the
// payload (an empty or null value has none). A cell that holds the same is
// the same value. A list or row that holds anything is held through a
// pointer, so it is never taken as seen: its contents are compared at
// every check.
struct SeenValue {
    // The kind of the cell seen (empty, null or inline); -1 when nothing is.
    int32_t kind = -1;
    int32_t type = 0;
    uint8_t subtype = 0;
    // The entry may be passed together with the entries around it that
    // share its owner while its value stands as seen: it tests no condition
    // and is no local. Set when the value is taken, so that whatever
    // changes the entry forgets it with the value.
    bool passes = false;
    // The payload's bytes as the cell holds them, and which of them tell
    // the value (all of a number, the first four of an integer, the first
    // two of a flag, none of an empty or null value).
    uint64_t payload = 0;
    uint64_t mask = 0;

    // Takes the value when its cell tells it whole; forgets otherwise.
    void Take(const ValueCell& held);
    void Forget() {
        kind = -1;
        passes = false;
    }
    bool Matches(const ValueCell& held) const {
        return held.Kind() == kind && held.Type() == type && held.Subtype() == subtype &&
               ((PayloadBits(held) ^ payload) & mask) == 0;
    }
    // The payload's first eight bytes, whatever the cell holds.
    static uint64_t PayloadBits(const ValueCell& held) {
        return std::bit_cast<uint64_t>(held.InlineNumber());
    }
};

struct WatchEntry {
    WatchEntry() { reference.Reset(); }
    ~WatchEntry() { reference.Clear(); }
    WatchEntry(const WatchEntry&) = delete;
    WatchEntry& operator=(const WatchEntry&) = delete;

    bool HasOption() const { return change || once || condition || minMax || keep; }
    // Whether a check reads the value.
    bool ReadsValue() const { return change || once || minMax; }

    VariableReference reference;
    bool change = false;
    bool once = false;
    bool condition = false;
    bool minMax = false;
    bool armed = false;
    bool keep = false;
    // The reference names the same owner and group as the entry before it,
    // so the buffer found for that one holds this one's variable too.
    bool sharesOwner = false;
    // The value the last check saw in the variable's cell, after which
    // nothing changed the entry: while the cell holds the same, the last
    // value, the smallest and the largest already account for it. (Kept
    // beside the options, which each check reads too.)
    SeenValue seen;
    FullValueCell lastValue;
    FullValueCell minimum;
    FullValueCell maximum;
    // The condition's stored calculation.
    std::vector<uint8_t> conditionText;
    // The way to the buffer that holds the variable, kept from one check to
    // the next.
    DirectValueSlot way;
};

// A run of entries that the check passed together, the entries first to
// last: they share one owner's buffer, and every one found its value in its
// cell as it saw it last. Kept with the bytes of the cells and column
// definitions of their fields (low to high) as they stood then: while the
// buffer holds the same bytes there, each of them would find the same
// again. Any change of an entry forgets the runs that hold it.
struct PassedRun {
    int32_t first = 0;
    int32_t last = 0;
    int16_t low = 0;
    int16_t high = 0;
    std::vector<uint8_t> cells;
    std::vector<uint8_t> definitions;
};

// One item of the watch part of a value popup.
struct WatchMenuItem {
    int32_t command = 0;
    std::string text;
    bool checked = false;
    bool enabled = true;
};

// What the watches ask of the rest of the debugger.
struct WatchSinks {
    // Writes a line to the trace window.
    void (*trace)(const CountedString& first, const CountedString& second) = nullptr;
    // Opens a window of the reference: 113 its value window, 114 its value
    // list, 3463 the condition window.
    void (*openWindow)(int32_t operation, const VariableReference& reference) = nullptr;
};

class WatchTable {
public:
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Entry n, from 1.
    WatchEntry& Entry(int32_t n) { return *m_entries[static_cast<size_t>(n - 1)]; }
    // The number of the reference's entry, or 0.
    int32_t Find(const VariableReference& reference) const;
    int32_t Room() const { return m_room; }

    // Applies the operation to the reference's watch (started empty when it
    // has none); a new entry is kept only when it ends up with an option or
    // a condition, and while fewer than 3000 exist. The scope evaluates the
    // value shown by the trace operations.
    void Operation(int32_t code, const std::vector<uint8_t>& text, const VariableReference& reference,
                   const WatchSinks& sinks);
    // Checks every watch before a line; true when one fired, its text in
    // out and its reference in fired. Resuming, a change or a condition
    // does not fire (the change that stopped before is taken as seen).
    bool Check(bool resuming, const ItemAddress& scope, CountedString& out, VariableReference& fired);
    // Tidies entry n, or every entry with 0: a reference that no longer
    // names anything, or an entry without any option, goes; a value that no
    // option keeps is emptied.
    void Refresh(int32_t n);
    // Removes entry n, or every entry with 0.
    void Remove(int32_t n);
    // Clears the stop options (change and once) of every watch.
    void ClearStops();
    // The three watch marks of the reference (change or once, condition,
    // min and max), a non-breaking space for each that is off; empty when
    // the reference is not watched.
    std::string Marks(const VariableReference& reference) const;
    // The watch items of a value popup of the reference; the condition
    // items are disabled when conditionsDisabled.
    std::vector<WatchMenuItem> BuildMenu(const VariableReference& reference, bool conditionsDisabled);

private:
    // Marks which entries share the owner of the entry before them, after
    // the entries changed.
    void LinkOwners();
    // Forgets the runs passed together that hold entry n.
    void ForgetRunsWith(int32_t n);

    std::vector<std::unique_ptr<WatchEntry>> m_entries;
    std::vector<PassedRun> m_runs;
    int32_t m_room = WatchTableStartRoom;
};

// The display text of a value, at most width characters.
void StoredValueText(ValueCell& value, int32_t width, CountedString& out);
