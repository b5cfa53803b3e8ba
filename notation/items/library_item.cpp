/*
 * Answers the properties of a library through a LibraryItem, and the members of two groups: the
 * classes inside a library and the open libraries below the root. The item keeps a Library
 * pointer, so its handlers ask OpenLibraries whether the library is still open before they read
 * through it. InvokeProperty tries the object, type and group cases first, then the table in
 * Rows(), and last the NotationItem base. The group objects live on the stack for one request and
 * AnswerMemberGroup drives them. RegisterLibraryItems ties the items and the libraries group to
 * the codes by which the root reaches them.
 */
#include "notation/items/library_item.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/class_management.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_items.h"
#include "notation/items/library_preferences_item.h"
#include "notation/items/method_item.h"
#include "notation/items/open_objects_group.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"

namespace {

// These numbers select the rows of Rows(). A new row needs its number in LibraryNumbers as well,
// since the two lists are kept separately.
constexpr int16_t PropertySettingsChanged = 100;
constexpr int16_t PropertyStayOpen = 101;
constexpr int16_t PropertyFileName = 102;
constexpr int16_t PropertyAccessNumber = 103;
constexpr int16_t PropertyHookMethod = 104;
constexpr int16_t PropertyClassVisibility = 105;
constexpr int16_t PropertyFileMode = 114;
constexpr int16_t PropertyDataSize = 180;
constexpr int16_t PropertyFreeSize = 181;
constexpr int16_t PropertyContainer = 24;
constexpr int16_t PropertyNewItem = 21;
// The one add member that the class group accepts; see CanAdd.
constexpr int16_t MemberAddAtEnd = 44;
constexpr int16_t MemberRemove = 49;
// Space figures come in blocks while the properties speak in bytes: 20 blocks are answered as 20 *
// 512 = 10240.
constexpr int32_t BlockBytes = 512;
// The largest size a library's data file may be grown to, in blocks.
constexpr int32_t LibraryBlockLimit = 65520;
// Named constants of the class types.
constexpr int32_t FirstClassTypeConstant = 20, LastClassTypeConstant = 29;
// Description texts of the groups' members.
constexpr int32_t TextOpenLibraryDescription = 900;
constexpr int32_t TextCloseLibraryDescription = 901;
constexpr int32_t TextAddClassDescription = 902;
constexpr int32_t TextDeleteClassDescription = 903;
constexpr int32_t TextAddTypedClassDescription = 930;

// The numbers from which the item's property table is built, closed by 0. Being listed here does
// not give a property an answer; that comes from InvokeProperty, a row in Rows() or the base.
const int16_t LibraryNumbers[] = {114, 100, 101, 102, 180, 181, 103, 104, 105, 106,
                                  107, 108, 109, 110, 111, 112, 113, 74,  0};

// Builds the table at the first call and shares it among the library items. The constructor hands
// on its address, so it has to be static and outlive them.
const PropertyTable& LibraryTable() {
    static const PropertyTable table = MakeKindPropertyTable(LibraryNumbers);
    return table;
}

// Evaluates argument n as a floating-point number, so that large byte counts can be range-checked
// before they become integers. An argument that is missing or not numeric gives 0, which the data
// size setter refuses because it is no growth.
double ArgumentNumber(NotationItem* item, int32_t n, NotationCallRecord& record) {
    FullValueCell argument;
    double value = 0;
    if (EvaluateCallArgument(item, n, record, argument)) {
        // GetNumber also reports decimals, which are not used here. The value is reset when ok
        // stays false, because a failed conversion may not have left 0 in it.
        int16_t decimals = 0;
        bool ok = false;
        argument.GetNumber(value, decimals, ok);
        if (!ok)
            value = 0;
    }
    // Reached on both paths, so the cell is released whether or not the evaluation succeeded.
    argument.Release();
    return value;
}

// Gives null when the record has no caller, which then matches no real library in the comparisons
// below.
Library* CallerLibrary(const NotationCallRecord& record) {
    return record.caller != nullptr ? record.caller->m_library : nullptr;
}

// ---- The class groups ----

class LibraryClassesGroup : public MemberGroup {
public:
    // Works out once, for the whole request, what the caller may see. The record must carry a
    // caller, because its address is kept by reference.
    LibraryClassesGroup(LibraryItem* owner, int32_t classType, NotationCallRecord& record)
        : m_owner(owner), m_library(owner->GetLibrary()), m_type(classType), m_caller(*record.caller) {
        Library* callers = CallerLibrary(record);
        m_sameLibrary = callers == m_library;
        // Both flags go with each name search and walk below. For a caller from another library
        // the open test comes first, so m_classVisibility is read only from a library found to be
        // open.
        m_visible =
            m_sameLibrary || (OpenLibraries::IsOpenLibrary(callers) && callers->m_classVisibility != 0);
    }
    int32_t MemberKind() const override { return NotationClassItem; }
    bool Handles(int16_t member) const override {
        return (member >= MemberByName && member <= MemberFirst) || (member >= 44 && member <= MemberNext) ||
               member == MemberRemove;
    }
    // The low byte fits the least and the high byte the most arguments that Add takes. The group
    // of all classes needs exactly two, a type constant and a name (0x0202); a group of one type
    // needs just the name (0x0101).
    int32_t AddArgumentCounts() const override { return m_type == EveryClassType ? 0x0202 : 0x0101; }
    int32_t DescriptionText(int16_t member) const override {
        if (member == MemberRemove)
            return TextDeleteClassDescription;
        // The three add members share one text, chosen by whether the caller must also name the
        // class type.
        if (member >= 44 && member <= 46)
            return m_type == EveryClassType ? TextAddTypedClassDescription : TextAddClassDescription;
        return 0;
    }
    // Classes are walked in the library's own order, so there is no position to insert at: 45 and
    // 46 have a description but cannot add.
    bool CanAdd(int16_t member) const override { return member == MemberAddAtEnd; }
    bool AddNeedsPosition() const override { return false; }
    // Builds the chain above a member afresh: the group hangs from a new library item with code 0,
    // which in turn hangs from the root's libraries group.
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        return MakePlainItem(groupCode, MakeLibraryItem(m_caller, m_library, nullptr, 0));
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        CountedText<255> text;
        name.FormatText(text, false);
        int32_t item = 0, type = 0;
        // FindItem searches all class types and reports the type it found. A name that belongs to
        // a window class therefore gives null in the file class group, through the OfType test.
        if (!m_library->FindItem(text, item, type, m_visible, m_sameLibrary))
            return nullptr;
        return OfType(type) ? Member(item, type) : nullptr;
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        // Number 0 stands for no class, as in After and Add, and is refused before the library is
        // asked. The existence test comes before GetItemType, so a type is read only for a class
        // that is there.
        if (number == 0 || !m_library->ItemExists(number))
            return nullptr;
        int32_t type = 0;
        m_library->GetItemType(number, type);
        return OfType(type) ? Member(number, type) : nullptr;
    }
    // Starting the walk after class number 0 yields the first class.
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        // The walk keeps no cursor of its own: it goes on from the class number held in the
        // member, so the cast relies on the member being a ClassItem.
        NotationItem* next = After(static_cast<ClassItem*>(member)->ClassNumber());
        if (next != nullptr)
            next->m_textByProperty25 = true;
        return next;
    }
    // Creates a class and returns its item, or null on any failure. The argument positions depend
    // on the group: with first = 1, the group of all classes reads the type from argument 1 and
    // the name from 2, while a typed group reads the name from 1.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        int32_t type = m_type;
        if (m_type == EveryClassType) {
            FullValueCell constant;
            EvaluateCallArgument(m_owner, first, record, constant);
            bool ok = false;
            // Only constants from 20 to 29 are accepted. Any other value, or an argument that
            // could not be evaluated, leaves ok false and nothing is created.
            type = constant.ConstantValueOf(FirstClassTypeConstant, LastClassTypeConstant, ok);
            // Released before the ok test, so that the early return does not skip it.
            constant.Release();
            if (!ok)
                return nullptr;
            // Steps past the type constant, so that the name is read from the next argument.
            ++first;
        }
        CountedText<255> name;
        EvaluateCallArgumentAsText(m_owner, first, record, name);
        if (name.IsEmpty())
            return nullptr;
        // The locator goes in with item 0 and ManageClass fills in the number of the new class. A
        // number still 0 counts as a failure even when the call reports no error.
        ClassLocator address{m_library, 0};
        // The create operations are numbered by class type, so the type is added to ClassCreate to
        // pick one.
        if (ManageClass(address, static_cast<int16_t>(ClassCreate + type), &name, 0, false) != 0 ||
            address.item == 0)
            return nullptr;
        return Member(address.item, type);
    }
    // Deletes by class number through the same ManageClass route as Add; success is an error code
    // of 0.
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        ClassLocator address{m_library, static_cast<ClassItem*>(member)->ClassNumber()};
        return ManageClass(address, ClassDeleteForced, nullptr, 0, false) == 0;
    }
    bool IsOwnMember(NotationItem* item) const override {
        // The kind is compared before the cast, since any notation item, or null, may be offered
        // here. The library must match too, because class numbers have meaning only within one
        // library.
        return item != nullptr && item->Kind() == NotationClassItem &&
               static_cast<ClassItem*>(item)->GetLibrary() == m_library;
    }

private:
    bool OfType(int32_t type) const { return m_type == EveryClassType || type == m_type; }
    // Finds the class following the given number and returns null at the end of the walk. Both
    // searches advance item in place.
    NotationItem* After(int32_t item) {
        int32_t type = m_type;
        if (m_type == EveryClassType) {
            // The walk over all classes also has to learn the type of each class. The search in
            // the other branch is already limited to m_type, so type keeps its starting value
            // there.
            if (!m_library->NextItemByName(item, nullptr, type, m_visible, m_sameLibrary))
                return nullptr;
        } else if (!m_library->FindItemOfType(item, m_type, nullptr, m_visible, m_sameLibrary)) {
            return nullptr;
        }
        return Member(item, type);
    }
    NotationItem* Member(int32_t item, int32_t type) {
        auto* member = NewItem<ClassItem>(type, m_library, item);
        return member;
    }

    LibraryItem* m_owner;
    Library* m_library;
    int32_t m_type;
    // Refers to the address in the call record, so the group must not outlive the request.
    const ItemAddress& m_caller;
    bool m_sameLibrary = false;
    bool m_visible = false;
};

// ---- The root's open libraries group ----

struct OpenLibrariesKind {
    using Item = LibraryItem;
    using Object = Library;
    static constexpr int32_t Kind = NotationLibraryItem;
    // One required argument and at most five, as OpenLibrariesGroup::Add reads them: file name,
    // flag, library name, access name and a variable for the error.
    static constexpr int32_t AddArgumentCounts = 0x0501;
    static constexpr int32_t OpenText = TextOpenLibraryDescription;
    static constexpr int32_t CloseText = TextCloseLibraryDescription;
    static Library* Find(const CountedString& name) { return OpenLibraries::Find(name); }
    // Moves the pointer on to the next open library and returns false when there is none left.
    static bool Next(Library*& library) { return OpenLibraries::Next(library); }
    static Library* ObjectOf(LibraryItem* item) { return item->GetLibrary(); }
    // Liveness is asked of the item afresh each time, as a library can be closed while items for
    // it still exist.
    static bool IsOpen(LibraryItem* item) { return item->IsLive(); }
};

class OpenLibrariesGroup : public OpenObjectsGroup<OpenLibrariesKind> {
public:
    OpenLibrariesGroup(NotationItem* root, const ItemAddress& caller) : m_root(root), m_caller(caller) {}
    // Opens a library from up to five arguments and returns its item, or null if the file name is
    // empty or the open fails. An empty file name ends the call before the error variable is
    // written.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        CountedText<255> fileName, libraryName, accessName;
        EvaluateCallArgumentAsText(m_root, first, record, fileName);
        if (fileName.IsEmpty())
            return nullptr;
        bool flag = EvaluateCallArgumentAsInteger(m_root, first + 1, record) != 0;
        // An empty name counts as not given; OpenLibrary then receives null instead of an empty
        // text. The access name below is handled the same way.
        bool named =
            EvaluateCallArgumentAsText(m_root, first + 2, record, libraryName) && !libraryName.IsEmpty();
        bool access =
            EvaluateCallArgumentAsText(m_root, first + 3, record, accessName) && !accessName.IsEmpty();
        if (access)
            accessName.UpperCase();
        Library* library = nullptr;
        // The leading colons pick the global function that opens the file, whatever the group
        // classes declare under that name.
        int16_t error =
            ::OpenLibrary(nullptr, library, fileName, nullptr, false, false, flag,
                          named ? &libraryName : nullptr, access ? &accessName : nullptr, false, false);
        VariableReference reference;
        reference.Init();
        // With first = 1 the fifth argument must be present. The error code is stored whether the
        // open worked or not, so a caller who gets no item can still learn the reason. A reference
        // with group 0 names no variable and is left alone.
        if (GetCallArgumentCount(record) >= first + 4 &&
            EvaluateCallArgumentAsReferenceRecord(m_root, first + 4, record, reference) &&
            reference.m_group != 0) {
            FullValueCell value;
            value.SetInteger(error);
            SetVariableValue(reference, value, false);
        }
        // Init and Clear frame the use of the reference on both paths, including the one where no
        // fifth argument was passed.
        reference.Clear();
        return error == 0 ? Member(library) : nullptr;
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        Library* library = static_cast<LibraryItem*>(member)->GetLibrary();
        CloseLibrary(nullptr, library, true);
        // The result comes from asking whether the library is still open. After the close, the
        // pointer serves just for that lookup and must not be read through.
        return !OpenLibraries::IsOpenLibrary(library);
    }

private:
    NotationItem* m_root;
    const ItemAddress& m_caller;
};

} // namespace

// Maps a class type to the code of its group. Types without a group of their own, and
// EveryClassType, fall to the group of all classes.
int16_t ClassGroupCodeOfType(int32_t classType) {
    switch (classType) {
    case ClassTypeFile:
        return GroupPropertyFileClasses;
    case ClassTypeWindow:
        return GroupPropertyWindowClasses;
    case ClassTypeReport:
        return GroupPropertyReportClasses;
    case ClassTypeSearch:
        return GroupPropertySearchClasses;
    case ClassTypeMenu:
        return GroupPropertyMenuClasses;
    default:
        return GroupPropertyAllClasses;
    }
}

// The reverse of ClassGroupCodeOfType for the five types with their own group. The group of all
// classes gives EveryClassType, while a code that is no class group gives 0, so the two cases stay
// distinct.
int32_t ClassTypeOfGroupCode(int16_t code) {
    switch (code) {
    case GroupPropertyFileClasses:
        return ClassTypeFile;
    case GroupPropertyWindowClasses:
        return ClassTypeWindow;
    case GroupPropertyReportClasses:
        return ClassTypeReport;
    case GroupPropertyMenuClasses:
        return ClassTypeMenu;
    case GroupPropertySearchClasses:
        return ClassTypeSearch;
    case GroupPropertyAllClasses:
        return EveryClassType;
    default:
        return 0;
    }
}

LibraryItem::LibraryItem(Library* library) : LibraryItem(LibraryItemState{library}) {}

LibraryItem::LibraryItem(const LibraryItemState& state)
    : KindedItem(NotationLibraryItem, &LibraryTable(), state) {}

// Looks the pointer up among the open libraries. Code here that reads through m_library calls this
// first, because the item does not keep the library open.
bool LibraryItem::IsLive() const {
    return OpenLibraries::IsOpenLibrary(m_library);
}

// The preferences item is made only for an open library; for a closed one the request goes to the
// base like any other code.
NotationItem* LibraryItem::MakeChild(const ItemAddress& caller, int16_t code) {
    if (code == PropertyLibraryPreferences && IsLive())
        return MakeLibraryPreferencesItem(caller, m_library, this, code);
    return NotationItem::MakeChild(caller, code);
}

// The caller is not used, so an empty address will do. The code matters later: PropertyName
// answers only for code 0, and assignment works only for PropertyApplicationLibrary. Without a
// parent, the item gets a new libraries group below a new root.
NotationItem* MakeLibraryItem(const ItemAddress&, Library* library, NotationItem* parent, int16_t code) {
    auto* item = NewItem<LibraryItem>(library);
    item->SetCode(code);
    item->SetParent(parent != nullptr ? parent : MakePlainItem(GroupPropertyLibraries, MakeRootItem()));
    return item;
}

// The item's library must be open, which InvokeProperty checks before it calls this.
int16_t AnswerLibraryClasses(LibraryItem* item, int16_t groupCode, int32_t classType, int16_t member,
                             int16_t code3, NotationCallRecord& record, ValueCell& result) {
    LibraryClassesGroup group(item, classType, record);
    return AnswerMemberGroup(group, item, groupCode, member, code3, record, result);
}

// Needs a record with a caller, as the group keeps a reference to that address.
int16_t AnswerOpenLibrariesGroup(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                 NotationCallRecord& record, ValueCell& result) {
    OpenLibrariesGroup group(root, *record.caller);
    return AnswerMemberGroup(group, root, code1, code2, code3, record, result);
}

// The table is built once and shared, so its handlers capture nothing and reach the item through
// their argument. A handler that returns PropertyPasses leaves the request to NotationItem; one
// that returns 0 has already set the result.
const PropertyRows<LibraryItem>& LibraryItem::Rows() {
    using Item = LibraryItem;
    using Call = PropertyCall;
    static const PropertyRows<LibraryItem> rows = {
        {.number = PropertyName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (item.Code() != 0)
                 return PropertyPasses;
             CountedText<255> name;
             if (item.IsLive())
                 name.Copy(item.m_library->Name());
             SetTextResult(call.result, name);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             // A closed library or an empty name is answered with 0 and changes nothing. The class
             // browsers are refreshed after SetName, so that they pick up the new name.
             bool live = item.IsLive();
             CountedText<255> name;
             EvaluateCallArgumentAsText(&item, 1, call.record, name);
             if (!live || name.IsEmpty())
                 return call.Integer(0);
             item.m_library->SetName(name);
             RefreshClassBrowsers(ClassBrowserLibraries, item.m_library, 0);
             return call.Integer(1);
         },
         .flags = RowAssignable},
        // The current library is assigned by name, as a whole.
        {.number = PropertyAssign,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // Here get carries out the assignment: argument 1 is the name of an open library,
             // which becomes the current one. An unknown name gives 0 and leaves the current
             // library as it was.
             if (item.Code() != PropertyApplicationLibrary)
                 return PropertyPasses;
             CountedText<255> name;
             EvaluateCallArgumentAsText(&item, 1, call.record, name);
             Library* library = OpenLibraries::Find(name);
             if (library == nullptr)
                 return call.Integer(0);
             SetCurrentLibrary(nullptr, library, true);
             return call.Integer(1);
         }},
        {.number = PropertyCanAssign,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             return item.Code() == PropertyApplicationLibrary ? call.Integer(1) : PropertyPasses;
         }},
        {.number = PropertyContainer,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             NotationItem* head = call.record.head;
             // Prefers the libraries group already in the chain of this request, so that the
             // container is the very group the caller came through. A new group under a new root
             // is made only if the chain has none.
             NotationItem* group = head != nullptr
                                       ? head->FindInChain(GroupPropertyLibraries, GroupPropertyLibraries)
                                       : nullptr;
             if (group != nullptr) {
                 call.result.SetObject(group, false);
                 // The found group belongs to the chain of the current request, so the result is
                 // detached from it before it goes back.
                 call.result.MakeIndependent();
             } else {
                 call.result.SetObject(MakePlainItem(GroupPropertyLibraries, MakeRootItem()), true);
             }
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertySettingsChanged,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return PropertyPasses;
             return call.Integer(item.m_library->IsSettingsChanged() ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return PropertyPasses;
             // The mark can be set here but not cleared: a zero argument gives 0, and so does a
             // mark that is already set. The canAssign handler agrees, answering 1 only while the
             // mark is clear.
             if (item.m_library->IsSettingsChanged() ||
                 EvaluateCallArgumentAsInteger(&item, 1, call.record) == 0)
                 return call.Integer(0);
             item.m_library->MarkSettingsChanged();
             return call.Integer(1);
         },
         .canAssign = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return PropertyPasses;
             return call.Integer(item.m_library->IsSettingsChanged() ? 0 : 1);
         }},
        {.number = PropertyStayOpen,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // A closed library reads as 0 here, while the setter below passes the request on to
             // the base.
             return call.Integer(item.IsLive() && item.m_library->m_stayOpen ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return PropertyPasses;
             item.m_library->m_stayOpen = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0;
             return call.Integer(1);
         },
         .canAssign = [](Item& item, Call& call) -> PropertyAnswer {
             return call.Integer(item.IsLive() ? 1 : 0);
         }},
        {.number = PropertyFileName,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             CountedText<255> name;
             if (item.IsLive())
                 item.m_library->GetFileName(name, true);
             SetTextResult(call.result, name);
             return 0;
         },
         .flags = RowTyped,
         .type = {TypeCharacter, 0, 255}},
        {.number = PropertyAccessNumber,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // A closed library answers -1 in place of an access level.
             return call.Integer(item.IsLive() ? OpenLibraries::GetAccessLevel(item.m_library, nullptr) : -1);
         }},
        // The hook method as a method item; a method item that names
        // neither library nor class clears it.
        {.number = PropertyHookMethod,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             // Without a hook method, or with the library closed, the answer is an object cell
             // holding null, so the result type stays the same.
             if (!item.IsLive() || (item.m_library->m_hookMethod.library == nullptr &&
                                    item.m_library->m_hookMethod.item == 0)) {
                 call.result.SetObject(nullptr, true);
                 return 0;
             }
             const LibraryHookMethod& hook = item.m_library->m_hookMethod;
             call.result.SetObject(
                 MakeMethodItem(*call.record.caller, hook.library, hook.item, hook.method, nullptr, 0), true);
             call.result.MakeIndependent();
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return call.Integer(0);
             FullValueCell argument;
             EvaluateCallArgument(&item, 1, call.record, argument);
             // The held item is looked at only when the cell is an object, and its kind is tested
             // before the cast to MethodItem. Any other argument leaves the hook as it was and
             // gives 0.
             NotationItem* held = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
             const bool taken = held != nullptr && held->Kind() == NotationMethodItem;
             if (taken) {
                 const auto* method = static_cast<const MethodItem*>(held);
                 LibraryHookMethod hook;
                 // Either a library or a class is enough to make a hook. If both are absent the
                 // fresh record is stored as it stands, which is how the hook gets cleared.
                 if (method->GetLibrary() != nullptr || method->ClassItem() != 0) {
                     hook.library = method->GetLibrary();
                     hook.item = method->ClassItem();
                     hook.method = method->MethodNumber();
                 }
                 item.m_library->m_hookMethod = hook;
             }
             // The held item is reached through the argument cell, so its numbers are copied into
             // the hook before the cell is released.
             argument.Release();
             return call.Integer(taken ? 1 : 0);
         },
         .flags = RowAssignable | RowTyped,
         .type = {TypeObject, NotationMethodItem, 0}},
        {.number = PropertyClassVisibility,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             return call.Integer(item.IsLive() && item.m_library->m_classVisibility != 0 ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return call.Integer(0);
             // Any nonzero argument is stored as 1.
             item.m_library->m_classVisibility =
                 EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0;
             return call.Integer(1);
         },
         .flags = RowAssignable},
        {.number = PropertyFileMode,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             return call.Integer(item.IsLive() && item.m_library->m_fileMode != 0 ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return call.Integer(0);
             uint8_t wanted = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0;
             // Both sides are brought to 0 or 1 before they are compared, so SetFileMode runs only
             // for a real change.
             if ((item.m_library->m_fileMode != 0 ? 1 : 0) != wanted)
                 item.m_library->SetFileMode(wanted);
             // Reads the mode back instead of assuming success: a change that did not take effect
             // gives 0, and asking for the mode already set gives 1.
             return call.Integer((item.m_library->m_fileMode != 0 ? 1 : 0) == wanted ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = PropertyDataSize,
         .get = [](Item& item, Call& call) { return item.AnswerSpace(call); },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             if (!item.IsLive())
                 return call.Integer(0);
             double bytes = ArgumentNumber(&item, 1, call.record);
             double blocks = (bytes + 255) / BlockBytes;
             // Checked while still floating-point, so that a huge argument is refused before it is
             // converted to a 32-bit integer.
             if (blocks > LibraryBlockLimit)
                 return call.Integer(0);
             int32_t wanted = NumberToInteger(blocks);
             int64_t total = 0, used = 0;
             int32_t freeBlocks = 0;
             item.m_library->GetSpaceFigures(total, freeBlocks, used);
             // The size can only grow. With 20 blocks in total, a request for 10240 bytes comes to
             // 20 blocks and is refused, while 10752 bytes comes to 21 and is reserved.
             if (wanted <= total || wanted > LibraryBlockLimit)
                 return call.Integer(0);
             return call.Integer(item.m_library->ReserveSpace(wanted) == 0 ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = PropertyFreeSize, .get = [](Item& item, Call& call) { return item.AnswerSpace(call); }},
    };
    return rows;
}

// The data size and the free size of the library in bytes.
PropertyAnswer LibraryItem::AnswerSpace(PropertyCall& call) {
    // Serves both size properties; a closed library has size 0.
    if (!IsLive())
        return call.Integer(0);
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    m_library->GetSpaceFigures(total, freeBlocks, used);
    // The property code chooses between the total and the free blocks. The cast to double comes
    // before the multiplication, so the byte count is not limited by integer range.
    call.result.SetNumber(
        static_cast<double>(call.code1 == PropertyDataSize ? total : freeBlocks) * BlockBytes, 0);
    return 0;
}

// The order of the cases matters: the group codes are taken before Rows() is asked, and what no
// case answers ends in the base.
int16_t LibraryItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                    ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    bool live = IsLive();
    // Asked for itself, the item answers with a new item of code 0 for the same library, or with a
    // null object once the library is closed.
    if ((code1 == 0 || code1 == PropertyNewItem) && code2 == 0) {
        if (live)
            result.SetObject(MakeLibraryItem(caller, m_library, nullptr, 0), true);
        else
            result.SetObject(nullptr, true);
        return 0;
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationLibraryItem, 0, result);
        return 0;
    }
    // Relies on the class group codes lying between those of the file classes and of all classes;
    // the exact code then decides the class type.
    if (code1 >= GroupPropertyFileClasses && code1 <= GroupPropertyAllClasses) {
        if (!live)
            return NotationItem::InvokeProperty(code1, code2, code3, record, result);
        return AnswerLibraryClasses(this, code1, ClassTypeOfGroupCode(code1), code2, code3, record, result);
    }
    if (code1 == GroupPropertyLibraryValues) {
        // Variable values are answered only to a caller inside this same library. The definitions
        // below are open to callers from any library.
        if (CallerLibrary(record) != m_library || !live)
            return NotationItem::InvokeProperty(code1, code2, code3, record, result);
        return AnswerVariableGroup(this, caller, GroupLibraryVariables, 0, false, code1, code2, code3, record,
                                   result);
    }
    if (code1 == GroupPropertyLibraryDefinitions) {
        if (!live)
            return NotationItem::InvokeProperty(code1, code2, code3, record, result);
        // Definitions are looked up from an address in this library, not from the caller's, so the
        // group shows the variables of the library being asked about.
        ItemAddress address;
        address.m_library = m_library;
        return AnswerVariableGroup(this, address, GroupLibraryVariables, 0, true, code1, code2, code3, record,
                                   result);
    }
    // The test is whether a row answered at all, not whether its answer is nonzero: many rows
    // return 0 after setting the result.
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Must run before the root is asked for these codes, since this is where they get their handlers.
void RegisterLibraryItems() {
    NotationItemKinds& kinds = ItemKinds();
    // Each item keeps the code it was reached by. That is how the current library's item can later
    // be assigned while the caller's own library item cannot.
    kinds.RegisterMember(PropertyCallersLibrary,
                         [](const ItemAddress& caller, NotationItem* root, int16_t code) {
                             return MakeLibraryItem(caller, caller.m_library, root, code);
                         });
    kinds.RegisterMember(PropertyApplicationLibrary,
                         [](const ItemAddress& caller, NotationItem* root, int16_t code) {
                             // The current library is looked up at each request, so a later change
                             // of it shows in new items.
                             return MakeLibraryItem(caller, LibraryState().Current(), root, code);
                         });
    // The group itself (no member, no attribute) the root answers.
    kinds.RegisterGroup(GroupPropertyLibraries,
                        [](NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                           NotationCallRecord& record, ValueCell& result) -> std::optional<int16_t> {
                            if (code2 == 0 && code3 == 0)
                                return std::nullopt;
                            return AnswerOpenLibrariesGroup(root, code1, code2, code3, record, result);
                        });
    // Lets the variable code make an owner item from a bare library pointer. The empty address is
    // enough because MakeLibraryItem does not read its caller.
    VariableOwners().library = [](Library* library) {
        return MakeLibraryItem(ItemAddress{}, library, nullptr, 0);
    };
}
