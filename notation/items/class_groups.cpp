/*
 * Answers the member calls on four collections of a class: its methods, search lines, indexes and
 * connected files. Each Answer function builds a group object that opens the class's stored data,
 * passes it to AnswerMemberGroup, and closes the data when the group goes out of scope. Handles
 * turns every member down when the data did not open, and the other methods rely on that. Edits
 * act on whatever row, line or index is selected, so selecting comes first, then the change, then
 * Save. Counts are read once in the constructor and not updated by Add or Remove, so a group
 * serves a single call.
 */
#include "notation/items/class_groups.h"

#include <algorithm>
#include <memory>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/content/line_item_reader.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "method/store/method_rows.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/core/method_language.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "notation/items/index_items.h"
#include "notation/items/method_item.h"

namespace {

constexpr int16_t MemberAdd = 44, MemberInsert = 45, MemberAddAfter = 46, MemberPrevious = 48,
                  MemberRemove = 49;
// Caps the stored text of a search line and is the length reported for the name of a connected
// file.
constexpr int32_t NameLengthLimit = 255;
// Names are compiled as parameters of kind 0 (a name text), the values of
// calculation lines as calculations (kind 1).
constexpr int16_t NameParameterKind = 0, CalculationParameterKind = 1;
// Argument counts of the add members (45 and 46 take one more).
constexpr int32_t MethodAddArgumentCounts = 0x0101;
// The low byte agrees with the arguments Add cannot do without (the kind), the high byte with the
// most it reads: kind, reference, and text or calculation.
constexpr int32_t LineAddArgumentCounts = 0x0301;
// One argument is needed, the field name; the index flag, the segment flag and the length may
// follow, which makes four.
constexpr int32_t IndexAddArgumentCounts = 0x0401;
// Method rows a class may hold.
constexpr int16_t MethodRowLimit = LastMethodNumber + 1;

// What the groups of a class share: the class they belong to, the group
// item (a new chain of the class and its group), and the parent a member
// is made under (a copy of the chain from the group's item in the call's
// chain, else a new chain of the class and its group).
class ClassGroup : public MemberGroup {
public:
    // The record must have a caller, as it is dereferenced here without a test. The address is
    // kept by reference, so it has to outlive the group.
    ClassGroup(NotationItem* owner, Library* library, int32_t classItem, int32_t classType,
               NotationCallRecord& record)
        : m_owner(owner), m_library(library), m_class(classItem), m_type(classType),
          m_caller(*record.caller) {}

    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        return MakeClassChildChain(m_caller, m_library, m_class, m_type, groupCode);
    }
    // The head may be null, for instance when the call has no chain to search; that case and a
    // chain without this group code both lead to a newly built chain.
    NotationItem* MemberParent(NotationItem*, int16_t groupCode, NotationCallRecord& record) override {
        NotationItem* group =
            record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
        if (group == nullptr)
            return MakeClassChildChain(m_caller, m_library, m_class, m_type, groupCode);
        // The group found belongs to the call's own chain, so the member is given a copy of that
        // chain and not the item itself.
        NotationItem* copy = group->CloneChain();
        if (copy == nullptr)
            FatalOutOfMemory();
        return copy;
    }

protected:
    NotationItem* m_owner;
    Library* m_library;
    int32_t m_class;
    int32_t m_type;
    const ItemAddress& m_caller;
};

// The argument types are deduced from the call and passed on by value, so callers cast row numbers
// and null parents to the types the item's constructor takes.
template <typename Item, typename... Arguments> NotationItem* NewMember(Arguments... arguments) {
    return NewItem<Item>(arguments...);
}

// ---------------------------------------------------------------------------
// Methods: rows 0 to 500 of the class's method table.

class ClassMethodsGroup : public ClassGroup {
public:
    // For a class that is not live, or a table that does not open, m_table stays null and the row
    // count is 0.
    ClassMethodsGroup(NotationItem* owner, Library* library, int32_t classItem, int32_t classType,
                      NotationCallRecord& record)
        : ClassGroup(owner, library, classItem, classType, record) {
        if (IsLiveClass(library, classItem)) {
            m_table.reset(MethodLanguage().tables.open(library, classItem));
        }
        m_rows = m_table != nullptr ? MethodLanguage().tables.methodCount(*m_table) : 0;
    }
    // The handle is closed here because this body runs before the unique_ptr member destroys it.
    ~ClassMethodsGroup() override {
        if (m_table != nullptr)
            m_table->Close();
    }

    int32_t MemberKind() const override { return NotationMethodItem; }
    // FindByName, Add and Remove use m_table without testing it, so nothing may be handled while
    // it is null.
    bool Handles(int16_t member) const override {
        return m_table != nullptr &&
               ((member >= MemberByName && member <= MemberFirst) ||
                (member >= MemberAdd && member <= MemberNext) || member == MemberRemove);
    }
    int32_t AddArgumentCounts() const override { return MethodAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddMethodDescription; }
    // The kind is compared before the cast, which is valid for a method item alone. A method of
    // another class, or of the same class number in another library, is not a member.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationMethodItem)
            return false;
        const auto* method = static_cast<const MethodItem*>(item);
        return method->GetLibrary() == m_library && method->ClassItem() == m_class;
    }

    // A successful search leaves the method selected in the table, and its number is then read
    // back from that selection. An empty name finds nothing.
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 text;
        name.FormatText(text, false);
        if (text.Length() == 0 || !MethodLanguage().tables.findMethodByName(*m_table, text, false))
            return nullptr;
        return Member(MethodLanguage().tables.selectedMethod(*m_table));
    }
    // The bound is the highest row number a class may have, not m_rows: in a class with 3 rows, 10
    // still gives an item, while -1 gives none.
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        return n >= 0 && n <= LastMethodNumber ? Member(n) : nullptr;
    }
    // Row 0 is given without a look at the row count.
    NotationItem* First(NotationCallRecord&) override { return Member(0); }
    // With 3 rows, row 1 is followed by row 2, and row 2 by nothing. A number beyond the rows also
    // ends the walk.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        return n + 1 < m_rows ? Member(n + 1) : nullptr;
    }
    // The row is made first and named afterwards. A full table is refused before anything is
    // changed.
    NotationItem* Add(NotationItem* position, bool before, int32_t first,
                      NotationCallRecord& record) override {
        // Stays 0 without a position, which below means appending.
        int32_t at = 0;
        if (position != nullptr)
            at = before ? NumberOf(position) : NumberOf(position) + 1;
        if (m_rows >= MethodRowLimit)
            return nullptr;
        // The default is the first number after the existing rows. With 5 rows, adding after row 2
        // gives at 3 and a row is inserted there; adding after row 4 gives at 5, which is
        // appended. Adding before row 0 gives at 0 and is appended as well, so row 0 keeps its
        // place.
        int16_t n = m_rows;
        if (at > 0 && at < m_rows) {
            n = static_cast<int16_t>(at);
            MethodLanguage().tables.insertMethodRow(*m_table, n);
        }
        // setMethodName takes no row number and names the selected row, so the selection has to
        // come before it.
        MethodLanguage().tables.selectMethod(*m_table, n);
        String255 name;
        const bool named = CompileCallArgumentAsName(m_owner, first, record, m_caller, name);
        if (named)
            MethodLanguage().tables.setMethodName(*m_table, name);
        // An unnamed new row stays, without a member.
        m_table->Save(true);
        return named ? Member(n) : nullptr;
    }
    // An item may carry a number past the last row, since FindByNumber accepts those, so the
    // number is checked against m_rows before the table is touched.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        if (n < 0 || n >= m_rows)
            return false;
        MethodLanguage().tables.selectMethod(*m_table, static_cast<int16_t>(n));
        MethodLanguage().tables.removeMethodRows(*m_table, static_cast<int16_t>(n), -1);
        m_table->Save(true);
        return true;
    }

private:
    // The cast is not checked: the item must be a method item, which is what IsOwnMember tests.
    static int32_t NumberOf(NotationItem* member) { return static_cast<MethodItem*>(member)->MethodNumber(); }
    NotationItem* Member(int32_t n) {
        return NewMember<MethodItem>(m_library, m_class, static_cast<int16_t>(n));
    }

    // Owned by the group; null means that there is no table to work on.
    std::unique_ptr<ItemHandle> m_table;
    // The row count at the time the group was made.
    int16_t m_rows = 0;
};

// ---------------------------------------------------------------------------
// Lines of a search class: the used lines of its item lines, at most 2000.

class SearchLinesGroup : public ClassGroup {
public:
    // Two counts are kept: m_used limits which lines can be found and walked, while m_lines limits
    // the lines that can serve as a position or be removed.
    SearchLinesGroup(NotationItem* owner, Library* library, int32_t classItem, NotationCallRecord& record)
        : ClassGroup(owner, library, classItem, MemberOfSearchClass, record) {
        if (IsLiveClass(library, classItem)) {
            int16_t error = 0;
            m_reader.LineItemReaderForItem(library, classItem, &error);
            // Both tests are needed for an open reader: no error reported and item lines present,
            // because m_reader.Lines() is dereferenced just below.
            m_open = error == 0 && m_reader.Lines() != nullptr;
        }
        if (m_open) {
            m_used = m_reader.UsedLineCount(true);
            m_lines = m_reader.Lines()->LineCount();
        }
    }
    ~SearchLinesGroup() override { m_reader.Close(); }

    int32_t MemberKind() const override { return NotationSearchLineItem; }
    // Lines are found by number and not by name, so the range starts at MemberByNumber where the
    // other groups start at MemberByName, and there is no FindByName here.
    bool Handles(int16_t member) const override {
        return m_open && ((member >= MemberByNumber && member <= MemberFirst) ||
                          (member >= MemberAdd && member <= MemberNext) || member == MemberRemove);
    }
    int32_t AddArgumentCounts() const override { return LineAddArgumentCounts; }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberRemove ? TextRemoveLineDescription : TextAddLineDescription;
    }
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationSearchLineItem)
            return false;
        const auto* line = static_cast<const ClassMemberItem*>(item);
        return line->GetLibrary() == m_library && line->ClassItem() == m_class;
    }

    // Lines count from 1, unlike method rows, so 0 finds nothing.
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        return n >= 1 && n <= m_used ? Member(n) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return m_used >= 1 ? Member(1) : nullptr; }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        return n >= 1 && n + 1 <= m_used ? Member(n + 1) : nullptr;
    }
    // All arguments are read and compiled before a line is inserted, so the early returns leave
    // the stored lines as they were.
    NotationItem* Add(NotationItem* positionMember, bool before, int32_t first,
                      NotationCallRecord& record) override {
        if (m_used >= SearchLineGroupLimit)
            return nullptr;
        // The new line goes before the position line; beyond the lines it
        // is appended (a position is never made by selecting it).
        int32_t position = 0;
        // A position that names no existing line refuses the whole add; it is not treated as a
        // request to append.
        if (positionMember != nullptr) {
            int32_t member = NumberOf(positionMember);
            if (member < 1 || member > m_lines)
                return nullptr;
            position = before ? member : member + 1;
        }
        m_reader.SetCurrentLine(position >= 1 && position <= m_lines ? position : 0);
        // The count covers all arguments and first is the number of the kind argument, counted
        // from 1. With first 1, a count of 2 brings a reference and a count of 3 also a text or
        // calculation.
        const int32_t count = GetCallArgumentCount(record);
        LineItem line;
        // The line's reference may hold an owner object: it is released
        // however the add ends.
        struct ReferenceRelease {
            VariableReference& reference;
            ~ReferenceRelease() { reference.Clear(); }
        } release{line.reference};
        {
            FullValueCell argument;
            EvaluateCallArgument(m_owner, first, record, argument);
            bool ok = false;
            // The kind may be given as one of the item kind constants; when it is none of them,
            // the argument's integer is taken as the kind.
            int32_t kind = argument.ConstantValueOf(FirstItemKindConstant, LastItemKindConstant, ok);
            line.kind = static_cast<int16_t>(ok ? kind : argument.GetInteger());
            argument.Release();
        }
        // The reference and the text are resolved in the search class itself and not in the
        // calling method, as the line is stored with that class.
        ItemAddress classAddress;
        classAddress.SetFromLibraryItem(m_library, m_class);
        if (count > first &&
            EvaluateCallArgumentAsReference(m_owner, first + 1, record, classAddress, line.reference) != 0)
            return nullptr;
        if (count > first + 1) {
            MemoryBlock compiled;
            const int16_t kind = line.kind == LineCalculation ? CalculationParameterKind : NameParameterKind;
            if (CompileCallArgument(m_owner, first + 2, record, classAddress, kind, compiled, false) != 0)
                return nullptr;
            // Compiled text of 300 bytes is stored as its first 255.
            line.text.SetBytes(compiled.Data(), std::min<int32_t>(compiled.Length(), NameLengthLimit));
        }
        line.dataKind = line.kind == LineCalculation ? 1 : 0;
        // Stays 0 when the reader refuses the insertion, and then no member is returned. After a
        // successful one the new line is current, so StoreItem fills it and CurrentLine gives its
        // number.
        int32_t added = 0;
        if (m_reader.InsertItemLine(line.kind, SearchLineGroupLimit)) {
            m_reader.StoreItem(line);
            added = m_reader.CurrentLine();
        }
        m_reader.Save(true);
        return added >= 1 ? Member(added) : nullptr;
    }
    // The limit is m_lines and not m_used, so an existing line past the used ones can be removed
    // too.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        if (n < 1 || n > m_lines)
            return false;
        m_reader.SetCurrentLine(n);
        m_reader.DeleteCurrentLine();
        m_reader.Save(true);
        return true;
    }

private:
    static int32_t NumberOf(NotationItem* member) {
        return static_cast<ClassMemberItem*>(member)->CurrentIndex();
    }
    NotationItem* Member(int32_t n) {
        return NewMember<ClassMemberItem>(m_library, m_class, MemberOfSearchClass, static_cast<int16_t>(n),
                                          static_cast<NotationItem*>(nullptr), int16_t{0});
    }

    LineItemReader m_reader;
    // Set once the reader has opened without an error and has lines.
    bool m_open = false;
    int32_t m_used = 0;
    int32_t m_lines = 0;
};

// ---------------------------------------------------------------------------
// Indexes of a file class: the index list of its definition.

class FileIndexesGroup : public ClassGroup {
public:
    // The type is fixed to the file class, so the chains built for the group and its members start
    // from a class item of that type.
    FileIndexesGroup(NotationItem* owner, Library* library, int32_t classItem, NotationCallRecord& record)
        : ClassGroup(owner, library, classItem, ClassTypeFile, record) {
        if (IsLiveClass(library, classItem)) {
            int16_t error = 0;
            m_reader.Open(library, classItem, &error);
            m_open = error == 0 && m_reader.Definition() != nullptr;
        }
        // A definition that did not open counts as having no indexes, so the searches need no test
        // of their own.
        m_count = m_open ? m_reader.IndexCount() : 0;
    }
    ~FileIndexesGroup() override { m_reader.Close(); }

    int32_t MemberKind() const override { return NotationFileIndexItem; }
    bool Handles(int16_t member) const override {
        return m_open && ((member >= MemberByName && member <= MemberFirst) ||
                          (member >= MemberAdd && member <= MemberNext) || member == MemberRemove);
    }
    int32_t AddArgumentCounts() const override { return IndexAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddIndexDescription; }
    // True for MemberAdd alone, which suits a list that grows at its end.
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    // The new index is always appended; the position of 45 and 46 is not
    // used.
    bool AddNeedsPosition() const override { return false; }
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationFileIndexItem)
            return false;
        const auto* index = static_cast<const FileIndexItem*>(item);
        return index->GetLibrary() == m_library && index->ClassItem() == m_class;
    }

    // Whether case matters is decided by the library: where it ignores case, "Name" finds an index
    // called "NAME".
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 text;
        name.FormatText(text, false);
        const bool ignoreCase = LibraryFileNamesIgnoreCase(m_library);
        // The search runs upwards, so of two indexes with equal names the lower number is found.
        // It moves the reader's selection along with it.
        for (int16_t n = 1; n <= m_count; ++n) {
            m_reader.SelectIndex(n);
            String255 indexName;
            m_reader.GetIndexName(indexName, false);
            if (indexName.Length() == text.Length() &&
                (ignoreCase ? indexName.CompareNoCase(text) : indexName.Compare(text)) == 0)
                return Member(n);
        }
        return nullptr;
    }
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        return n >= 1 && n <= m_count ? Member(n) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return m_count >= 1 ? Member(1) : nullptr; }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        return n >= 1 && n + 1 <= m_count ? Member(n + 1) : nullptr;
    }
    // The arguments are the field name, the index flag, the segment flag and the length. The flags
    // count as set for any value other than 0, and what is left out counts as 0.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        String255 fieldName;
        EvaluateCallArgumentAsText(m_owner, first, record, fieldName);
        // An empty or unknown field name ends the add before the definition is changed. A found
        // field becomes the current one, and its number is read from there.
        if (fieldName.Length() == 0 || !m_reader.FindField(fieldName, false))
            return nullptr;
        const int16_t field = m_reader.CurrentField();
        const int32_t arguments = GetCallArgumentCount(record);
        const uint8_t indexFlag =
            arguments > first && EvaluateCallArgumentAsInteger(m_owner, first + 1, record) != 0 ? 1 : 0;
        const bool segmentFlag =
            arguments > first + 1 && EvaluateCallArgumentAsInteger(m_owner, first + 2, record) != 0;
        // The length is held in one byte, so 0 to 255 is the range that is kept as given.
        const auto length = static_cast<uint8_t>(
            arguments > first + 2 ? EvaluateCallArgumentAsInteger(m_owner, first + 3, record) : 0);
        // Selecting the number one past the last index is what starts a new one: with 2 indexes, n
        // is 3. If the reader does not take that number as current, the add fails without saving.
        const auto n = static_cast<int16_t>(m_count + 1);
        m_reader.SelectIndex(n);
        if (m_reader.CurrentIndex() != n)
            return nullptr;
        // This call and the next write to the selected index, so they must come after the test
        // that n is current.
        m_reader.SetIndexValue(indexFlag);
        m_reader.SetIndexParts(1, field, length, 0, segmentFlag);
        // The index is named after its field, using the name stored in the definition and not the
        // caller's spelling. The field has to be selected to read its name, and the index is
        // selected again before the name is set.
        String255 name;
        m_reader.SelectField(field);
        m_reader.GetFieldName(name, true);
        m_reader.SelectIndex(n);
        m_reader.SetIndexName(name, true);
        m_reader.Save(true);
        return Member(n);
    }
    // The number is checked against the count taken when the group was made, so an item for an
    // index past the end is refused.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int32_t n = NumberOf(member);
        if (n < 1 || n > m_count)
            return false;
        m_reader.SelectIndex(static_cast<int16_t>(n));
        m_reader.DeleteIndex();
        m_reader.Save(true);
        return true;
    }

private:
    // The item must be an index item, since the cast is unchecked; IsOwnMember makes that test.
    static int32_t NumberOf(NotationItem* member) { return static_cast<FileIndexItem*>(member)->Index(); }
    NotationItem* Member(int32_t n) {
        return NewMember<FileIndexItem>(m_library, m_class, static_cast<int16_t>(n));
    }

    DefinitionReader m_reader;
    bool m_open = false;
    int16_t m_count = 0;
};

} // namespace

// The group lives for this one call, so the method table is opened anew each time and closed after
// the answer has been formed.
int16_t AnswerClassMethods(NotationItem* item, Library* library, int32_t classItem, int32_t classType,
                           int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    ClassMethodsGroup group(item, library, classItem, classType, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

int16_t AnswerSearchClassLines(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                               int16_t d, NotationCallRecord& record, ValueCell& result) {
    SearchLinesGroup group(item, library, classItem, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

int16_t AnswerFileIndexes(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                          int16_t d, NotationCallRecord& record, ValueCell& result) {
    FileIndexesGroup group(item, library, classItem, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Connected files of a file class

namespace {

// One argument, the name of the file class to connect.
constexpr int32_t ConnectedFileAddArgumentCounts = 0x0101;

// The members are not parts of this class but other file classes of the same library. They are
// known by their file-class numbers, not by a position in the list, so numbers can have gaps and
// First and Next must walk the list.
class ConnectedFilesGroup : public ClassGroup {
public:
    ConnectedFilesGroup(NotationItem* owner, Library* library, int32_t classItem, NotationCallRecord& record)
        : ClassGroup(owner, library, classItem, ClassTypeFile, record) {
        if (IsLiveClass(library, classItem)) {
            int16_t error = 0;
            m_reader.Open(library, classItem, &error);
            m_open = error == 0 && m_reader.Definition() != nullptr;
        }
    }
    ~ConnectedFilesGroup() override { m_reader.Close(); }

    int32_t MemberKind() const override { return 0; }
    bool Handles(int16_t member) const override {
        return m_open && ((member >= MemberByName && member <= MemberFirst) ||
                          (member >= MemberAdd && member <= MemberNext) || member == MemberRemove);
    }
    int32_t AddArgumentCounts() const override { return ConnectedFileAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddConnectedFileDescription; }
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    bool AddNeedsPosition() const override { return false; }
    // A member keeps its own chain: library, file classes, class.
    NotationItem* MemberParent(NotationItem*, int16_t, NotationCallRecord&) override { return nullptr; }
    // Describes a member as text of up to 255 characters when its type, subtype or length is asked
    // for. MemberRemove (49) lies just past the upper bound MemberPrevious (48), so it is not
    // described here; on false the result is left alone.
    bool AnswerAttribute(int16_t member, int16_t code3, ValueCell& result) override {
        if (member < MemberByName || member > MemberPrevious ||
            (code3 != PropertyType && code3 != PropertySubtype && code3 != PropertyLength))
            return false;
        DescribeDataTypeAttribute(code3, TypeCharacter, 0, NameLengthLimit, result);
        return true;
    }
    // Accepts any file class of this library, connected or not. Remove therefore tests the
    // connection itself, and After finds no successor for a class that is not in the list.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationClassItem)
            return false;
        const auto* member = static_cast<const ClassItem*>(item);
        return member->GetLibrary() == m_library && member->ClassType() == ClassTypeFile;
    }

    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        int32_t number = NamedFileClass(name);
        return number != 0 && m_reader.IsConnectedTo(number) ? Member(number) : nullptr;
    }
    // The number is a file-class number: 3 asks for the file class numbered 3, not for the third
    // connection.
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        return number != 0 && m_reader.IsConnectedTo(number) ? Member(number) : nullptr;
    }
    // 0 stands for the start of the list, which works because 0 is never the number of a member.
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t number = NumberOf(member);
        return number != 0 ? After(number) : nullptr;
    }
    // The connection is read back with IsConnectedTo after it is set, and the definition is saved
    // once that succeeds.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        FullValueCell name;
        EvaluateCallArgument(m_owner, first, record, name);
        // The lookup formats its text from the cell, so the cell is released afterwards.
        int32_t number = NamedFileClass(name);
        name.Release();
        // A full list refuses the connection.
        if (number == 0 || !m_reader.SetConnection(number, true) || !m_reader.IsConnectedTo(number))
            return nullptr;
        m_reader.Save(true);
        return Member(number);
    }
    // A class that is not connected gives false, and nothing is saved.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int32_t number = NumberOf(member);
        if (number == 0 || !m_reader.IsConnectedTo(number) || !m_reader.SetConnection(number, false))
            return false;
        m_reader.Save(true);
        return true;
    }

private:
    // The file-class number of the file class the text names; 0 for none.
    int32_t NamedFileClass(ValueCell& name) {
        String255 text;
        name.FormatText(text, false);
        int32_t item = 0, type = 0;
        // An empty text, a name the library does not find, and the name of a class of another type
        // all count as no file class.
        if (text.Length() == 0 || !m_library->FindItem(text, item, type, true, true) || type != ClassTypeFile)
            return 0;
        int32_t number = 0;
        m_library->GetFileClassNumber(item, number);
        return number;
    }
    // The item holds a class number while the connections are looked up by file-class number, so
    // the library translates one into the other. The result is 0 if it supplies none.
    int32_t NumberOf(NotationItem* member) {
        int32_t number = 0;
        m_library->GetFileClassNumber(static_cast<ClassItem*>(member)->ClassNumber(), number);
        return number;
    }
    // The first non-zero entry after the entry of the number (0: from the
    // start).
    NotationItem* After(int32_t number) {
        // The reader keeps its place in the list through position, which starts at 0 and is handed
        // back on each turn.
        int32_t position = 0, code = 0;
        bool passed = number == 0;
        while (m_reader.NextConnectedFile(position, code)) {
            // This test stands before the one that sets passed, so the entry of the number itself
            // is not returned. With the entries 7, 0 and 9, the start gives 7, after 7 the 0 is
            // skipped and 9 is given, and after 9 nothing is left.
            if (passed && code != 0)
                return Member(code);
            if (code == number)
                passed = true;
        }
        return nullptr;
    }
    // A number the library has no item for gives no member.
    NotationItem* Member(int32_t number) {
        if (number == 0 || !m_library->ItemExists(number))
            return nullptr;
        return MakeClassItem(m_caller, m_library, number, ClassTypeFile, nullptr, 0);
    }

    DefinitionReader m_reader;
    bool m_open = false;
};

} // namespace

// The definition is open for the length of this call; the group's destructor closes it once the
// answer has been formed.
int16_t AnswerConnectedFiles(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                             int16_t d, NotationCallRecord& record, ValueCell& result) {
    ConnectedFilesGroup group(item, library, classItem, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}
