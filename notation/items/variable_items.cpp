/*
 * Answers notation requests on a single variable, such as its value, type, name, owner,
 * definition, container, reference levels or a cell of its list. InvokeProperty is the entry: it
 * builds a working reference, follows the reference the variable may hold, and then tries the
 * value read, the table of rows and the list properties in that order. What none of them answers
 * goes on to the referenced object, or to the base item when nothing was followed. The functions
 * after the unnamed namespace turn a group code into its owner and build the parent chain an item
 * hangs in. Owner items come from a shared set of makers, and a method, class or library owner is
 * answered only once its maker is installed.
 */
#include "notation/items/variable_items.h"

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/named_constants.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/records/record_buffer.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/method_language.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_items.h"
#include "notation/items/list_items.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"

namespace {

constexpr int16_t OperationRead = 0;
// InvokeProperty does not dereference for these two numbers, because AnswerLevels has to start at
// the variable itself and walk the chain step by step.
constexpr int16_t PropertyLevels = 16;
constexpr int16_t PropertyLevel = 17;
constexpr int16_t PropertyMethodOwner = 18;
constexpr int16_t PropertyDefinition = 19;
constexpr int16_t PropertyClassOwner = 20;
constexpr int16_t PropertyLibraryOwner = 21;
constexpr int16_t PropertyContainer = 24;
// The field operations of a file class's record buffer.
constexpr int16_t PropertyHeldOutside = 730;
// The two range operations take an offset and a length as arguments 1 and 2. Together with 733
// they are refused for buffers in memory or unavailable mode.
constexpr int16_t PropertyLoadRange = 731;
constexpr int16_t PropertyStoreRange = 732;
constexpr int16_t PropertyStoredType = 733;
constexpr int16_t PropertyDataLength = 734;
// The numbers from 620 to 625, both ends included, go to AnswerListProperty when no row answers
// them and the variable holds a list.
constexpr int16_t PropertyLineCount = 620;
constexpr int16_t PropertyStoredLines = 625;

// The reference every request works on: the item's address, group and
// field, no owner object, and no data-file link (the chains of this
// notation name no data file).
void BuildWorkingReference(const VariableReferenceItem& item, VariableReference& reference) {
    reference.Init();
    reference.SetAddress(item.Address());
    reference.m_group = item.Group();
    reference.m_field = item.Field();
    reference.m_dataFile = nullptr;
}

void SetEmptyCharacter(ValueCell& result) {
    result.SetData(TypeCharacter, "", 0, 0);
}

// Passes a request the item does not answer on to the object its variable
// refers to.
void PassToReferencedObject(const VariableReference& reference, int16_t code1, int16_t code2, int16_t code3,
                            NotationCallRecord& record, ValueCell& result) {
    // mustDelete tells whether the object was made for this call. An object that belongs to
    // someone else is replaced by a clone of its chain, because the steps below delete what they
    // hold.
    bool mustDelete = false;
    NotationItem* object = reference.GetOrMakeOwnerObject(mustDelete);
    if (object != nullptr && !mustDelete) {
        object = object->CloneChain();
        if (object == nullptr)
            FatalOutOfMemory();
    }
    // Codes of 0 are skipped, so 20, 0, 0 takes one step down. When a child is not found the
    // object is deleted and the null pointer makes the remaining codes fall through to the empty
    // answer. A value read with arguments arrives with three zeros, and the object itself is then
    // evaluated with those arguments.
    for (int16_t code : {code1, code2, code3}) {
        if (code == 0 || object == nullptr)
            continue;
        NotationItem* child = object->FindChild(*record.caller, code, true);
        if (child == nullptr)
            delete object;
        object = child;
    }
    if (object == nullptr) {
        SetEmptyCharacter(result);
        return;
    }
    object->Evaluate(*record.caller, record.valueType, record.subtype, record.arguments, record.argumentCount,
                     result, record.flag, false);
    delete object;
}

// Follows the item references of the variable: property 16 counts the
// levels, property 17 answers (or assigns) the one asked for.
void AnswerLevels(VariableReference& start, int16_t property, int16_t op, NotationItem* item,
                  NotationCallRecord& record, ValueCell& result) {
    // Only a read takes the level from argument 1. In an assignment that argument is the new item,
    // so wanted stays 0 and the first variable that is not a variable reference is meant.
    int32_t wanted = 0;
    if (property == PropertyLevel && op == OperationRead) {
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        wanted = argument.GetInteger();
        argument.Release();
    }
    DataSession* session = CurrentDataSession();
    // The walk moves along a copy, so the caller's reference still names the starting variable
    // afterwards. Each way out of this function must clear the copy.
    VariableReference current;
    current.Init();
    current.Assign(start);
    int32_t level = 0;
    bool first = true;
    while (session != nullptr) {
        ListObject* buffer = nullptr;
        // The buffer is fetched anew on each round because the next variable may lie in another
        // group or at another address. Without a usable buffer the walk ends and the code after
        // the loop answers.
        if (!session->GetRecordBuffer(current, current.m_dataFile, current.m_group, buffer, false, false,
                                      false) ||
            buffer == nullptr || buffer->Record().bufferKind == StorageModeUnavailable)
            break;
        // The field's own type, not that of the variable it refers to.
        FieldType type;
        buffer->ColumnInfo(current.m_field, type, true);
        // Whether level 17 can be assigned, or either property is available, depends on the
        // starting variable alone: 1 when its own column has the object type, otherwise 0. The
        // test therefore stands before anything is followed.
        if (first && (op == PropertyCanAssign || op == PropertyAvailable)) {
            result.SetInteger(type.valueType == TypeObject ? 1 : 0);
            current.Clear();
            return;
        }
        first = false;
        // A variable reference is never the answer for a level, it is only passed through. If A
        // holds an item that refers to B, and B holds plain text, level 0 answers A and level 1
        // answers B.
        if (property == PropertyLevel && level == wanted && type.valueType != TypeVariableReference) {
            if (op == OperationRead) {
                auto* reached = NewItem<VariableReferenceItem>(current, current.m_group, current.m_field);
                // The mark keeps InvokeProperty from dereferencing this item later. Without it a
                // request on level 0 would slide on to the variable at the next level.
                reached->m_chainLevel = true;
                result.SetObject(reached, true);
            } else if (op == PropertyAssign && type.valueType == TypeObject) {
                VariableReference target;
                target.Init();
                if (EvaluateCallArgumentAsReferenceRecord(item, 1, record, target)) {
                    bool mustDelete = false;
                    NotationItem* object = target.GetOrMakeOwnerObject(mustDelete);
                    FullValueCell value;
                    // The value owns the object only when it was made for this call. Otherwise it
                    // is made independent first, so that the field does not depend on an object
                    // held by the target reference.
                    value.SetObject(object, mustDelete);
                    if (!mustDelete)
                        value.MakeIndependent();
                    // The item itself goes into the field, not through it.
                    buffer->SetColumnValue(current.m_field, value, true, false);
                    value.Release();
                    result.SetInteger(1);
                } else {
                    result.SetInteger(0);
                }
                target.Clear();
            } else {
                result.SetInteger(0);
            }
            current.Clear();
            return;
        }
        VariableReference next;
        next.Init();
        bool fromObject = false;
        // A column that yields no reference is the end of the chain, and level keeps the count
        // reached so far.
        if (!buffer->GetColumnAsReference(current.m_field, next, fromObject)) {
            next.Clear();
            break;
        }
        // An item read stands for the variable it resolves to.
        current.Clear();
        // The next variable is resolved into current, which must be cleared before it is filled
        // again. The helper reference has done its work after that and is cleared whether or not
        // resolving succeeded.
        const bool resolved = next.CopyResolved(current, false, false);
        next.Clear();
        // Only steps through an item count as a level; steps through a variable reference leave
        // the number unchanged.
        if (fromObject)
            ++level;
        // The limit ends a circle of item references, such as A to B and back to A, where level
        // would otherwise grow without end. A wanted level that is negative, at or above the
        // limit, or past the end of the chain is not met, and a read then answers a null object.
        if (level >= ItemReferenceLevelLimit || !resolved)
            break;
    }
    current.Clear();
    if (property == PropertyLevels)
        result.SetInteger(level);
    else if (op == OperationRead)
        result.SetObject(nullptr, true);
    else
        result.SetInteger(0);
}

// Properties 730 to 734 on the field's column of the session's record
// buffer of its file class (made when needed, not loaded).
void AnswerRecordBufferField(VariableReference& reference, int16_t property, int16_t op, NotationItem* item,
                             NotationCallRecord& record, ValueCell& result) {
    // A missing session and a failed request for the buffer are treated alike: buffer is set to
    // null, and the error branch below handles both.
    DataSession* session = CurrentDataSession();
    ListObject* buffer = nullptr;
    if (session == nullptr || !session->GetRecordBuffer(reference, reference.m_dataFile, reference.m_group,
                                                        buffer, false, false, false))
        buffer = nullptr;
    const bool ranges = property == PropertyLoadRange || property == PropertyStoreRange;
    // Availability is settled before any error is raised, so merely asking does not set the method
    // language's error. Properties 730, 733 and 734 answer 1 in each case, while the ranges need a
    // buffer and an active session.
    if (op == PropertyAvailable) {
        result.SetInteger(!ranges || (buffer != nullptr && session->IsActive()) ? 1 : 0);
        return;
    }
    int16_t error = 0;
    const int16_t field = reference.m_field;
    // In the two error branches result is not set here; the caller learns of the failure through
    // the error code reported at the end.
    if (buffer == nullptr) {
        error = NoRecordBuffer;
    } else if ((ranges || property == PropertyStoredType) &&
               (buffer->Record().bufferKind == StorageModeMemory ||
                buffer->Record().bufferKind == StorageModeUnavailable)) {
        error = NotDataFileMode;
    } else {
        switch (property) {
        case PropertyHeldOutside:
            result.SetInteger(buffer->ColumnStateBit4(field));
            break;
        case PropertyLoadRange:
        case PropertyStoreRange: {
            FullValueCell argument;
            // One cell serves both arguments, so the offset has to be copied out before the second
            // evaluation overwrites it.
            EvaluateCallArgument(item, 1, record, argument);
            int32_t offset = argument.GetInteger();
            EvaluateCallArgument(item, 2, record, argument);
            int32_t length = argument.GetInteger();
            argument.Release();
            result.SetInteger(property == PropertyLoadRange
                                  ? RecordBuffer(*buffer).LoadColumnRange(field, offset, length, error)
                                  : RecordBuffer(*buffer).StoreColumnRange(field, offset, length, error));
            break;
        }
        case PropertyStoredType:
            result.SetInteger(buffer->ColumnStoredType(field, error));
            break;
        default:
            result.SetInteger(buffer->ColumnDataLength(field));
            break;
        }
    }
    if (error != 0)
        MethodLanguage().setErrorCodeAndText(error, nullptr);
}

// Properties 18, 20 and 21: the method, class or library that holds the
// variable, made by the kind that stands for it. False when there is none
// (or no kind makes it yet).
bool AnswerOwner(int16_t property, int32_t group, const VariableReference& reference, ValueCell& result) {
    // A false answer makes the row pass, and the request then goes on to the referenced object or
    // the base item.
    Library* library = nullptr;
    int32_t item = 0;
    int32_t method = 0;
    if (!FindVariableOwner(reference, group, library, item, method))
        return false;
    return AnswerVariableOwnerItem(property, group, library, item, method, result);
}

// Property 40: a cell of the variable's list by its name ("C2R3").
bool CellByName(NotationItem& item, NotationCallRecord& record, ValueCell& result) {
    CountedText<255> text;
    EvaluateCallArgumentAsText(&item, 1, record, text);
    int16_t column = 0;
    int32_t line = 0;
    if (!ParseCellName(text.Text(), text.Length(), column, line))
        return false;
    // If the request's chain already holds the item for the access by name, the cell is hung under
    // that one, so the chain keeps the way it was reached. Otherwise the variable's item becomes
    // the parent.
    NotationItem* under =
        record.head != nullptr ? record.head->FindInChain(MemberByName, MemberByName) : nullptr;
    NotationItem* parent = TakeOrCloneChain(record, under != nullptr ? under : &item);
    result.SetObject(MakeListCellItem(nullptr, column, line, parent, 0), true);
    return true;
}

} // namespace

// Takes an owner already found by FindVariableOwner and has the matching maker build its item,
// which result then owns. It returns false when the group has no such owner, the maker is not
// installed or nothing was made. A library variable has item 0, for example, so property 20 is
// refused while 21 can still be answered.
bool AnswerVariableOwnerItem(int16_t property, int32_t group, Library* library, int32_t item, int32_t method,
                             ValueCell& result) {
    VariableOwnerMakers& makers = VariableOwners();
    NotationItem* made = nullptr;
    if (property == PropertyMethodOwner) {
        if (group != GroupMethodLocals || item == 0 || !makers.method.Installed())
            return false;
        made = makers.method(library, item, method);
    } else if (property == PropertyClassOwner) {
        if (item == 0 || !makers.classItem.Installed())
            return false;
        int32_t type = 0;
        library->GetItemType(item, type);
        made = makers.classItem(library, item, type);
    } else {
        if (!makers.library.Installed())
            return false;
        made = makers.library(library);
    }
    if (made == nullptr)
        return false;
    result.SetObject(made, true);
    return true;
}

VariableOwnerMakers& VariableOwners() {
    // The set is created on the first call and lives until the program ends, so makers can be
    // installed from any place without depending on the order in which static objects are set up.
    static VariableOwnerMakers makers;
    return makers;
}

// Gives the library, item and method that hold the variables of a group. The outputs are zeroed
// first, so parts that do not apply stay 0: item for library variables, and method for each group
// except method locals. Groups that fit no branch have no owner and give false.
bool FindVariableOwner(const ItemAddress& address, int32_t group, Library*& library, int32_t& item,
                       int32_t& method) {
    library = nullptr;
    item = 0;
    method = 0;
    if (group == GroupMethodLocals) {
        // Locals belong to whatever method is running for this address, so the answer holds only
        // while that method runs.
        if (!MethodLanguage().runningMethod(address, library, item, method))
            return false;
    } else if (group == GroupClassVariables) {
        VariableReference owner;
        owner.Init();
        owner.SetAddress(address);
        owner.GetLibraryItem(library, item);
        if (item == 0)
            return false;
    } else if (group == GroupLibraryVariables) {
        library = address.m_library;
    } else if (IsFileClassGroup(group)) {
        if (!IsLibraryObject(address.m_library))
            return false;
        // The owner of a file class is resolved from the group and may be held in a library other
        // than the address's own, which is why library is replaced here.
        ClassLocator holder;
        ResolveFileClassOwner(address.m_library, group, holder);
        library = holder.library;
        item = holder.item;
    } else {
        return false;
    }
    return IsLibraryObject(library);
}

// The group of hash variables is recognised by a test and not by one code, so it is checked before
// the switch. A group without a case of its own counts as a file class.
int16_t ValuesGroupProperty(int32_t group) {
    if (IsHashGroup(group))
        return GroupPropertyHashValues;
    switch (group) {
    case GroupConstants:
        return GroupPropertyConstants;
    case GroupLibraryVariables:
        return GroupPropertyLibraryValues;
    case GroupClassVariables:
        return GroupPropertyClassValues;
    case GroupMethodLocals:
        return GroupPropertyMethodValues;
    default:
        return GroupPropertyFileClassValues;
    }
}

int16_t DefinitionsGroupProperty(int32_t group) {
    if (IsHashGroup(group))
        return GroupPropertyHashDefinitions;
    switch (group) {
    case GroupLibraryVariables:
        return GroupPropertyLibraryDefinitions;
    case GroupClassVariables:
        return GroupPropertyClassDefinitions;
    case GroupMethodLocals:
        return GroupPropertyMethodDefinitions;
    default:
        return GroupPropertyFileClassDefinitions;
    }
}

// Builds the hidden group item that serves as parent of a variable reached without one. The caller
// receives an item in each case and takes it over; when no owner is found, that is the bare root.
NotationItem* MakeVariableGroupItem(const ItemAddress& address, int32_t group) {
    NotationItem* root = MakeRootItem();
    if (IsHashGroup(group) || group == GroupConstants) {
        // The hash variables and the constants are groups of the root.
        NotationItem* groupItem = MakePlainItem(ValuesGroupProperty(group), root);
        groupItem->m_hidden = true;
        return groupItem;
    }
    NotationItem* owner = nullptr;
    Library* library = nullptr;
    int32_t item = 0;
    int32_t method = 0;
    if (FindVariableOwner(address, group, library, item, method)) {
        // Locals need the maker for methods, with the class and method number just found; the
        // other groups get their owner from the address and group.
        if (group != GroupMethodLocals)
            owner = MakeVariableGroupOwner(address, group);
        else if (item != 0)
            owner = VariableOwners().method(library, item, method);
    }
    if (owner == nullptr)
        return root;
    // The owner item takes the place of the root made at the start, which would otherwise be left
    // without anyone to delete it.
    delete root;
    NotationItem* groupItem = MakePlainItem(ValuesGroupProperty(group), owner);
    groupItem->m_hidden = true;
    return groupItem;
}

NotationItem* MakeVariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field,
                                        NotationItem* parent, int16_t code) {
    auto* item = NewItem<VariableReferenceItem>(address, group, field);
    item->SetCode(code);
    // With no parent given, the chain up to the group is built here, so an item made from a bare
    // address can still be asked for what it hangs under.
    item->SetParent(parent != nullptr ? parent : MakeVariableGroupItem(address, group));
    return item;
}

// A request on a variable's item with the working reference (dereferenced
// where the variable holds an item reference) and what is known of it.
struct VariableReferenceItem::OpenReference {
    // The item keeps the group and field of the variable first asked for, even when the reference
    // below has moved on to another one. Rows must choose deliberately between the two.
    VariableReferenceItem& item;
    // This is the caller's own reference, not a copy, so the structure must not outlive the
    // InvokeProperty call that made it.
    VariableReference& reference;
    bool open; // the owner's library is open
    // Many rows pass when this is set, so that the live object answers the property and not the
    // variable that refers to it.
    bool live; // the reference reaches an object of a live owner
    bool dereferenced;
};

// A handler that returns 0 has answered, with status 0. Only PropertyPasses leaves the request
// open for the later branches of InvokeProperty.
const PropertyRows<VariableReferenceItem::OpenReference>& VariableReferenceItem::Rows() {
    using Open = OpenReference;
    using Call = PropertyCall;
    // The type of the variable's value.
    auto valueType = [](Open& open, Call& call) -> PropertyAnswer {
        if (!open.open || open.live || CurrentDataSession() == nullptr)
            return PropertyPasses;
        FieldType type;
        CurrentDataSession()->GetFieldType(open.reference, type);
        DescribeDataTypeAttribute(call.code1, type.valueType, type.subtype, type.length, call.result);
        return 0;
    };
    auto owner = [](Open& open, Call& call) -> PropertyAnswer {
        if (open.open && !open.live &&
            AnswerOwner(call.code1, open.item.m_group, open.reference, call.result))
            return 0;
        return PropertyPasses;
    };
    // The levels of an item-reference chain.
    auto levels = [](Open& open, Call& call) -> PropertyAnswer {
        // One handler serves reading, assigning and both questions of a row; AnswerLevels tells
        // them apart by code2.
        if (!open.open)
            return PropertyPasses;
        AnswerLevels(open.reference, call.code1, call.code2, &open.item, call.record, call.result);
        return 0;
    };
    // The fields of a record buffer variable.
    auto bufferField = [](Open& open, Call& call) -> PropertyAnswer {
        AnswerRecordBufferField(open.reference, call.code1, call.code2, &open.item, call.record, call.result);
        return 0;
    };
    // Answers 1 unless the reference reaches a live object.
    auto availableUnlessLive = [](Open& open, Call& call) -> PropertyAnswer {
        return open.live ? PropertyPasses : call.Integer(1);
    };
    // The table is built once and shared by all items, so the rows keep nothing of a request. What
    // they need arrives in the two parameters.
    static const PropertyRows<OpenReference> rows = {
        {.number = PropertyName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // An item that carries a code was reached through a member and passes the question
             // on. Only an item with code 0 names the variable here.
             if (!open.open || open.item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> name;
             DataContext* context = CurrentDataContext();
             if (context != nullptr)
                 context->GetReferenceName(open.reference, false, false, name);
             call.result.SetData(TypeCharacter, name.Text(), name.Length(), 0);
             return 0;
         }},
        // A constant's description: its text after the colon.
        {.number = PropertyDescription,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open || open.live || open.item.m_group != GroupConstants)
                 return PropertyPasses;
             CountedText<255> text;
             LoadResourceText(FirstConstantText + open.item.m_field, text);
             int32_t colon = 0;
             // For a text like "NAME:Some text" colon stops at 4, and the answer is the 14 - 4 - 1
             // = 9 characters from position 5. A text without a colon gives an empty answer.
             while (colon < text.Length() && text.Text()[colon] != ':')
                 ++colon;
             if (colon < text.Length())
                 call.result.SetData(TypeCharacter, text.Text() + colon + 1, text.Length() - colon - 1, 0);
             else
                 SetEmptyCharacter(call.result);
             return 0;
         }},
        {.number = PropertyType, .get = valueType},
        {.number = PropertySubtype, .get = valueType},
        {.number = PropertyLength, .get = valueType},
        {.number = PropertyMaximumArguments,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // Two arguments are the column and line with which a list variable is read for one
             // cell.
             return open.live ? PropertyPasses : call.Integer(2);
         }},
        {.number = PropertyAssign,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // The argument is evaluated even when the owner's library is closed, and then nothing
             // is stored and the answer is 0. After a dereference the value goes to the variable
             // referred to.
             FullValueCell value;
             EvaluateCallArgument(&open.item, 1, call.record, value);
             if (open.open)
                 SetVariableValue(open.reference, value, false);
             value.Release();
             return call.Integer(open.open ? 1 : 0);
         }},
        {.number = PropertyCanAssign,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (open.live)
                 return PropertyPasses;
             return call.Integer(open.item.m_group == GroupConstants ? 0 : 1);
         }},
        {.number = PropertyLevels, .get = levels, .available = levels},
        {.number = PropertyLevel, .get = levels, .set = levels, .canAssign = levels, .available = levels},
        {.number = PropertyMethodOwner, .get = owner},
        {.number = PropertyClassOwner, .get = owner},
        {.number = PropertyLibraryOwner, .get = owner},
        // A local's definition is its method's: the class of the running
        // method and the method's number.
        {.number = PropertyDefinition,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open || open.live)
                 return PropertyPasses;
             VariableReferenceItem& item = open.item;
             // For groups other than locals the definition is found by the working address, with
             // method 0. For locals the address is replaced by that of the class, so the
             // definition is tied to the class and method and not to the object that happens to
             // run it.
             ItemAddress address = open.reference;
             int32_t method = 0;
             Library* library = nullptr;
             int32_t owner = 0;
             if (item.m_group == GroupMethodLocals &&
                 FindVariableOwner(open.reference, item.m_group, library, owner, method)) {
                 VariableReference ownerReference;
                 ownerReference.Init();
                 ownerReference.SetFromLibraryItem(library, owner);
                 address = ownerReference;
             }
             call.result.SetObject(
                 MakeFieldDefinitionItem(address, item.m_group, item.m_field, method, nullptr, 0), true);
             return 0;
         }},
        {.number = PropertyContainer,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // After a dereference the container asked for is that of the referenced object, so
             // the request is passed on.
             if (open.live || open.dereferenced)
                 return PropertyPasses;
             const int16_t groupCode = ValuesGroupProperty(open.item.m_group);
             NotationItem* head = call.record.head;
             NotationItem* group = head != nullptr ? head->FindInChain(groupCode, groupCode) : nullptr;
             if (group != nullptr) {
                 // The group found belongs to the request's chain, so result does not take
                 // ownership of it and is then made independent of the chain.
                 call.result.SetObject(group, false);
                 call.result.MakeIndependent();
             } else if (open.open) {
                 call.result.SetObject(MakeVariableGroupItem(open.reference, open.item.m_group), true);
             } else {
                 call.result.SetObject(nullptr, true);
             }
             return 0;
         },
         .available = availableUnlessLive},
        {.number = PropertyIdentText,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             return open.live ? PropertyPasses : call.Integer(open.item.m_field);
         },
         .available = availableUnlessLive},
        // A cell of a list variable by its name.
        {.number = MemberByName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (CellByName(open.item, call.record, call.result))
                 return 0;
             return PropertyPasses;
         },
         .flags = RowAvailable},
        {.number = PropertyHeldOutside, .get = bufferField, .available = bufferField},
        {.number = PropertyLoadRange, .get = bufferField, .available = bufferField},
        {.number = PropertyStoreRange, .get = bufferField, .available = bufferField},
        {.number = PropertyStoredType, .get = bufferField, .available = bufferField},
        {.number = PropertyDataLength, .get = bufferField, .available = bufferField},
    };
    return rows;
}

int16_t VariableReferenceItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                              NotationCallRecord& record, ValueCell& result) {
    VariableReference reference;
    BuildWorkingReference(*this, reference);
    const int16_t p = code1;
    const int16_t op = code2;
    // Dereferencing needs an open library. The flag is worked out again after a step, because the
    // target may belong to another library.
    bool open = reference.OwnerIsOpenLibrary();
    bool dereferenced = false;
    // A plain read of the variable's value: the value is read where the
    // dereference found the variable, unless it held a reference.
    const bool plainRead = p == 0 && op == OperationRead && code3 == 0 && GetCallArgumentCount(record) == 0;
    bool read = false;
    // Nothing is followed when the record's flag is set, when the item stands for one level of a
    // chain, or for the two level properties. These requests concern the variable as it is.
    if (open && record.flag == 0 && !m_chainLevel && p != PropertyLevels && p != PropertyLevel) {
        DataSession* session = CurrentDataSession();
        VariableReference target;
        target.Init();
        bool followed = false;
        if (session != nullptr && plainRead) {
            // One call does both jobs: it either fills target and returns true, or puts the plain
            // value into result and returns false. That is why read is the opposite of followed.
            followed = session->DereferenceOrGetValue(reference, target, record.valueType,
                                                      static_cast<uint8_t>(record.subtype), result);
            read = !followed;
        } else if (session != nullptr) {
            followed = session->DereferenceVariable(reference, target, true);
        }
        if (followed) {
            reference.Clear();
            reference.Assign(target);
            dereferenced = true;
            // A reference not followed stays as it was, and so does its owner.
            open = reference.OwnerIsOpenLibrary();
        }
        // Both go out of use here: only an owner object needs letting go.
        target.ClearIfSet();
    }
    if (read) {
        // The value came with the dereference.
        reference.ClearIfSet();
        return 0;
    }
    // This is tested only now, since after a followed reference it has to describe the target and
    // not the starting variable.
    const bool live = reference.HasLiveOwnerObject();
    bool answered = true;
    int16_t status = 0;
    OpenReference context{*this, reference, open, live, dereferenced};

    if (p == 0 && op == OperationRead && code3 == 0) {
        if (!open) {
            SetEmptyCharacter(result);
        } else if (GetCallArgumentCount(record) == 0) {
            // This read is needed when a reference was followed or the dereference was left out,
            // for instance for a chain level. In the usual case of a plain variable the value came
            // earlier and the method has already returned.
            GetVariableValue(reference, record.valueType, static_cast<uint8_t>(record.subtype), result,
                             false);
        } else {
            // A list read with a column and a line gives the cell; every
            // other call with arguments goes on to the referenced object.
            ListHandle handle(&reference);
            ListObject* list = handle.List();
            if (list != nullptr && GetCallArgumentCount(record) == 2)
                MakeCellItemFromArguments(this, reference, &reference, list, record, result);
            else
                answered = false;
        }
    } else if (PropertyAnswer answer = Rows().Answer(context, code1, code2, code3, record, result)) {
        status = *answer;
    } else if (p >= PropertyLineCount && p <= PropertyStoredLines && open &&
               ListHandle(&reference).List() != nullptr) {
        // The handle in the condition is a temporary that is gone once the test is done, so a
        // named one holds the list during the call.
        ListHandle handle(&reference);
        status = AnswerListProperty(this, reference, &reference, handle.List(), p, op, code3, record, result);
        reference.Clear();
        return status;
    } else {
        answered = false;
    }

    // The codes are handed on unchanged. A variable that referred to something lets its target
    // answer; any other falls back on what the base class does for all items.
    if (!answered) {
        if (dereferenced)
            PassToReferencedObject(reference, code1, code2, code3, record, result);
        else
            status = NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
    reference.Clear();
    return status;
}
