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
#include "notation/core/notation_token.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/variable_groups.h"

namespace {

constexpr int16_t IndexNumbers[] = {PropertyIndexFlag,      PropertyIndexSingleSegment, PropertySegmentFlag,
                                    PropertyIndexFieldName, PropertyIndexSegments,      0};
constexpr int16_t SegmentNumbers[] = {PropertySegmentGroup, PropertyIndexFieldName, PropertySegmentLength,
                                      PropertySegmentFlag, 0};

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
constexpr int16_t MemberAdd = 44, MemberInsert = 45, MemberAddAfter = 46, MemberRemove = 49;
constexpr int32_t NameLengthLimit = 255;
// An index holds at most this many segments.
constexpr int16_t SegmentLimit = 9;
// The argument counts of the add member: 1 to 3 (45 and 46 take one more).
constexpr int32_t SegmentAddArgumentCounts = 0x0301;

bool IsTypeAttribute(int16_t code) {
    return code == PropertyType || code == PropertySubtype || code == PropertyLength;
}

void SetText(ValueCell& result, const CountedString& text) {
    result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
}

void SetNumberText(ValueCell& result, int32_t n) {
    std::string text = std::to_string(n);
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

void ArgumentText(NotationItem* item, int32_t n, NotationCallRecord& record, CountedString& out) {
    FullValueCell argument;
    out.SetLength(0);
    if (EvaluateCallArgument(item, n, record, argument))
        argument.FormatText(out, false);
    argument.Release();
}

int32_t ArgumentInteger(NotationItem* item, int32_t n, NotationCallRecord& record) {
    FullValueCell argument;
    int32_t value = EvaluateCallArgument(item, n, record, argument) ? argument.GetInteger() : 0;
    argument.Release();
    return value;
}

// The segment of an index as the reader gives it.
struct SegmentParts {
    int16_t field = 0;
    uint8_t length = 0;
    uint8_t start = 0;
    bool flag = false;
};

// A DefinitionReader on the class, open with index n selected while the
// class is live and n lies in 1 to the index count; closed when it goes.
class IndexReader {
public:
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
        m_valid = m_reader.CurrentIndex() == index;
    }
    ~IndexReader() { m_reader.Close(); }
    IndexReader(const IndexReader&) = delete;
    IndexReader& operator=(const IndexReader&) = delete;

    bool Valid() const { return m_valid; }
    DefinitionReader& Reader() { return m_reader; }
    void Save() { m_reader.Save(true); }

private:
    DefinitionReader m_reader;
    bool m_valid = false;
};

int16_t SegmentCount(DefinitionReader& reader) {
    RecordDefinition* definition = reader.Definition();
    return definition != nullptr && reader.CurrentIndex() > 0
               ? static_cast<int16_t>(definition->IndexSegmentCount(reader.CurrentIndex()))
               : 0;
}

SegmentParts ReadSegment(DefinitionReader& reader, int16_t s) {
    SegmentParts segment;
    reader.GetIndexParts(s, segment.field, segment.length, segment.start, segment.flag);
    return segment;
}

void WriteSegment(DefinitionReader& reader, int16_t s, const SegmentParts& segment) {
    reader.SetIndexParts(s, segment.field, segment.length, segment.start, segment.flag);
}

void FieldNameOf(DefinitionReader& reader, int16_t field, CountedString& out) {
    out.SetLength(0);
    if (field <= 0)
        return;
    reader.SelectField(field);
    reader.GetFieldName(out, false);
}

// The field that argument n names in the class; 0 when it names none.
int16_t FieldArgument(NotationItem* item, int32_t n, NotationCallRecord& record, DefinitionReader& reader) {
    String255 name;
    ArgumentText(item, n, record, name);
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
    result.SetObject(found, false);
    result.MakeIndependent();
    return true;
}

// ---- Members of a group ----
//
// The pieces of the member-group convention the segments group needs: the
// parent a member is made under, and the answer of a member. They are kept
// here, small, until the shared member-group helper of the class items
// takes them over.

// A copy of the chain from the first item of the group's code, or of the
// group chain made when the call's chain holds none.
NotationItem* MemberParent(NotationCallRecord& record, int16_t groupCode, NotationItem* (*makeGroup)(void*),
                           void* context) {
    NotationItem* groupItem =
        record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
    if (groupItem == nullptr)
        return makeGroup(context);
    NotationItem* copy = groupItem->CloneChain();
    if (copy == nullptr)
        FatalOutOfMemory();
    return copy;
}

// A member answered as an owned object; one reached by number writes its
// path text by property 25.
void AnswerMember(NotationItem* member, bool byNumber, ValueCell& result) {
    member->m_textByProperty25 = byNumber;
    result.SetObject(member, true);
}

// The segment member an argument holds: a segment item of the same
// library, class and index; 0 for anything else.
int16_t SegmentMemberArgument(NotationItem* item, NotationCallRecord& record, const FileIndexItem& index) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    NotationItem* given = HeldItem(argument);
    int16_t s = 0;
    if (given != nullptr && given->Kind() == NotationIndexSegmentItem) {
        const auto* segment = static_cast<const IndexSegmentItem*>(given);
        if (segment->GetLibrary() == index.GetLibrary() && segment->ClassItem() == index.ClassItem() &&
            segment->Index() == index.Index())
            s = segment->Segment();
    }
    argument.Release();
    return s;
}

struct SegmentsGroupContext {
    const ItemAddress* caller;
    const FileIndexItem* index;
};

NotationItem* MakeSegmentsGroupFor(void* context) {
    auto* c = static_cast<SegmentsGroupContext*>(context);
    return MakeSegmentsGroup(*c->caller, c->index->GetLibrary(), c->index->ClassItem(), c->index->Index());
}

} // namespace

// ---------------------------------------------------------------------------
// File index items

FileIndexItem::FileIndexItem(Library* library, int32_t classItem, int16_t index)
    : NotationItem(NotationFileIndexItem, nullptr, 0, &IndexTable()), m_library(library), m_class(classItem),
      m_index(index) {}

NotationItem* FileIndexItem::Clone() const {
    auto* copy = new FileIndexItem(m_library, m_class, m_index);
    if (copy == nullptr)
        FatalOutOfMemory();
    copy->SetCode(Code());
    CopyFlagsTo(*copy);
    return copy;
}

bool FileIndexItem::Equals(const VariableReference*, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != NotationFileIndexItem)
        return false;
    const auto* that = static_cast<const FileIndexItem*>(other);
    return m_library == that->m_library && m_class == that->m_class && m_index == that->m_index;
}

bool FileIndexItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_index), m_hidden, m_textByProperty25);
}

NotationItem* MakeFileIndexItem(const ItemAddress& caller, Library* library, int32_t classItem, int16_t index,
                                NotationItem* parent, int16_t code) {
    auto* item = new FileIndexItem(library, classItem, index);
    if (item == nullptr)
        FatalOutOfMemory();
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakeClassChildChain(caller, library, classItem, ClassTypeFile, ClassGroupIndexes);
    item->SetParent(parent);
    return item;
}

int16_t FileIndexItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                      ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    IndexReader open(m_library, m_class, m_index);
    DefinitionReader& reader = open.Reader();

    if (p == PropertyIndexSegments && open.Valid())
        return AnswerIndexSegments(this, reader, p, c, d, record, result);
    if (p == PropertyIndexSegments && c != 0)
        return AnswerGroupAttribute(this, NotationIndexSegmentItem, SegmentAddArgumentCounts, false,
                                    TextAddSegmentDescription, p, c, d, record, result);
    if (d != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (p == 0 && c == 0) {
        result.SetObject(open.Valid() ? MakeFileIndexItem(caller, m_library, m_class, m_index, nullptr, 0)
                                      : nullptr,
                         true);
        return 0;
    }
    if ((p == PropertyName || p == PropertyDescription) && c != 0 && IsTypeAttribute(c)) {
        DescribeDataTypeAttribute(c, TypeCharacter, 0, NameLengthLimit, result);
        return 0;
    }
    if ((p == PropertyName || p == PropertyDescription || p == PropertyIndexFieldName ||
         p == PropertySegmentFlag || p == PropertyIndexFlag) &&
        c == RequestMayAssign) {
        result.SetInteger(1);
        return 0;
    }
    if (p == PropertyIndexFieldName && IsTypeAttribute(c)) {
        DescribeDataTypeAttribute(c, TypeCharacter, 0, NameLengthLimit, result);
        return 0;
    }
    if (IsTypeAttribute(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationFileIndexItem, 0, result);
        return 0;
    }
    if (p == PropertyContainerGroup && c == RequestExists) {
        result.SetInteger(1);
        return 0;
    }
    if (p == PropertyIdentText && (c == RequestRead || c == RequestExists)) {
        result.SetInteger(c == RequestRead ? m_index : 1);
        return 0;
    }
    if (!open.Valid())
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);

    switch (p) {
    case PropertyName:
    case PropertyDescription: {
        if (c == RequestRead && (p == PropertyDescription || Code() == 0)) {
            String255 text;
            if (p == PropertyName)
                reader.GetIndexName(text, false);
            else
                reader.GetIndexText(text, false);
            if (p == PropertyName && text.Length() == 0)
                SetNumberText(result, m_index);
            else
                SetText(result, text);
            return 0;
        }
        if (c == RequestAssign) {
            String255 text;
            ArgumentText(this, 1, record, text);
            if (p == PropertyName)
                reader.SetIndexName(text, false);
            else
                reader.SetIndexText(text, false);
            open.Save();
            result.SetInteger(1);
            return 0;
        }
        break;
    }
    case PropertyDefinitionOf: {
        if (c != RequestRead)
            break;
        SegmentParts first = ReadSegment(reader, 1);
        int32_t fileClass = 0;
        m_library->GetFileClassNumber(m_class, fileClass);
        if (first.field <= 0 || fileClass == 0)
            break;
        ItemAddress address;
        address.SetAddress(caller);
        address.m_library = m_library;
        result.SetObject(MakeFieldDefinitionItem(address, fileClass, first.field, 0, nullptr, 0), true);
        result.MakeIndependent();
        return 0;
    }
    case PropertyContainerGroup:
        if (c != RequestRead)
            break;
        if (!AnswerChainItemOfCode(record, ClassGroupIndexes, result)) {
            result.SetObject(
                MakeClassChildChain(caller, m_library, m_class, ClassTypeFile, ClassGroupIndexes), true);
            result.MakeIndependent();
        }
        return 0;
    case PropertyIndexFieldName: {
        if (c == RequestRead) {
            String255 name;
            FieldNameOf(reader, ReadSegment(reader, 1).field, name);
            SetText(result, name);
            return 0;
        }
        if (c == RequestAssign) {
            int16_t field = FieldArgument(this, 1, record, reader);
            if (field == 0)
                break;
            SegmentParts first = ReadSegment(reader, 1);
            first.field = field;
            WriteSegment(reader, 1, first);
            open.Save();
            result.SetInteger(1);
            return 0;
        }
        break;
    }
    case PropertySegmentFlag: {
        if (c == RequestRead) {
            result.SetInteger(ReadSegment(reader, 1).flag ? 1 : 0);
            return 0;
        }
        if (c == RequestAssign) {
            SegmentParts first = ReadSegment(reader, 1);
            first.flag = ArgumentInteger(this, 1, record) != 0;
            WriteSegment(reader, 1, first);
            open.Save();
            result.SetInteger(1);
            return 0;
        }
        break;
    }
    case PropertyIndexFlag: {
        if (c == RequestRead) {
            result.SetInteger(SegmentCount(reader) > 0 && reader.GetIndexValue() != 0 ? 1 : 0);
            return 0;
        }
        if (c == RequestAssign) {
            uint8_t flag = ArgumentInteger(this, 1, record) != 0 ? 1 : 0;
            // An index without segments is given one, of no field.
            if (SegmentCount(reader) == 0)
                WriteSegment(reader, 1, SegmentParts());
            reader.SetIndexValue(flag);
            open.Save();
            result.SetInteger(1);
            return 0;
        }
        break;
    }
    case PropertyIndexSingleSegment:
        if (c == RequestRead) {
            result.SetInteger(SegmentCount(reader) == 1 ? 1 : 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// The segments group

int16_t AnswerIndexSegments(FileIndexItem* item, DefinitionReader& reader, int16_t p, int16_t c, int16_t d,
                            NotationCallRecord& record, ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    const int16_t m = SegmentCount(reader);
    if (c == 0 && d == 0) {
        result.SetObject(MakeSegmentsGroup(caller, item->GetLibrary(), item->ClassItem(), item->Index()),
                         true);
        return 0;
    }
    bool available = false;
    bool handled = false;
    int16_t found = 0;
    switch (c) {
    case MemberByNumber: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t s = ArgumentInteger(item, 1, record);
        if (s >= 1 && s <= m)
            found = static_cast<int16_t>(s);
        break;
    }
    case MemberFirst:
        available = true;
        if (d != 0)
            break;
        handled = true;
        found = 1;
        break;
    case MemberAdd:
    case MemberInsert:
    case MemberAddAfter: {
        available = true;
        if (d == PropertyAvailable) {
            result.SetInteger(c == MemberAdd ? 1 : 0);
            return 0;
        }
        if (d != 0)
            break;
        handled = true;
        if (m >= SegmentLimit)
            break;
        const int32_t fieldArgument = c == MemberAdd ? 1 : 2;
        SegmentParts segment;
        segment.field = FieldArgument(item, fieldArgument, record, reader);
        if (segment.field == 0)
            break;
        const int32_t count = GetCallArgumentCount(record);
        if (count > fieldArgument)
            segment.flag = ArgumentInteger(item, fieldArgument + 1, record) != 0;
        if (count > fieldArgument + 1)
            segment.length = static_cast<uint8_t>(ArgumentInteger(item, fieldArgument + 2, record));
        const auto s = static_cast<int16_t>(m + 1);
        WriteSegment(reader, s, segment);
        reader.Save(true);
        found = s;
        break;
    }
    case MemberNext: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int16_t s = SegmentMemberArgument(item, record, *item);
        if (s >= 1 && s + 1 <= m)
            found = static_cast<int16_t>(s + 1);
        break;
    }
    case MemberRemove: {
        available = true;
        if (d != 0)
            break;
        int16_t s = SegmentMemberArgument(item, record, *item);
        bool removed = s >= 1 && s <= m;
        if (removed) {
            reader.DeleteIndexPart(s);
            reader.Save(true);
        }
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    if (handled && found >= 1) {
        SegmentsGroupContext context{&caller, item};
        NotationItem* parent = MemberParent(record, PropertyIndexSegments, MakeSegmentsGroupFor, &context);
        AnswerMember(MakeIndexSegmentItem(caller, item->GetLibrary(), item->ClassItem(), item->Index(), found,
                                          parent, 0),
                     c == MemberByNumber, result);
        return 0;
    }
    if (handled) {
        result.SetObject(nullptr, true);
        return 0;
    }
    return AnswerGroupAttribute(item, NotationIndexSegmentItem, SegmentAddArgumentCounts, available,
                                TextAddSegmentDescription, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Index segment items

IndexSegmentItem::IndexSegmentItem(Library* library, int32_t classItem, int16_t index, int16_t segment)
    : NotationItem(NotationIndexSegmentItem, nullptr, 0, &SegmentTable()), m_library(library),
      m_class(classItem), m_index(index), m_segment(segment) {}

NotationItem* IndexSegmentItem::Clone() const {
    auto* copy = new IndexSegmentItem(m_library, m_class, m_index, m_segment);
    if (copy == nullptr)
        FatalOutOfMemory();
    copy->SetCode(Code());
    CopyFlagsTo(*copy);
    return copy;
}

bool IndexSegmentItem::Equals(const VariableReference*, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != NotationIndexSegmentItem)
        return false;
    const auto* that = static_cast<const IndexSegmentItem*>(other);
    return m_library == that->m_library && m_class == that->m_class && m_index == that->m_index &&
           m_segment == that->m_segment;
}

bool IndexSegmentItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                  int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_segment), m_hidden, m_textByProperty25);
}

NotationItem* MakeIndexSegmentItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int16_t index, int16_t segment, NotationItem* parent, int16_t code) {
    auto* item = new IndexSegmentItem(library, classItem, index, segment);
    if (item == nullptr)
        FatalOutOfMemory();
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakeSegmentsGroup(caller, library, classItem, index);
    item->SetParent(parent);
    return item;
}

int16_t IndexSegmentItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    if (d != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    IndexReader open(m_library, m_class, m_index);
    DefinitionReader& reader = open.Reader();

    if (p == 0 && c == 0) {
        result.SetObject(
            open.Valid() ? MakeIndexSegmentItem(caller, m_library, m_class, m_index, m_segment, nullptr, 0)
                         : nullptr,
            true);
        return 0;
    }
    if (p == PropertyName && c == RequestRead) {
        SetNumberText(result, m_segment);
        return 0;
    }
    if (IsTypeAttribute(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationIndexSegmentItem, 0, result);
        return 0;
    }
    if (p == PropertyIndexFieldName && IsTypeAttribute(c)) {
        DescribeDataTypeAttribute(c, TypeCharacter, 0, NameLengthLimit, result);
        return 0;
    }
    if (p == PropertySegmentGroup && IsTypeAttribute(c)) {
        DescribeDataTypeAttribute(c, TypeObject, NotationFileIndexItem, 0, result);
        return 0;
    }
    if ((p == PropertyIndexFieldName || p == PropertySegmentFlag || p == PropertySegmentLength) &&
        c == RequestMayAssign) {
        result.SetInteger(1);
        return 0;
    }
    if ((p == PropertyContainerGroup || p == PropertyIdentText) && c == RequestExists) {
        result.SetInteger(1);
        return 0;
    }
    if (p == PropertyIdentText && c == RequestRead) {
        result.SetInteger(m_segment);
        return 0;
    }
    if (!open.Valid())
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);

    // A segment beyond the count (the item outlived a removal) reads empty
    // values and takes no change.
    const bool exists = m_segment >= 1 && m_segment <= SegmentCount(reader);
    switch (p) {
    case PropertyContainerGroup:
        if (c != RequestRead)
            break;
        if (!AnswerChainItemOfCode(record, PropertyIndexSegments, result)) {
            result.SetObject(MakeSegmentsGroup(caller, m_library, m_class, m_index), true);
            result.MakeIndependent();
        }
        return 0;
    case PropertySegmentGroup:
        if (c != RequestRead)
            break;
        result.SetObject(MakeSegmentsGroup(caller, m_library, m_class, m_index), true);
        result.MakeIndependent();
        return 0;
    case PropertyIndexFieldName:
    case PropertySegmentFlag:
    case PropertySegmentLength: {
        SegmentParts segment = ReadSegment(reader, m_segment);
        if (c == RequestRead) {
            if (p == PropertyIndexFieldName) {
                String255 name;
                FieldNameOf(reader, segment.field, name);
                SetText(result, name);
            } else {
                result.SetInteger(p == PropertySegmentFlag ? (segment.flag ? 1 : 0) : segment.length);
            }
            return 0;
        }
        if (c != RequestAssign)
            break;
        if (!exists) {
            result.SetInteger(0);
            return 0;
        }
        if (p == PropertyIndexFieldName) {
            int16_t field = FieldArgument(this, 1, record, reader);
            if (field == 0)
                break;
            segment.field = field;
        } else if (p == PropertySegmentFlag) {
            segment.flag = ArgumentInteger(this, 1, record) != 0;
        } else {
            segment.length = static_cast<uint8_t>(ArgumentInteger(this, 1, record));
        }
        WriteSegment(reader, m_segment, segment);
        open.Save();
        result.SetInteger(1);
        return 0;
    }
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
