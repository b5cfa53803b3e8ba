/*
 * Lets the notation read and change the toolbar of a class through two kinds of item: the toolbar
 * and its numbered items. Neither keeps toolbar data; they hold the library, class, type and, for
 * a toolbar item, its number, and open the class's method table through ToolbarAccess when a
 * request needs it. AnswerItems finds, adds and removes toolbar items and places each one it
 * returns under the items group. A change is made in the open table and then kept with Save.
 * Requests not settled here go on to AnswerGroupAttribute or NotationItem::InvokeProperty.
 */
#include "notation/items/toolbar_class_items.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "notation/core/call_arguments.h"
#include "notation/core/notation_token.h"
#include "notation/items/class_child_chain.h"
#include "windows/toolbar_item.h"

namespace {

constexpr int16_t ToolbarNumbers[] = {PropertyToolbarName,  PropertyToolbarNumber, PropertyToolbarFlagA,
                                      PropertyToolbarItems, PropertyToolbarFlagB,  0};
constexpr int16_t ButtonNumbers[] = {PropertyToolbarItemValue,
                                     PropertyToolbarItemText3,
                                     PropertyToolbarItemFlag3,
                                     PropertyToolbarItemFlag2,
                                     PropertyToolbarItemFlag1,
                                     PropertyToolbarItemKind,
                                     PropertyToolbarItemText2,
                                     PropertyToolbarItemText1,
                                     PropertyToolbarItemWidth,
                                     PropertyToolbarItemText4,
                                     0};

// The table is built once, on the first call, and must outlive the items, since their constructors
// pass its address to the base class. ButtonTable works the same way.
const PropertyTable& ToolbarTable() {
    static const PropertyTable table = MakeKindPropertyTable(ToolbarNumbers);
    return table;
}

const PropertyTable& ButtonTable() {
    static const PropertyTable table = MakeKindPropertyTable(ButtonNumbers);
    return table;
}

// These are values of the second code, which says what is to be done with the property named by
// the first.
constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestExists = 11;
constexpr int16_t PropertyContainerGroup = 24;
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
constexpr int32_t NameLengthLimit = 255;
// Names are compiled as parameters of kind 0 (a name text).
constexpr int16_t NameParameterKind = 0;
// The add member takes exactly one argument.
constexpr int32_t ToolbarAddArgumentCounts = 0x0101;

void SetText(ValueCell& result, const CountedString& text) {
    result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
}

// Gives the plain decimal digits as text: 12 becomes the two characters 12. It stands in for the
// name of a toolbar item that has none.
void SetNumberText(ValueCell& result, int32_t n) {
    std::string text = std::to_string(n);
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// A first argument that can't be evaluated counts as 0. The lookups by number rely on this:
// numbers start at 1, so a missing argument finds nothing.
int32_t ArgumentInteger(NotationItem* item, NotationCallRecord& record) {
    FullValueCell argument;
    int32_t value = EvaluateCallArgument(item, 1, record, argument) ? argument.GetInteger() : 0;
    argument.Release();
    return value;
}

// The class's method table, open while the class is live; empty otherwise,
// so that reads through it give empty values. Closed when it goes.
class ToolbarAccess {
public:
    // The table counts as live only if the class is live, opening it gave no error and it reports
    // itself open. In every other case a default table is put in its place, so m_table is never
    // null and Table and the destructor can use it without a test.
    ToolbarAccess(Library* library, int32_t classItem) {
        if (IsLiveClass(library, classItem)) {
            int16_t error = 0;
            m_table = std::make_unique<ClassMethodTable>(library, classItem, error);
            m_live = error == 0 && m_table->IsOpen();
        }
        if (!m_live)
            m_table = std::make_unique<ClassMethodTable>();
    }
    ~ToolbarAccess() { m_table->Close(); }
    ToolbarAccess(const ToolbarAccess&) = delete;
    ToolbarAccess& operator=(const ToolbarAccess&) = delete;

    // Must be asked before a change is written: Table also returns a table when the class could
    // not be opened.
    bool Live() const { return m_live; }
    ClassMethodTable& Table() { return *m_table; }
    // Keeps a change: the class is saved.
    void Save() { m_table->Save(true); }

private:
    std::unique_ptr<ClassMethodTable> m_table;
    bool m_live = false;
};

// The toolbar item n of the class (an empty record when there is none).
ToolbarItem ReadItem(ClassMethodTable& table, int16_t n) {
    ToolbarItem item;
    // The record is initialised before reading so that its fields are defined even if the read
    // fills in nothing.
    item.Init();
    ReadToolbarClassItem(table, n, item);
    return item;
}

// The parent of a member: a copy of the chain from the first item of code
// 234, or a new items group of the toolbar class. Kept here, small, until
// the shared member-group helper of the class items takes it over.
NotationItem* MemberParent(NotationCallRecord& record, const ItemAddress& caller,
                           const ToolbarClassItem& item) {
    // The copied chain gives the new member a parent of its own. Without a group in the call's
    // path, one is built on a new toolbar item, whose null parent makes MakeToolbarClassItem add
    // the chain of the class.
    NotationItem* group = record.head != nullptr
                              ? record.head->FindInChain(PropertyToolbarItems, PropertyToolbarItems)
                              : nullptr;
    NotationItem* copy = group != nullptr
                             ? group->CloneChain()
                             : MakePlainItem(PropertyToolbarItems,
                                             MakeToolbarClassItem(caller, item.GetLibrary(), item.ClassItem(),
                                                                  item.ClassType(), nullptr, 0));
    if (copy == nullptr)
        FatalOutOfMemory();
    return copy;
}

// The number of the toolbar item an argument holds when it names an item of
// the same class; 0 otherwise.
int16_t ButtonArgument(NotationItem* item, NotationCallRecord& record, const ToolbarClassItem& toolbar) {
    FullValueCell argument;
    EvaluateCallArgument(item, 1, record, argument);
    NotationItem* given = HeldItem(argument);
    int16_t n = 0;
    // The kind is checked before the cast. Library and class must both match, because a number
    // means something only within its own toolbar: item 2 of another class yields 0 here, not 2.
    if (given != nullptr && given->Kind() == NotationToolbarButtonItem) {
        const auto* button = static_cast<const ToolbarClassButtonItem*>(given);
        if (button->GetLibrary() == toolbar.GetLibrary() && button->ClassItem() == toolbar.ClassItem())
            n = button->Number();
    }
    argument.Release();
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Toolbar class items

ToolbarClassItem::ToolbarClassItem(Library* library, int32_t classItem, int32_t classType)
    : NotationItem(NotationToolbarClassItem, nullptr, 0, &ToolbarTable()), m_library(library),
      m_class(classItem), m_type(classType) {}

// Code and flags are not constructor arguments and are carried over separately. No parent is set
// here.
NotationItem* ToolbarClassItem::Clone() const {
    auto* copy = new ToolbarClassItem(m_library, m_class, m_type);
    if (copy == nullptr)
        FatalOutOfMemory();
    copy->SetCode(Code());
    CopyFlagsTo(*copy);
    return copy;
}

// Two items are equal when they stand for the same class of the same library. The class type, the
// code and the parent play no part.
bool ToolbarClassItem::Equals(const VariableReference*, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != NotationToolbarClassItem)
        return false;
    const auto* that = static_cast<const ToolbarClassItem*>(other);
    return m_library == that->m_library && m_class == that->m_class;
}

// Code 0 means the usual code of a class's toolbar child, and a null parent means that the chain
// of the class is built. A caller can therefore pass nullptr and 0 to get a complete path.
NotationItem* MakeToolbarClassItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int32_t classType, NotationItem* parent, int16_t code) {
    auto* item = new ToolbarClassItem(library, classItem, classType);
    if (item == nullptr)
        FatalOutOfMemory();
    item->SetCode(code != 0 ? code : ClassChildToolbar);
    item->SetParent(parent != nullptr ? parent : MakeClassChain(caller, library, classItem, classType));
    return item;
}

int16_t ToolbarClassItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    // The items group comes first because it interprets the third code itself; for the other
    // properties a third code goes straight to the general answer, before the table is opened.
    if (p == PropertyToolbarItems)
        return AnswerItems(c, d, record, result);
    if (d != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    ToolbarAccess access(m_library, m_class);
    ClassMethodTable& table = access.Table();
    // A break from this switch means the request is not answered here and leads to the general
    // answer at the end.
    switch (p) {
    case 0:
        if (c != RequestRead)
            break;
        // While the class is live this gives a new item with a newly built class chain and the
        // present code; once it is not, a null object.
        result.SetObject(access.Live()
                             ? MakeToolbarClassItem(caller, m_library, m_class, m_type, nullptr, Code())
                             : nullptr,
                         true);
        return 0;
    case PropertyContainerGroup:
        if (c == RequestRead) {
            result.SetObject(MakeClassChain(caller, m_library, m_class, m_type), true);
            result.MakeIndependent();
            return 0;
        }
        if (c == RequestExists) {
            result.SetInteger(1);
            return 0;
        }
        break;
    case PropertyToolbarFlagA:
    case PropertyToolbarFlagB:
    case PropertyToolbarName:
    case PropertyToolbarNumber: {
        if (c == RequestMayAssign) {
            result.SetInteger(1);
            return 0;
        }
        // Reading and assigning need the live class. If it is not live, or the request is another
        // one, the general answer applies.
        if (!access.Live() || (c != RequestRead && c != RequestAssign))
            break;
        if (c == RequestRead) {
            // The four properties share one header, which is read whole for each request; the name
            // is returned as text, the others as integers.
            ToolbarClassHeader header;
            ReadToolbarClassHeader(table, header);
            if (p == PropertyToolbarName)
                SetText(result, header.name);
            else
                result.SetInteger(p == PropertyToolbarFlagA   ? header.flagA
                                  : p == PropertyToolbarFlagB ? header.flagB
                                                              : header.number);
            return 0;
        }
        if (p == PropertyToolbarName) {
            // The name is not simply evaluated but compiled as a name parameter. A nonzero return
            // leaves the switch before anything is written; otherwise at most 255 bytes of the
            // result become the name.
            MemoryBlock compiled;
            if (CompileCallArgument(this, 1, record, caller, NameParameterKind, compiled, true) != 0)
                break;
            String255 name;
            name.SetBytes(compiled.Data(), std::min<int32_t>(compiled.Length(), NameLengthLimit));
            SetToolbarName(table, name);
        } else {
            int32_t value = ArgumentInteger(this, record);
            // For the toolbar's flags any nonzero value counts as set, so 5 is stored as 1. The
            // flags of a toolbar item follow a stricter rule and accept 1 alone.
            if (p == PropertyToolbarFlagA)
                SetToolbarFlagA(table, value != 0 ? 1 : 0);
            else if (p == PropertyToolbarFlagB)
                SetToolbarFlagB(table, value != 0 ? 1 : 0);
            else
                SetToolbarNumber(table, static_cast<int16_t>(value));
        }
        // The setters above work on the open table; one save after whichever of them ran keeps the
        // change.
        access.Save();
        result.SetInteger(1);
        return 0;
    }
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Three variables carry the outcome past the switch. available says that the group offers member
// code c, handled that the member itself was asked for (d is 0), and found is its number from 1,
// or 0 for none. With two items, a request for number 3 leaves handled true and found 0 and so
// gives a null object; the same code with a nonzero d leaves handled false and ends in
// AnswerGroupAttribute.
int16_t ToolbarClassItem::AnswerItems(int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    const ItemAddress& caller = *record.caller;
    if (c == 0 && d == 0) {
        // Asks for the group itself, which is looked up in the caller's path; without a path, or
        // if the group is not in it, the result is a null object.
        NotationItem* group = record.head != nullptr
                                  ? record.head->FindInChain(PropertyToolbarItems, PropertyToolbarItems)
                                  : nullptr;
        result.SetObject(group, false);
        result.MakeIndependent();
        return 0;
    }
    ToolbarAccess access(m_library, m_class);
    ClassMethodTable& table = access.Table();
    // The count is taken once, before any change, so the add and remove cases below work out the
    // new count from it.
    const int32_t m = GetToolbarClassItemCount(table);
    bool available = false;
    bool handled = false;
    int32_t found = 0;
    switch (c) {
    case MemberByName: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        FullValueCell argument;
        String255 name;
        if (EvaluateCallArgument(this, 1, record, argument))
            argument.FormatText(name, false);
        argument.Release();
        // The search stops at the first match, so of several items with the same name the lowest
        // number wins: with names A, B, B a search for B finds 2. Each step reads a whole record.
        for (int16_t n = 1; n <= m && found == 0; ++n) {
            ToolbarItem item = ReadItem(table, n);
            if (item.name.Length() == name.Length() && item.name.Compare(name) == 0)
                found = n;
        }
        break;
    }
    case MemberByNumber: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        int32_t n = ArgumentInteger(this, record);
        if (n >= 1 && n <= m)
            found = n;
        break;
    }
    case MemberFirst:
        available = true;
        if (d != 0)
            break;
        handled = true;
        if (m >= 1)
            found = 1;
        break;
    case MemberAdd: {
        available = true;
        // Adding reports itself as available without looking at whether the class is live; the add
        // itself does check, and gives a null object if it is not.
        if (d == PropertyAvailable) {
            result.SetInteger(1);
            return 0;
        }
        if (d != 0)
            break;
        handled = true;
        if (!access.Live())
            break;
        // A missing kind or one out of range does not refuse the add; the first kind is used
        // instead.
        int32_t kind = GetCallArgumentCount(record) >= 1 ? ArgumentInteger(this, record) : 0;
        if (kind < FirstToolbarItemKind || kind > LastToolbarItemKind)
            kind = FirstToolbarItemKind;
        ToolbarItem item;
        item.Init();
        item.SetKind(static_cast<int16_t>(kind));
        // The new item always goes to the end. With four items it is written as number 5 and the
        // count becomes 5; both are in the table before it is saved.
        WriteToolbarClassItem(table, m + 1, item);
        SetToolbarItemCount(table, m + 1);
        access.Save();
        found = m + 1;
        break;
    }
    case MemberNext: {
        available = true;
        if (d != 0)
            break;
        handled = true;
        // ButtonArgument gives 0 for an item of another class, which fails the test below. Of
        // three items, 2 leads to 3, while 3 is the last and leads to a null object.
        int16_t e = ButtonArgument(this, record, *this);
        if (e >= 1 && e < m)
            found = e + 1;
        break;
    }
    case MemberRemove: {
        available = true;
        if (d != 0)
            break;
        // Removal answers 1 or 0 itself and never reaches the code after the switch. The item must
        // belong to this class and its number must lie within the present count; otherwise the
        // table is neither changed nor saved.
        int16_t e = ButtonArgument(this, record, *this);
        bool removed = access.Live() && e >= 1 && e <= m;
        if (removed) {
            DeleteToolbarItem(table, e);
            SetToolbarItemCount(table, m - 1);
            access.Save();
        }
        result.SetInteger(removed ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    if (handled && found >= 1) {
        // The member gets code 0, which marks it as reached by its number in the group; WriteToken
        // of the toolbar item depends on that.
        NotationItem* member =
            MakeToolbarClassButtonItem(caller, m_library, m_class, m_type, static_cast<int16_t>(found),
                                       MemberParent(record, caller, *this), 0);
        // Notes whether the item was asked for by number; WriteToken passes this on when the item
        // is written.
        member->m_textByProperty25 = c == MemberByNumber;
        result.SetObject(member, true);
        return 0;
    }
    // The member was asked for but not found: a null object is the answer, and the attribute code
    // below is not reached.
    if (handled) {
        result.SetObject(nullptr, true);
        return 0;
    }
    return AnswerGroupAttribute(this, NotationToolbarButtonItem, ToolbarAddArgumentCounts, available,
                                TextAddToolbarItemDescription, PropertyToolbarItems, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Toolbar items

ToolbarClassButtonItem::ToolbarClassButtonItem(Library* library, int32_t classItem, int32_t classType,
                                               int16_t n)
    : NotationItem(NotationToolbarButtonItem, nullptr, 0, &ButtonTable()), m_library(library),
      m_class(classItem), m_type(classType), m_number(n) {}

NotationItem* ToolbarClassButtonItem::Clone() const {
    auto* copy = new ToolbarClassButtonItem(m_library, m_class, m_type, m_number);
    if (copy == nullptr)
        FatalOutOfMemory();
    copy->SetCode(Code());
    CopyFlagsTo(*copy);
    return copy;
}

// Besides library and class the number must agree, so an item compares by its place in the
// toolbar, not by its name or contents.
bool ToolbarClassButtonItem::Equals(const VariableReference*, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != NotationToolbarButtonItem)
        return false;
    const auto* that = static_cast<const ToolbarClassButtonItem*>(other);
    return m_library == that->m_library && m_class == that->m_class && m_number == that->m_number;
}

// An item with code 0 is written as a number element holding its place in the toolbar. With any
// other code it is written as an ordinary property.
bool ToolbarClassButtonItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                        int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumber,
                                    static_cast<uint32_t>(m_number), m_hidden, m_textByProperty25);
}

// Unlike the toolbar's maker, this one keeps code 0 as it is. A null parent is replaced by a new
// items group under a new toolbar item, which in turn brings the chain of the class.
NotationItem* MakeToolbarClassButtonItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                         int32_t classType, int16_t n, NotationItem* parent, int16_t code) {
    auto* item = new ToolbarClassButtonItem(library, classItem, classType, n);
    if (item == nullptr)
        FatalOutOfMemory();
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakePlainItem(PropertyToolbarItems,
                               MakeToolbarClassItem(caller, library, classItem, classType, nullptr, 0));
    item->SetParent(parent);
    return item;
}

int16_t ToolbarClassButtonItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                               NotationCallRecord& record, ValueCell& result) {
    const int16_t p = code1;
    const int16_t c = code2;
    const int16_t d = code3;
    const ItemAddress& caller = *record.caller;
    if (d != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    // Whatever the second code, this gives a new item of the same number with a newly built path,
    // not the path of this item.
    if (p == 0) {
        result.SetObject(MakeToolbarClassButtonItem(caller, m_library, m_class, m_type, m_number, nullptr, 0),
                         true);
        return 0;
    }
    // The number is held in the item itself, so this is answered without opening the class.
    if (p == PropertyIdentText && (c == RequestRead || c == RequestExists)) {
        result.SetInteger(c == RequestRead ? m_number : 1);
        return 0;
    }
    // The width is left out of this list because whether it can be assigned depends on the item's
    // kind; it is treated separately near the end.
    const bool itemProperty =
        p == PropertyToolbarItemValue || p == PropertyToolbarItemText3 || p == PropertyToolbarItemText2 ||
        p == PropertyToolbarItemText1 || p == PropertyToolbarItemKind || p == PropertyToolbarItemFlag1 ||
        p == PropertyToolbarItemFlag2 || p == PropertyToolbarItemFlag3 || p == PropertyToolbarItemText4;
    if ((itemProperty || p == PropertyName) && c == RequestMayAssign) {
        result.SetInteger(1);
        return 0;
    }
    ToolbarAccess access(m_library, m_class);
    ClassMethodTable& table = access.Table();
    // This request changes the item itself: a number from 1 to the count makes it stand for that
    // toolbar item from now on, any other leaves it unchanged. The general answer then follows in
    // both cases.
    if (p == MemberByNumber) {
        int32_t n = ArgumentInteger(this, record);
        if (n >= 1 && n <= GetToolbarClassItemCount(table))
            m_number = static_cast<int16_t>(n);
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
    // Assignments below change one field of this record and write the whole record back, so the
    // other fields must hold their stored values first.
    ToolbarItem item = ReadItem(table, m_number);
    if (p == PropertyName && access.Live()) {
        if (c == RequestRead) {
            // An unnamed item answers with its number as text, so item 3 without a name reads as
            // 3. The substitute is not stored.
            if (item.name.Length() == 0)
                SetNumberText(result, m_number);
            else
                SetText(result, item.name);
            return 0;
        }
        if (c == RequestAssign) {
            FullValueCell argument;
            EvaluateCallArgument(this, 1, record, argument);
            argument.FormatText(item.name, false);
            argument.Release();
            WriteToolbarClassItem(table, m_number, item);
            access.Save();
            result.SetInteger(1);
            return 0;
        }
    }
    // If the class is not live, a read passes all the blocks below and gets the general answer.
    if (itemProperty && c == RequestRead && access.Live()) {
        switch (p) {
        case PropertyToolbarItemValue:
            result.SetInteger(item.value);
            return 0;
        case PropertyToolbarItemText3:
            SetText(result, item.text3);
            return 0;
        case PropertyToolbarItemText2:
            SetText(result, item.text2);
            return 0;
        case PropertyToolbarItemText1:
            SetText(result, item.text1);
            return 0;
        case PropertyToolbarItemKind:
            result.SetInteger(item.kind);
            return 0;
        case PropertyToolbarItemFlag1:
            // Only a stored 1 reads as set; any other stored value reads as 0.
            result.SetInteger(item.flag1 == 1 ? 1 : 0);
            return 0;
        case PropertyToolbarItemFlag2:
            result.SetInteger(item.flag2 == 1 ? 1 : 0);
            return 0;
        case PropertyToolbarItemFlag3:
            result.SetInteger(item.flag3 == 1 ? 1 : 0);
            return 0;
        case PropertyToolbarItemText4:
            SetText(result, item.text4);
            return 0;
        default:
            break;
        }
    }
    // An assignment to a class that is not live is answered here with 0 and does not go on to the
    // general answer.
    if (itemProperty && c == RequestAssign) {
        bool stored = false;
        if (access.Live()) {
            FullValueCell argument;
            EvaluateCallArgument(this, 1, record, argument);
            String255 text;
            // Text and integer are both taken before the argument is released, since the property
            // decides only afterwards which of them is used.
            argument.FormatText(text, false);
            const int32_t v = argument.GetInteger();
            argument.Release();
            stored = true;
            switch (p) {
            case PropertyToolbarItemValue:
                item.value = static_cast<int16_t>(v);
                break;
            case PropertyToolbarItemText3:
                item.text3.Copy(text);
                break;
            case PropertyToolbarItemText2:
                item.text2.Copy(text);
                break;
            case PropertyToolbarItemText1:
                item.text1.Copy(text);
                break;
            case PropertyToolbarItemText4:
                item.text4.Copy(text);
                break;
            case PropertyToolbarItemKind:
                // A kind out of range is refused: nothing is written and the result is 0. This
                // differs from adding an item, where the first kind takes its place.
                stored = v >= FirstToolbarItemKind && v <= LastToolbarItemKind;
                if (stored)
                    item.SetKind(static_cast<int16_t>(v));
                break;
            case PropertyToolbarItemFlag1:
                item.flag1 = v == 1 ? 1 : 0;
                break;
            case PropertyToolbarItemFlag2:
                item.flag2 = v == 1 ? 1 : 0;
                break;
            // Of the nine properties admitted by itemProperty, eight have their own case, which
            // leaves the third flag here. A property added to that list needs a case of its own,
            // or it would be stored as this flag.
            default:
                item.flag3 = v == 1 ? 1 : 0;
                break;
            }
            if (stored) {
                WriteToolbarClassItem(table, m_number, item);
                access.Save();
            }
        }
        result.SetInteger(stored ? 1 : 0);
        return 0;
    }
    // The width can be read for any kind of item, but assigned only for the wide kind.
    if (p == PropertyToolbarItemWidth) {
        if (c == RequestRead && access.Live()) {
            result.SetInteger(item.width);
            return 0;
        }
        if (c == RequestMayAssign) {
            result.SetInteger(access.Live() && item.kind == ToolbarItemKindWide ? 1 : 0);
            return 0;
        }
        if (c == RequestAssign) {
            bool stored = access.Live() && item.kind == ToolbarItemKindWide;
            if (stored) {
                // A width outside the limits is not refused but moved to the nearer limit, and the
                // result is still 1.
                item.width = static_cast<int16_t>(std::clamp<int32_t>(
                    ArgumentInteger(this, record), ToolbarItemWidthMinimum, ToolbarItemWidthMaximum));
                WriteToolbarClassItem(table, m_number, item);
                access.Save();
            }
            result.SetInteger(stored ? 1 : 0);
            return 0;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
