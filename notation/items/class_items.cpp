/*
 * Answers notation requests on a class of a library through two layers: a class item for what
 * classes share, and a typed class item beneath it for what depends on the class type. The items
 * hold the library, the class number and the type, not the class's data, so whether the class is
 * still there is asked again at each request. A request is tried first as a question about the
 * item itself, then against the member groups, then against single properties, and what is left
 * goes to NotationItem. The Make functions build the missing part of the chain, up to the library,
 * when they get no parent.
 */
#include "notation/items/class_items.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/packed_row_codec.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_content.h"
#include "library/store/class_transfer.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/chain_references.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_groups.h"
#include "notation/items/class_member_item.h"
#include "notation/items/class_object_access.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"

namespace {

// Property numbers that the row table or InvokeProperty tells apart by code1. Of these, 140 to
// 145, 154 and 180 also stand in ClassNumbers, so a change of number has to be made in both
// places.
constexpr int16_t PropertyNewItem = 20;
constexpr int16_t PropertyContainer = 24;
constexpr int16_t PropertyClassType = 140;
// The reference entries of a report class.
constexpr int16_t ClassGroupReportEntries = 532;
constexpr int16_t PropertyModified = 141;
constexpr int16_t PropertyCreated = 142;
constexpr int16_t PropertyIndexText = 143;
constexpr int16_t PropertyProtected = 144;
constexpr int16_t PropertyAlwaysListed = 145;
constexpr int16_t PropertyContent = 154;
constexpr int16_t PropertyContentSize = 180;
// The two IndexField constants are fields of the library's index entry, passed to GetIndexField
// and SetIndexField. They are a separate numbering from the property numbers above.
constexpr int16_t IndexFieldText = 8;
constexpr int16_t IndexFieldSize = 12;
// Upper bound of the class types whose content may be assigned; type 0, which an item gets when no
// class was found, is refused by the lower bound.
constexpr int32_t LastClassType = 13;
// Named constants of the class types.
constexpr int32_t FirstClassTypeConstant = 20, LastClassTypeConstant = 29;
// Serves two cases in ReadClassContent: the error the handle may report on opening, and a block
// that could not be made.
constexpr int16_t ErrorOutOfMemory = 1109;

// Each list of numbers ends with 0. The lists of the typed classes further down are chosen by
// class type in TypedTable.
const int16_t ClassNumbers[] = {140, 141, 142, 143, 180, 144, 145, 146, 147,
                                148, 149, 150, 151, 152, 153, 154, 230, 0};
const int16_t FileClassNumbers[] = {580, 246, 581, 582, 0};
const int16_t WindowClassNumbers[] = {400, 401, 402, 403, 404, 405, 406, 407, 408, 426, 409, 410,
                                      411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421, 422,
                                      423, 424, 425, 430, 464, 800, 653, 111, 811, 212, 0};
const int16_t ReportClassNumbers[] = {520, 521, 522, 523, 524, 525, 526, 527, 528, 529, 534,
                                      530, 664, 531, 532, 418, 419, 420, 421, 422, 533, 0};
const int16_t NoNumbers[] = {0};

// Built on the first call and kept for the life of the program, since items are constructed with a
// pointer to the table and not with a copy.
const PropertyTable& ClassTable() {
    static const PropertyTable table = MakeKindPropertyTable(ClassNumbers);
    return table;
}

// Gives null for a type other than the four named, while TypedKind gives such a type the window
// kind. A new class type with its own properties therefore needs a case in both functions, because
// the constructor of the typed item calls them side by side.
const PropertyTable* TypedTable(int32_t type) {
    static const PropertyTable file = MakeKindPropertyTable(FileClassNumbers);
    static const PropertyTable window = MakeKindPropertyTable(WindowClassNumbers);
    static const PropertyTable report = MakeKindPropertyTable(ReportClassNumbers);
    static const PropertyTable search = MakeKindPropertyTable(NoNumbers);
    switch (type) {
    case ClassTypeFile:
        return &file;
    case ClassTypeWindow:
        return &window;
    case ClassTypeReport:
        return &report;
    case ClassTypeSearch:
        return &search;
    default:
        return nullptr;
    }
}

int32_t TypedKind(int32_t type) {
    switch (type) {
    case ClassTypeFile:
        return NotationTypedFileClassItem;
    case ClassTypeReport:
        return NotationReportClassItem;
    case ClassTypeSearch:
        return NotationSearchClassItem;
    default:
        return NotationWindowClassItem;
    }
}

// The class's content row in stored form in a new block; 1109 is fatal.
int16_t ReadClassContent(Library* library, int32_t item, MemoryBlock*& out) {
    // Cleared first so that a caller sees null after any failure. On success the caller owns the
    // block and has to delete it or hand it on.
    out = nullptr;
    ItemHandle handle;
    int16_t error = 0;
    handle.Open(library, item, &error);
    if (error == 0) {
        out = handle.SaveToBlock();
        if (out == nullptr)
            error = ErrorOutOfMemory;
    }
    // Closed on the failing path as well, and before a shortage of memory is reported, so the
    // handle is not left open whichever way the read ended.
    handle.Close();
    if (error == ErrorOutOfMemory)
        FatalOutOfMemory();
    return error;
}

// Whether the block holds one whole content row: it ends with the packed
// row's end byte, and read and written again it gives as many bytes as it
// holds. The row reader takes the end of the bytes for the end of the row,
// so a cut block would otherwise replace the class's content by part of it.
bool IsWholeContentBlock(const MemoryBlock& block) {
    ListObject* row = nullptr;
    // The cheap tests come first: a block under 2 bytes or without the end byte is refused before
    // anything is parsed. A 100-byte row cut to 60 bytes gets past the end byte test only if its
    // 60th byte happens to have that value.
    if (block.Length() < 2 || block.Data()[block.Length() - 1] != PackedEndByte ||
        ContentFromBytes(block.Data(), block.Length(), row) != 0 || row == nullptr)
        return false;
    // Second test, for a cut block that got past the first: if the row read from 60 bytes is
    // written as 58 or 63, the block is refused. Only the lengths are compared, not the bytes. The
    // parsed row is freed before the comparison because only the written block is still needed.
    MemoryBlock* written = WriteRowToBlock(*row);
    FreeContentRow(row);
    bool whole = written != nullptr && written->Length() == block.Length();
    delete written;
    return whole;
}

// Whether a chain, along live links, holds a library item named by name.
bool HoldsNamedLibrary(const NotationItem* item) {
    // Code 0 marks an item that was not reached as a property of another one; a library item with
    // a code of its own does not count, and the walk goes on to its parent.
    for (; item != nullptr; item = item->Parent())
        if (item->Kind() == NotationLibraryItem && item->Code() == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Class items

ClassItem::ClassItem(int32_t classType, Library* library, int32_t classNumber)
    : ClassItem(ClassItemState{classType, library, classNumber}) {}

ClassItem::ClassItem(const ClassItemState& state) : KindedItem(NotationClassItem, &ClassTable(), state) {}

// Asked of the library number pair each time instead of being remembered, since an item can
// outlast its class. Code that uses m_library must come after this test.
bool ClassItem::IsLive() const {
    return IsLiveClass(m_library, m_class);
}

// Makes a new library item on each call and takes the group for the class type as its child. A
// missing group is treated as a shortage of memory, so callers use the result without a null test.
NotationItem* ClassGroupItemFor(const ItemAddress& caller, Library* library, int32_t classType) {
    NotationItem* libraryItem = MakeLibraryItem(caller, library, nullptr, 0);
    NotationItem* group = libraryItem->FindChild(caller, ClassGroupCodeOfType(classType), false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

// Without a parent the item gets a chain of its own: library, class group, class. With a parent it
// is linked there, and the code tells by which property it was reached.
NotationItem* MakeClassItem(const ItemAddress& caller, Library* library, int32_t classNumber,
                            int32_t classType, NotationItem* parent, int16_t code) {
    auto* item = NewItem<ClassItem>(classType, library, classNumber);
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : ClassGroupItemFor(caller, library, classType));
    return item;
}

// Looks first for a group already in this item's chain, which is only borrowed, so owned stays
// false. Otherwise a live class gets a newly made group and owned becomes true, which leaves the
// release to the caller. A class that is gone and has no group in its chain gives null.
NotationItem* ClassItem::FindContainer(const ItemAddress& caller, bool& owned) {
    owned = false;
    if (NotationItem* group = FindInChain(GroupPropertyFileClasses, GroupPropertyAllClasses))
        return group;
    if (!IsLive())
        return nullptr;
    owned = true;
    return ClassGroupItemFor(caller, m_library, m_classType);
}

NotationItem* ClassItem::MakeChild(const ItemAddress& caller, int16_t code) {
    if (code == PropertyFileClassOfClass && m_classType == ClassTypeFile &&
        (m_library != nullptr || m_class != 0)) {
        // The number stays 0 when the class is gone or the library gives none, and the class's own
        // number is used in its place. For class 7, a file class number of 3 makes an item for 3,
        // and a number of 0 makes an item for 7.
        int32_t number = 0;
        if (IsLive())
            m_library->GetFileClassNumber(m_class, number);
        return MakeFileClassItem(caller, m_library, number != 0 ? number : m_class, this, code);
    }
    if (code == PropertyTypedClass)
        return MakeTypedClassItem(caller, m_library, m_class, m_classType, this, code);
    // The toolbar of a class and the other children of the upper
    // subsystems' kinds.
    if (ClassChildMaker maker = ItemKinds().ClassChild(code))
        return maker(caller, m_library, m_class, m_classType, this, code);
    return NotationItem::MakeChild(caller, code);
}

// A file class that stands by itself, with code 0, is written as a number element holding its
// class number. The exception needs both the setting for names as text and a library item with
// code 0 among the parents; then, as for the other class types, the base writes the token.
bool ClassItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    bool byNumber = m_classType == ClassTypeFile && Code() == 0 &&
                    !(Notation().classNamesAsText != 0 && HoldsNamedLibrary(Parent()));
    if (!byNumber)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_class), m_hidden, m_textByProperty25);
}

// The rows are asked only of a live class.
const PropertyRows<ClassItem>& ClassItem::Rows() {
    using Item = ClassItem;
    using Call = PropertyCall;
    // One table shared by the class items, so the functions in it keep no state and get the item
    // as an argument. A get that answers PropertyPasses leaves the request to the base, as the
    // name and description do for an item reached through a property.
    static const PropertyRows<ClassItem> rows = {
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> name;
             item.m_library->GetItemName(item.m_class, name);
             SetTextResult(call.result, name);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             CountedText<255> name;
             EvaluateCallArgumentAsText(&item, 1, call.record, name);
             // An empty name answers 0 before the class is touched. Otherwise ManageClass reports
             // 0 for success, which is turned into the 1 that notation gives for an assignment
             // taken.
             if (name.IsEmpty())
                 return call.Integer(0);
             ClassLocator locator{item.m_library, item.m_class};
             return call.Integer(ManageClass(locator, ClassRename, &name, 0, false) == 0 ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = PropertyDescription,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> text;
             item.m_library->GetDescription(item.m_class, text);
             SetTextResult(call.result, text);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             CountedText<255> text;
             EvaluateCallArgumentAsText(&item, 1, call.record, text);
             if (text.IsEmpty())
                 return call.Integer(0);
             ClassLocator locator{item.m_library, item.m_class};
             return call.Integer(ManageClass(locator, ClassDescribe, &text, 0, false) == 0 ? 1 : 0);
         },
         .flags = RowAssignable},
        // Assigning the item itself: another class of the same type becomes
        // this class's content.
        {.number = PropertyAssign, .get = [](Item& item, Call& call) { return item.CopyClassFrom(call); }},
        {.number = PropertyCanAssign, .get = [](Item&, Call& call) { return call.Integer(1); }},
        {.number = PropertyContainer,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // The class is live here, so FindContainer gives an item in either case. A group it
             // made passes to the result as owned; one found in this item's chain still belongs to
             // that chain, so the result is made independent of it.
             bool owned = false;
             NotationItem* container = item.FindContainer(*call.record.caller, owned);
             call.result.SetObject(container, owned);
             if (!owned)
                 call.result.MakeIndependent();
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText,
         .get = [](Item& item, Call& call) { return call.Integer(item.m_class); },
         .flags = RowAvailable},
        {.number = PropertyClassType,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             call.result.SetConstantOrInteger(FirstClassTypeConstant, LastClassTypeConstant,
                                              item.m_classType);
             return 0;
         }},
        {.number = PropertyModified,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             item.m_library->GetIndexField(item.m_class, IndexFieldModified, call.result);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             FullValueCell date;
             EvaluateCallArgument(&item, 1, call.record, date);
             // The date is set by saving the item with it, so this assignment writes to the
             // library and can fail; the answer is 1 only when the save reports no error.
             int16_t error = item.m_library->SaveItem(item.m_class, &date);
             date.Release();
             return call.Integer(error == 0 ? 1 : 0);
         },
         .flags = RowAssignable | RowTyped,
         .type = {TypeDateTime, 4, 0}},
        {.number = PropertyCreated,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             item.m_library->GetIndexField(item.m_class, IndexFieldCreated, call.result);
             return 0;
         },
         .flags = RowTyped,
         .type = {TypeDateTime, 4, 0}},
        {.number = PropertyIndexText,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             item.m_library->GetIndexField(item.m_class, IndexFieldText, call.result);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             FullValueCell text;
             EvaluateCallArgument(&item, 1, call.record, text);
             item.m_library->SetIndexField(item.m_class, IndexFieldText, text);
             text.Release();
             return call.Integer(1);
         },
         .flags = RowAssignable | RowTyped,
         .type = {TypeCharacter, 0, 255}},
        {.number = PropertyProtected,
         .get = [](Item& item, Call& call) { return item.AnswerItemFlag(call); },
         .set = [](Item& item, Call& call) { return item.AnswerItemFlag(call); },
         .canAssign = [](Item& item, Call& call) { return item.AnswerItemFlag(call); }},
        {.number = PropertyAlwaysListed,
         .get = [](Item& item, Call& call) { return item.AnswerItemFlag(call); },
         .set = [](Item& item, Call& call) { return item.AnswerItemFlag(call); },
         .canAssign = [](Item& item, Call& call) { return item.AnswerItemFlag(call); }},
        {.number = PropertyContent,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // On success the block passes to the result cell, so it must not be deleted here. A
             // read that fails still answers, with a binary value of length 0, so the caller sees
             // no separate error.
             MemoryBlock* block = nullptr;
             if (ReadClassContent(item.m_library, item.m_class, block) == 0)
                 call.result.AdoptBlock(TypeBinary, block, true, 0);
             else
                 call.result.SetData(TypeBinary, nullptr, 0, 0);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.m_classType < 1 || item.m_classType > LastClassType)
                 return call.Integer(0);
             FullValueCell argument;
             EvaluateCallArgument(&item, 1, call.record, argument);
             // The block is taken out of the argument before the argument is released. An argument
             // of another type than binary gives null, and the assignment then answers 0.
             MemoryBlock* block = argument.Type() == TypeBinary ? argument.TakeBinaryBlock(true) : nullptr;
             argument.Release();
             ClassLocator locator{item.m_library, item.m_class};
             // The order matters: null is ruled out first, then a partial block, and only a whole
             // one reaches the import, which replaces the class's content. The block is deleted
             // afterwards whatever the outcome.
             bool taken =
                 block != nullptr && IsWholeContentBlock(*block) && ImportClassData(locator, block) == 0;
             delete block;
             return call.Integer(taken ? 1 : 0);
         },
         .flags = RowAssignable | RowTyped,
         .type = {TypeBinary, 0, 0}},
        {.number = PropertyContentSize,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             item.m_library->GetIndexField(item.m_class, IndexFieldSize, call.result);
             return 0;
         }},
    };
    return rows;
}

// Accepts only a class item whose class is live and has the same type as this one; anything else
// answers 0 and leaves this class as it was. The content travels as a stored block, with the same
// check for a whole row as an assignment of the content property.
PropertyAnswer ClassItem::CopyClassFrom(PropertyCall& call) {
    FullValueCell argument;
    EvaluateCallArgument(this, 1, call.record, argument);
    NotationItem* held = HeldItem(argument);
    auto* other =
        held != nullptr && held->Kind() == NotationClassItem ? static_cast<ClassItem*>(held) : nullptr;
    if (other == nullptr || !other->IsLive() || other->m_classType != m_classType) {
        argument.Release();
        return call.Integer(0);
    }
    // Library and class number are copied out before the argument is released, because the release
    // may end the item that other points to.
    ClassLocator source{other->m_library, other->m_class};
    argument.Release();
    // Assigning a class to itself answers 1 without reading or importing anything.
    if (source.library == m_library && source.item == m_class)
        return call.Integer(1);
    MemoryBlock* block = nullptr;
    if (ReadClassContent(source.library, source.item, block) != 0)
        return call.Integer(0);
    ClassLocator locator{m_library, m_class};
    int16_t error = IsWholeContentBlock(*block) ? ImportClassData(locator, block) : 1;
    delete block;
    return call.Integer(error == 0 ? 1 : 0);
}

// The protected and always-listed flags. A protected class stays protected:
// notation can set the bit, never clear it.
PropertyAnswer ClassItem::AnswerItemFlag(PropertyCall& call) {
    // One function serves both flags and the three kinds of request: code1 chooses the bit, and
    // code2 tells reading (0) and the question about assigning from the assignment itself.
    uint32_t flags = m_library->GetItemFlags(m_class);
    bool protectedClass = (flags & ItemFlagProtected) != 0;
    uint32_t bit = call.code1 == PropertyProtected ? ItemFlagProtected : ItemFlagAlwaysListed;
    if (call.code2 == 0)
        return call.Integer((flags & bit) != 0 ? 1 : 0);
    if (call.code2 == PropertyCanAssign)
        return call.Integer(protectedClass ? 0 : 1);
    // Protection freezes both flags. With the protected bit set, switching always-listed on
    // answers 0 and changes nothing, just as the question about assigning answers 0 for either
    // flag.
    if (protectedClass)
        return call.Integer(0);
    bool on = EvaluateCallArgumentAsInteger(this, 1, call.record) != 0;
    // Switching protection off is refused even when the class is not protected. Switching it on
    // answers 1, and from then on the test above refuses further changes to both flags.
    if (call.code1 == PropertyProtected && !on)
        return call.Integer(0);
    // Writes back the flags read at the start with just the chosen bit changed, so the other bits
    // keep their values.
    m_library->SetItemFlags(m_class, on ? flags | bit : flags & ~bit);
    return call.Integer(1);
}

// The order of the tests is part of the result. Requests for the item itself and type questions
// come before the test for a live class, because they have an answer for a class that is gone; the
// groups and rows after it use the library and need the class to be there.
int16_t ClassItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                  ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    bool live = IsLive();
    auto base = [&]() { return NotationItem::InvokeProperty(code1, code2, code3, record, result); };

    // These codes work on a new item with its own chain, not on this one. Codes 0 and 20 answer
    // the copy itself, the others are answered through the copy's parent. A class that is gone
    // answers a null object for all of them.
    if (code2 == 0 && (code1 == 0 || code1 == 18 || code1 == 19 || code1 == PropertyNewItem || code1 == 21 ||
                       code1 == 23)) {
        if (!live) {
            result.SetObject(nullptr, true);
            return 0;
        }
        NotationItem* fresh = MakeClassItem(caller, m_library, m_class, m_classType, nullptr, 0);
        // The copy's chain is newly built and may lack the link to the open data file that this
        // item's chain carries, so the link is carried over when the two differ.
        if (OpenDataFile* link = DataFileOfChain(this); link != DataFileOfChain(fresh))
            SetDataFileOfChain(fresh, link);
        if (code1 == 0 || code1 == PropertyNewItem) {
            result.SetObject(fresh, true);
            return 0;
        }
        return AnswerByParentOfCopy(fresh, code1, record, result);
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationClassItem, 0, result);
        return 0;
    }
    if (!live)
        return base();
    if (code1 == GroupPropertyClassValues) {
        // Class values exist for the class the caller is running in, so the caller's address is
        // resolved to its library and class and compared with this item. If either differs, the
        // base answers.
        Library* library = nullptr;
        int32_t item = 0;
        VariableReference running;
        running.Init();
        running.SetAddress(caller);
        running.GetLibraryItem(library, item);
        if (library != m_library || item != m_class)
            return base();
        return AnswerVariableGroup(this, caller, GroupClassVariables, 0, false, code1, code2, code3, record,
                                   result);
    }
    if (code1 == GroupPropertyClassDefinitions) {
        // Definitions do not depend on a running class, so the address is made from this item's
        // library and class and not from the caller.
        ItemAddress address;
        address.SetFromLibraryItem(m_library, m_class);
        return AnswerVariableGroup(this, address, GroupClassVariables, 0, true, code1, code2, code3, record,
                                   result);
    }
    if ((code1 == GroupPropertyFileClassValues || code1 == GroupPropertyFileClassDefinitions) &&
        m_classType == ClassTypeFile) {
        // The variable group of a file class is chosen by its file class number, not by the class
        // number. The address therefore needs only the library.
        int32_t number = 0;
        m_library->GetFileClassNumber(m_class, number);
        ItemAddress address;
        address.m_library = m_library;
        return AnswerVariableGroup(this, address, number, 0, code1 == GroupPropertyFileClassDefinitions,
                                   code1, code2, code3, record, result);
    }
    if (code1 == ClassGroupMethods)
        return AnswerClassMethods(this, m_library, m_class, m_classType, code1, code2, code3, record, result);
    if (code1 == ClassGroupObjects && m_classType == ClassTypeSearch)
        return AnswerSearchClassLines(this, m_library, m_class, code1, code2, code3, record, result);
    if ((code1 == ClassGroupObjects || code1 == ClassGroupBackgroundObjects) &&
        (m_classType == ClassTypeWindow || m_classType == ClassTypeReport))
        return ClassObjectAccess().answerObjects(this, m_library, m_class, m_classType, code1, code2, code3,
                                                 record, result);
    // Rows come last, after the groups. An empty answer means that no row took the request, and it
    // falls through to the base.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    return base();
}

// ---------------------------------------------------------------------------
// Typed class items

TypedClassItem::TypedClassItem(int32_t type, Library* library, int32_t classNumber)
    : TypedClassItem(TypedClassItemState{type, library, classNumber}) {}

// Kind and property table are both derived from the type in the state, so an item's type must not
// change after it is made.
TypedClassItem::TypedClassItem(const TypedClassItemState& state)
    : KindedItem(TypedKind(state.m_type), TypedTable(state.m_type), state) {}

bool TypedClassItem::IsLive() const {
    return IsLiveClass(m_library, m_class);
}

// A code of 0 is replaced by the typed class property, so a typed item always has a code. Without
// a parent, a class item for the same class is made first, and that in turn builds its group and
// library.
NotationItem* MakeTypedClassItem(const ItemAddress& caller, Library* library, int32_t classNumber,
                                 int32_t type, NotationItem* parent, int16_t code) {
    auto* item = NewItem<TypedClassItem>(type, library, classNumber);
    item->SetCode(code == 0 ? PropertyTypedClass : code);
    item->SetParent(parent != nullptr ? parent
                                      : MakeClassItem(caller, library, classNumber, type, nullptr, 0));
    return item;
}

// Works like the class item's version: the item itself and type questions are answered for a class
// that is gone too, and the later steps each test for a live class before they use the library.
int16_t TypedClassItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                       NotationCallRecord& record, ValueCell& result) {
    bool live = IsLive();
    if (code1 == 0 && code2 == 0) {
        if (live)
            result.SetObject(MakeTypedClassItem(*record.caller, m_library, m_class, m_type, nullptr, Code()),
                             true);
        else
            result.SetObject(nullptr, true);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, 0, 0, result);
        return 0;
    }
    // Registered handlers are asked before the groups built in below. A handler that returns an
    // empty value has declined, and the request goes on to the following tests.
    if (live)
        if (TypedClassGroupAnswer answer = ItemKinds().TypedClassGroup(code1))
            if (std::optional<int16_t> answered =
                    answer(this, m_library, m_class, m_type, code1, code2, code3, record, result))
                return *answered;
    if (live && m_type == ClassTypeFile && code1 == ClassGroupIndexes)
        return AnswerFileIndexes(this, m_library, m_class, code1, code2, code3, record, result);
    if (live && m_type == ClassTypeReport && code1 == ClassGroupReportEntries)
        return ClassObjectAccess().answerReportEntries(this, m_library, m_class, code1, code2, code3, record,
                                                       result);
    if (live && m_type == ClassTypeFile && code1 == ClassGroupConnectedFiles)
        return AnswerConnectedFiles(this, m_library, m_class, code1, code2, code3, record, result);
    if (live && m_type == ClassTypeFile && code3 == 0 &&
        (code1 == PropertyDefinitionValue || code1 == PropertyFileClassMode)) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, m_class, &error);
        if (error == 0) {
            // The argument is evaluated only for an assignment; in other cases the reader gets
            // null, which keeps a plain question apart from an assigned value. The release runs
            // either way, and the reader is closed before the answer is judged. If the class
            // cannot be opened or the reader does not answer, the request goes on to the base.
            FullValueCell argument;
            bool given = code2 == PropertyRequestSet && EvaluateCallArgument(this, 1, record, argument);
            bool answered = reader.InvokeFileClassProperty(code1, code2, given ? &argument : nullptr, result);
            argument.Release();
            reader.Close();
            // An assignment taken, and the question whether one can be
            // made, answer integer 1 as every notation property does.
            if (answered && (code2 == PropertyRequestSet || code2 == PropertyRequestAssignable))
                result.SetInteger(1);
            if (answered)
                return 0;
        }
    }
    // The window and report classes' design properties; the search
    // class's are all the base's.
    if (live && (m_type == ClassTypeWindow || m_type == ClassTypeReport)) {
        // The design properties report separately whether they took the request and what the
        // answer code is, so an answer of 0 is not mistaken for a request left open.
        int16_t answer = 0;
        if (ClassObjectAccess().invokeClassProperty(this, m_library, m_class, m_type == ClassTypeReport,
                                                    code1, code2, code3, record, result, answer))
            return answer;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

NotationItem* TypedClassItem::MakeChild(const ItemAddress& caller, int16_t code) {
    // A registered maker may return null for a code it does not serve in this class type; the base
    // is then asked, the same as when no maker is registered.
    if (ClassChildMaker maker = ItemKinds().TypedClassChild(code))
        if (NotationItem* made = maker(caller, m_library, m_class, m_type, this, code))
            return made;
    return NotationItem::MakeChild(caller, code);
}

// Finds the item that owns a group of variables: the library, the class at the address, or a file
// class. The two special group numbers are tested before the number ranges, and a group that fits
// none of them gives null.
NotationItem* MakeVariableGroupOwner(const ItemAddress& address, int32_t group) {
    if (group == GroupLibraryVariables)
        return MakeLibraryItem(address, address.m_library, nullptr, 0);
    if (group == GroupClassVariables) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        Library* library = nullptr;
        int32_t item = 0;
        reference.GetLibraryItem(library, item);
        // The type stays 0 when the address leads to no live class; an item is made all the same.
        int32_t type = 0;
        if (IsLiveClass(library, item))
            library->GetItemType(item, type);
        return MakeClassItem(address, library, item, type, nullptr, 0);
    }
    if ((group >= 1 && group <= ItemLastFileClass) ||
        (group >= ItemSettingsBlock && group <= ItemLastFileClassGroup)) {
        // The owner starts as the address's library with the group number as class number. Only in
        // a library that has a parent can the resolving step replace it, so library and number
        // must both be taken from owner afterwards.
        ClassLocator owner{address.m_library, group};
        if (owner.library != nullptr && owner.library->Parent() != nullptr)
            ResolveFileClassOwner(owner.library, group, owner);
        return MakeClassItem(address, owner.library, owner.item, ClassTypeFile, nullptr, 0);
    }
    return nullptr;
}

// Enters the caller's class as a member that can stand at the start of a chain, and gives the
// variable items a way to make a class item. Both go through shared registries, so this has to run
// before notation looks them up.
void RegisterClassItems() {
    ItemKinds().RegisterMember(
        PropertyCallersClass, [](const ItemAddress& caller, NotationItem* root, int16_t code) {
            VariableReference running;
            running.Init();
            running.SetAddress(caller);
            Library* library = nullptr;
            int32_t item = 0;
            running.GetLibraryItem(library, item);
            int32_t type = 0;
            // The library is checked to be open before it is asked for the type. If the caller has
            // no class or its library is closed, the type stays 0 and the item is still made under
            // the root.
            if (library != nullptr && item != 0 && OpenLibraries::IsOpenLibrary(library))
                library->GetItemType(item, type);
            return MakeClassItem(caller, library, item, type, root, code);
        });
    VariableOwners().classItem = [](Library* library, int32_t item, int32_t classType) {
        // This maker gets no caller, so the item is made with an empty address, and its chain is
        // built up to the library because no parent is given.
        return MakeClassItem(ItemAddress{}, library, item, classType, nullptr, 0);
    };
}
