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
#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "notation/items/index_items.h"
#include "notation/items/method_item.h"

namespace {

constexpr int16_t MemberAdd = 44, MemberInsert = 45, MemberAddAfter = 46, MemberPrevious = 48,
                  MemberRemove = 49;
constexpr int32_t NameLengthLimit = 255;
// Names are compiled as parameters of kind 0 (a name text), the values of
// calculation lines as calculations (kind 1).
constexpr int16_t NameParameterKind = 0, CalculationParameterKind = 1;
// Argument counts of the add members (45 and 46 take one more).
constexpr int32_t MethodAddArgumentCounts = 0x0101;
constexpr int32_t LineAddArgumentCounts = 0x0301;
constexpr int32_t IndexAddArgumentCounts = 0x0401;
// Method rows a class may hold.
constexpr int16_t MethodRowLimit = LastMethodNumber + 1;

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

// ---- Members of a group ----
//
// The pieces of the member-group convention these groups share: the group
// item itself, the parent a member is made under, a member given as an
// argument, and the answer of a member. They are kept here, small, until
// the shared member-group helper of the class items takes them over.

// A copy of the chain from the first item of the group's code in the call's
// chain, or a new chain of the class and its group when there is none.
NotationItem* MemberParent(NotationCallRecord& record, Library* library, int32_t classItem, int32_t classType,
                           int16_t p) {
    NotationItem* group = record.head != nullptr ? record.head->FindInChain(p, p) : nullptr;
    if (group == nullptr)
        return MakeClassChildChain(*record.caller, library, classItem, classType, p);
    NotationItem* copy = group->CloneChain();
    if (copy == nullptr)
        FatalOutOfMemory();
    return copy;
}

void AnswerMember(NotationItem* member, bool byNumber, ValueCell& result) {
    member->m_textByProperty25 = byNumber;
    result.SetObject(member, true);
}

// The number a member given as argument 1 carries when it is an item of the
// kind of the same library and class; -1 otherwise.
template <typename Member, typename Number>
int32_t MemberArgument(NotationItem* item, NotationCallRecord& record, int32_t kind, Library* library,
                       int32_t classItem, Number number) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    NotationItem* given = HeldItem(argument);
    int32_t n = -1;
    if (given != nullptr && given->Kind() == kind) {
        const auto* member = static_cast<const Member*>(given);
        if (member->GetLibrary() == library && member->ClassItem() == classItem)
            n = number(*member);
    }
    argument.Release();
    return n;
}

// What a group answers when no member results: an object holding none, or
// the attribute answers.
int16_t AnswerNoMember(bool handled, NotationItem* item, int32_t memberKind, int32_t argumentCounts,
                       bool available, int32_t description, int16_t p, int16_t c, int16_t d,
                       NotationCallRecord& record, ValueCell& result) {
    if (handled) {
        result.SetObject(nullptr, true);
        return 0;
    }
    return AnswerGroupAttribute(item, memberKind, argumentCounts, available, description, p, c, d, record,
                                result);
}

} // namespace

// ---------------------------------------------------------------------------
// Methods

int16_t AnswerClassMethods(NotationItem* item, Library* library, int32_t classItem, int32_t classType,
                           int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    if (c == 0 && d == 0) {
        result.SetObject(MakeClassChildChain(caller, library, classItem, classType, p), true);
        return 0;
    }
    std::unique_ptr<ClassMethodTable> table;
    if (IsLiveClass(library, classItem)) {
        int16_t error = 0;
        table = std::make_unique<ClassMethodTable>(library, classItem, error);
        if (error != 0 || !table->IsOpen())
            table.reset();
    }
    if (table == nullptr)
        return AnswerGroupAttribute(item, NotationMethodItem, MethodAddArgumentCounts, false,
                                    TextAddMethodDescription, p, c, d, record, result);
    const int16_t rows = table->GetMethodCount();
    auto methodArgument = [&]() {
        return MemberArgument<MethodItem>(item, record, NotationMethodItem, library, classItem,
                                          [](const MethodItem& m) { return m.MethodNumber(); });
    };
    bool available = false;
    bool handled = false;
    int32_t found = -1;
    switch (c) {
    case MemberByName: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        String255 name;
        ArgumentText(item, 1, record, name);
        if (name.Length() > 0 && table->FindMethodByName(name, false))
            found = table->SelectedMethod();
        break;
    }
    case MemberByNumber: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t n = ArgumentInteger(item, 1, record);
        if (n >= 0 && n <= LastMethodNumber)
            found = n;
        break;
    }
    case MemberFirst:
        available = true;
        if (d != 0)
            break;
        handled = true;
        found = 0;
        break;
    case MemberAdd:
    case MemberInsert:
    case MemberAddAfter: {
        available = true;
        if (d == PropertyAvailable) {
            result.SetInteger(1);
            table->Close();
            return 0;
        }
        if (d != 0)
            break;
        handled = true;
        int32_t position = 0;
        if (c != MemberAdd) {
            int32_t member = methodArgument();
            if (member < 0)
                break;
            position = c == MemberInsert ? member : member + 1;
        }
        if (rows >= MethodRowLimit)
            break;
        int16_t n = rows;
        if (position > 0 && position < rows) {
            n = static_cast<int16_t>(position);
            table->InsertMethodRow(n);
        }
        table->SelectMethod(n);
        MemoryBlock compiled;
        const int32_t nameArgument = c == MemberAdd ? 1 : 2;
        const bool named =
            CompileCallArgument(item, nameArgument, record, caller, NameParameterKind, compiled, true) == 0;
        if (named) {
            String255 name;
            name.SetBytes(compiled.Data(), std::min<int32_t>(compiled.Length(), NameLengthLimit));
            table->SetMethodName(name);
            found = n;
        }
        table->Save(true);
        break;
    }
    case MemberNext: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t member = methodArgument();
        if (member >= 0 && member + 1 < rows)
            found = member + 1;
        break;
    }
    case MemberRemove: {
        available = true;
        if (d != 0)
            break;
        int32_t member = methodArgument();
        bool removed = member >= 0 && member < rows;
        if (removed) {
            table->SelectMethod(static_cast<int16_t>(member));
            table->RemoveMethodRows(static_cast<int16_t>(member), -1);
            table->Save(true);
        }
        table->Close();
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    table->Close();
    if (handled && found >= 0) {
        AnswerMember(MakeMethodItem(caller, library, classItem, static_cast<int16_t>(found),
                                    MemberParent(record, library, classItem, classType, p), 0),
                     c == MemberByNumber, result);
        return 0;
    }
    return AnswerNoMember(handled, item, NotationMethodItem, MethodAddArgumentCounts, available,
                          TextAddMethodDescription, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Lines of a search class

int16_t AnswerSearchClassLines(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                               int16_t d, NotationCallRecord& record, ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    const int32_t description = c == MemberRemove ? TextRemoveLineDescription : TextAddLineDescription;
    if (c == 0 && d == 0) {
        result.SetObject(MakeClassChildChain(caller, library, classItem, MemberOfSearchClass, p), true);
        return 0;
    }
    LineItemReader reader;
    bool open = false;
    if (IsLiveClass(library, classItem)) {
        int16_t error = 0;
        reader.LineItemReaderForItem(library, classItem, &error);
        open = error == 0 && reader.Lines() != nullptr;
    }
    if (!open) {
        reader.Close();
        return AnswerGroupAttribute(item, NotationSearchLineItem, LineAddArgumentCounts, false, description,
                                    p, c, d, record, result);
    }
    const int32_t used = reader.UsedLineCount(true);
    const int32_t lines = reader.Lines()->LineCount();
    auto lineArgument = [&]() {
        return MemberArgument<ClassMemberItem>(item, record, NotationSearchLineItem, library, classItem,
                                               [](const ClassMemberItem& m) { return m.CurrentIndex(); });
    };
    bool available = false;
    bool handled = false;
    int32_t found = 0;
    switch (c) {
    case MemberByNumber: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t n = ArgumentInteger(item, 1, record);
        if (n >= 1 && n <= used)
            found = n;
        break;
    }
    case MemberFirst:
        available = true;
        if (d != 0)
            break;
        handled = true;
        if (used >= 1)
            found = 1;
        break;
    case MemberAdd:
    case MemberInsert:
    case MemberAddAfter: {
        available = true;
        if (d == PropertyAvailable) {
            result.SetInteger(1);
            reader.Close();
            return 0;
        }
        if (d != 0)
            break;
        handled = true;
        if (used >= SearchLineGroupLimit)
            break;
        // The new line goes before the position line; beyond the lines it
        // is appended (a position is never made by selecting it).
        int32_t position = 0;
        if (c != MemberAdd) {
            int32_t member = lineArgument();
            if (member < 1 || member > lines)
                break;
            position = c == MemberInsert ? member : member + 1;
        }
        reader.SetCurrentLine(position >= 1 && position <= lines ? position : 0);
        const int32_t first = c == MemberAdd ? 1 : 2;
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
            EvaluateCallArgument(item, first, record, argument);
            bool ok = false;
            int32_t kind = argument.ConstantValueOf(FirstItemKindConstant, LastItemKindConstant, ok);
            line.kind = static_cast<int16_t>(ok ? kind : argument.GetInteger());
            argument.Release();
        }
        ItemAddress classAddress;
        classAddress.SetFromLibraryItem(library, classItem);
        if (count > first &&
            EvaluateCallArgumentAsReference(item, first + 1, record, classAddress, line.reference) != 0)
            break;
        if (count > first + 1) {
            MemoryBlock compiled;
            const int16_t kind = line.kind == LineCalculation ? CalculationParameterKind : NameParameterKind;
            if (CompileCallArgument(item, first + 2, record, classAddress, kind, compiled, false) != 0)
                break;
            line.text.SetBytes(compiled.Data(), std::min<int32_t>(compiled.Length(), NameLengthLimit));
        }
        line.dataKind = line.kind == LineCalculation ? 1 : 0;
        reader.InsertItemLine(line.kind, SearchLineGroupLimit);
        if (reader.CurrentLine() != 0) {
            reader.StoreItem(line);
            found = reader.CurrentLine();
        }
        reader.Save(true);
        break;
    }
    case MemberNext: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t member = lineArgument();
        if (member >= 1 && member + 1 <= used)
            found = member + 1;
        break;
    }
    case MemberRemove: {
        available = true;
        if (d != 0)
            break;
        int32_t member = lineArgument();
        bool removed = member >= 1 && member <= lines;
        if (removed) {
            reader.SetCurrentLine(member);
            reader.DeleteCurrentLine();
            reader.Save(true);
        }
        reader.Close();
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    reader.Close();
    if (handled && found >= 1) {
        AnswerMember(MakeClassMemberItem(caller, library, classItem, MemberOfSearchClass,
                                         static_cast<int16_t>(found), false,
                                         MemberParent(record, library, classItem, MemberOfSearchClass, p), 0),
                     c == MemberByNumber, result);
        return 0;
    }
    return AnswerNoMember(handled, item, NotationSearchLineItem, LineAddArgumentCounts, available,
                          description, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Indexes of a file class

int16_t AnswerFileIndexes(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                          int16_t d, NotationCallRecord& record, ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    if (c == 0 && d == 0) {
        result.SetObject(MakeClassChildChain(caller, library, classItem, ClassTypeFile, p), true);
        return 0;
    }
    DefinitionReader reader;
    bool open = false;
    if (IsLiveClass(library, classItem)) {
        int16_t error = 0;
        reader.Open(library, classItem, &error);
        open = error == 0 && reader.Definition() != nullptr;
    }
    if (!open) {
        reader.Close();
        return AnswerGroupAttribute(item, NotationFileIndexItem, IndexAddArgumentCounts, false,
                                    TextAddIndexDescription, p, c, d, record, result);
    }
    const int16_t count = reader.IndexCount();
    auto indexArgument = [&]() {
        return MemberArgument<FileIndexItem>(item, record, NotationFileIndexItem, library, classItem,
                                             [](const FileIndexItem& m) { return m.Index(); });
    };
    bool available = false;
    bool handled = false;
    int32_t found = 0;
    switch (c) {
    case MemberByName: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        String255 name;
        ArgumentText(item, 1, record, name);
        const bool ignoreCase = LibraryFileNamesIgnoreCase(library);
        for (int16_t n = 1; n <= count && found == 0; ++n) {
            reader.SelectIndex(n);
            String255 indexName;
            reader.GetIndexName(indexName, false);
            if (indexName.Length() == name.Length() &&
                (ignoreCase ? indexName.CompareNoCase(name) : indexName.Compare(name)) == 0)
                found = n;
        }
        break;
    }
    case MemberByNumber: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t n = ArgumentInteger(item, 1, record);
        if (n >= 1 && n <= count)
            found = n;
        break;
    }
    case MemberFirst:
        available = true;
        if (d != 0)
            break;
        handled = true;
        if (count >= 1)
            found = 1;
        break;
    case MemberAdd:
    case MemberInsert:
    case MemberAddAfter: {
        available = true;
        if (d == PropertyAvailable) {
            result.SetInteger(c == MemberAdd ? 1 : 0);
            reader.Close();
            return 0;
        }
        if (d != 0)
            break;
        handled = true;
        // The new index is always appended; the position of 45 and 46 is
        // not used.
        const int32_t first = c == MemberAdd ? 1 : 2;
        String255 fieldName;
        ArgumentText(item, first, record, fieldName);
        if (fieldName.Length() == 0 || !reader.FindField(fieldName, false))
            break;
        const int16_t field = reader.CurrentField();
        const int32_t arguments = GetCallArgumentCount(record);
        const uint8_t indexFlag = arguments > first && ArgumentInteger(item, first + 1, record) != 0 ? 1 : 0;
        const bool segmentFlag = arguments > first + 1 && ArgumentInteger(item, first + 2, record) != 0;
        const auto length =
            static_cast<uint8_t>(arguments > first + 2 ? ArgumentInteger(item, first + 3, record) : 0);
        const auto n = static_cast<int16_t>(count + 1);
        reader.SelectIndex(n);
        if (reader.CurrentIndex() != n)
            break;
        reader.SetIndexValue(indexFlag);
        reader.SetIndexParts(1, field, length, 0, segmentFlag);
        String255 name;
        reader.SelectField(field);
        reader.GetFieldName(name, true);
        reader.SelectIndex(n);
        reader.SetIndexName(name, true);
        reader.Save(true);
        found = n;
        break;
    }
    case MemberNext: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t member = indexArgument();
        if (member >= 1 && member + 1 <= count)
            found = member + 1;
        break;
    }
    case MemberRemove: {
        available = true;
        if (d != 0)
            break;
        int32_t member = indexArgument();
        bool removed = member >= 1 && member <= count;
        if (removed) {
            reader.SelectIndex(static_cast<int16_t>(member));
            reader.DeleteIndex();
            reader.Save(true);
        }
        reader.Close();
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    reader.Close();
    if (handled && found >= 1) {
        AnswerMember(MakeFileIndexItem(caller, library, classItem, static_cast<int16_t>(found),
                                       MemberParent(record, library, classItem, ClassTypeFile, p), 0),
                     c == MemberByNumber, result);
        return 0;
    }
    return AnswerNoMember(handled, item, NotationFileIndexItem, IndexAddArgumentCounts, available,
                          TextAddIndexDescription, p, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Connected files of a file class

namespace {

constexpr int32_t ConnectedFileAddArgumentCounts = 0x0101;

class ConnectedFilesGroup : public MemberGroup {
public:
    ConnectedFilesGroup(NotationItem* owner, Library* library, int32_t classItem, NotationCallRecord& record)
        : m_owner(owner), m_library(library), m_class(classItem), m_caller(*record.caller) {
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
    int32_t DescriptionText(int16_t member) const override {
        return member >= MemberAdd && member <= MemberAddAfter ? TextAddConnectedFileDescription : 0;
    }
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    bool AddNeedsPosition() const override { return false; }
    bool MembersKeepTheirChain() const override { return true; }
    bool AnswerAttribute(int16_t member, int16_t code3, ValueCell& result) override {
        if (member < MemberByName || member > MemberPrevious ||
            (code3 != PropertyType && code3 != PropertySubtype && code3 != PropertyLength))
            return false;
        DescribeDataTypeAttribute(code3, TypeCharacter, 0, NameLengthLimit, result);
        return true;
    }
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationClassItem)
            return false;
        const auto* member = static_cast<const ClassItem*>(item);
        return member->GetLibrary() == m_library && member->ClassType() == ClassTypeFile;
    }

    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        return MakeClassChildChain(m_caller, m_library, m_class, ClassTypeFile, groupCode);
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        int32_t number = NamedFileClass(name);
        return number != 0 && m_reader.IsConnectedTo(number) ? Member(number) : nullptr;
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        return number != 0 && m_reader.IsConnectedTo(number) ? Member(number) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t number = NumberOf(member);
        return number != 0 ? After(number) : nullptr;
    }
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        FullValueCell name;
        EvaluateCallArgument(m_owner, first, record, name);
        int32_t number = NamedFileClass(name);
        name.Release();
        // A full list refuses the connection.
        if (number == 0 || !m_reader.SetConnection(number, true) || !m_reader.IsConnectedTo(number))
            return nullptr;
        m_reader.Save(true);
        return Member(number);
    }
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
        if (text.Length() == 0 || !m_library->FindItem(text, item, type, true, true) || type != ClassTypeFile)
            return 0;
        int32_t number = 0;
        m_library->GetFileClassNumber(item, number);
        return number;
    }
    int32_t NumberOf(NotationItem* member) {
        int32_t number = 0;
        m_library->GetFileClassNumber(static_cast<ClassItem*>(member)->ClassNumber(), number);
        return number;
    }
    // The first non-zero entry after the entry of the number (0: from the
    // start).
    NotationItem* After(int32_t number) {
        int32_t position = 0, code = 0;
        bool passed = number == 0;
        while (m_reader.NextConnectedFile(position, code)) {
            if (passed && code != 0)
                return Member(code);
            if (code == number)
                passed = true;
        }
        return nullptr;
    }
    NotationItem* Member(int32_t number) {
        if (number == 0 || !m_library->ItemExists(number))
            return nullptr;
        return MakeClassItem(m_caller, m_library, number, ClassTypeFile, nullptr, 0);
    }

    NotationItem* m_owner;
    Library* m_library;
    int32_t m_class;
    const ItemAddress& m_caller;
    DefinitionReader m_reader;
    bool m_open = false;
};

} // namespace

int16_t AnswerConnectedFiles(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c,
                             int16_t d, NotationCallRecord& record, ValueCell& result) {
    ConnectedFilesGroup group(item, library, classItem, record);
    return AnswerMemberGroup(group, item, p, c, d, record, result);
}
