/*
 * Answers and changes, through notation codes, the indexes of a file class and the segments of
 * each index. An item stores only the library, the class number, the index number and, for a
 * segment, the segment number, so each request that needs the definition opens it afresh.
 * IndexReader does this: it opens the class, selects the index and closes again when the request
 * ends. The request then goes to a table of rows or, for the segments of an index, to
 * IndexSegmentsGroup. Both read and write segments as whole SegmentParts, and a change must be
 * saved before the reader goes. What neither answers falls back to NotationItem.
 */
#include "notation/items/index_items.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"

namespace {

// The codes special to an index item, ended by 0. Rows() answers them except
// PropertyIndexSegments, which InvokeProperty hands to the segments group; Rows() also holds
// common codes, such as the name, that are not listed here.
constexpr int16_t IndexNumbers[] = {PropertyIndexFlag,      PropertyIndexSingleSegment, PropertySegmentFlag,
                                    PropertyIndexFieldName, PropertyIndexSegments,      0};
constexpr int16_t SegmentNumbers[] = {PropertySegmentGroup, PropertyIndexFieldName, PropertySegmentLength,
                                      PropertySegmentFlag, 0};

// Built on first use and kept until the program ends, so the index items can all hand their base
// the same table address.
const PropertyTable& IndexTable() {
    static const PropertyTable table = MakeKindPropertyTable(IndexNumbers);
    return table;
}

const PropertyTable& SegmentTable() {
    static const PropertyTable table = MakeKindPropertyTable(SegmentNumbers);
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestExists = 11;
constexpr int16_t PropertyDefinitionOf = 19;
constexpr int16_t PropertyContainerGroup = 24;
constexpr int16_t MemberAdd = 44, MemberAddAfter = 46, MemberRemove = 49;
constexpr int32_t NameLengthLimit = 255;
// An index holds at most this many segments.
constexpr int16_t SegmentLimit = 9;
// The argument counts of the add member: 1 to 3 (45 and 46 take one more).
constexpr int32_t SegmentAddArgumentCounts = 0x0301;

void SetNumberText(ValueCell& result, int32_t n) {
    std::string text = std::to_string(n);
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// The segment of an index as the reader gives it.
struct SegmentParts {
    // 0 means no field: FieldNameOf then gives an empty name, and the definition property of the
    // index passes the request on.
    int16_t field = 0;
    // Held in 8 bits, so an assigned length of 300 is stored as 44. Add leaves it 0 when the call
    // gives no length.
    uint8_t length = 0;
    // No property here sets it. It is carried along so that writing a segment back after another
    // value changed does not lose it.
    uint8_t start = 0;
    bool flag = false;
};

// A DefinitionReader on the class, open with index n selected while the
// class is live and n lies in 1 to the index count; closed when it goes.
class IndexReader {
public:
    // Every early return leaves m_valid false: the class is not live, the index number is 0 or
    // negative, the definition does not open, or the number exceeds the index count. Callers learn
    // of this only through Valid().
    IndexReader(Library* library, int32_t classItem, int16_t index) {
        if (!IsLiveClass(library, classItem) || index <= 0)
            return;
        int16_t error = 0;
        m_reader.Open(library, classItem, &error);
        if (error != 0 || m_reader.Definition() == nullptr) {
            m_reader.Close();
            return;
        }
        // The index must exist before it is selected: selecting a number
        // beyond the count adds indexes.
        if (index > m_reader.IndexCount()) {
            m_reader.Close();
            return;
        }
        m_reader.SelectIndex(index);
        // The selection is read back, so the object counts as valid only if the reader really
        // stands on the wanted index.
        m_valid = m_reader.CurrentIndex() == index;
    }
    // Runs on every path, also where the constructor never opened the reader or has already closed
    // it, so Close has to bear an extra call.
    ~IndexReader() { m_reader.Close(); }
    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    bool Valid() const { return m_valid; }
    // Hands out the reader even when Valid() is false. In both row tables the rows that use it
    // carry RowLiveOnly, and InvokeProperty passes Valid() to Rows().Answer; a new row that
    // touches the reader needs the same flag.
    DefinitionReader& Reader() { return m_reader; }
    // The destructor only closes, so a setter calls this itself once its change is complete.
    void Save() { m_reader.Save(true); }

private:
    DefinitionReader m_reader;
    bool m_valid = false;
};

// Gives 0 when no definition is open or no index is selected, so it can be asked without checking
// Valid() first.
int16_t SegmentCount(DefinitionReader& reader) {
    RecordDefinition* definition = reader.Definition();
    return definition != nullptr && reader.CurrentIndex() > 0
               ? static_cast<int16_t>(definition->IndexSegmentCount(reader.CurrentIndex()))
               : 0;
}

// The four values travel together in both directions. To change one of them, read the segment,
// alter the copy and write it back, or the other three are overwritten with defaults.
SegmentParts ReadSegment(DefinitionReader& reader, int16_t s) {
    SegmentParts segment;
    reader.GetIndexParts(s, segment.field, segment.length, segment.start, segment.flag);
    return segment;
}

// Writing at the number one past the count appends a segment: Add relies on this, and so does the
// index flag setter when it writes segment 1 of an index that has none.
void WriteSegment(DefinitionReader& reader, int16_t s, const SegmentParts& segment) {
    reader.SetIndexParts(s, segment.field, segment.length, segment.start, segment.flag);
}

// Clears out first, so field 0 gives an empty name and not whatever the caller's string held. For
// a real field it moves the reader's current field.
void FieldNameOf(DefinitionReader& reader, int16_t field, CountedString& out) {
    out.SetLength(0);
    if (field <= 0)
        return;
    reader.SelectField(field);
    reader.GetFieldName(out, false);
}

// The field that argument n names in the class; 0 when it names none.
int16_t FieldArgument(NotationItem* item, int32_t n, NotationCallRecord& record, DefinitionReader& reader) {
    // An empty argument is turned away before the search. A successful FindField leaves the found
    // field current in the reader, which is where the returned number comes from; a caller must
    // not count on the current field staying as it was.
    String255 name;
    EvaluateCallArgumentAsText(item, n, record, name);
    if (name.Length() == 0 || !reader.FindField(name, false))
        return 0;
    return reader.CurrentField();
}

// The chain of the segments group of an index: a new index item with its
// default parent and its child 592.
NotationItem* MakeSegmentsGroup(const ItemAddress& caller, Library* library, int32_t classItem,
                                int16_t index) {
    return MakePlainItem(PropertyIndexSegments,
                         MakeFileIndexItem(caller, library, classItem, index, nullptr, 0));
}

// The first item of the code in the call's chain, as an object that is not
// owned and made independent; false when the chain holds none.
bool AnswerChainItemOfCode(NotationCallRecord& record, int16_t code, ValueCell& result) {
    NotationItem* found = record.head != nullptr ? record.head->FindInChain(code, code) : nullptr;
    if (found == nullptr)
        return false;
    // The item belongs to the call's chain, hence false for ownership. The result is then made
    // independent so that it does not lean on that chain.
    result.SetObject(found, false);
    result.MakeIndependent();
    return true;
}

// The segments of an index: 1 to 9 of its definition's index entry; new
// ones are appended.
class IndexSegmentsGroup : public MemberGroup {
public:
    // Counts the segments once, for a single request. Add and Remove do not update m_count, so a
    // group object must not be kept for a second request after a change.
    IndexSegmentsGroup(FileIndexItem* item, DefinitionReader& reader, NotationCallRecord& record)
        : m_item(item), m_reader(reader), m_caller(*record.caller), m_count(SegmentCount(reader)) {}

    int32_t MemberKind() const override { return NotationIndexSegmentItem; }
    bool Handles(int16_t member) const override {
        return member == MemberByNumber || member == MemberFirst ||
               (member >= MemberAdd && member <= MemberNext) || member == MemberRemove;
    }
    int32_t AddArgumentCounts() const override { return SegmentAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddSegmentDescription; }
    // Handles takes the whole range from MemberAdd to MemberNext, but new segments go only to the
    // end, so of the adding members 44 alone is accepted.
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    bool AddNeedsPosition() const override { return false; }
    // The kind is tested before the cast, which would be invalid on another item. Library, class
    // and index must match, but the segment number is not compared with the count; Remove checks
    // that itself.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationIndexSegmentItem)
            return false;
        const auto* segment = static_cast<const IndexSegmentItem*>(item);
        return segment->GetLibrary() == m_item->GetLibrary() && segment->ClassItem() == m_item->ClassItem() &&
               segment->Index() == m_item->Index();
    }

    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override { return MakeGroup(); }
    // A copy of the chain from the group's item in the call's chain, or a
    // new segments group chain.
    NotationItem* MemberParent(NotationItem*, int16_t groupCode, NotationCallRecord& record) override {
        NotationItem* group =
            record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
        if (group == nullptr)
            return MakeGroup();
        // The new member gets a parent chain of its own, while the one in the call's chain stays
        // with the call.
        NotationItem* copy = group->CloneChain();
        if (copy == nullptr)
            FatalOutOfMemory();
        return copy;
    }
    // Numbers run from 1 to m_count: with three segments, 3 gives an item, while 0 and 4 give
    // null.
    NotationItem* FindByNumber(int32_t s, NotationCallRecord&) override {
        return s >= 1 && s <= m_count ? Member(s) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return Member(1); }
    // Steps by number: with three segments, 2 leads to 3, and 3 leads to null, which ends the
    // walk.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t s = static_cast<IndexSegmentItem*>(member)->Segment();
        return s >= 1 && s + 1 <= m_count ? Member(s + 1) : nullptr;
    }
    // The argument numbered first names the field, and the two after it are the optional flag and
    // length. With first 1 and three arguments, argument 2 is the flag and 3 the length; with two
    // arguments the length stays 0. A full index or an unknown field gives null before anything is
    // written, so the definition stays as it was.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        if (m_count >= SegmentLimit)
            return nullptr;
        SegmentParts segment;
        segment.field = FieldArgument(m_item, first, record, m_reader);
        if (segment.field == 0)
            return nullptr;
        const int32_t count = GetCallArgumentCount(record);
        if (count > first)
            segment.flag = EvaluateCallArgumentAsInteger(m_item, first + 1, record) != 0;
        if (count > first + 1)
            segment.length = static_cast<uint8_t>(EvaluateCallArgumentAsInteger(m_item, first + 2, record));
        // With four segments the new one is written as number 5. The limit check above keeps this
        // number at 9 or below.
        const auto s = static_cast<int16_t>(m_count + 1);
        WriteSegment(m_reader, s, segment);
        m_reader.Save(true);
        return Member(s);
    }
    // The number is checked here because IsOwnMember accepts an item of the right index whatever
    // its segment number. A number outside 1 to m_count answers false and saves nothing.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int16_t s = static_cast<IndexSegmentItem*>(member)->Segment();
        if (s < 1 || s > m_count)
            return false;
        m_reader.DeleteIndexPart(s);
        m_reader.Save(true);
        return true;
    }

private:
    NotationItem* MakeGroup() {
        return MakeSegmentsGroup(m_caller, m_item->GetLibrary(), m_item->ClassItem(), m_item->Index());
    }
    // The item is returned without code or parent, unlike one from MakeIndexSegmentItem; the
    // parent for a member is supplied separately, by MemberParent.
    NotationItem* Member(int32_t s) {
        auto* member = NewItem<IndexSegmentItem>(m_item->GetLibrary(), m_item->ClassItem(), m_item->Index(),
                                                 static_cast<int16_t>(s));
        return member;
    }

    FileIndexItem* m_item;
    // This reference and m_caller point into the running request, so the group must not outlive
    // it.
    DefinitionReader& m_reader;
    const ItemAddress& m_caller;
    int16_t m_count;
};

} // namespace

// ---------------------------------------------------------------------------
// File index items

FileIndexItem::FileIndexItem(Library* library, int32_t classItem, int16_t index)
    : FileIndexItem(FileIndexItemState{library, classItem, index}) {}

FileIndexItem::FileIndexItem(const FileIndexItemState& state)
    : KindedItem(NotationFileIndexItem, &IndexTable(), state) {}

// The token is the index number and not its name, so renaming an index leaves its token unchanged.
bool FileIndexItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_index));
}

// A null parent is replaced by a new chain down to the indexes group of the class. The code
// matters later: AnswerText answers the name only for an item of code 0 and passes the request on
// for others.
NotationItem* MakeFileIndexItem(const ItemAddress& caller, Library* library, int32_t classItem, int16_t index,
                                NotationItem* parent, int16_t code) {
    auto* item = NewItem<FileIndexItem>(library, classItem, index);
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakeClassChildChain(caller, library, classItem, ClassTypeFile, ClassGroupIndexes);
    item->SetParent(parent);
    return item;
}

// A request on an index item with its index open (valid or not).
struct FileIndexItem::OpenIndex {
    FileIndexItem& item;
    IndexReader& open;
};

// The index's name and description, read and assigned.
PropertyAnswer FileIndexItem::AnswerText(OpenIndex& index, PropertyCall& call) {
    // Both the get and the set of the name and description rows come here, so two tests sort out
    // four cases: code1 tells name from description, and a code2 of 0 tells reading from
    // assigning.
    const bool name = call.code1 == PropertyName;
    DefinitionReader& reader = index.open.Reader();
    String255 text;
    if (call.code2 == RequestRead) {
        if (name && Code() != 0)
            return PropertyPasses;
        if (name)
            reader.GetIndexName(text, false);
        else
            reader.GetIndexText(text, false);
        // An index without a name answers its number as text, so index 3 gives "3". An empty
        // description stays empty.
        if (name && text.Length() == 0)
            SetNumberText(call.result, m_index);
        else
            SetTextResult(call.result, text);
        return 0;
    }
    EvaluateCallArgumentAsText(this, 1, call.record, text);
    if (name)
        reader.SetIndexName(text, false);
    else
        reader.SetIndexText(text, false);
    // Without this the new text would be set in the reader only, which is closed when the request
    // ends.
    index.open.Save();
    return call.Integer(1);
}

// The rows work on an OpenIndex, so a getter or setter uses the reader that InvokeProperty has
// already opened and need not open the class again. A row that returns PropertyPasses leaves the
// request to NotationItem.
const PropertyRows<FileIndexItem::OpenIndex>& FileIndexItem::Rows() {
    using Index = OpenIndex;
    using Call = PropertyCall;
    constexpr PropertyRowType NameType = {TypeCharacter, 0, NameLengthLimit};
    static const PropertyRows<OpenIndex> rows = {
        {.number = PropertyName,
         .get = [](Index& index, Call& call) { return index.item.AnswerText(index, call); },
         .set = [](Index& index, Call& call) { return index.item.AnswerText(index, call); },
         .flags = RowAssignable | RowTyped | RowLiveOnly,
         .type = NameType},
        {.number = PropertyDescription,
         .get = [](Index& index, Call& call) { return index.item.AnswerText(index, call); },
         .set = [](Index& index, Call& call) { return index.item.AnswerText(index, call); },
         .flags = RowAssignable | RowTyped | RowLiveOnly,
         .type = NameType},
        // The definition of the first segment's field.
        {.number = PropertyDefinitionOf,
         .get = [](Index& index, Call& call) -> PropertyAnswer {
             FileIndexItem& item = index.item;
             // Segment 1 stands for the whole index here. Without a field in it, or without a file
             // class number for the class, there is no definition to give and the request passes
             // on.
             SegmentParts first = ReadSegment(index.open.Reader(), 1);
             int32_t fileClass = 0;
             item.m_library->GetFileClassNumber(item.m_class, fileClass);
             if (first.field <= 0 || fileClass == 0)
                 return PropertyPasses;
             // Starts from the caller's address but takes the index's own library, since the field
             // definition has to be looked up where the class lives, which may not be the caller's
             // library.
             ItemAddress address;
             address.SetAddress(*call.record.caller);
             address.m_library = item.m_library;
             call.result.SetObject(MakeFieldDefinitionItem(address, fileClass, first.field, 0, nullptr, 0),
                                   true);
             call.result.MakeIndependent();
             return 0;
         },
         .flags = RowLiveOnly},
        {.number = PropertyContainerGroup,
         .get = [](Index& index, Call& call) -> PropertyAnswer {
             FileIndexItem& item = index.item;
             // The group the caller came through is preferred, as it keeps the caller's own path;
             // a new chain is made, and owned by the result, only when the call's chain has no
             // such group.
             if (!AnswerChainItemOfCode(call.record, ClassGroupIndexes, call.result)) {
                 call.result.SetObject(MakeClassChildChain(*call.record.caller, item.m_library, item.m_class,
                                                           ClassTypeFile, ClassGroupIndexes),
                                       true);
                 call.result.MakeIndependent();
             }
             return 0;
         },
         .flags = RowAvailable | RowLiveOnly},
        {.number = PropertyIdentText,
         .get = [](Index& index, Call& call) { return call.Integer(index.item.m_index); },
         .flags = RowAvailable},
        // The field of the first segment, by name.
        {.number = PropertyIndexFieldName,
         .get = [](Index& index, Call& call) -> PropertyAnswer {
             DefinitionReader& reader = index.open.Reader();
             String255 name;
             FieldNameOf(reader, ReadSegment(reader, 1).field, name);
             SetTextResult(call.result, name);
             return 0;
         },
         .set = [](Index& index, Call& call) -> PropertyAnswer {
             DefinitionReader& reader = index.open.Reader();
             int16_t field = FieldArgument(&index.item, 1, call.record, reader);
             // An unknown field name leaves the definition untouched and passes the request on
             // instead of clearing the field.
             if (field == 0)
                 return PropertyPasses;
             // Only the field is replaced; length, start and flag of segment 1 are kept from the
             // read.
             SegmentParts first = ReadSegment(reader, 1);
             first.field = field;
             WriteSegment(reader, 1, first);
             index.open.Save();
             return call.Integer(1);
         },
         .flags = RowAssignable | RowTyped | RowLiveOnly,
         .type = NameType},
        // The flag of the first segment.
        {.number = PropertySegmentFlag,
         .get = [](Index& index,
                   Call& call) { return call.Integer(ReadSegment(index.open.Reader(), 1).flag ? 1 : 0); },
         .set = [](Index& index, Call& call) -> PropertyAnswer {
             DefinitionReader& reader = index.open.Reader();
             SegmentParts first = ReadSegment(reader, 1);
             // Any number but 0 sets the flag, so 1 and -1 have the same effect.
             first.flag = EvaluateCallArgumentAsInteger(&index.item, 1, call.record) != 0;
             WriteSegment(reader, 1, first);
             index.open.Save();
             return call.Integer(1);
         },
         .flags = RowAssignable | RowLiveOnly},
        {.number = PropertyIndexFlag,
         .get =
             [](Index& index, Call& call) {
                 DefinitionReader& reader = index.open.Reader();
                 // Answers exactly 0 or 1, and 0 for an index without segments whatever value is
                 // stored. This is why the setter first makes sure that a segment exists:
                 // otherwise a flag just set to 1 would still read as 0.
                 return call.Integer(SegmentCount(reader) > 0 && reader.GetIndexValue() != 0 ? 1 : 0);
             },
         .set = [](Index& index, Call& call) -> PropertyAnswer {
             DefinitionReader& reader = index.open.Reader();
             uint8_t flag = EvaluateCallArgumentAsInteger(&index.item, 1, call.record) != 0 ? 1 : 0;
             // An index without segments is given one, of no field.
             if (SegmentCount(reader) == 0)
                 WriteSegment(reader, 1, SegmentParts());
             reader.SetIndexValue(flag);
             index.open.Save();
             return call.Integer(1);
         },
         .flags = RowAssignable | RowLiveOnly},
        {.number = PropertyIndexSingleSegment,
         .get = [](Index& index,
                   Call& call) { return call.Integer(SegmentCount(index.open.Reader()) == 1 ? 1 : 0); },
         .flags = RowLiveOnly},
    };
    return rows;
}

// The order of the tests matters. The segments group comes first because it also uses code3, which
// sends any other request straight to the base. The item itself and type questions follow, then
// the rows, and the base takes what is left.
int16_t FileIndexItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                      ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    // Must stay alive until the answer is complete: the rows and the segments group hold
    // references to it or to its reader.
    IndexReader open(m_library, m_class, m_index);
    DefinitionReader& reader = open.Reader();

    if (p == PropertyIndexSegments && open.Valid())
        return AnswerIndexSegments(this, reader, p, c, d, record, result);
    // With no index open, the group's attributes can still be asked. The member kind, argument
    // counts and description given here must agree with those of IndexSegmentsGroup, or the
    // answers would depend on whether the index is open.
    if (p == PropertyIndexSegments && c != 0)
        return AnswerGroupAttribute(this, NotationIndexSegmentItem, SegmentAddArgumentCounts, false,
                                    TextAddSegmentDescription, p, c, d, record, result);
    if (d != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    // Codes 0 and 0 ask for the item itself: a new item with code 0 and a default parent, or an
    // object holding null when the index cannot be opened.
    if (p == 0 && c == 0) {
        result.SetObject(open.Valid() ? MakeFileIndexItem(caller, m_library, m_class, m_index, nullptr, 0)
                                      : nullptr,
                         true);
        return 0;
    }
    // Answered without looking at Valid(), as the type of the item does not depend on the index
    // being there.
    if (IsTypeQuestion(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationFileIndexItem, 0, result);
        return 0;
    }
    OpenIndex index{*this, open};
    // The condition tests whether a row answered, not what it answered: a returned 0 is an answer
    // too and does not reach the base.
    if (PropertyAnswer answer = Rows().Answer(index, code1, code2, code3, record, result, open.Valid()))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// The segments group

int16_t AnswerIndexSegments(FileIndexItem* item, DefinitionReader& reader, int16_t p, int16_t c, int16_t d,
                            NotationCallRecord& record, ValueCell& result) {
    // The group lives for this call alone and borrows the reader, which the caller must have open
    // on the index of the item.
    IndexSegmentsGroup group(item, reader, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Index segment items

IndexSegmentItem::IndexSegmentItem(Library* library, int32_t classItem, int16_t index, int16_t segment)
    : IndexSegmentItem(IndexSegmentItemState{library, classItem, index, segment}) {}

IndexSegmentItem::IndexSegmentItem(const IndexSegmentItemState& state)
    : KindedItem(NotationIndexSegmentItem, &SegmentTable(), state) {}

bool IndexSegmentItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                  int32_t& position) {
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_segment));
}

// A null parent is replaced by a full chain: the segment sits under a new segments group, which
// sits under a new index item, which sits under the indexes group of the class.
NotationItem* MakeIndexSegmentItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int16_t index, int16_t segment, NotationItem* parent, int16_t code) {
    auto* item = NewItem<IndexSegmentItem>(library, classItem, index, segment);
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakeSegmentsGroup(caller, library, classItem, index);
    item->SetParent(parent);
    return item;
}

// A request on a segment item with its index open (valid or not).
struct IndexSegmentItem::OpenSegment {
    IndexSegmentItem& item;
    IndexReader& open;

    DefinitionReader& Reader() { return open.Reader(); }
    // A segment beyond the count (the item outlived a removal) reads empty
    // values and takes no change.
    bool Exists() { return item.m_segment >= 1 && item.m_segment <= SegmentCount(Reader()); }
    // Writes the segment changed by change, which may refuse (false) and
    // leave the request to the base; a segment that does not exist takes no
    // change.
    PropertyAnswer Change(PropertyCall& call,
                          bool (*change)(OpenSegment& open, SegmentParts& segment, PropertyCall& call)) {
        SegmentParts segment = ReadSegment(Reader(), item.m_segment);
        if (!Exists())
            return call.Integer(0);
        // The change works on a copy of the segment, so a refusal, such as an unknown field name,
        // leaves the definition unwritten and unsaved.
        if (!change(*this, segment, call))
            return PropertyPasses;
        WriteSegment(Reader(), item.m_segment, segment);
        open.Save();
        return call.Integer(1);
    }
};

const PropertyRows<IndexSegmentItem::OpenSegment>& IndexSegmentItem::Rows() {
    using Open = OpenSegment;
    using Call = PropertyCall;
    static const PropertyRows<OpenSegment> rows = {
        {.number = PropertyName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // A segment has no name of its own, so segment 2 answers "2". This needs only the
             // stored number, so the row does not ask for an open index.
             SetNumberText(call.result, open.item.m_segment);
             return 0;
         }},
        {.number = PropertyIdentText,
         .get = [](Open& open, Call& call) { return call.Integer(open.item.m_segment); },
         .flags = RowAvailable},
        {.number = PropertyContainerGroup,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             IndexSegmentItem& item = open.item;
             if (!AnswerChainItemOfCode(call.record, PropertyIndexSegments, call.result)) {
                 call.result.SetObject(
                     MakeSegmentsGroup(*call.record.caller, item.m_library, item.m_class, item.m_index),
                     true);
                 call.result.MakeIndependent();
             }
             return 0;
         },
         .flags = RowAvailable | RowLiveOnly},
        {.number = PropertySegmentGroup,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             IndexSegmentItem& item = open.item;
             // Builds a new chain each time, whereas PropertyContainerGroup first looks for the
             // group in the call's chain.
             call.result.SetObject(
                 MakeSegmentsGroup(*call.record.caller, item.m_library, item.m_class, item.m_index), true);
             call.result.MakeIndependent();
             return 0;
         },
         .flags = RowTyped | RowLiveOnly,
         .type = {TypeObject, NotationFileIndexItem, 0}},
        {.number = PropertyIndexFieldName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             String255 name;
             FieldNameOf(open.Reader(), ReadSegment(open.Reader(), open.item.m_segment).field, name);
             SetTextResult(call.result, name);
             return 0;
         },
         .set =
             [](Open& open, Call& call) {
                 // Change takes a plain function pointer, so the inner function cannot capture
                 // anything; its own open and call parameters hide the outer ones and carry the
                 // same objects.
                 return open.Change(call, [](Open& open, SegmentParts& segment, Call& call) {
                     int16_t field = FieldArgument(&open.item, 1, call.record, open.Reader());
                     if (field == 0)
                         return false;
                     segment.field = field;
                     return true;
                 });
             },
         .flags = RowAssignable | RowTyped | RowLiveOnly,
         .type = {TypeCharacter, 0, NameLengthLimit}},
        {.number = PropertySegmentFlag,
         .get =
             [](Open& open, Call& call) {
                 return call.Integer(ReadSegment(open.Reader(), open.item.m_segment).flag ? 1 : 0);
             },
         .set =
             [](Open& open, Call& call) {
                 return open.Change(call, [](Open& open, SegmentParts& segment, Call& call) {
                     segment.flag = EvaluateCallArgumentAsInteger(&open.item, 1, call.record) != 0;
                     return true;
                 });
             },
         .flags = RowAssignable | RowLiveOnly},
        {.number = PropertySegmentLength,
         .get =
             [](Open& open, Call& call) {
                 return call.Integer(ReadSegment(open.Reader(), open.item.m_segment).length);
             },
         .set =
             [](Open& open, Call& call) {
                 return open.Change(call, [](Open& open, SegmentParts& segment, Call& call) {
                     // Cut to 8 bits as in Add, so 256 is stored as 0.
                     segment.length =
                         static_cast<uint8_t>(EvaluateCallArgumentAsInteger(&open.item, 1, call.record));
                     return true;
                 });
             },
         .flags = RowAssignable | RowLiveOnly},
    };
    return rows;
}

int16_t IndexSegmentItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    // Tested before the reader is made, so a request with a third code does not open the class
    // definition.
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    IndexReader open(m_library, m_class, m_index);
    if (code1 == 0 && code2 == 0) {
        // Valid() speaks of the index and not of the segment: in an index with two segments, an
        // item for segment 3 still answers an item here, though its values read empty.
        result.SetObject(open.Valid() ? MakeIndexSegmentItem(*record.caller, m_library, m_class, m_index,
                                                             m_segment, nullptr, 0)
                                      : nullptr,
                         true);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationIndexSegmentItem, 0, result);
        return 0;
    }
    OpenSegment segment{*this, open};
    if (PropertyAnswer answer = Rows().Answer(segment, code1, code2, code3, record, result, open.Valid()))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Installs the function through which VariableOwners callers get an index item, so it has to run
// before they use it. The item is made with an empty caller address, code 0 and the default
// parent, and the index number is narrowed to 16 bits.
void RegisterIndexItems() {
    VariableOwners().fileIndex = [](Library* library, int32_t classItem, int32_t index) {
        return MakeFileIndexItem(ItemAddress{}, library, classItem, static_cast<int16_t>(index), nullptr, 0);
    };
}
