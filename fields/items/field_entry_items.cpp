/*
 * Lets notation read, assign, add, walk and remove the entries of a repeating-row field's two
 * entry arrays. A FieldEntryItem keeps only an address (owner, field, number, array), so a request
 * for colour, line style, flag or position opens the class rows anew through EntryRows and parses
 * them into a RowLayoutEdit. Group requests go from AnswerFieldEntryGroup to a short-lived
 * FieldEntryGroup, which works on the iterator it is handed. Both paths write a change in the same
 * order: the layout goes back into the iterator, then the class is saved or the open window's
 * field rebuilt.
 */
#include "fields/items/field_entry_items.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "fields/items/row_layout_edit.h"
#include "fields/items/window_instance_items.h"
#include "fields/row_layout_text.h"
#include "library/manage/style_value.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_member_item.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/visual_object.h"
#include "windows/window_instance.h"

namespace {

constexpr int16_t EntryNumbers[] = {EntryPropertyField,
                                    EntryPropertyArray,
                                    EntryPropertyFlag,
                                    EntryPropertyPosition,
                                    EntryPropertyLineStyle,
                                    EntryPropertyColour,
                                    0};
const PropertyTable& EntryTable() {
    static const PropertyTable table = MakeKindPropertyTable(EntryNumbers);
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestAvailable = 11;
constexpr int16_t PropertyContainer = 24;
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
constexpr int32_t EntryAddArgumentCounts = 0x0201;
constexpr int32_t TextAddEntryDescription = 927;
constexpr int32_t LastEntryStyle = 16;
// Entries of the second array carry this flag byte.
constexpr uint8_t SecondArrayFlag = 2;

// The library and class of an iterator's class address.
void ClassOf(const ClassObjectIterator& it, Library*& library, int32_t& classItem) {
    // Both results are cleared before the lookup, so they hold null and 0 if it fills nothing in.
    VariableReference reference;
    reference.Init();
    reference.SetAddress(it.GetClassAddress());
    library = nullptr;
    classItem = 0;
    reference.GetLibraryItem(library, classItem);
}

// The class rows of an entry's field for one request: the open window's
// working copy, or the class; on the field when it is still there.
class EntryRows {
public:
    // A window takes precedence over the class. With neither a window nor a live class no iterator
    // is made, so Iterator() may be called only after IsOpen() has answered true.
    EntryRows(const FieldEntryItemState& state, WindowInstance* window) {
        if (window != nullptr) {
            m_iterator = std::make_unique<ClassObjectIterator>();
            m_open = m_iterator->CopyFrom(window->WorkingCopy()) == 0 && m_iterator->Content() != nullptr;
        } else if (IsLiveClass(state.m_library, state.m_class)) {
            int16_t error = 0;
            m_iterator = std::make_unique<ClassObjectIterator>(state.m_library, state.m_class, false, &error);
            m_open = error == 0 && m_iterator->Content() != nullptr;
            m_class = true;
        }
        if (!m_open)
            return;
        // The field by its index, else found again by its ident.
        ClassObjectIterator& it = *m_iterator;
        // The index is trusted only while the ident there still matches; otherwise the field has
        // moved, and the ident finds it at its new index. An ident of 0 cannot be searched for, so
        // such a field is found by index or not at all.
        if (!(it.SeekIndex(state.m_field) && it.CurrentFieldIdent() == state.m_fieldIdent) &&
            !(state.m_fieldIdent != 0 && it.SeekFieldIdent(state.m_fieldIdent)))
            m_open = false;
        m_open = m_open && it.IsRepeatingRowField();
    }
    ~EntryRows() {
        // The iterator is closed even when opening failed part way; it is null only when there was
        // nothing to open.
        if (m_iterator != nullptr)
            m_iterator->Close();
    }
    bool IsOpen() const { return m_open; }
    ClassObjectIterator& Iterator() { return *m_iterator; }
    // Does nothing for an open window, whose caller rebuilds the field instead.
    void Save() {
        if (m_class)
            m_iterator->Save(true);
    }

private:
    std::unique_ptr<ClassObjectIterator> m_iterator;
    bool m_open = false;
    bool m_class = false;
};

// A stored style value of a kind (1 colour, 4 line style) in an entry word.
int32_t StyleOfWord(int16_t kind, uint32_t word) {
    StyleValue style;
    style.UnpackFontWord(kind, word);
    return style.a;
}
// The word is passed by value, so nothing changes in the layout until the caller stores the word
// returned here.
uint32_t WordWithStyle(int16_t kind, uint32_t word, int32_t value) {
    StyleValue style;
    style.kind = kind;
    style.a = value;
    style.PackFontWord(kind, word);
    return word;
}

// Serves one group request. It holds references to the caller's iterator and to the record's
// caller address, so it must not outlive either, and it parses the layout once, when it is made.
class FieldEntryGroup : public MemberGroup {
public:
    FieldEntryGroup(ClassObjectIterator& it, WindowInstance* window, NotationItem* owner, bool first,
                    NotationCallRecord& record)
        : m_it(it), m_window(window), m_owner(owner), m_first(first), m_caller(*record.caller), m_layout(it) {
        ClassOf(it, m_library, m_class);
        m_field = it.CurrentIndex();
        m_ident = it.CurrentFieldIdent();
    }

    int32_t MemberKind() const override { return NotationFieldEntryItem; }
    // Nothing is handled when the layout did not parse, so the methods below can count and edit
    // entries without testing again. Entries have no names, and walking goes forward only.
    bool Handles(int16_t member) const override {
        return m_layout.IsParsed() && member != MemberByName && member != MemberPrevious;
    }
    int32_t AddArgumentCounts() const override { return EntryAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddEntryDescription; }
    // Add works out the place itself from the entry's position.
    bool AddNeedsPosition() const override { return false; }
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        NotationItem* field = m_window != nullptr
                                  ? MakeFieldInstanceItem(m_caller, m_window, m_field, false, nullptr, 0)
                                  : MakeClassMemberItem(m_caller, m_library, m_class, MemberOfWindowClass,
                                                        m_field, false, nullptr, 0);
        // The group item is reached as a child of a field item made for it, so the field comes
        // first in the chain.
        NotationItem* group = field->FindChild(m_caller, groupCode, false);
        if (group == nullptr)
            FatalOutOfMemory();
        return group;
    }
    // The kind is tested before the cast; Next and Remove cast without a test and depend on being
    // given a FieldEntryItem.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationFieldEntryItem)
            return false;
        FieldEntryItem probe(State());
        return static_cast<FieldEntryItem*>(item)->SameContainer(probe);
    }
    // Entries are numbered from 1, while the layout counts them from 0. The range is checked
    // before the number is narrowed to 16 bits.
    NotationItem* FindByNumber(int32_t k, NotationCallRecord&) override {
        return k >= 1 && k <= m_layout.EntryCount(m_first) ? Member(static_cast<int16_t>(k)) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override {
        return m_layout.EntryCount(m_first) > 0 ? Member(1) : nullptr;
    }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        // The sum is made in 32 bits, so number 32767 gives 32768 and fails the range check rather
        // than wrapping to a negative number.
        const int32_t k = static_cast<FieldEntryItem*>(member)->Number() + 1;
        return k >= 1 && k <= m_layout.EntryCount(m_first) ? Member(static_cast<int16_t>(k)) : nullptr;
    }
    // Takes the position from argument first and, for the first array, a flag from the argument
    // after it. The answer is an item for the new entry under the number it received.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        int32_t position = EvaluateCallArgumentAsInteger(m_owner, first, record);
        // The second array is addressed from the start of the third part but stored from the start
        // of the field: with that part at 200, a given 50 is stored as 250.
        if (!m_first)
            position += m_layout.PartStart(3);
        // A position out of range is moved to the nearest limit here, whereas assigning one to an
        // existing entry is refused.
        position = std::clamp(position, 0, LayoutPositionLimit);
        uint8_t flag = SecondArrayFlag;
        // The stored byte is the reverse of the argument: nonzero stores 0, and zero or a missing
        // argument stores 1. InvokeProperty reads the flag back the same way round.
        if (m_first)
            flag = GetCallArgumentCount(record) > first &&
                           EvaluateCallArgumentAsInteger(m_owner, first + 1, record) != 0
                       ? 0
                       : 1;
        const int32_t count = m_layout.EntryCount(m_first);
        int32_t at = 0;
        // Finds the first entry beyond the new position, so equal positions keep the new entry
        // last. Adding 20 to 10, 20, 30 stops at index 2, and the entry becomes number 3.
        while (at < count && m_layout.EntryPosition(m_first, at) <= position)
            ++at;
        m_layout.InsertEntry(m_first, at);
        m_layout.SetEntryPosition(m_first, at, position);
        m_layout.SetEntryByte(m_first, at, StoredRuleStyle, flag);
        Store();
        return Member(static_cast<int16_t>(at + 1));
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int32_t k = static_cast<FieldEntryItem*>(member)->Number();
        if (k < 1 || k > m_layout.EntryCount(m_first))
            return false;
        // Later entries move down by one. Items hold a number and not the entry itself, so after
        // entry 2 is removed an item made for entry 3 stands for what was entry 4.
        m_layout.RemoveEntry(m_first, k - 1);
        Store();
        return true;
    }

private:
    // A window's entries carry no library or class, because the window and its serial identify the
    // owner. The number stays 0 until Member sets it.
    FieldEntryItemState State() const {
        FieldEntryItemState state;
        state.m_library = m_window != nullptr ? nullptr : m_library;
        state.m_class = m_window != nullptr ? 0 : m_class;
        state.m_field = m_field;
        state.m_fieldIdent = m_ident;
        state.m_first = m_first;
        state.m_window = m_window;
        state.m_serial = m_window != nullptr ? m_window->Serial() : 0;
        return state;
    }
    NotationItem* Member(int16_t k) {
        FieldEntryItemState state = State();
        state.m_number = k;
        return NewItem<FieldEntryItem>(state);
    }
    // The layout must be back in the iterator before the save or rebuild. The final seek puts the
    // iterator on the field again for whatever the request does next.
    void Store() {
        m_layout.Store(m_it);
        if (m_window != nullptr)
            m_window->RebuildField(m_field);
        else
            m_it.Save(true);
        m_it.SeekIndex(m_field);
    }

    ClassObjectIterator& m_it;
    WindowInstance* m_window;
    NotationItem* m_owner;
    bool m_first;
    const ItemAddress& m_caller;
    RowLayoutEdit m_layout;
    Library* m_library = nullptr;
    int32_t m_class = 0;
    int16_t m_field = 0;
    int32_t m_ident = 0;
    static constexpr int16_t MemberPrevious = 48;
};

} // namespace

FieldEntryItem::FieldEntryItem(const FieldEntryItemState& state)
    : KindedItem(NotationFieldEntryItem, &EntryTable(), state) {}

// The pointer is checked together with its serial before it is used as a window, so an item that
// outlives its window gets null.
WindowInstance* FieldEntryItem::LiveWindow() const {
    if (m_window == nullptr || !VisualObject::IsVisualObject(m_window, m_serial))
        return nullptr;
    return AsWindowInstance(m_window);
}

bool FieldEntryItem::IsLive() const {
    return m_window != nullptr ? LiveWindow() != nullptr : IsLiveClass(m_library, m_class);
}

// The number is left out, so any entry of the same field matches, including the numberless probe
// IsOwnMember builds.
bool FieldEntryItem::SameContainer(const FieldEntryItem& other) const {
    const bool sameOwner = m_window != nullptr ? m_window == other.m_window
                                               : m_library == other.m_library && m_class == other.m_class;
    return sameOwner && m_fieldIdent == other.m_fieldIdent;
}

// Only an item without a code of its own is written as a member number.
bool FieldEntryItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_number));
}

// Answers what the item knows by itself first, then finds the field or group, and only then opens
// the stored rows for the four entry values. Requests it does not take go to NotationItem.
int16_t FieldEntryItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                       NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1, c = code2, d = code3;
    const ItemAddress& caller = *record.caller;
    const bool live = IsLive();
    WindowInstance* window = LiveWindow();
    auto base = [&] { return NotationItem::InvokeProperty(code1, code2, code3, record, result); };
    if (p == 0 && c == 0) {
        result.SetObject(live ? Clone() : nullptr, true);
        return 0;
    }
    if (p == PropertyName && c == 0) {
        SetTextResult(result, String255(std::to_string(m_number).c_str()));
        return 0;
    }
    if (p == PropertyIdentText && d == 0 && (c == 0 || c == RequestAvailable)) {
        result.SetInteger(c == RequestAvailable ? 1 : m_number);
        return 0;
    }
    if (IsTypeQuestion(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationFieldEntryItem, 0, result);
        return 0;
    }
    if (p == PropertyContainer && d == 0 && c == RequestAvailable) {
        result.SetInteger(1);
        return 0;
    }
    const int16_t group = m_first ? FirstEntryGroup : SecondEntryGroup;
    if ((p == PropertyContainer || p == EntryPropertyField) && c == 0 && d == 0) {
        // A group already in the record's chain is preferred to a new one. The flag given to
        // SetObject is false for that one and true for an object made here.
        NotationItem* found = p == PropertyContainer && record.head != nullptr
                                  ? record.head->FindInChain(group, group)
                                  : nullptr;
        if (found != nullptr) {
            result.SetObject(found, false);
        } else if (live) {
            NotationItem* field = window != nullptr
                                      ? MakeFieldInstanceItem(caller, window, m_field, false, nullptr, 0)
                                      : MakeClassMemberItem(caller, m_library, m_class, MemberOfWindowClass,
                                                            m_field, false, nullptr, 0);
            NotationItem* answer = p == PropertyContainer ? field->FindChild(caller, group, false) : field;
            if (answer == nullptr)
                FatalOutOfMemory();
            result.SetObject(answer, true);
        } else {
            result.SetObject(nullptr, true);
            return 0;
        }
        result.MakeIndependent();
        return 0;
    }
    if (p == EntryPropertyField && IsTypeQuestion(c)) {
        DescribeDataTypeAttribute(c, TypeObject, NotationWindowObjectItem, 0, result);
        return 0;
    }
    if (p == EntryPropertyArray && c == 0 && d == 0) {
        result.SetInteger(m_first ? 1 : 0);
        return 0;
    }
    const bool entryValue = p == EntryPropertyColour || p == EntryPropertyLineStyle ||
                            p == EntryPropertyFlag || p == EntryPropertyPosition;
    // A closed window or a class no longer live ends here, before any rows are opened.
    if (!entryValue || d != 0 || !live)
        return base();
    // The flag exists in the first array only, so the second answers 0 for it; the other three
    // values can be assigned in both.
    if (c == RequestMayAssign) {
        result.SetInteger(p != EntryPropertyFlag || m_first ? 1 : 0);
        return 0;
    }
    if (c != RequestRead && c != RequestAssign)
        return base();
    EntryRows rows(*this, window);
    if (!rows.IsOpen())
        return base();
    RowLayoutEdit layout(rows.Iterator());
    const int32_t k = m_number - 1;
    // The number is checked against the layout as it is now, since entries may have been removed
    // after the item was made.
    if (!layout.IsParsed() || k < 0 || k >= layout.EntryCount(m_first))
        return base();
    const int32_t offsetOfPositions = m_first ? 0 : layout.PartStart(3);
    if (c == RequestRead) {
        switch (p) {
        case EntryPropertyColour:
            // Styles are stored from 0 and answered from 1, so a stored 15 reads as 16.
            result.SetInteger(StyleOfWord(StyleForeColour, layout.EntryWord(m_first, k, StoredRuleColour)) +
                              1);
            break;
        case EntryPropertyLineStyle:
            result.SetInteger(StyleOfWord(StyleLine, layout.EntryWord(m_first, k, StoredRulePen)) + 1);
            break;
        case EntryPropertyFlag:
            // The flag reads as 1 only when both style bytes are 0, and as 0 for every entry of
            // the second array.
            result.SetInteger(m_first && layout.EntryByte(m_first, k, StoredRuleStyle) == 0 &&
                                      layout.EntryByte(m_first, k, StoredRuleFallbackStyle) == 0
                                  ? 1
                                  : 0);
            break;
        default:
            result.SetInteger(layout.EntryPosition(m_first, k) - offsetOfPositions);
            break;
        }
        return 0;
    }
    const int32_t v = EvaluateCallArgumentAsInteger(this, 1, record);
    bool stored = false;
    switch (p) {
    case EntryPropertyColour:
    case EntryPropertyLineStyle:
        // The range 1 to 16 is stored as 0 to 15; a value outside it leaves the entry alone and
        // answers 0.
        if (v >= 1 && v <= LastEntryStyle) {
            const bool colour = p == EntryPropertyColour;
            const int32_t offset = colour ? StoredRuleColour : StoredRulePen;
            const int16_t kind = colour ? StyleForeColour : StyleLine;
            layout.SetEntryWord(m_first, k, offset,
                                WordWithStyle(kind, layout.EntryWord(m_first, k, offset), v - 1));
            stored = true;
        }
        break;
    case EntryPropertyFlag:
        if (m_first) {
            layout.SetEntryByte(m_first, k, StoredRuleStyle, v == 0 ? 1 : 0);
            // The fallback byte is cleared too, as a nonzero one would make the flag read 0 after
            // 1 was assigned.
            layout.SetEntryByte(m_first, k, StoredRuleFallbackStyle, 0);
            stored = true;
        }
        break;
    default: {
        const int32_t position = v + offsetOfPositions;
        if (position >= 0 && position <= LayoutPositionLimit) {
            layout.SetEntryPosition(m_first, k, position);
            stored = true;
        }
        break;
    }
    }
    if (stored) {
        layout.Store(rows.Iterator());
        rows.Save();
        // The iterator's index is used and not m_field, because EntryRows may have found the field
        // elsewhere by its ident.
        if (window != nullptr)
            window->RebuildField(rows.Iterator().CurrentIndex());
    }
    result.SetInteger(stored ? 1 : 0);
    return 0;
}

int16_t AnswerFieldEntryGroup(ClassObjectIterator& iterator, WindowInstance* window, NotationItem* item,
                              int16_t p, int16_t c, int16_t d, NotationCallRecord& record,
                              ValueCell& result) {
    // The group works on the caller's iterator and may move it, so the index is kept and sought
    // again once the group is gone.
    const int16_t field = iterator.CurrentIndex();
    int16_t answer = 0;
    {
        FieldEntryGroup group(iterator, window, item, p == FirstEntryGroup, record);
        answer = AnswerMemberGroup(group, item, p, c, d, record, result);
    }
    iterator.SeekIndex(field);
    return answer;
}
