/*
 * Finds and rewrites the class and variable numbers held in notation chains, which are walked from
 * the last item towards the root through Parent(). DescribeNotationTarget turns an item and its
 * parent into a (group, field) pair, the two rewriters map or compare that pair, and
 * SetNotationTargetNumber writes the new one back. Both rewriters work on a separate chain and put
 * it in place of the caller's only when there is a rewrite to keep, so pointers into the old chain
 * are then dead. The data file functions follow the same links, and ResolveClassByNotation parses
 * and evaluates a path text.
 */
#include "notation/core/chain_references.h"

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/store/class_store_services.h"
#include "library/store/integer_map.h"
#include "library/store/library.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/class_items.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"
#include "notation/items/variable_groups.h"

namespace {

constexpr int32_t NotationMethodItem = 19;
// These three codes stand for the caller's own method, class and library, so ReachesFirst accepts
// them without comparing any item.
constexpr int16_t PropertyRunningMethod = 61;
constexpr int16_t PropertyRunningClass = 63;
constexpr int16_t PropertyRunningLibrary = 64;
// The GroupCode values are codes of a parent item; the Group...Code values further down are the
// groups they lead to. A number 5 under parent code 71, for example, becomes the pair (123, 5).
constexpr int16_t GroupCodeConstantsGroup = 71;
constexpr int16_t GroupCodeHashValues = 72;
constexpr int16_t GroupCodeLibraryValues = 106;
constexpr int16_t GroupCodeLibraryDefinitions = 107;
constexpr int16_t GroupCodeFileClasses = 108;
constexpr int16_t GroupCodeClassValues = 146;
constexpr int16_t GroupCodeClassDefinitions = 147;
constexpr int16_t GroupCodeFileClassFields = 149;
constexpr int16_t GroupCodeMethodValues = 491;
constexpr int16_t GroupCodeMethodDefinitions = 492;
constexpr int32_t GroupConstantsCode = 123;
constexpr int32_t GroupHashCode = 100;
constexpr int32_t GroupLibraryCode = 125;
constexpr int32_t GroupClassCode = 126;
constexpr int32_t GroupMethodCode = 127;
// The class type a method item answers as.
constexpr int32_t MethodClassType = 20;

// Derives the library and class number from the caller's address through a temporary
// VariableReference, so that class items in a chain can be compared with them.
Library* CallerClass(const ItemAddress& caller, int32_t& item) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(caller);
    Library* library = nullptr;
    reference.GetLibraryItem(library, item);
    return library;
}

// Whether the chain above p reaches what the test accepts before any other
// item of the kind.
template <typename Accept> bool ReachesFirst(NotationItem* p, int32_t kind, int16_t codeA, Accept accept) {
    for (NotationItem* item = p; item != nullptr; item = item->Parent()) {
        // The kind is tested before the codes, and the nearest item of the kind settles the answer
        // even when accept refuses it. A chain through another class's item therefore fails
        // although the root lies further up.
        if (item->Kind() == kind)
            return accept(item);
        if (item->Code() == codeA || item->Code() == NotationRootCode)
            return true;
    }
    // The links ran out before an item of the kind, codeA or the root code, so nothing ties the
    // chain to the caller.
    return false;
}

bool IsFileClassItem(const NotationItem* item) {
    return item->Kind() == NotationClassItem &&
           static_cast<const ClassItem*>(item)->ClassType() == ClassTypeFile;
}

// The number the item holds; false when its kind holds none.
bool HeldNumber(const ItemAddress& caller, NotationItem* x, int32_t& n) {
    switch (x->Kind()) {
    case NotationNumberItem:
        n = static_cast<NumberItem*>(x)->Number();
        return true;
    case NotationClassItem: {
        auto* item = static_cast<ClassItem*>(x);
        // A class item counts only as a live file class of the caller's own library. Any other
        // class item holds no number, which leaves its target at (0, 0).
        if (item->ClassType() != ClassTypeFile || item->GetLibrary() != caller.m_library || !item->IsLive())
            return false;
        item->GetLibrary()->GetFileClassNumber(item->ClassNumber(), n);
        return true;
    }
    case NotationVariableReferenceItem:
        n = static_cast<VariableReferenceItem*>(x)->Field();
        return true;
    case NotationFieldDefinitionItem:
        n = static_cast<FieldDefinitionItem*>(x)->Field();
        return true;
    default:
        return false;
    }
}

bool IsTargetKind(int32_t kind) {
    return kind == NotationNumberItem || kind == NotationClassItem || kind == NotationVariableReferenceItem ||
           kind == NotationFieldDefinitionItem;
}

bool ChainHoldsNamedLibrary(NotationItem* chain) {
    for (NotationItem* item = chain; item != nullptr; item = item->Parent())
        if (item->Kind() == 9 && item->Code() == 0)
            return true;
    return false;
}

// HeldNumber gets nothing from a pending name, so a chain with one has to be parsed again before
// the target behind the name can be described.
bool ChainHoldsPendingName(NotationItem* chain) {
    for (NotationItem* item = chain; item != nullptr; item = item->Parent())
        if (item->Kind() == NotationPendingNameItem)
            return true;
    return false;
}

// The chain parsed anew from its own path text, when the whole text parses.
NotationItem* ReparseChain(NotationItem* chain, const ItemAddress& caller) {
    FullValueCell text;
    chain->FormatPath(caller, text, 1, true, false, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    text.GetText(bytes, length, false);
    NotationItem* parsed = nullptr;
    int32_t end = length, errorStart = -1, errorEnd = -1;
    // The parser reports through end how far it got, so end goes in as the full length and is
    // compared with it afterwards. A path that parses only in part is thrown away, and the caller
    // then works on a plain clone.
    int16_t error = ParseNotationPath(nullptr, parsed, caller, bytes, 0, end, nullptr, errorStart, errorEnd,
                                      false, false);
    // Released only after the parse, because bytes was obtained from this cell.
    text.Release();
    if (error != 0 || parsed == nullptr || end != length) {
        delete parsed;
        return nullptr;
    }
    return parsed;
}

// Rewrites the references inside an argument list item.
bool RenumberArguments(const ItemAddress& caller, CallArgumentsItem* item, IntegerMap& map) {
    // The argument list is held as bytes, not as chain items, so the walk over the chain can't see
    // the references in it. The renumbering service works on the bytes instead, and the item gets
    // the new ones only when something changed.
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    item->HeldBytes(bytes, length);
    MemoryBlock out;
    bool changed = false;
    ClassStoreServices().renumbering.renumberParameter(caller, ArgumentListKind, bytes, length, map, changed,
                                                       out);
    if (changed)
        item->Held().SetData(TypeCharacter, out.Data(), out.Length(), 0);
    return changed;
}

bool ReplaceInArguments(const ItemAddress& caller, CallArgumentsItem* item,
                        const VariableReference& oldReference, const VariableReference& newReference,
                        bool replace) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    item->HeldBytes(bytes, length);
    MemoryBlock out;
    // With replace false this is only a search: the result tells whether the old reference occurs,
    // and the held bytes stay as they are.
    bool found = MethodLanguage().replaceOneReference(caller, ArgumentListKind, bytes, length, oldReference,
                                                      newReference, replace, out);
    if (found && replace)
        item->Held().SetData(TypeCharacter, out.Data(), out.Length(), 0);
    return found;
}

} // namespace

// The static is built on first use, so the method items can install their function whatever the
// order of start-up. Callers here test Installed() before they call it.
MethodItemIdentityServices& MethodItemIdentity() {
    static MethodItemIdentityServices services;
    return services;
}

// Reads the byte that ResolveClassByNotation raises around its parse. IsItemGroupProperty asks
// this to decide whether the class groups take part in a name search.
bool IsClassResolutionActive() {
    return Notation().classResolutionActive != 0;
}

void DescribeNotationTarget(const ItemAddress& caller, NotationItem* x, NotationItem* p, int32_t& group,
                            int32_t& field) {
    group = 0;
    field = 0;
    int32_t n = 0;
    // A group of 0 means no target. Both outputs are cleared before this test, so callers may use
    // them without a separate success flag.
    if (x == nullptr || p == nullptr || !HeldNumber(caller, x, n))
        return;
    switch (p->Code()) {
    case GroupCodeConstantsGroup:
        group = GroupConstantsCode;
        field = n;
        return;
    case GroupCodeHashValues:
        group = GroupHashCode;
        field = n;
        return;
    case GroupCodeLibraryValues:
    case GroupCodeLibraryDefinitions:
        // The search starts at the parent p itself, not at x. Without this check a variable number
        // of another library would be taken for one of the caller's, since the group 125 carries
        // no library.
        if (ReachesFirst(p, NotationLibraryItem, PropertyRunningLibrary, [&](NotationItem* item) {
                return static_cast<LibraryItem*>(item)->GetLibrary() == caller.m_library;
            })) {
            group = GroupLibraryCode;
            field = n;
        }
        return;
    case GroupCodeFileClasses:
        // Here the number is itself the file class, so it goes into group and field stays 0.
        // Number 12 under code 108 gives (12, 0), while 12 under code 71 gives (123, 12).
        group = n;
        return;
    case GroupCodeClassValues:
    case GroupCodeClassDefinitions: {
        int32_t callerClass = 0;
        Library* callerLibrary = CallerClass(caller, callerClass);
        if (ReachesFirst(p, NotationClassItem, PropertyRunningClass, [&](NotationItem* item) {
                auto* classItem = static_cast<ClassItem*>(item);
                return classItem->GetLibrary() == callerLibrary && classItem->ClassNumber() == callerClass;
            })) {
            group = GroupClassCode;
            field = n;
        }
        return;
    }
    case GroupCodeFileClassFields:
        for (NotationItem* item = p; item != nullptr; item = item->Parent()) {
            // Items that are not file classes are passed over, but the first file class item ends
            // the search whether or not it fits. If it belongs to another library or is not live,
            // both outputs stay 0.
            if (!IsFileClassItem(item))
                continue;
            auto* classItem = static_cast<ClassItem*>(item);
            if (classItem->GetLibrary() == caller.m_library && classItem->IsLive()) {
                classItem->GetLibrary()->GetFileClassNumber(classItem->ClassNumber(), group);
                // A class without a number must not leave a field behind on its own, so field is
                // kept only together with a group.
                field = group != 0 ? n : 0;
            }
            return;
        }
        return;
    case GroupCodeMethodValues:
    case GroupCodeMethodDefinitions: {
        Library* runningLibrary = nullptr;
        int32_t runningClass = 0, runningMethod = 0;
        // Asked once before the walk. The result matters only when a method item is met; a chain
        // that reaches code 61 or the root first is accepted even when no method is running.
        bool running = MethodLanguage().runningMethod(caller, runningLibrary, runningClass, runningMethod);
        if (ReachesFirst(p, NotationMethodItem, PropertyRunningMethod, [&](NotationItem* item) {
                Library* library = nullptr;
                int32_t classNumber = 0, method = 0;
                if (!running || !MethodItemIdentity().identity.Installed() ||
                    !MethodItemIdentity().identity(item, library, classNumber, method))
                    return false;
                return library == runningLibrary && classNumber == runningClass && method == runningMethod;
            })) {
            group = GroupMethodCode;
            field = n;
        }
        return;
    }
    default:
        return;
    }
}

void SetNotationTargetNumber(const ItemAddress&, NotationItem* x, NotationItem*, int32_t group,
                             int32_t field) {
    switch (x->Kind()) {
    case NotationNumberItem:
        // A number item has room for one number, so the pair decides which half is stored: (123,
        // 7) stores 7, and a file class (12, 0) stores 12.
        static_cast<NumberItem*>(x)->SetNumber(field > 0 ? field : group);
        return;
    case NotationClassItem: {
        auto* item = static_cast<ClassItem*>(x);
        if (item->ClassType() != ClassTypeFile)
            return;
        ClassLocator owner{item->GetLibrary(), group};
        // In a library that has a parent, the class may belong to a different library. The owner
        // pair is therefore resolved first, and both the library and the class number are taken
        // from it.
        if (owner.library != nullptr && owner.library->Parent() != nullptr)
            ResolveFileClassOwner(owner.library, group, owner);
        item->SetLibrary(owner.library);
        item->SetClassNumber(owner.item);
        return;
    }
    case NotationVariableReferenceItem:
        static_cast<VariableReferenceItem*>(x)->SetField(static_cast<int16_t>(field));
        return;
    default:
        // Definition items keep their field: they stand for one definition
        // and are made afresh from its group when the group changes.
        return;
    }
}

void RenumberNotationChain(NotationItem*& chain, const ItemAddress& caller, IntegerMap& map, bool& changed) {
    if (chain == nullptr)
        return;
    bool rewritten = false;
    NotationItem* working = nullptr;
    // In this mode pending names are turned into items by a new parse. A successful one counts as
    // a rewrite by itself, so the caller's chain is replaced even if the map changes no number.
    if (map.GetMode() == IntegerMapNotationChains && ChainHoldsPendingName(chain)) {
        working = ReparseChain(chain, caller);
        rewritten = working != nullptr;
    }
    if (working == nullptr)
        working = chain->CloneChain();
    if (working == nullptr)
        return;
    bool namedLibrary = ChainHoldsNamedLibrary(working);
    // Going from the last item upwards matters: a field under code 149 gets its group from a file
    // class item above it, and that item still holds its old number at this point. For field 5 of
    // class 12 the map is asked about (12, 5) before the class item itself is renumbered.
    for (NotationItem* item = working; item != nullptr; item = item->Parent()) {
        NotationItem* parent = item->Parent();
        if (IsTargetKind(item->Kind()) && parent != nullptr) {
            int32_t group = 0, field = 0;
            DescribeNotationTarget(caller, item, parent, group, field);
            // In this mode a group that can be renumbered keeps its number when an item of kind 9
            // and code 0 stands anywhere in the chain. Other groups in the same chain still go
            // through the map.
            if (map.GetMode() == IntegerMapRenumberGroups &&
                ClassStoreServices().renumbering.isRenumberableGroup(group) && namedLibrary)
                continue;
            bool mapped = false;
            int32_t newGroup = group;
            int16_t newField = static_cast<int16_t>(field);
            // A file class has no field, so (12, 0) is looked up by its group alone. Other targets
            // need both halves: (126, 5) is looked up as a pair, and a pair with a zero in it is
            // left alone.
            if (parent->Code() == GroupCodeFileClasses && group >= 1)
                ClassStoreServices().renumbering.renumberCode(newGroup, map, mapped);
            else if (group >= 1 && field >= 1)
                MethodLanguage().renumberGroupAndField(newGroup, newField, map, mapped);
            // A map entry that leads to the same numbers is no change, which avoids replacing the
            // chain and reporting changed for nothing.
            if (mapped && (newGroup != group || newField != field)) {
                SetNotationTargetNumber(caller, item, parent, newGroup, newField);
                rewritten = true;
            }
        } else if (item->Kind() == NotationCallArgumentsItem) {
            if (RenumberArguments(caller, static_cast<CallArgumentsItem*>(item), map))
                rewritten = true;
        }
    }
    if (rewritten) {
        delete chain;
        chain = working;
        // Set only on a rewrite and never cleared, so a caller can pass one flag through many
        // chains and test it at the end.
        changed = true;
    } else {
        delete working;
    }
}

bool ReplaceReferenceInNotationChain(NotationItem*& chain, const ItemAddress& caller,
                                     const VariableReference& oldReference,
                                     const VariableReference& newReference, bool replace) {
    if (chain == nullptr)
        return false;
    VariableReference oldResolved, newResolved;
    oldResolved.Init();
    newResolved.Init();
    oldResolved.Assign(oldReference);
    newResolved.Assign(newReference);
    // Both references must be resolved before the walk, because the loop compares plain group and
    // field numbers. A reference without a live owner object is used as it is; if either
    // resolution fails, the chain stays untouched and the answer is false.
    bool resolved = (!oldResolved.HasLiveOwnerObject() || oldResolved.Resolve(true, true, false)) &&
                    (!newResolved.HasLiveOwnerObject() || newResolved.Resolve(true, true, false));
    if (!resolved) {
        oldResolved.Clear();
        newResolved.Clear();
        return false;
    }
    NotationItem* working = chain->CloneChain();
    bool found = false;
    for (NotationItem* item = working; item != nullptr; item = item->Parent()) {
        NotationItem* parent = item->Parent();
        int32_t kind = item->Kind();
        // Argument lists are handled before the parent is tested, so one at the top of the chain
        // is searched too. The walk goes on after a match, and later mentions are found as well.
        if (kind == NotationCallArgumentsItem) {
            if (ReplaceInArguments(caller, static_cast<CallArgumentsItem*>(item), oldResolved, newResolved,
                                   replace))
                found = true;
            continue;
        }
        // Number items are not looked at here, unlike in RenumberNotationChain.
        if (parent == nullptr || (kind != NotationClassItem && kind != NotationVariableReferenceItem &&
                                  kind != NotationFieldDefinitionItem))
            continue;
        int32_t group = 0, field = 0;
        DescribeNotationTarget(caller, item, parent, group, field);
        if (parent->Code() == GroupCodeFileClasses) {
            // A file class matches only when the old reference names the class as a whole. With
            // old reference (12, 5), the item for class 12 is no match, but field 5 below it is.
            if (group > 0 && group == oldResolved.m_group && oldResolved.m_field == 0) {
                found = true;
                if (replace)
                    SetNotationTargetNumber(caller, item, parent, newResolved.m_group, 0);
            }
        } else if (group != 0 && group == oldResolved.m_group && field > 0 && field == oldResolved.m_field) {
            found = true;
            if (replace)
                SetNotationTargetNumber(caller, item, parent, group, newResolved.m_field);
        }
    }
    oldResolved.Clear();
    newResolved.Clear();
    // For a mere search the copy is dropped and the caller's chain keeps its identity.
    if (found && replace) {
        delete chain;
        chain = working;
    } else {
        delete working;
    }
    return found;
}

OpenDataFile* DataFileOfChain(NotationItem* item) {
    for (; item != nullptr; item = item->Parent()) {
        if (item->Kind() == NotationDataFileItem) {
            auto* file = static_cast<DataFileItem*>(item);
            // The nearest data file item decides. Once its file is closed the answer is null, and
            // neither a data file further up nor the current one is tried.
            return file->IsOpen() ? file->Link() : nullptr;
        }
        if (item->Code() == PropertyCurrentDataFile)
            return GetCurrentDataFile();
    }
    return nullptr;
}

void SetDataFileOfChain(NotationItem* item, OpenDataFile* link) {
    if (item == nullptr)
        return;
    // The loop keeps reached one step below parent, so that after it ends the new item can be
    // linked between the two. The item passed in is never examined itself, only those above it.
    NotationItem* reached = item;
    NotationItem* parent = item->Parent();
    for (; parent != nullptr; reached = parent, parent = parent->Parent()) {
        if (parent->Kind() == NotationDataFileItem) {
            auto* file = static_cast<DataFileItem*>(parent);
            // A closed data file already reads as none in DataFileOfChain, so a null link needs no
            // new item there.
            if (file->Link() == link || (link == nullptr && !file->IsOpen()))
                return;
            break;
        }
        if (parent->Code() == PropertyCurrentDataFile) {
            if (link == GetCurrentDataFile())
                return;
            break;
        }
        if (parent->Code() == NotationRootCode)
            break;
    }
    // The new item takes the parent reached (none: the data files group)
    // and comes between it and the item below.
    ItemAddress none;
    // A different data file item further up stays in the chain. The new one lies nearer to the
    // starting item, so DataFileOfChain meets it first and it takes effect.
    NotationItem* inserted = MakeDataFileItem(none, link, parent, 0);
    reached->SetNext(inserted, false);
}

bool ResolveClassByNotation(Library*& library, int32_t& classNumber, const ItemAddress& caller,
                            const uint8_t* text, int32_t length, Library* defaultLibrary, int32_t& classType,
                            int32_t& method, OpenDataFile** dataFile) {
    // The outputs get their defaults before anything can fail, so they are defined when the answer
    // is false. Only classType is left as the caller had it until a class or method is found.
    library = defaultLibrary;
    classNumber = 0;
    method = -1;
    if (dataFile != nullptr)
        *dataFile = nullptr;
    NotationItem* chain = nullptr;
    int32_t end = length, errorStart = -1, errorEnd = -1;
    int16_t error = 0;
    {
        // The braces keep the flag up for the parse alone; it is restored before the path is
        // evaluated, so a name search made during evaluation doesn't get the class groups from
        // here.
        ScopedNotationByte active(Notation().classResolutionActive, 1);
        error = ParseNotationPath(nullptr, chain, caller, text, 0, end, nullptr, errorStart, errorEnd, false,
                                  false);
    }
    if (error != 0 || chain == nullptr || end != length) {
        delete chain;
        return false;
    }
    FullValueCell value;
    chain->Evaluate(caller, NotationAnyType, NotationAnySubtype, nullptr, 0, value, 0, false);
    delete chain;
    bool found = false;
    NotationItem* held = HeldItem(value);
    if (held != nullptr && held->Kind() == NotationClassItem) {
        auto* item = static_cast<ClassItem*>(held);
        // A class item with neither library nor number names nothing and counts as not found. One
        // of the two is enough, and the type then stays 0 unless both are there.
        if (item->GetLibrary() != nullptr || item->ClassNumber() != 0) {
            library = item->GetLibrary();
            classNumber = item->ClassNumber();
            if (dataFile != nullptr)
                *dataFile = DataFileOfChain(held);
            classType = 0;
            if (library != nullptr && classNumber != 0)
                library->GetItemType(classNumber, classType);
            found = true;
        }
    } else if (held != nullptr && held->Kind() == NotationMethodItem &&
               MethodItemIdentity().identity.Installed()) {
        Library* methodLibrary = nullptr;
        int32_t methodClass = 0, number = 0;
        // The installed function splits the method item into library, class and method number. The
        // fixed type 20 tells the caller that method is meaningful; for a class it stays -1.
        if (MethodItemIdentity().identity(held, methodLibrary, methodClass, number)) {
            library = methodLibrary;
            classNumber = methodClass;
            classType = MethodClassType;
            method = number;
            if (dataFile != nullptr)
                *dataFile = DataFileOfChain(held);
            found = true;
        }
    }
    // Released last, since the held item is still read above, including the walk for its data
    // file.
    value.Release();
    return found;
}
