/*
 * Answers notation requests on the numbered entries of a report class, each a variable reference
 * with four flags. Requests on the entries as a whole go through AnswerReportEntries, which sets
 * up a ReportEntriesGroup and leaves the choice of operation to AnswerMemberGroup; requests on one
 * entry go to ReportEntryItem::InvokeProperty. Both reach the stored data through ReportSettings,
 * which loads the whole record, lets the caller change it in memory and stores it only on Write.
 * An item holds just library, class and number, so it stands for a place in the list and not for
 * the reference found there.
 */
#include "fields/items/report_entry_items.h"

#include <memory>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"

namespace {

constexpr int16_t ReportEntryNumbers[] = {ReportEntryPropertyVariable, 540, 541, 542, 543, 0};
const PropertyTable& EntryTable() {
    // Built on the first call and then shared by every entry item, since the constructor hands out
    // its address.
    static const PropertyTable table = MakeKindPropertyTable(ReportEntryNumbers);
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestAvailable = 11;
constexpr int16_t PropertyContainer = 24;
constexpr int16_t GroupReportEntries = 532;
constexpr int16_t MemberPrevious = 48, MemberRemove = 49;
constexpr int32_t EntryAddArgumentCounts = 0x0101;
constexpr int32_t TextAddEntryDescription = 912;
constexpr int32_t NameLimit = 255;

// The settings record of a report class, read for a request and written
// back when it changed.
class ReportSettings {
public:
    // Leaves the object closed when the class is not live, cannot be loaded or has no content.
    // Callers must check IsOpen first: for a class that is not live there is no iterator at all,
    // so ClassAddress and Write would dereference null.
    ReportSettings(Library* library, int32_t classItem) {
        if (!IsLiveClass(library, classItem))
            return;
        int16_t error = 0;
        m_iterator = std::make_unique<ClassObjectIterator>(library, classItem, true, &error);
        m_open = error == 0 && m_iterator->Content() != nullptr;
        if (m_open)
            ReadClassSettings(*m_iterator, m_settings);
    }
    ReportSettings(const ReportSettings&) = delete;
    ReportSettings& operator=(const ReportSettings&) = delete;

    bool IsOpen() const { return m_open; }
    // Entries count from 1, the array from 0, so entry 3 is entries[2]. The number is not checked
    // here; callers keep it within 1 and ReportSettingEntryCount.
    ReportSettingEntry& Entry(int16_t n) { return m_settings.entries[n - 1]; }
    const ItemAddress& ClassAddress() const { return m_iterator->GetClassAddress(); }
    // A reference with an owner object is judged by IsUnset; without one, a zero group marks the
    // entry as free. The flags play no part.
    bool IsFree(int16_t n) {
        const VariableReference& reference = Entry(n).reference;
        return reference.GetOwnerObject() != nullptr ? reference.IsUnset() : reference.m_group == 0;
    }
    // Puts the whole record back into the class content before saving, so the entries that did not
    // change are written again as well.
    void Write() {
        WriteClassSettings(*m_iterator, m_settings);
        m_iterator->Save(true);
    }

private:
    std::unique_ptr<ClassObjectIterator> m_iterator;
    ReportClassSettings m_settings;
    bool m_open = false;
};

void CopyEntry(ReportSettingEntry& to, const ReportSettingEntry& from) {
    to.reference.CopyFrom(from.reference);
    for (int n = 0; n < 4; ++n)
        to.flags[n] = from.flags[n];
}

void ClearEntry(ReportSettingEntry& entry) {
    entry.reference.Clear();
    for (uint8_t& flag : entry.flags)
        flag = 0;
}

// Builds a typed item for the report class and takes its child 532, which gives a new entry item a
// parent when the caller has none. A missing child is treated as memory exhaustion.
NotationItem* EntriesGroup(const ItemAddress& caller, Library* library, int32_t classItem) {
    NotationItem* typed = MakeTypedClassItem(caller, library, classItem, ClassTypeReport, nullptr, 0);
    NotationItem* group = typed->FindChild(caller, GroupReportEntries, false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

class ReportEntriesGroup : public MemberGroup {
public:
    ReportEntriesGroup(NotationItem* owner, Library* library, int32_t classItem, NotationCallRecord& record)
        : m_owner(owner), m_library(library), m_class(classItem), m_caller(*record.caller),
          m_settings(library, classItem) {}

    int32_t MemberKind() const override { return NotationReportEntryItem; }
    // A class that could not be opened handles no member, which keeps the methods below away from
    // settings that were never loaded. Lookup by name and stepping backwards are declined too;
    // entries are reached by number or by walking forward.
    bool Handles(int16_t member) const override {
        return m_settings.IsOpen() && member != MemberByName && member != MemberPrevious;
    }
    int32_t AddArgumentCounts() const override { return EntryAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddEntryDescription; }
    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override {
        return EntriesGroup(m_caller, m_library, m_class);
    }
    // The kind is tested before the cast, because the item may be of another class; after that,
    // library and class must both match this group.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationReportEntryItem)
            return false;
        const auto* entry = static_cast<const ReportEntryItem*>(item);
        return entry->GetLibrary() == m_library && entry->ClassItem() == m_class;
    }
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        return n >= 1 && n <= ReportSettingEntryCount ? Member(static_cast<int16_t>(n)) : nullptr;
    }
    // The walk starts at entry 1 and passes through every number, whether or not the entry holds a
    // reference.
    NotationItem* First(NotationCallRecord&) override { return Member(1); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int16_t n = static_cast<ReportEntryItem*>(member)->Entry();
        return n >= 1 && n < ReportSettingEntryCount ? Member(static_cast<int16_t>(n + 1)) : nullptr;
    }
    NotationItem* Add(NotationItem* position, bool before, int32_t first,
                      NotationCallRecord& record) override {
        // The reference is evaluated before the settings change, so a failing argument leaves the
        // class as it was. The guard clears the temporary reference on every way out, including
        // the early returns.
        VariableReference reference;
        reference.Init();
        struct Release {
            VariableReference& reference;
            ~Release() { reference.Clear(); }
        } release{reference};
        if (EvaluateCallArgumentAsReference(m_owner, first, record, m_settings.ClassAddress(), reference) !=
            0)
            return nullptr;
        // Before entry 4 gives place 4, after entry 4 gives place 5. Without a position, or with a
        // place past the last entry, the first free entry is taken, and the insertion fails when
        // there is none.
        int32_t at = 0;
        if (position != nullptr)
            at = static_cast<ReportEntryItem*>(position)->Entry() + (before ? 0 : 1);
        if (at < 1 || at > ReportSettingEntryCount) {
            at = 0;
            for (int16_t n = 1; n <= ReportSettingEntryCount && at == 0; ++n)
                if (m_settings.IsFree(n))
                    at = n;
            if (at == 0)
                return nullptr;
        }
        // The entries from the place on move up by one; the last one
        // would be lost, so a set entry 9 refuses the insertion.
        if (!m_settings.IsFree(ReportSettingEntryCount))
            return nullptr;
        // Runs from the top down so that each entry is copied before it is overwritten. With place
        // 4, entry 5 receives entry 4 last, and the entries below 4 stay put.
        for (int32_t n = ReportSettingEntryCount; n > at; --n)
            CopyEntry(m_settings.Entry(static_cast<int16_t>(n)),
                      m_settings.Entry(static_cast<int16_t>(n - 1)));
        ReportSettingEntry& entry = m_settings.Entry(static_cast<int16_t>(at));
        // After the move this place still holds its former reference and flags; clearing it makes
        // the new entry start with all four flags at 0.
        ClearEntry(entry);
        entry.reference.CopyFrom(reference);
        m_settings.Write();
        return Member(static_cast<int16_t>(at));
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int16_t at = static_cast<ReportEntryItem*>(member)->Entry();
        if (at < 1 || at > ReportSettingEntryCount)
            return false;
        // Closes the gap from the bottom up: removing entry 4 copies 5 into 4, then 6 into 5, and
        // so on, and the last entry is cleared since its content now stands one place lower. An
        // item made earlier for entry 5 then answers for what was entry 6.
        for (int32_t n = at; n < ReportSettingEntryCount; ++n)
            CopyEntry(m_settings.Entry(static_cast<int16_t>(n)),
                      m_settings.Entry(static_cast<int16_t>(n + 1)));
        ClearEntry(m_settings.Entry(ReportSettingEntryCount));
        m_settings.Write();
        return true;
    }

private:
    NotationItem* Member(int16_t n) {
        return NewItem<ReportEntryItem>(ReportEntryItemState{m_library, m_class, n});
    }

    NotationItem* m_owner;
    Library* m_library;
    int32_t m_class;
    // Refers to the caller address of the call record, so the group must not outlive the request
    // it was made for.
    const ItemAddress& m_caller;
    ReportSettings m_settings;
};

} // namespace

ReportEntryItem::ReportEntryItem(const ReportEntryItemState& state)
    : KindedItem(NotationReportEntryItem, &EntryTable(), state) {}

// A free entry counts as valid too; only the class and the range of the number matter.
bool ReportEntryItem::IsValid() const {
    return IsLiveClass(m_library, m_class) && m_number >= 1 && m_number <= ReportSettingEntryCount;
}

NotationItem* MakeReportEntryItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int16_t entry, NotationItem* parent, int16_t code) {
    auto* item = NewItem<ReportEntryItem>(ReportEntryItemState{library, classItem, entry});
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : EntriesGroup(caller, library, classItem));
    return item;
}

bool ReportEntryItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                 int32_t& position) {
    // An item with a code is written by the base class; one without is written as a member number.
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_number));
}

int16_t ReportEntryItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1, c = code2, d = code3;
    const ItemAddress& caller = *record.caller;
    const bool valid = IsValid();
    if (p == 0 && c == 0) {
        // Hands out a fresh item under its own entries group, or a null object when the class is
        // gone or the number is out of range.
        result.SetObject(
            valid ? MakeReportEntryItem(caller, m_library, m_class, m_number, nullptr, 0) : nullptr, true);
        return 0;
    }
    if (p == PropertyName && c == 0) {
        SetTextResult(result, String255(std::to_string(m_number).c_str()));
        return 0;
    }
    if (IsTypeQuestion(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationReportEntryItem, 0, result);
        return 0;
    }
    if ((p == PropertyContainer || p == PropertyIdentText) && d == 0 && c == RequestAvailable) {
        result.SetInteger(1);
        return 0;
    }
    if (p == PropertyIdentText && c == 0) {
        result.SetInteger(m_number);
        return 0;
    }
    if (p == PropertyContainer && c == 0 && d == 0 && valid) {
        // Prefers the entries group already present in the chain of this call and builds a new one
        // only when there is none. The second argument of SetObject tells the two apart: false for
        // the found item, true for the one made here.
        NotationItem* found = record.head != nullptr
                                  ? record.head->FindInChain(GroupReportEntries, GroupReportEntries)
                                  : nullptr;
        if (found != nullptr)
            result.SetObject(found, false);
        else
            result.SetObject(EntriesGroup(caller, m_library, m_class), true);
        result.MakeIndependent();
        return 0;
    }
    // The property number picks the flag: 542 minus 540 is index 2, the third flag.
    const bool flag = p >= FirstReportEntryFlag && p <= LastReportEntryFlag;
    if (d == 0 && valid && (flag || p == ReportEntryPropertyVariable)) {
        if (c == RequestMayAssign) {
            result.SetInteger(1);
            return 0;
        }
        if (p == ReportEntryPropertyVariable && IsTypeQuestion(c)) {
            DescribeDataTypeAttribute(c, TypeCharacter, 0, NameLimit, result);
            return 0;
        }
        // The class is opened only now, so the answers above do not load it. Each read or
        // assignment works on freshly loaded settings.
        ReportSettings settings(m_library, m_class);
        if (settings.IsOpen() && (c == RequestRead || c == RequestAssign)) {
            ReportSettingEntry& entry = settings.Entry(m_number);
            if (c == RequestRead && flag) {
                result.SetInteger(entry.flags[p - FirstReportEntryFlag] != 0 ? 1 : 0);
                return 0;
            }
            if (c == RequestRead) {
                String255 name;
                GetVariableName(entry.reference, true, name, true);
                SetTextResult(result, name);
                return 0;
            }
            if (flag) {
                // Any nonzero argument is stored as 1.
                entry.flags[p - FirstReportEntryFlag] =
                    EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
                settings.Write();
                result.SetInteger(1);
                return 0;
            }
            // Evaluated into a temporary so that a failed argument neither touches the entry nor
            // saves the class; the request then falls through to the base answer. The temporary is
            // cleared in both cases.
            VariableReference reference;
            reference.Init();
            const bool resolved =
                EvaluateCallArgumentAsReference(this, 1, record, settings.ClassAddress(), reference) == 0;
            if (resolved) {
                entry.reference.CopyFrom(reference);
                settings.Write();
            }
            reference.Clear();
            if (resolved) {
                result.SetInteger(1);
                return 0;
            }
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

int16_t AnswerReportEntries(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                            int16_t d, NotationCallRecord& record, ValueCell& result) {
    // Lives for this one request: its constructor loads the settings, and an insertion or removal
    // writes them back before returning.
    ReportEntriesGroup group(item, library, classItem, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}
