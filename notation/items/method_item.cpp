/*
 * Answers property requests on one method of a class by opening the class's method table for the
 * length of a request and working on the selected method through it. InvokeProperty builds a
 * MethodItemTable, deals first with the codes for the item itself and its type, then tries the
 * rows of Rows, then the two variable groups, and last the base class. A row that cannot answer
 * passes, which sends the request on to those later steps. The table functions come from
 * MethodLanguage(), and changes made through them are followed by Save only when they succeed.
 * RegisterMethodItems connects these items to the root item, the variable owners and the identity
 * lookup.
 */
#include "notation/items/method_item.h"

#include <memory>
#include <string>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "library/store/item_handle.h"
#include "method/store/method_rows.h"
#include "notation/core/call_arguments.h"
#include "notation/core/chain_references.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"

namespace {

constexpr int16_t MethodNumbers[] = {PropertyMethodText, PropertyMethodVariables,
                                     PropertyMethodVariableDefinitions, 0};

// Built on first use and then shared. The items are given its address by their constructor, so it
// has to be static and outlive them.
const PropertyTable& MethodTable() {
    static const PropertyTable table = MakeKindPropertyTable(MethodNumbers);
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestExists = 11;
constexpr int16_t PropertyFieldMethod = 18;
constexpr int16_t PropertyContainerGroup = 24;
constexpr int32_t NameLengthLimit = 255;

} // namespace

// The method table of the item's class, open and with the method selected
// while valid; closed when it goes.
class MethodItemTable {
public:
    // A class that is not live, a number out of range or a failed open leaves m_table null without
    // reporting an error, so callers have to ask Valid or Changeable first. The method is selected
    // here once, and later calls on the table rely on that selection.
    MethodItemTable(Library* library, int32_t classItem, int16_t method) {
        if (!IsLiveClass(library, classItem) || method < 0 || method > LastMethodNumber)
            return;
        m_table.reset(MethodLanguage().tables.open(library, classItem));
        if (m_table == nullptr)
            return;
        MethodLanguage().tables.selectMethod(*m_table, method);
        m_protected = IsProtectedClass(library, classItem);
    }
    // Close comes before the handle is destroyed, since members are destroyed after this body has
    // run.
    ~MethodItemTable() {
        if (m_table != nullptr)
            m_table->Close();
    }
    MethodItemTable(const MethodItemTable&) = delete;
    MethodItemTable& operator=(const MethodItemTable&) = delete;

    bool Valid() const { return m_table != nullptr; }
    bool Changeable() const { return Valid() && !m_protected; }
    // Table and Save dereference the pointer unchecked and may be called only while Valid is true.
    ItemHandle& Table() { return *m_table; }
    // Keeps a change: the class is saved.
    void Save() { m_table->Save(true); }

private:
    std::unique_ptr<ItemHandle> m_table;
    // Stays false when the table did not open, so it says nothing by itself; Changeable tests
    // Valid first.
    bool m_protected = false;
};

namespace {} // namespace

MethodItem::MethodItem(Library* library, int32_t classItem, int16_t methodNumber)
    : MethodItem(MethodItemState{library, classItem, methodNumber}) {}

MethodItem::MethodItem(const MethodItemState& state)
    : KindedItem(NotationMethodItem, &MethodTable(), state) {}

bool MethodItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_method));
}

NotationItem* MakeMethodItem(const ItemAddress& caller, Library* library, int32_t classItem,
                             int16_t methodNumber, NotationItem* parent, int16_t code) {
    // The code given here matters later: the name row answers only for items with code 0.
    auto* item = NewItem<MethodItem>(library, classItem, methodNumber);
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakeClassChildChain(caller, library, classItem, ClassTypeOf(library, classItem),
                                     ClassGroupMethods);
    item->SetParent(parent);
    return item;
}

// An item is made even when no method is running. Its method number then stays 0, and requests
// that need the table find it invalid and do not answer from it.
NotationItem* MakeRunningMethodItem(const ItemAddress& caller, NotationItem* root) {
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    int32_t runningMethod = 0;
    if (MethodLanguage().runningMethod(caller, library, classItem, runningMethod))
        method = static_cast<int16_t>(runningMethod);
    return MakeMethodItem(caller, library, classItem, method, root, RootMemberRunningMethod);
}

// A request on a method item with the method's table open (valid or not).
struct MethodItem::OpenMethod {
    MethodItem& item;
    MethodItemTable& open;
};

// The rows are built once for all method items, so the lambdas capture no item; the item and its
// open table arrive with each request in OpenMethod.
const PropertyRows<MethodItem::OpenMethod>& MethodItem::Rows() {
    using Open = OpenMethod;
    using Call = PropertyCall;
    // The text can be read and replaced while the method can be changed.
    auto changeable = [](Open& open, Call& call) { return call.Integer(open.open.Changeable() ? 1 : 0); };
    static const PropertyRows<OpenMethod> rows = {
        {.number = PropertyName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // An item made with a member code passes here. The running method's item carries code
             // 61, so its name request goes on to the later steps, while the copy that
             // InvokeProperty makes has code 0 and is answered here.
             if (!open.open.Valid() || open.item.Code() != 0)
                 return PropertyPasses;
             String255 name;
             MethodLanguage().tables.methodName(open.open.Table(), name);
             // A method without a name answers its number as text: method 12 gives "12".
             if (name.Length() == 0)
                 name.AssignCText(std::to_string(open.item.m_method).c_str());
             call.result.SetData(TypeCharacter, name.Text(), name.Length(), 0);
             return 0;
         },
         // The name is given as a name parameter.
         .set = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open.Valid())
                 return PropertyPasses;
             String255 name;
             // An argument that does not compile as a name passes before anything in the table has
             // been changed.
             if (!CompileCallArgumentAsName(&open.item, 1, call.record, *call.record.caller, name))
                 return PropertyPasses;
             MethodLanguage().tables.setMethodName(open.open.Table(), name);
             open.open.Save();
             return call.Integer(1);
         },
         .flags = RowAssignable | RowTyped,
         .type = {TypeCharacter, 0, NameLengthLimit}},
        // Assigning the item itself: another method's text becomes this
        // method's.
        {.number = PropertyAssign,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open.Changeable())
                 return PropertyPasses;
             return open.item.CopyMethodFrom(&open.item, call.record, call.result);
         }},
        {.number = PropertyCanAssign,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open.Valid())
                 return PropertyPasses;
             // A protected class gets the answer 0 here instead of passing; only an invalid table
             // passes.
             return call.Integer(open.open.Changeable() ? 1 : 0);
         }},
        {.number = PropertyContainerGroup,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open.Valid())
                 return PropertyPasses;
             MethodItem& item = open.item;
             NotationItem* head = call.record.head;
             // The group already in the call's chain is preferred. It is handed over with false
             // because the chain holds it, while a newly made group is handed over with true.
             NotationItem* group =
                 head != nullptr ? head->FindInChain(ClassGroupMethods, ClassGroupMethods) : nullptr;
             if (group != nullptr)
                 call.result.SetObject(group, false);
             else
                 call.result.SetObject(MakeClassChildChain(*call.record.caller, item.m_library, item.m_class,
                                                           ClassTypeOf(item.m_library, item.m_class),
                                                           ClassGroupMethods),
                                       true);
             call.result.MakeIndependent();
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyIdentText,
         .get = [](Open& open, Call& call) { return call.Integer(open.item.m_method); },
         .flags = RowAvailable},
        {.number = PropertyMethodText,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // Reading needs Changeable and not just Valid, so the text of a method in a protected
             // class is not given out.
             if (!open.open.Changeable())
                 return PropertyPasses;
             open.item.ReadMethodText(open.open.Table(), call.result);
             return 0;
         },
         .set = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.open.Changeable())
                 return PropertyPasses;
             // The request counts as answered even if the text is refused; the result then holds 0
             // instead of 1.
             open.item.ReplaceMethodText(open.open, call.record, call.result);
             return 0;
         },
         .flags = RowTyped,
         .canAssign = changeable,
         .available = changeable,
         .type = {TypeCharacter, 0, MethodTextLengthLimit}},
    };
    return rows;
}

int16_t MethodItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                   ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    MethodItemTable open(m_library, m_class, m_method);

    // These codes are taken before the rows and answered with a fresh copy of the item. The copy
    // gets no parent from here, so it hangs from its class's methods group however this item was
    // reached.
    if (c == 0 && (p == 0 || p == PropertyFieldMethod || p == 19 || p == 20 || p == 21 || p == 23)) {
        if (!open.Valid()) {
            result.SetObject(nullptr, true);
            return 0;
        }
        NotationItem* made = MakeMethodItem(caller, m_library, m_class, m_method, nullptr, 0);
        if (p == 0 || p == PropertyFieldMethod) {
            result.SetObject(made, true);
            return 0;
        }
        return AnswerByParentOfCopy(made, p, record, result);
    }
    // Type questions need no table, so they are answered for an invalid method too.
    if (IsTypeQuestion(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationMethodItem, 0, result);
        return 0;
    }
    OpenMethod method{*this, open};
    // The test is whether a row answered at all; an answer of 0 also ends the request here.
    if (PropertyAnswer answer = Rows().Answer(method, code1, code2, code3, record, result))
        return *answer;
    // Values of local variables are reached only through the item of the method that is running
    // now. If method 5 of a class runs, the item for method 5 gets the group, and the item for
    // method 6 falls through to the base class.
    if (p == PropertyMethodVariables && open.Valid()) {
        Library* library = nullptr;
        int32_t classItem = 0, method = 0;
        if (MethodLanguage().runningMethod(caller, library, classItem, method) && library == m_library &&
            classItem == m_class && method == m_method)
            return AnswerVariableGroup(this, caller, GroupMethodLocals, m_method, false, p, c, d, record,
                                       result);
    }
    // Definitions do not depend on a running method, so the class's own address is used instead of
    // the caller's, and any valid method will do.
    if (p == PropertyMethodVariableDefinitions && open.Valid()) {
        ItemAddress method;
        method.SetFromLibraryItem(m_library, m_class);
        return AnswerVariableGroup(this, method, GroupMethodLocals, m_method, true, p, c, d, record, result);
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// The caller has already checked that this method can be changed. The result is 1 when the methods
// are the same or the paste succeeds, and 0 when the source is refused or a step fails.
int16_t MethodItem::CopyMethodFrom(NotationItem*, NotationCallRecord& record, ValueCell& result) {
    FullValueCell argument;
    EvaluateCallArgument(this, 1, record, argument);
    NotationItem* given = HeldItem(argument);
    const MethodItem* source = given != nullptr && given->Kind() == NotationMethodItem
                                   ? static_cast<const MethodItem*>(given)
                                   : nullptr;
    // The source's identity is copied out before the argument is released, because the item
    // belongs to the argument and may go with it. Anything but a method item leaves a null library
    // and class 0, which the next check turns into the result 0.
    Library* library = source != nullptr ? source->m_library : nullptr;
    int32_t classItem = source != nullptr ? source->m_class : 0;
    int16_t method = source != nullptr ? source->m_method : 0;
    argument.Release();
    if (!IsLiveClass(library, classItem)) {
        result.SetInteger(0);
        return 0;
    }
    // Copying a method onto itself succeeds without touching any table.
    if (library == m_library && classItem == m_class && method == m_method) {
        result.SetInteger(1);
        return 0;
    }
    // Protection covers the source as well, so code cannot be copied out of a protected class.
    if (IsProtectedClass(library, classItem)) {
        result.SetInteger(0);
        return 0;
    }
    MemoryBlock* block = nullptr;
    {
        // The inner scope closes the source table before the target table is opened; the copied
        // block carries the method across.
        MethodItemTable from(library, classItem, method);
        // A source whose table is not valid, for example because of its method number, goes to the
        // base class instead of giving 0.
        if (!from.Valid())
            return NotationItem::InvokeProperty(PropertyAssign, 0, 0, record, result);
        int16_t error = MethodLanguage().tables.copyMethod(from.Table(), block);
        if (error == ErrorOutOfMemory)
            FatalOutOfMemory();
        if (error != 0) {
            delete block;
            result.SetInteger(0);
            return 0;
        }
    }
    // Takes ownership of the block, so it is freed on success and on a failed paste alike.
    std::unique_ptr<MemoryBlock> held(block);
    MethodItemTable to(m_library, m_class, m_method);
    // The order matters: Table may be called only once Changeable has shown that the table is
    // open. A paste returns 0 for success.
    bool pasted = to.Changeable() && MethodLanguage().tables.pasteMethod(to.Table(), held.get()) == 0;
    if (pasted)
        to.Save();
    result.SetInteger(pasted ? 1 : 0);
    return 0;
}

void MethodItem::ReadMethodText(ItemHandle& table, ValueCell& result) {
    // The empty text is set first, so a failed read answers with an empty character value.
    result.SetData(TypeCharacter, nullptr, 0, 0);
    std::string text;
    if (!MethodLanguage().tables.methodText(table, m_library, m_class, m_method, text))
        return;
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// Expects an open table that can be changed, which the row has checked.
void MethodItem::ReplaceMethodText(MethodItemTable& open, NotationCallRecord& record, ValueCell& result) {
    FullValueCell argument;
    EvaluateCallArgument(this, 1, record, argument);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    argument.GetText(bytes, length, false);
    MemoryBlock text;
    if (length > 0) {
        if (!text.Resize(length))
            FatalOutOfMemory();
        // The bytes are copied because they belong to the argument, which is released below, and
        // because the translation to the stored character set works in place. With an empty
        // argument the block stays empty and is still passed on to be stored.
        for (int32_t i = 0; i < length; ++i)
            text.Data()[i] = bytes[i];
        text.SetLength(length);
        WindowsToStoredTable().TranslateBytes(text.Data(), length);
    }
    argument.Release();

    String255 message;
    int16_t error = MethodLanguage().tables.storeMethodText(open.Table(), m_method, text, &message);
    // Any error is reported under the one error code, with the message from the store call put
    // into the placeholder of its text. The return comes before Save, so a refused text does not
    // cause the class to be saved.
    if (error != 0) {
        String255 errorText;
        LoadResourceText(NotationErrorMethodTextNotCompiled, errorText);
        errorText.MarkPlaceholders();
        errorText.SubstitutePlaceholder(message);
        MethodLanguage().setErrorCodeAndText(NotationErrorMethodTextNotCompiled, &errorText);
        result.SetInteger(0);
        return;
    }
    open.Save();
    result.SetInteger(1);
}

namespace {

// Returns false and leaves the outputs untouched for null or an item of another kind. The kind
// test is what makes the cast below valid.
bool IdentifyMethodItem(const NotationItem* item, Library*& library, int32_t& classNumber, int32_t& method) {
    if (item == nullptr || item->Kind() != NotationMethodItem)
        return false;
    const auto* held = static_cast<const MethodItem*>(item);
    library = held->GetLibrary();
    classNumber = held->ClassItem();
    method = held->MethodNumber();
    return true;
}

} // namespace

void RegisterMethodItems() {
    ItemKinds().RegisterMember(RootMemberRunningMethod,
                               [](const ItemAddress& caller, NotationItem* root, int16_t) {
                                   return MakeRunningMethodItem(caller, root);
                               });
    // No caller is known here, so an empty address is passed. With a null parent and code 0 the
    // item hangs from its class's methods group and can answer its name.
    VariableOwners().method = [](Library* library, int32_t classItem, int32_t method) {
        return MakeMethodItem(ItemAddress{}, library, classItem, static_cast<int16_t>(method), nullptr, 0);
    };
    MethodItemIdentity().identity = IdentifyMethodItem;
}
