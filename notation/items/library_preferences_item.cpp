/*
 * Answers requests about one library's preferences by turning property codes into reads and writes
 * of its cached settings, or into members of its table groups. InvokeProperty tries the item
 * itself, its container, the settings and the table groups in that order, and passes what is left
 * to NotationItem. The settings are driven by the rows of SettingProperties, which ReadSetting and
 * AssignSetting follow. The item holds a plain library pointer, so IsLive has to be asked before a
 * setting is touched. Table groups are served by a TableEntriesGroup that lives for one request.
 */
#include "notation/items/library_preferences_item.h"

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/library_passes.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/library_item.h"
#include "notation/items/library_table_items.h"

namespace {

constexpr int16_t PropertyContainer = 24;
constexpr int16_t PropertyYearBase = 869;
constexpr int32_t LastYearBase = 9899;

// This list and SettingProperties are separate: AnswerSetting searches the rows alone, so a number
// listed here without a row, such as 686, is not answered as a setting.
const int16_t PreferencesNumbers[] = {680, 681, 682, 683, 684, 685, 686, 687, 688, 689, 692, 693,
                                      694, 695, 696, 697, 698, 699, 700, 702, 703, 704, 705, 869,
                                      706, 707, 708, 735, 736, 737, 738, 713, 714, 0};

const PropertyTable& PreferencesTable() {
    // Static because the constructor hands the table's address to the base class; it is built on
    // the first call and shared by the items.
    static const PropertyTable table = MakeKindPropertyTable(PreferencesNumbers);
    return table;
}

// How a property reads its cached copy.
enum class Reading {
    Byte,     // 1 when the copy is not 0
    Inverse,  // 1 when the copy is 0: the setting itself
    ByteOne,  // 1 when the copy is 1
    Word,     // the 16-bit value
    YearBase, // the year base, 1980 when none is set
};

// What assigning it does.
enum class Assigning {
    Byte,           // the copy becomes 1 for a non-zero argument, else 0
    ByteOne,        // the copy becomes 1 when the argument's low byte is 1, else 0
    Word,           // the argument stored in 16 bits
    YearBase,       // 1 to 9899 stored, other values refused
    ClassNameCheck, // a change checks every class name first
    BatchPass,      // a change runs the library pass
    OnlyWithCase,   // as Byte, while setting 4 is on
    NameCase,       // a change switches the case of file-class names
};

// Ties a property code to the number under which the library caches the setting. The reading and
// the assigning of a row must agree on the width of the copy, byte or word, since each picks its
// own pointer.
struct SettingProperty {
    int16_t property;
    int16_t setting;
    Reading reading;
    Assigning assigning;
    // Whether the property answers whatever the third code.
    bool anyThird;
};

// The settings the properties stand for: the open library's copies of them
// (library/manage/open_libraries.h; 2, 4, 6, 7, 14 and 15 kept inverted).
constexpr int16_t SettingNameCase = 4;
constexpr SettingProperty SettingProperties[] = {
    {680, 7, Reading::Byte, Assigning::Byte, false},
    {681, 3, Reading::Byte, Assigning::Byte, false},
    {682, 2, Reading::Byte, Assigning::ClassNameCheck, false},
    {683, SettingNameCase, Reading::Inverse, Assigning::BatchPass, false},
    {684, 5, Reading::Byte, Assigning::OnlyWithCase, false},
    {685, 6, Reading::Byte, Assigning::NameCase, false},
    {692, 9, Reading::Byte, Assigning::Byte, false},
    {693, 8, Reading::Byte, Assigning::Byte, false},
    {694, 10, Reading::Byte, Assigning::Byte, false},
    {695, 11, Reading::Byte, Assigning::Byte, false},
    {696, 12, Reading::Word, Assigning::Word, false},
    {697, 13, Reading::Word, Assigning::Word, false},
    {698, 14, Reading::Byte, Assigning::Byte, false},
    {699, 15, Reading::Byte, Assigning::Byte, false},
    {702, 16, Reading::Byte, Assigning::Byte, false},
    {703, 18, Reading::Word, Assigning::Word, false},
    {704, 17, Reading::Byte, Assigning::Byte, false},
    {705, 19, Reading::ByteOne, Assigning::ByteOne, true},
    {706, 20, Reading::Word, Assigning::Word, true},
    {707, 21, Reading::Word, Assigning::Word, true},
    {708, 22, Reading::ByteOne, Assigning::ByteOne, true},
    {713, 31, Reading::Byte, Assigning::Byte, false},
    {714, 32, Reading::Word, Assigning::Word, false},
    {PropertyYearBase, SettingYearBase, Reading::YearBase, Assigning::YearBase, false},
};

// Gives the row of a property, or null when the property is not a setting; AnswerSetting then
// leaves the request to the table groups and the base class.
const SettingProperty* FindSettingProperty(int16_t property) {
    for (const SettingProperty& row : SettingProperties)
        if (row.property == property)
            return &row;
    return nullptr;
}

// Needs an open library, because it reads through the pointer at once. With a copy of 0, a Byte
// row gives 0 and an Inverse row gives 1; with a copy of 2, Byte gives 1 and ByteOne gives 0.
int32_t ReadSetting(Library* library, const SettingProperty& row) {
    switch (row.reading) {
    case Reading::Byte:
        return *library->CachedSettingBytePointer(row.setting) != 0 ? 1 : 0;
    case Reading::Inverse:
        return *library->CachedSettingBytePointer(row.setting) == 0 ? 1 : 0;
    case Reading::ByteOne:
        return *library->CachedSettingBytePointer(row.setting) == 1 ? 1 : 0;
    case Reading::Word:
        return *library->CachedSettingWordPointer(row.setting);
    case Reading::YearBase:
        return LibraryYearBase(library);
    }
    return 0;
}

// Setting 5 may change only while setting 4 is on (its copy is 0).
bool NameCaseIsOn(Library* library) {
    // Reads the copy directly; the result is true exactly when property 683, an Inverse row on the
    // same setting, would answer 1.
    return *library->CachedSettingBytePointer(SettingNameCase) == 0;
}

// Assigns the row's setting; the answer: 1 taken, 0 refused.
int32_t AssignSetting(Library* library, const SettingProperty& row, int32_t argument) {
    uint8_t* byte = library->CachedSettingBytePointer(row.setting);
    // Any non-zero argument counts as on, so -1 and 256 both give 1. ByteOne looks at the low byte
    // instead: 257 gives 1, while 256 and 2 give 0.
    const uint8_t wanted = argument != 0 ? 1 : 0;
    // Starts false so that a pass which ends without setting it is answered as refused.
    bool done = false;
    switch (row.assigning) {
    // The condition on setting 4 is not tested here; AnswerSetting has to test it before calling,
    // and after that the row is stored like a plain byte.
    case Assigning::OnlyWithCase:
    case Assigning::Byte:
        *byte = wanted;
        return 1;
    case Assigning::ByteOne:
        *byte = (argument & 0xFF) == 1 ? 1 : 0;
        return 1;
    // The value wraps at 16 bits without being refused: 70000 is stored as 4464.
    case Assigning::Word:
        *library->CachedSettingWordPointer(row.setting) = static_cast<int16_t>(argument);
        return 1;
    case Assigning::YearBase:
        // Both ends are inclusive: 1 and 9899 are stored, 0 and 9900 answer 0 and leave the year
        // base as it was.
        if (argument < 1 || argument > LastYearBase)
            return 0;
        SetLibraryYearBase(library, argument);
        return 1;
    // The passes switch the setting themselves once they have run; each is
    // quiet, so nothing is asked.
    case Assigning::ClassNameCheck:
        // The check is not told the wanted value, so an assignment that changes nothing has to
        // stop here, or the setting would be switched away from what was asked.
        if (wanted == *byte)
            return 1;
        RunClassNameCheck(library, done, true);
        return done ? 1 : 0;
    case Assigning::BatchPass:
        // Compares with the answered value and not the raw copy, which is inverted for this row.
        // With a copy of 0 the property reads 1, so assigning 1 must return here; a raw comparison
        // would see a difference and start the pass.
        if (wanted == ReadSetting(library, row))
            return 1;
        RunLibraryBatchPass(library, done, true);
        return done ? 1 : 0;
    case Assigning::NameCase:
        if (wanted == *byte)
            return 1;
        // This call reports success by returning 0, unlike the two passes above, which report
        // through done.
        return ToggleFileClassNameCase(library, true) == 0 ? 1 : 0;
    }
    return 0;
}

// ---- The table groups ----

class TableEntriesGroup : public MemberGroup {
public:
    // The count is taken once from the group code, so a code that is not a table group gives an
    // empty group in which no number is found.
    TableEntriesGroup(LibraryPreferencesItem* owner, int16_t groupCode)
        : m_owner(owner), m_group(groupCode), m_count(TableEntryCount(groupCode)) {}
    int32_t MemberKind() const override { return TableEntryKind(m_group); }
    bool Handles(int16_t member) const override {
        return member == MemberByNumber || member == MemberFirst || member == MemberNext;
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        // The range is tested on the full 32-bit number before Member narrows it to 16 bits;
        // otherwise 65537 would come out as entry 1.
        return number >= 1 && number <= m_count ? Member(number) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return Member(1); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int16_t n = 0;
        // The order matters: IsEntryOfTable fills n, so the comparison with the count has to come
        // after it. From entry 15 of 16 the next is 16, and from 16 there is none.
        if (!m_owner->IsLive() || !IsEntryOfTable(member, m_group, m_owner->GetLibrary(), n) || n >= m_count)
            return nullptr;
        return Member(n + 1);
    }
    bool IsOwnMember(NotationItem* item) const override {
        int16_t n = 0;
        return IsEntryOfTable(item, m_group, m_owner->GetLibrary(), n);
    }

private:
    NotationItem* Member(int32_t n) {
        // The entry is made without a parent and with code 0, and n is not checked, so callers
        // keep it between 1 and the count.
        return NewTableEntry(m_owner->GetLibrary(), m_group, static_cast<int16_t>(n));
    }

    // Borrowed: the group is a local of AnswerTableGroup and does not outlive the owner's call.
    LibraryPreferencesItem* m_owner;
    int16_t m_group;
    int16_t m_count;
};

} // namespace

LibraryPreferencesItem::LibraryPreferencesItem(Library* library)
    : LibraryPreferencesItem(LibraryPreferencesItemState{library}) {}

LibraryPreferencesItem::LibraryPreferencesItem(const LibraryPreferencesItemState& state)
    : KindedItem(NotationLibraryPreferencesItem, &PreferencesTable(), state) {}

bool LibraryPreferencesItem::IsLive() const {
    // Asks by the pointer alone whether the library is still open, since the item may be kept
    // after its library has been closed.
    return OpenLibraries::IsOpenLibrary(m_library);
}

NotationItem* MakeLibraryPreferencesItem(const ItemAddress& caller, Library* library, NotationItem* parent,
                                         int16_t code) {
    if (parent == nullptr)
        parent = MakeLibraryItem(caller, library, nullptr, 0);
    return LibraryPreferencesItem::Make(LibraryPreferencesItemState{library},
                                        code != 0 ? code : PropertyLibraryPreferences, parent);
}

// Tells through answered whether the request was dealt with; the returned code is 0 on every path,
// so it cannot tell the two cases apart.
int16_t LibraryPreferencesItem::AnswerSetting(int16_t code1, int16_t code2, int16_t code3,
                                              NotationCallRecord& record, ValueCell& result, bool& answered) {
    answered = false;
    const SettingProperty* row = FindSettingProperty(code1);
    // A third code is accepted only by rows marked anyThird: with a third code of 5, property 705
    // is answered and 704 is left to the caller.
    if (row == nullptr || (code3 != 0 && !row->anyThird))
        return 0;
    const bool live = IsLive();
    switch (code2) {
    case 0:
        // A closed library still gets an answer, 0, and its settings are not read.
        result.SetInteger(live ? ReadSetting(m_library, *row) : 0);
        break;
    case PropertyAssign:
        // Liveness comes first because NameCaseIsOn reads the library. A request stopped here
        // counts as unanswered and its argument is not evaluated, whereas a value refused by
        // AssignSetting is an answer of 0.
        if (!live || (row->assigning == Assigning::OnlyWithCase && !NameCaseIsOn(m_library)))
            return 0;
        result.SetInteger(AssignSetting(m_library, *row, EvaluateCallArgumentAsInteger(this, 1, record)));
        break;
    case PropertyCanAssign:
        // Property 684 can be assigned only while setting 4 is on, so its answer varies; for the
        // other rows it is 1 without regard to the library.
        if (row->assigning == Assigning::OnlyWithCase)
            result.SetInteger(live && NameCaseIsOn(m_library) ? 1 : 0);
        else
            result.SetInteger(1);
        break;
    default:
        return 0;
    }
    answered = true;
    return 0;
}

int16_t LibraryPreferencesItem::AnswerTableGroup(int16_t code1, int16_t code2, int16_t code3,
                                                 NotationCallRecord& record, ValueCell& result) {
    // The group itself is the group item of the request's chain.
    if (code2 == 0 && code3 == 0) {
        // An item already in the chain is handed over with the flag false, a newly made one below
        // with the flag true.
        NotationItem* group = record.head != nullptr ? record.head->FindInChain(code1, code1) : nullptr;
        if (group != nullptr) {
            result.SetObject(group, false);
            result.MakeIndependent();
        } else {
            result.SetObject(
                MakePlainItem(code1, MakeLibraryPreferencesItem(*record.caller, m_library, nullptr, 0)),
                true);
        }
        return 0;
    }
    // Requests for members, and any with a second or third code, go through the general member
    // code, which calls back into this local group.
    TableEntriesGroup group(this, code1);
    return AnswerMemberGroup(group, this, code1, code2, code3, record, result);
}

int16_t LibraryPreferencesItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                               NotationCallRecord& record, ValueCell& result) {
    const bool live = IsLive();
    // The item itself is answered as a new item with a default parent chain, or as a null object
    // once the library is closed.
    if (code1 == 0 && code3 == 0) {
        if (live)
            result.SetObject(MakeLibraryPreferencesItem(*record.caller, m_library, nullptr, 0), true);
        else
            result.SetObject(nullptr, true);
        return 0;
    }
    if (code1 == PropertyContainer && code3 == 0) {
        // Availability is answered even for a closed library, while the container itself needs an
        // open one; without it the request runs on to the tests below.
        if (code2 == PropertyAvailable) {
            result.SetInteger(1);
            return 0;
        }
        if (code2 == 0 && live) {
            result.SetObject(MakeLibraryItem(*record.caller, m_library, nullptr, 0), true);
            result.MakeIndependent();
            return 0;
        }
    }
    bool answered = false;
    // The settings come before the table groups, and answered decides whether to stop, because an
    // error of 0 is also returned for requests not taken.
    int16_t error = AnswerSetting(code1, code2, code3, record, result, answered);
    if (answered)
        return error;
    if (IsTableGroup(code1))
        return AnswerTableGroup(code1, code2, code3, record, result);
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
