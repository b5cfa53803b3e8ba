/*
 * Answers notation requests on groups of variables and on the definitions of their fields: lookup,
 * stepping, adding, removing, and reading or assigning a field's properties. Plain variable
 * lookups take the definitions from the current data context, while work on definitions loads a
 * private copy from the library or class that holds them. A change is made on that copy and then
 * written back by SaveVariableDefinitions, so load, change and save must run in that order. Hash
 * variables have just the context's definitions and are not saved. The items made carry an
 * address, group, field and method rather than the definitions, so their answers load them afresh.
 */
#include "notation/items/variable_groups.h"

#include <cctype>
#include <memory>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_items.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_items.h"

namespace {

// Together with the member numbers from the headers, these select the case in AnswerVariableGroup.
// 44 to 46 share one case for adding, and 43 and 48 run the loops of MemberFirst and MemberNext in
// the other direction.
constexpr int16_t MemberLast = 43;
constexpr int16_t MemberAdd = 44;
constexpr int16_t MemberInsert = 45;
constexpr int16_t MemberAddAfter = 46;
constexpr int16_t MemberPrevious = 48;
constexpr int16_t MemberRemove = 49;
// Longest character length a definition may give.
constexpr int32_t CharacterLengthLimit = 10000000;
// Highest number of decimal places of a number field.
constexpr int32_t DecimalPlacesLimit = 30;
// Hash variables named by number: #1 to #60.
constexpr int16_t HashNumberLimit = 60;

// The library and class that really hold a file class of the address's
// library (its parent's class when it redirects there).
void FileClassHolder(const ItemAddress& address, int32_t group, ClassLocator& out) {
    // Clearing first leaves the holder empty when the address has no real library, which
    // LoadVariableDefinitions recognises by a null holder.library.
    out.Clear();
    if (IsLibraryObject(address.m_library))
        ResolveFileClassOwner(address.m_library, group, out);
}

// The definitions of a group, freed at the end when they are a private copy.
class LoadedDefinitions {
public:
    // For a hash group, or with forChange false, the pointer belongs to the data context and
    // m_owned stays false. Otherwise the definition was built for this object alone. Get() is null
    // when nothing could be loaded, so callers test it first.
    LoadedDefinitions(const ItemAddress& address, int32_t group, int32_t method, bool forChange) {
        LoadVariableDefinitions(address, group, method, forChange, m_definition, m_owned);
    }
    // Changes that were not passed to SaveVariableDefinitions before this point are lost with the
    // private copy. An abandoned add and a refused assignment rely on that to leave the stored
    // definitions as they were.
    ~LoadedDefinitions() {
        if (m_owned)
            delete m_definition;
    }
    // A copied object would hold the same pointer with m_owned set, and the definition would be
    // deleted twice.
    LoadedDefinitions(const LoadedDefinitions&) = delete;
    LoadedDefinitions& operator=(const LoadedDefinitions&) = delete;
    RecordDefinition* Get() const { return m_definition; }

private:
    RecordDefinition* m_definition = nullptr;
    bool m_owned = false;
};

// A field without a name counts as a free slot: the first, last, next and previous members step
// over it, and adding a variable reuses it.
bool NameIsEmpty(const RecordDefinition& definition, int16_t n) {
    CountedText<255> name;
    definition.FieldName(n, name);
    return name.Length() == 0;
}

// "#", one or two digits, then optionally "F" or "D" and up to two digits
// of a value 0 to 15: hash variable 1 to 60 by number; else 0.
int16_t HashFieldByNumber(const CountedString& text) {
    const uint8_t* s = text.Text();
    int32_t length = text.Length();
    if (length < 2 || s[0] != '#')
        return 0;
    int32_t i = 1;
    int32_t number = 0;
    // At most two digits are read, so the number cannot pass 99. "#7F" gives 7 with no places,
    // "#60D15" gives 60, and "#123" fails below because its third digit is not a suffix letter.
    while (i < length && i < 3 && std::isdigit(s[i]) != 0)
        number = number * 10 + (s[i++] - '0');
    if (i == 1)
        return 0;
    if (i < length) {
        uint8_t suffix = static_cast<uint8_t>(std::toupper(s[i]));
        if (suffix != 'F' && suffix != 'D')
            return 0;
        ++i;
        int32_t places = 0;
        int32_t digits = 0;
        while (i < length && digits < 2 && std::isdigit(s[i]) != 0) {
            places = places * 10 + (s[i++] - '0');
            ++digits;
        }
        // The whole text has to be used up. "#12F3x" stops at the x and "#12F123" at the third
        // digit, so both answer 0, and "#12F16" does too because 16 is over 15.
        if (i != length || places > 15)
            return 0;
    }
    // "#0" and "#61" have the right form but name no numbered variable. Their 0 makes the caller
    // go on and look the text up as a name.
    return number >= 1 && number <= HashNumberLimit ? static_cast<int16_t>(number) : 0;
}

// The library of the address decides whether case counts. Lookup, adding and renaming all come
// through here, so they agree on which names are the same.
bool FindNamedField(RecordDefinition& definition, const ItemAddress& address, const CountedString& name,
                    int16_t& n) {
    CountedText<255> copy;
    copy.SetBytes(name.Text(), name.Length());
    return definition.FindField(copy, n, LibraryVariableNamesIgnoreCase(address.m_library));
}

// Type, subtype and length of an added or changed field from arguments.
// False when the type given does not convert.
bool TakeTypeArguments(NotationItem* item, NotationCallRecord& record, int32_t first, FieldType& type) {
    // The arguments stand in a fixed order from position first: type, subtype, length. Those left
    // out keep what the caller put into type beforehand. Adding with member 44 passes 2 here,
    // since its argument 1 is the name; members 45 and 46 pass 3.
    int32_t count = GetCallArgumentCount(record);
    if (count >= first) {
        FullValueCell argument;
        EvaluateCallArgument(item, first, record, argument);
        bool ok = argument.ConvertToInteger(0);
        int32_t value = argument.GetInteger();
        // The cell is released before the conversion is tested, so the failing return does not
        // skip the release.
        argument.Release();
        if (!ok)
            return false;
        type.valueType = value;
    }
    // The subtype is parsed against the value type just stored, so this step has to follow the one
    // that sets the type.
    if (count >= first + 1) {
        FullValueCell argument;
        EvaluateCallArgument(item, first + 1, record, argument);
        type.subtype = static_cast<uint8_t>(ParseSubtypeConstant(type.valueType, argument));
        argument.Release();
    }
    if (count >= first + 2) {
        FullValueCell argument;
        EvaluateCallArgument(item, first + 2, record, argument);
        int32_t value = argument.GetInteger();
        argument.Release();
        // The same argument is a length for a character field and a number of decimal places for a
        // number field. Two places become 2 * 8 + 4 = 20, and the highest, 30, becomes 244, which
        // still fits the eight bits of the subtype. Zero places keep just the low three bits. A
        // value outside these ranges leaves the type as it was.
        if (type.valueType == TypeCharacter && value >= 0 && value <= CharacterLengthLimit)
            type.length = value;
        else if (type.valueType == TypeNumber && value >= 1 && value <= DecimalPlacesLimit)
            type.subtype = static_cast<uint8_t>(value * 8 + 4);
        else if (type.valueType == TypeNumber && value == 0)
            type.subtype = static_cast<uint8_t>(type.subtype & 7);
    }
    return true;
}

// The new item hangs under the group item found in the chain of the call, or under the item that
// was asked when the chain has no such group. TakeOrCloneChain settles how that parent is obtained
// from the record.
NotationItem* MemberParent(NotationCallRecord& record, int16_t groupProperty, NotationItem* item) {
    NotationItem* groupItem =
        record.head != nullptr ? record.head->FindInChain(groupProperty, groupProperty) : nullptr;
    return TakeOrCloneChain(record, groupItem != nullptr ? groupItem : item);
}

} // namespace

// The first range includes its upper end, while the second stops just before
// GroupItemClassVariables.
bool IsFileClassGroup(int32_t group) {
    return (group >= 1 && group <= GroupLastFileClass) ||
           (group >= GroupFirstLibraryFileClass && group < GroupItemClassVariables);
}

// On return out is either null or usable, and owned tells the caller whether to delete it.
// LoadedDefinitions wraps this pair so that callers need not do so by hand.
void LoadVariableDefinitions(const ItemAddress& address, int32_t group, int32_t method, bool forChange,
                             RecordDefinition*& out, bool& owned) {
    out = nullptr;
    owned = false;
    // Hash variables take this way even when a change is wanted, because the paths below load
    // nothing for them. The definition stays the context's own, so owned remains false.
    if (!forChange || IsHashGroup(group)) {
        DataContext* context = CurrentDataContext();
        if (context != nullptr && !context->GetFieldDefinitions(address, group, out))
            out = nullptr;
        return;
    }
    Library* library = nullptr;
    int32_t item = 0;
    VariableReference owner;
    owner.Init();
    owner.SetAddress(address);
    owner.GetLibraryItem(library, item);
    // The paths below read from a library, so an address without one loads nothing.
    if (address.m_library == nullptr)
        return;
    if (group == GroupLibraryVariables) {
        LoadLibraryVariables(address.m_library, out);
        owned = out != nullptr;
        return;
    }
    if (group == GroupClassVariables || group == GroupMethodLocals) {
        // Class variables and method locals are kept with a class, so both its library and its
        // item number must have been resolved.
        if (library == nullptr || item == 0)
            return;
        std::unique_ptr<ItemHandle> table(MethodLanguage().tables.open(library, item));
        if (table == nullptr)
            return;
        if (group == GroupClassVariables) {
            out = MethodLanguage().tables.classVariables(*table);
        } else {
            // The tables work on a selected method, so the selection has to come before
            // methodLocals is asked for the definitions.
            MethodLanguage().tables.selectMethod(*table, static_cast<int16_t>(method));
            out = MethodLanguage().tables.methodLocals(*table);
        }
        table->Close();
        owned = out != nullptr;
        return;
    }
    ClassLocator holder;
    FileClassHolder(address, group, holder);
    // The holder may be the class of a parent library rather than the one the address names, so
    // the definition is read from where it is really kept.
    if (IsFileClassGroup(group) && holder.library != nullptr) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(holder.library, holder.item, &error);
        // The definition is fetched while the reader is open and used after it is closed. Setting
        // owned below passes the duty to delete it to the caller.
        if (error == 0)
            out = reader.GetDefinition(true);
        reader.Close();
        owned = out != nullptr;
    }
}

// Mirrors the branches of LoadVariableDefinitions, so a group is written to the place it was
// loaded from. With store false or a null definition nothing is written and just the cached
// definitions are dropped. The definition stays the caller's to free.
void SaveVariableDefinitions(const ItemAddress& address, int32_t group, int32_t method, bool store,
                             RecordDefinition* definition) {
    if (IsHashGroup(group))
        return;
    if (store && definition != nullptr) {
        Library* library = nullptr;
        int32_t item = 0;
        VariableReference owner;
        owner.Init();
        owner.SetAddress(address);
        owner.GetLibraryItem(library, item);
        if (group == GroupLibraryVariables && address.m_library != nullptr) {
            SaveLibraryVariables(address.m_library, definition, false, true);
        } else if ((group == GroupClassVariables || group == GroupMethodLocals) && library != nullptr &&
                   item != 0) {
            std::unique_ptr<ItemHandle> table(MethodLanguage().tables.open(library, item));
            if (table != nullptr) {
                if (group == GroupClassVariables) {
                    MethodLanguage().tables.storeClassVariables(*table, definition);
                } else {
                    // As in loading, the method is selected first, so that storeMethodLocals
                    // writes the locals of the method meant.
                    MethodLanguage().tables.selectMethod(*table, static_cast<int16_t>(method));
                    MethodLanguage().tables.storeMethodLocals(*table, address, definition);
                }
                table->Close();
            }
        } else if (ClassLocator holder; IsFileClassGroup(group) && IsLibraryObject(address.m_library)) {
            // The holder is resolved again here, so a class that redirects to a parent library is
            // changed in the parent.
            FileClassHolder(address, group, holder);
            DefinitionReader reader;
            int16_t error = 0;
            reader.Open(holder.library, holder.item, &error);
            if (error == 0) {
                reader.SetDefinition(definition, false);
                reader.Save(true);
            }
            reader.Close();
        }
    }
    // The context may still hold the definitions from before the change, and plain lookups read
    // from there. Dropping them makes the next lookup see what was stored. Method locals are left
    // in the context.
    if (group != GroupMethodLocals) {
        DataContext* context = CurrentDataContext();
        if (context != nullptr)
            context->DropFieldDefinitions(CurrentSession(), address, group);
    }
}

// A case of the switch does one of three things: it returns an answer itself, sets handled and
// leaves the field number in found, or breaks with handled still false. In the last case the
// request is about an attribute of the member, and AnswerGroupAttribute replies from available,
// argumentCounts and description.
int16_t AnswerVariableGroup(NotationItem* item, const ItemAddress& address, int32_t group, int32_t method,
                            bool definitions, int16_t groupProperty, int16_t member, int16_t code3,
                            NotationCallRecord& record, ValueCell& result) {
    // Without a member the request means the group itself, which is looked up in the chain of the
    // call. The answer is a null object when the chain does not hold it.
    if (member == 0 && code3 == 0) {
        NotationItem* groupItem =
            record.head != nullptr ? record.head->FindInChain(groupProperty, groupProperty) : nullptr;
        result.SetObject(groupItem, false);
        result.MakeIndependent();
        return 0;
    }
    // Members can be added and removed just among definitions, and not among those of hash
    // variables, which SaveVariableDefinitions refuses to store.
    const bool changeable = definitions && !IsHashGroup(group);
    int32_t argumentCounts = 0;
    int32_t description = 0;
    bool available = false;
    int16_t found = 0;
    bool handled = false;
    switch (member) {
    case MemberByName: {
        available = true;
        if (code3 != 0)
            break;
        handled = true;
        CountedText<255> name;
        EvaluateCallArgumentAsText(item, 1, record, name);
        LoadedDefinitions loaded(address, group, method, definitions);
        if (IsHashGroup(group)) {
            // Names of hash variables are brought to upper case before the search, so "#f1" and
            // "#F1" ask for the same variable.
            FoldTextCase(name.Text(), name.Length());
            for (int32_t i = 0; i < name.Length(); ++i)
                name.Text()[i] = static_cast<uint8_t>(std::toupper(name.Text()[i]));
            // The numbered form is tried first. A result above 0 skips the search by name below,
            // so "#5" means variable 5.
            found = HashFieldByNumber(name);
        }
        if (found == 0 && loaded.Get() != nullptr && name.Length() > 0 &&
            !FindNamedField(*loaded.Get(), address, name, found))
            found = 0;
        break;
    }
    case MemberByNumber: {
        available = true;
        if (code3 != 0)
            break;
        handled = true;
        int32_t n = EvaluateCallArgumentAsInteger(item, 1, record);
        // Only the range is checked, not whether such a field is defined, so an item can be made
        // for a number without a definition. The check also keeps the cast to 16 bits from cutting
        // the value.
        if (n >= 1 && n <= VariableGroupFieldLimit)
            found = static_cast<int16_t>(n);
        break;
    }
    case MemberFirst:
    case MemberLast: {
        available = true;
        if (code3 != 0)
            break;
        handled = true;
        LoadedDefinitions loaded(address, group, method, definitions);
        if (RecordDefinition* definition = loaded.Get()) {
            int16_t count = definition->FieldCount();
            for (int16_t i = 1; i <= count && found == 0; ++i) {
                // The same loop serves both ends. With five fields the last member tries 5, then
                // 4, and stops at the first field that has a name.
                int16_t n = member == MemberFirst ? i : static_cast<int16_t>(count + 1 - i);
                if (!NameIsEmpty(*definition, n))
                    found = n;
            }
        }
        break;
    }
    case MemberAdd:
    case MemberInsert:
    case MemberAddAfter: {
        available = changeable;
        // From 1 to 4 arguments; 45 and 46 take their position first, which
        // the attribute answers count in.
        argumentCounts = 0x0401;
        description = TextAddVariableDescription;
        if (!changeable)
            break;
        // Asked whether the member is available, 44 answers 1 while 45 and 46 answer 0, although
        // all three are carried out below when called.
        if (code3 == PropertyAvailable) {
            result.SetInteger(member == MemberAdd ? 1 : 0);
            return 0;
        }
        if (code3 != 0)
            break;
        handled = true;
        LoadedDefinitions loaded(address, group, method, true);
        RecordDefinition* definition = loaded.Get();
        if (definition == nullptr)
            break;
        int16_t count = definition->FieldCount();
        // The new field goes behind the last one unless an unnamed slot is found. With fields 1 to
        // 4 and 2 unnamed, it becomes field 2; with all four named, it becomes field 5.
        int16_t n = static_cast<int16_t>(count + 1);
        for (int16_t i = 1; i <= count; ++i)
            if (NameIsEmpty(*definition, i)) {
                n = i;
                break;
            }
        if (n >= VariableGroupFieldLimit)
            break;
        // Members 45 and 46 have the position as argument 1, so the name moves to argument 2 and
        // the type arguments start at 3.
        const int32_t nameArgument = member == MemberAdd ? 1 : 2;
        CountedText<255> name;
        EvaluateCallArgumentAsText(item, nameArgument, record, name);
        if (name.Length() == 0)
            break;
        int16_t existing = 0;
        // Adding a name that exists creates nothing and answers the field already there. Its type
        // is left alone, whatever type arguments were given.
        if (FindNamedField(*definition, address, name, existing)) {
            found = existing;
            break;
        }
        definition->SetFieldName(n, name);
        FieldType type;
        type.valueType = TypeCharacter;
        // The name is already set in the private copy at this point. Leaving before the save
        // discards it, so a type that does not convert leaves no half-defined field behind, and
        // the answer is a null object.
        if (!TakeTypeArguments(item, record, nameArgument + 1, type))
            break;
        definition->SetFieldType(n, type);
        SaveVariableDefinitions(address, group, method, true, definition);
        found = n;
        break;
    }
    case MemberNext:
    case MemberPrevious: {
        available = true;
        if (code3 != 0)
            break;
        handled = true;
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        NotationItem* given = HeldItem(argument);
        int16_t from = 0;
        // The given item must be of the kind this group hands out, a definition or a variable
        // reference. For another kind from stays 0 and the answer is a null object.
        if (given != nullptr && definitions && given->Kind() == NotationFieldDefinitionItem)
            from = static_cast<FieldDefinitionItem*>(given)->Field();
        else if (given != nullptr && !definitions && given->Kind() == NotationVariableReferenceItem)
            from = static_cast<VariableReferenceItem*>(given)->Field();
        argument.Release();
        LoadedDefinitions loaded(address, group, method, definitions);
        if (from == 0 || loaded.Get() == nullptr)
            break;
        int16_t count = loaded.Get()->FieldCount();
        int16_t step = member == MemberNext ? 1 : -1;
        // Starting from field 3, next tries 4, 5 and so on up to the count, and previous tries 2,
        // then 1. Unnamed fields are passed over, and running off either end leaves found at 0.
        for (int16_t n = static_cast<int16_t>(from + step); n >= 1 && n <= count;
             n = static_cast<int16_t>(n + step))
            if (!NameIsEmpty(*loaded.Get(), n)) {
                found = n;
                break;
            }
        break;
    }
    case MemberRemove: {
        available = changeable;
        description = TextRemoveVariableDescription;
        if (!changeable || code3 != 0)
            break;
        FullValueCell argument;
        EvaluateCallArgument(item, 1, record, argument);
        NotationItem* given = HeldItem(argument);
        // The field number is taken out before the argument is released, as the item pointer comes
        // from that argument. Anything other than a field definition gives 0, which the range
        // check below turns into the answer 0.
        int16_t n = given != nullptr && given->Kind() == NotationFieldDefinitionItem
                        ? static_cast<FieldDefinitionItem*>(given)->Field()
                        : 0;
        argument.Release();
        LoadedDefinitions loaded(address, group, method, true);
        RecordDefinition* definition = loaded.Get();
        bool removed = definition != nullptr && n >= 1 && n <= definition->FieldCount();
        if (removed) {
            definition->ClearField(n);
            SaveVariableDefinitions(address, group, method, true, definition);
        }
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    // A member that was asked for but not found is answered with a null object rather than passed
    // on as an unknown request.
    if (handled) {
        if (found >= 1) {
            NotationItem* parent = MemberParent(record, groupProperty, item);
            NotationItem* made = definitions
                                     ? MakeFieldDefinitionItem(address, group, found, method, parent, 0)
                                     : MakeVariableReferenceItem(address, group, found, parent, 0);
            // Marks an item that was reached by number. FieldDefinitionItem::WriteToken hands the
            // mark on when it writes the field as a number element.
            made->m_textByProperty25 = member == MemberByNumber;
            result.SetObject(made, true);
        } else {
            result.SetObject(nullptr, true);
        }
        return 0;
    }
    return AnswerGroupAttribute(
        item, definitions ? NotationFieldDefinitionItem : NotationVariableReferenceItem, argumentCounts,
        available, description, groupProperty, member, code3, record, result);
}

// ---------------------------------------------------------------------------
// Field definition items

namespace {

constexpr int16_t PropertyContainerGroup = 24;
constexpr int16_t PropertyDefinitionOf = 19;
constexpr int16_t PropertyFieldType = 441;
constexpr int16_t PropertyFieldSubtype = 600;
constexpr int16_t PropertyFieldLength = 601;
constexpr int16_t PropertyFieldFlag602 = 602;
constexpr int16_t PropertyFieldFlag603 = 603;
constexpr int16_t PropertyFieldColumn6 = 604;
constexpr int16_t PropertyFieldIndexed = 605;
constexpr int16_t PropertyInitialValue = 606;
constexpr int16_t PropertyFieldFlagWord = 246;
constexpr int16_t PropertyFieldTypeDescription = 924;
constexpr int16_t PropertyMethodOwner = 18;
constexpr int16_t PropertyClassOwner = 20;
constexpr int16_t PropertyLibraryOwner = 21;
constexpr int16_t PropertyFieldIndex = 595;
constexpr int16_t PropertyFieldIndexDescription = 923;
// Object values of property 595 are index items.
constexpr int32_t FileIndexItemKind = 22;
// Initial values are calculations.
constexpr int16_t CalculationTokenKind = 1;

// A null definition counts as out of range, so this one test guards both a failed load and a bad
// field number before the columns are read.
bool FieldInRange(const RecordDefinition* definition, int16_t n) {
    return definition != nullptr && n >= 1 && n <= definition->FieldCount();
}

// The library and class item that hold a group's definitions (class 0 for
// the library's variables).
bool DefinitionOwner(const ItemAddress& address, int32_t group, Library*& library, int32_t& item) {
    library = nullptr;
    item = 0;
    if (group == GroupClassVariables || group == GroupMethodLocals) {
        VariableReference owner;
        owner.Init();
        owner.SetAddress(address);
        owner.GetLibraryItem(library, item);
        if (item == 0)
            return false;
    } else if (group == GroupLibraryVariables) {
        library = address.m_library;
    } else if (IsFileClassGroup(group)) {
        ClassLocator holder;
        FileClassHolder(address, group, holder);
        library = holder.library;
        item = holder.item;
    } else {
        return false;
    }
    return IsLibraryObject(library);
}

// The open editor of the class the address names, if any, learns that the
// class changed.
void NotifyOwnerClassChanged(const ItemAddress& address) {
    VariableReference owner;
    owner.Init();
    owner.SetAddress(address);
    Library* library = nullptr;
    int32_t item = 0;
    owner.GetLibraryItem(library, item);
    if (item != 0 && IsLibraryObject(library))
        NotifyClassChanged(library, item);
}

// Indexes are numbered from 1. A field counts as indexed when the segment that IndexInfo gives for
// one of them names it.
bool IndexHasField(const RecordDefinition& definition, int16_t field) {
    for (int16_t i = 1; i <= definition.IndexCount(); ++i) {
        uint8_t kind = 0;
        if (definition.IndexInfo(i, kind).field == field)
            return true;
    }
    return false;
}

} // namespace

// The state is first built with an empty address, which SetAddress then fills in; group, field and
// method are taken as given.
FieldDefinitionItem::FieldDefinitionItem(const ItemAddress& address, int32_t group, int16_t field,
                                         int32_t method)
    : FieldDefinitionItem(FieldDefinitionItemState{{}, group, field, method}) {
    m_address.SetAddress(address);
}

FieldDefinitionItem::FieldDefinitionItem(const FieldDefinitionItemState& state)
    : KindedItem(NotationFieldDefinitionItem, &FullPropertyTable(), state) {}

bool FieldDefinitionItemState::operator==(const FieldDefinitionItemState& other) const {
    const FieldDefinitionItemState* that = &other;
    if (m_group == GroupMethodLocals || that->m_group == GroupMethodLocals) {
        if (m_group != that->m_group || m_method != that->m_method)
            return false;
        VariableReference a, b;
        a.Init();
        b.Init();
        a.SetAddress(m_address);
        b.SetAddress(that->m_address);
        Library* la = nullptr;
        Library* lb = nullptr;
        int32_t ia = 0, ib = 0;
        a.GetLibraryItem(la, ia);
        b.GetLibraryItem(lb, ib);
        return la == lb && ia == ib;
    }
    // Outside method locals, both sides are turned into variable references with group and field
    // filled in, and the comparison is left to Equals. The method number takes no part in it.
    VariableReference a, b;
    a.Init();
    b.Init();
    a.SetAddress(m_address);
    a.m_group = m_group;
    a.m_field = m_field;
    b.SetAddress(that->m_address);
    b.m_group = that->m_group;
    b.m_field = that->m_field;
    return a.Equals(b, false);
}

bool FieldDefinitionItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                     int32_t& position) {
    // An item with a code, or one that writes its name as text, goes through the general writer.
    // The others are written as their field number.
    if (Code() != 0 || WritesNameAsText(*this))
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_field), m_hidden, m_textByProperty25);
}

// How each field property reads and changes the definition of the field.
struct FieldDefinitionItem::FieldAccess {
    int16_t number;
    FieldRead read;
    FieldWrite write;
};

bool FieldDefinitionItem::OwnerIsOpen() const {
    VariableReference owner;
    owner.Init();
    owner.SetAddress(m_address);
    return owner.OwnerIsOpenLibrary();
}

// Reading a field property while the owner is open; the name only of the
// item itself.
PropertyAnswer FieldDefinitionItem::ReadField(PropertyCall& call) {
    // A property without an entry passes, which leaves the request to the general handling instead
    // of answering it with an empty value.
    const FieldAccess* access = FindFieldAccess(call.code1);
    if (access == nullptr)
        return PropertyPasses;
    if (!OwnerIsOpen() || (call.code1 == PropertyName && Code() != 0))
        return PropertyPasses;
    // The stored definition is preferred, and the context's is the fallback when none can be
    // loaded. The temporary object in the fallback does not own the context's definition, so the
    // pointer stays usable after the temporary is gone.
    LoadedDefinitions loaded(m_address, m_group, m_method, true);
    RecordDefinition* definition =
        loaded.Get() != nullptr ? loaded.Get() : LoadedDefinitions(m_address, m_group, m_method, false).Get();
    FieldType type;
    // A field out of range leaves type at its defaults. Each reader tests the definition itself
    // where it uses it, so the call below is made even without one.
    if (definition != nullptr && FieldInRange(definition, m_field))
        definition->FieldType(m_field, type);
    access->read(*this, definition, type, call);
    return 0;
}

// Assigning a field property: refused for hash variables and while the
// owner is not open; a change is saved and the owner class told.
PropertyAnswer FieldDefinitionItem::WriteField(PropertyCall& call) {
    const FieldAccess* access = FindFieldAccess(call.code1);
    if (access == nullptr)
        return PropertyPasses;
    if (IsHashGroup(m_group) || !OwnerIsOpen())
        return call.Integer(0);
    FullValueCell value;
    EvaluateCallArgument(this, 1, call.record, value);
    LoadedDefinitions loaded(m_address, m_group, m_method, true);
    RecordDefinition* definition = loaded.Get();
    bool refused = false;
    if (FieldInRange(definition, m_field)) {
        FieldType type;
        definition->FieldType(m_field, type);
        // The writer works on the private copy. When it refuses, the function answers 0 before
        // reaching the save, so the stored definition keeps its old values.
        refused = !access->write(*this, *definition, type, value, call);
    }
    value.Release();
    if (refused)
        return call.Integer(0);
    if (definition != nullptr) {
        // The save comes before the notice, so that an editor told of the change finds the new
        // definition already stored.
        SaveVariableDefinitions(m_address, m_group, m_method, true, definition);
        NotifyOwnerClassChanged(m_address);
    }
    return call.Integer(1);
}

PropertyAnswer FieldDefinitionItem::CanAssignField(PropertyCall& call) {
    // Column 6 can be read but not assigned; its writer refuses in the same way.
    return call.Integer(IsHashGroup(m_group) || call.code1 == PropertyFieldColumn6 ? 0 : 1);
}

void FieldDefinitionItem::ReadTypeAttribute(FieldDefinitionItem&, RecordDefinition*, const FieldType& type,
                                            PropertyCall& call) {
    // Type, subtype and length share this reader, and the property number in the call picks which
    // of the three is described.
    DescribeDataTypeAttribute(call.code1, type.valueType, type.subtype, type.length, call.result);
}

// The flags 602 and 603 are bits 2 and 1 of column 4; both bits set answer
// 1 for either.
void FieldDefinitionItem::ReadFlagBit(FieldDefinitionItem& item, RecordDefinition* definition,
                                      const FieldType&, PropertyCall& call) {
    // Bits above the lowest two are ignored: flags of 6 leave 2 after the mask, so 602 answers 1
    // and 603 answers 0. A field out of range answers 0 for both.
    int32_t flags = FieldInRange(definition, item.m_field) ? definition->FieldColumn4(item.m_field) : 0;
    int32_t bit = call.code1 == PropertyFieldFlag602 ? 2 : 1;
    call.result.SetInteger((flags & 3) == bit || (flags & 3) == 3 ? 1 : 0);
}

bool FieldDefinitionItem::WriteFlagBit(FieldDefinitionItem& item, RecordDefinition& definition, FieldType&,
                                       FullValueCell& value, PropertyCall& call) {
    if (!IsFileClassGroup(item.m_group))
        return false;
    int32_t bit = call.code1 == PropertyFieldFlag602 ? 2 : 1;
    int32_t flags = definition.FieldColumn4(item.m_field);
    // Just the one bit changes and the rest of column 4 is kept. With flags of 5, setting 602
    // gives 7 and clearing it gives 5 again.
    flags = value.GetInteger() != 0 ? (flags | bit) : (flags & ~bit);
    definition.SetFieldColumn4(item.m_field, flags);
    return true;
}

// The initial value of library, class and method variables: a calculation,
// kept tokenised, which the cached definitions and the record buffers take
// too.
bool FieldDefinitionItem::WriteInitialValue(FieldDefinitionItem& item, RecordDefinition& definition,
                                            FieldType&, FullValueCell& value, PropertyCall&) {
    if (item.m_group != GroupLibraryVariables && item.m_group != GroupClassVariables &&
        item.m_group != GroupMethodLocals)
        return false;
    // An empty text skips the tokeniser and leaves this block empty, so assigning nothing takes
    // the initial value away. Text that does not tokenise is refused before the definition or the
    // context is touched.
    MemoryBlock calculation;
    CountedText<255> text;
    value.FormatText(text, false);
    if (text.Length() > 0) {
        int32_t errorStart = 0, errorEnd = 0;
        if (TokeniseMethodText(item.m_address, CalculationTokenKind, text.Text(), text.Length(), calculation,
                               errorStart, errorEnd, true) != 0)
            return false;
    }
    definition.SetFieldColumn8Bytes(item.m_field, calculation.Data(), calculation.Length(),
                                    static_cast<uint8_t>(CalculationTokenKind));
    // SaveVariableDefinitions leaves the context's definitions of method locals in place, so for
    // them this call is what brings the new value there.
    if (DataContext* context = CurrentDataContext())
        context->SetFieldDefinitionText(CurrentSession(), item.m_address, item.m_group, item.m_field,
                                        calculation.Data(), calculation.Length(),
                                        static_cast<uint8_t>(CalculationTokenKind));
    return true;
}

// Searches a table that lives as long as the program, so the pointer returned stays valid. A
// property handled by ReadField and WriteField needs both an entry here and a row in Rows; with
// the row alone, a read would pass.
const FieldDefinitionItem::FieldAccess* FieldDefinitionItem::FindFieldAccess(int16_t number) {
    using Item = FieldDefinitionItem;
    using Call = PropertyCall;
    using Definition = RecordDefinition;
    static const FieldAccess accesses[] = {
        {PropertyName,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             CountedText<255> text;
             if (definition != nullptr)
                 definition->FieldName(item.m_field, text);
             // A field without a name, or one that could not be loaded, still gets a visible text
             // to stand for it.
             if (text.Length() == 0)
                 call.result.SetData(TypeCharacter, "#???", 4, 0);
             else
                 call.result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
         },
         [](Item& item, Definition& definition, FieldType&, FullValueCell& value, Call&) {
             CountedText<255> text;
             value.FormatText(text, false);
             int16_t other = 0;
             // An empty name is refused, and so is one that another field has. Finding the field
             // itself is allowed; where case is ignored, "total" can thus be renamed to "Total".
             if (text.Length() == 0 ||
                 (FindNamedField(definition, item.m_address, text, other) && other != item.m_field))
                 return false;
             definition.SetFieldName(item.m_field, text);
             return true;
         }},
        {PropertyDescription,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             CountedText<255> text;
             if (definition != nullptr)
                 definition->FieldText(item.m_field, text);
             call.result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
         },
         [](Item& item, Definition& definition, FieldType&, FullValueCell& value, Call&) {
             CountedText<255> text;
             value.FormatText(text, false);
             definition.SetFieldText(item.m_field, text);
             return true;
         }},
        {PropertyFieldType, ReadTypeAttribute,
         [](Item& item, Definition& definition, FieldType& type, FullValueCell& value, Call&) {
             if (!value.ConvertToInteger(0))
                 return false;
             // Subtype and length are stored again as they were, since type was read from the
             // field before the writer was called.
             type.valueType = value.GetInteger();
             definition.SetFieldType(item.m_field, type);
             return true;
         }},
        {PropertyFieldSubtype, ReadTypeAttribute,
         [](Item& item, Definition& definition, FieldType& type, FullValueCell& value, Call&) {
             // The text is understood in terms of the field's current type, so when both are to
             // change, the type has to be assigned first.
             type.subtype = static_cast<uint8_t>(ParseSubtypeConstant(type.valueType, value));
             definition.SetFieldType(item.m_field, type);
             return true;
         }},
        {PropertyFieldLength, ReadTypeAttribute,
         [](Item& item, Definition& definition, FieldType& type, FullValueCell& value, Call&) {
             int32_t n = value.GetInteger();
             // Works like the third type argument of a new variable, but takes a length for binary
             // fields as well. For a number field 3 means three decimal places, stored as 3 * 8 +
             // 4 = 28. A value that fits no branch writes the type back unchanged.
             if ((type.valueType == TypeCharacter || type.valueType == TypeBinary) && n >= 0 &&
                 n <= CharacterLengthLimit)
                 type.length = n;
             else if (type.valueType == TypeNumber && n >= 1 && n <= DecimalPlacesLimit)
                 type.subtype = static_cast<uint8_t>(n * 8 + 4);
             else if (type.valueType == TypeNumber && n == 0)
                 type.subtype = static_cast<uint8_t>(type.subtype & 7);
             definition.SetFieldType(item.m_field, type);
             return true;
         }},
        {PropertyFieldFlag602, ReadFlagBit, WriteFlagBit},
        {PropertyFieldFlag603, ReadFlagBit, WriteFlagBit},
        {PropertyFieldColumn6,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             int16_t high = 0;
             call.result.SetInteger(
                 FieldInRange(definition, item.m_field) ? definition->FieldColumn6(item.m_field, high) : 0);
         },
         [](Item&, Definition&, FieldType&, FullValueCell&, Call&) { return false; }},
        {PropertyFieldIndexed,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             call.result.SetInteger(definition != nullptr && IndexHasField(*definition, item.m_field) ? 1
                                                                                                      : 0);
         },
         [](Item& item, Definition& definition, FieldType&, FullValueCell& value, Call&) {
             if (!IsFileClassGroup(item.m_group))
                 return false;
             if (value.GetInteger() != 0) {
                 // Assigning a nonzero value twice adds one index, not two. The new index goes
                 // behind the existing ones and has this field as its segment.
                 if (!IndexHasField(definition, item.m_field)) {
                     IndexSegment segment;
                     segment.field = item.m_field;
                     definition.SetIndexInfo(static_cast<int16_t>(definition.IndexCount() + 1), segment, 0);
                 }
             } else {
                 // Counting down keeps the numbers still to be visited valid when a deletion moves
                 // later indexes forward. With indexes 2 and 3 both on this field, deleting 3
                 // first leaves 2 where it was.
                 for (int16_t i = definition.IndexCount(); i >= 1; --i) {
                     uint8_t kind = 0;
                     if (definition.IndexInfo(i, kind).field == item.m_field)
                         definition.DeleteIndex(i);
                 }
             }
             return true;
         }},
        {PropertyFieldFlagWord,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             call.result.SetInteger(
                 IsFileClassGroup(item.m_group) && FieldInRange(definition, item.m_field)
                     ? static_cast<int32_t>(definition->FieldColumn12Complement(item.m_field))
                     : 0);
         },
         [](Item& item, Definition& definition, FieldType&, FullValueCell& value, Call&) {
             if (!IsFileClassGroup(item.m_group))
                 return false;
             definition.SetFieldFlag(item.m_field, static_cast<uint32_t>(value.GetInteger()));
             return true;
         }},
        {PropertyInitialValue,
         [](Item& item, Definition* definition, const FieldType&, Call& call) {
             MemoryBlock text;
             if (FieldInRange(definition, item.m_field)) {
                 uint8_t kind = 0;
                 const uint8_t* bytes = nullptr;
                 int32_t length = 0;
                 // The value is kept in tokens, so it is turned back into text for the answer.
                 // Without stored bytes the text stays empty.
                 definition->FieldColumn8Bytes(item.m_field, kind, bytes, length, false);
                 if (bytes != nullptr && length > 0)
                     DetokeniseMethodText(item.m_address, CalculationTokenKind, bytes, length, text, true);
             }
             call.result.SetData(TypeCharacter, text.Data(), text.Length(), 0);
         },
         WriteInitialValue},
    };
    for (const FieldAccess& access : accesses)
        if (access.number == number)
            return &access;
    return nullptr;
}

const PropertyRows<FieldDefinitionItem>& FieldDefinitionItem::Rows() {
    using Item = FieldDefinitionItem;
    using Call = PropertyCall;
    // These three wrappers let the rows of the plain field properties share ReadField, WriteField
    // and CanAssignField, which tell the properties apart by the number in the call.
    auto read = [](Item& item, Call& call) { return item.ReadField(call); };
    auto write = [](Item& item, Call& call) { return item.WriteField(call); };
    auto canAssign = [](Item& item, Call& call) { return item.CanAssignField(call); };
    static const PropertyRows<FieldDefinitionItem> rows = {
        {.number = PropertyName, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyDescription, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldType,
         .get = read,
         .set = write,
         .canAssign = canAssign,
         .description = PropertyFieldTypeDescription},
        {.number = PropertyFieldSubtype, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldLength, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldFlag602, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldFlag603, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldColumn6, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldIndexed, .get = read, .set = write, .canAssign = canAssign},
        {.number = PropertyFieldFlagWord,
         .get = read,
         .set = write,
         .canAssign = [](Item& item,
                         Call& call) { return call.Integer(IsFileClassGroup(item.m_group) ? 1 : 0); }},
        {.number = PropertyInitialValue, .get = read, .set = write, .canAssign = canAssign},
        // Assigning the item itself: another definition's description, type
        // and flags become this field's.
        {.number = PropertyAssign,
         .get = [](Item& item,
                   Call& call) { return call.Integer(item.CopyDefinition(call.record) ? 1 : 0); }},
        {.number = PropertyMethodOwner,
         .get = [](Item& item, Call& call) { return item.AnswerOwnerRow(call); }},
        {.number = PropertyClassOwner,
         .get = [](Item& item, Call& call) { return item.AnswerOwnerRow(call); }},
        {.number = PropertyLibraryOwner,
         .get = [](Item& item, Call& call) { return item.AnswerOwnerRow(call); }},
        {.number = PropertyFieldIndex,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // Fields outside file classes have no index to answer, so they pass, as does a field
             // whose owner is not open.
             if (IsFileClassGroup(item.m_group) && item.OwnerIsOpen() && item.AnswerIndex(call.result))
                 return 0;
             return PropertyPasses;
         },
         .flags = RowTyped,
         .type = {TypeObject, FileIndexItemKind, 0},
         .description = PropertyFieldIndexDescription},
        {.number = PropertyContainerGroup,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             int16_t groupProperty = DefinitionsGroupProperty(item.m_group);
             NotationItem* head = call.record.head;
             NotationItem* group =
                 head != nullptr ? head->FindInChain(groupProperty, groupProperty) : nullptr;
             // A group already in the chain of the call is preferred over making one. It belongs
             // to that chain, so it is handed over with false and made independent, while a newly
             // made group is handed over with true.
             if (group != nullptr) {
                 call.result.SetObject(group, false);
                 call.result.MakeIndependent();
             } else if (item.OwnerIsOpen()) {
                 call.result.SetObject(MakeDefinitionGroupItem(item.m_address, item.m_group, item.m_method),
                                       true);
             } else {
                 call.result.SetObject(nullptr, true);
             }
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText, .flags = RowAvailable},
    };
    return rows;
}

PropertyAnswer FieldDefinitionItem::AnswerOwnerRow(PropertyCall& call) {
    // The owner rows share this function. AnswerOwner sees from the property number whether the
    // method, the class or the library is wanted.
    if (OwnerIsOpen() && AnswerOwner(call.code1, call.result))
        return 0;
    return PropertyPasses;
}

int16_t FieldDefinitionItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                            NotationCallRecord& record, ValueCell& result) {
    // What the item answers whatever the third code.
    if (code2 == 0) {
        // Asked for its own type, the item describes itself as an object of the field definition
        // kind. The type of the field it stands for is read through property 441 instead.
        if (code1 == PropertyType || code1 == PropertySubtype || code1 == PropertyLength) {
            DescribeDataTypeAttribute(code1, TypeObject, NotationFieldDefinitionItem, 0, result);
            return 0;
        }
        if (code1 == PropertyCanAssign) {
            result.SetInteger(1);
            return 0;
        }
        // The number comes straight from the item, so it is answered even when the owner is not
        // open. The row for this property in Rows has no reader for that reason.
        if (code1 == PropertyIdentText) {
            result.SetInteger(m_field);
            return 0;
        }
    }
    // The item asked for itself is handed over with false and made independent, because the result
    // must not take over the object that is answering.
    if ((code1 == 0 || code1 == PropertyDefinitionOf) && code2 == 0 && code3 == 0) {
        result.SetObject(this, false);
        result.MakeIndependent();
        return 0;
    }
    // The condition tests whether there is an answer at all, not its value, so a returned 0 ends
    // the search too. Requests that pass go on to the general item.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

bool FieldDefinitionItem::CopyDefinition(NotationCallRecord& record) {
    FullValueCell argument;
    EvaluateCallArgument(this, 1, record, argument);
    NotationItem* held = HeldItem(argument);
    if (held == nullptr || held->Kind() != NotationFieldDefinitionItem) {
        argument.Release();
        return false;
    }
    const auto* other = static_cast<const FieldDefinitionItem*>(held);
    // The source is loaded while the argument still holds the other item, and its field number is
    // copied as well. After the release below that item is no longer used.
    LoadedDefinitions source(other->m_address, other->m_group, other->m_method, true);
    const int16_t from = other->m_field;
    argument.Release();
    if (!FieldInRange(source.Get(), from))
        return false;
    LoadedDefinitions target(m_address, m_group, m_method, true);
    RecordDefinition* definition = target.Get();
    if (!FieldInRange(definition, m_field))
        return false;
    // The name stays this field's own.
    CountedText<255> text;
    source.Get()->FieldText(from, text);
    definition->SetFieldText(m_field, text);
    FieldType type;
    source.Get()->FieldType(from, type);
    definition->SetFieldType(m_field, type);
    // Text, type and column 4 are what is copied. The initial value and the indexes of the source
    // are not carried over.
    definition->SetFieldColumn4(m_field, source.Get()->FieldColumn4(from));
    SaveVariableDefinitions(m_address, m_group, m_method, true, definition);
    return true;
}

bool FieldDefinitionItem::AnswerOwner(int16_t property, ValueCell& result) const {
    Library* library = nullptr;
    int32_t item = 0;
    // The owner comes from where the definitions are really kept, so for a redirected file class
    // it is the parent library and its class.
    if (!DefinitionOwner(m_address, m_group, library, item))
        return false;
    return AnswerVariableOwnerItem(property, m_group, library, item, m_method, result);
}

bool FieldDefinitionItem::AnswerIndex(ValueCell& result) const {
    Library* library = nullptr;
    int32_t item = 0;
    // The index items come from a hook, and without it the property passes rather than answering
    // null.
    if (!DefinitionOwner(m_address, m_group, library, item) || !VariableOwners().fileIndex.Installed())
        return false;
    LoadedDefinitions loaded(m_address, m_group, m_method, true);
    int16_t position = 0;
    if (RecordDefinition* definition = loaded.Get()) {
        // The first index on this field wins. A field without one leaves position at 0 and is
        // answered with a null object, which still counts as an answer.
        for (int16_t i = 1; i <= definition->IndexCount() && position == 0; ++i) {
            uint8_t kind = 0;
            if (definition->IndexInfo(i, kind).field == m_field)
                position = i;
        }
    }
    result.SetObject(position != 0 ? VariableOwners().fileIndex(library, item, position) : nullptr, true);
    return true;
}

NotationItem* MakeFieldDefinitionItem(const ItemAddress& address, int32_t group, int16_t field,
                                      int32_t method, NotationItem* parent, int16_t code) {
    auto* item = NewItem<FieldDefinitionItem>(address, group, field, method);
    item->SetCode(code);
    // Without a parent, the item is given a newly made group, so its chain still leads up to an
    // owner or to the root.
    item->SetParent(parent != nullptr ? parent : MakeDefinitionGroupItem(address, group, method));
    return item;
}

NotationItem* MakeDefinitionGroupItem(const ItemAddress& address, int32_t group, int32_t method) {
    // Hash variables belong to no library or class, so their group hangs directly under the root.
    if (IsHashGroup(group))
        return MakePlainItem(GroupPropertyHashDefinitions, MakeRootItem());
    NotationItem* owner = nullptr;
    Library* library = nullptr;
    int32_t item = 0;
    if (DefinitionOwner(address, group, library, item)) {
        // Method locals sit under their method, which is made through a hook from library, class
        // and method number. The other groups take the owner made for their address.
        if (group != GroupMethodLocals)
            owner = MakeVariableGroupOwner(address, group);
        else
            owner = VariableOwners().method(library, item, method);
    }
    // When the owner cannot be found or made, the root item stands in, so callers do not get a
    // null parent.
    if (owner == nullptr)
        return MakeRootItem();
    return MakePlainItem(DefinitionsGroupProperty(group), owner);
}

namespace {

// A group of variables under the root: the group code of the variables, and
// whether the members are their definitions.
template <int32_t Group, bool Definitions>
std::optional<int16_t> AnswerRootVariables(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                           NotationCallRecord& record, ValueCell& result) {
    // The variables are those seen from the calling code, so its address is used. Without a caller
    // the address stays empty, which leaves hash variables as the group that needs no library.
    ItemAddress address;
    if (record.caller != nullptr)
        address.SetAddress(*record.caller);
    // The method number is 0 because the groups registered below, apart from those of hash
    // variables, ask for values; these come from the context, which is not given a method.
    return AnswerVariableGroup(root, address, Group, 0, Definitions, code1, code2, code3, record, result);
}

} // namespace

void RegisterVariableGroups() {
    NotationItemKinds& kinds = ItemKinds();
    // Each registration ties a group property of the root to one instance of the template. Hash
    // variables alone have their definitions under the root as well; the definitions of the other
    // groups are reached through their owners.
    kinds.RegisterGroup(GroupPropertyHashValues, AnswerRootVariables<GroupHashVariables, false>);
    kinds.RegisterGroup(GroupPropertyHashDefinitions, AnswerRootVariables<GroupHashVariables, true>);
    kinds.RegisterGroup(GroupPropertyLibraryValues, AnswerRootVariables<GroupLibraryVariables, false>);
    kinds.RegisterGroup(GroupPropertyClassValues, AnswerRootVariables<GroupClassVariables, false>);
    kinds.RegisterGroup(GroupPropertyMethodValues, AnswerRootVariables<GroupMethodLocals, false>);
}
