/*
 * Answers property requests on the toolbar stored in a class and on its single items, and writes
 * assigned values back to the class. A request enters through InvokeProperty, which looks up a row
 * of a static table; the row opens the class's method table through LazyToolbar only when it needs
 * it. Requests on the items as a collection go through ToolbarItemsGroup instead, which opens the
 * table at once and hands out item objects by number. An item object holds just library, class,
 * type and number, so its stored values are read anew for each request. A change counts as kept
 * only after the table is written and then saved, in that order.
 */
#include "windows/items/toolbar_class_items.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "library/store/toolbar_item.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/core/notation_token.h"
#include "notation/core/property_rows.h"
#include "notation/items/class_child_chain.h"
#include "windows/toolbar_host.h"

namespace {

// PropertyToolbarItems is listed here but has no row in ToolbarClassItem::Rows: InvokeProperty
// sends it to AnswerItems first. The container group is the reverse case, with a row but no place
// in this list.
constexpr int16_t ToolbarNumbers[] = {PropertyToolbarName,  PropertyToolbarNumber, PropertyToolbarFlagA,
                                      PropertyToolbarItems, PropertyToolbarFlagB,  0};
// PropertyIdentText and PropertyName have rows in ToolbarClassButtonItem::Rows too but are not
// named here, so a new property may need an entry in both places.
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

// The table is built on the first call and lives until the program ends, so the pointer to it that
// every toolbar class item passes to its base stays valid.
const PropertyTable& ToolbarTable() {
    static const PropertyTable table = MakeKindPropertyTable(ToolbarNumbers);
    return table;
}

const PropertyTable& ButtonTable() {
    static const PropertyTable table = MakeKindPropertyTable(ButtonNumbers);
    return table;
}

constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestExists = 11;
constexpr int16_t PropertyContainerGroup = 24;
constexpr int16_t MemberAdd = 44, MemberRemove = 49;
// The add member takes exactly one argument.
constexpr int32_t ToolbarAddArgumentCounts = 0x0101;

// Gives the number as decimal characters, so 12 becomes a two-character text value rather than an
// integer. The name row uses it for items without a name.
void SetNumberText(ValueCell& result, int32_t n) {
    std::string text = std::to_string(n);
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// The class's method table, open while the class is live; empty otherwise,
// so that reads through it give empty values. Closed when it goes.
class ToolbarAccess {
public:
    // A class that is live but whose table reports an error or does not open is treated like one
    // that is not live: the failed table is replaced by an empty one. Table() can therefore be
    // dereferenced whatever happened here, while writers must ask Live() first.
    ToolbarAccess(Library* library, int32_t classItem) {
        if (IsLiveClass(library, classItem)) {
            int16_t error = 0;
            m_table = std::make_unique<ClassMethodTable>(library, classItem, error);
            m_live = error == 0 && m_table->IsOpen();
        }
        if (!m_live)
            m_table = std::make_unique<ClassMethodTable>();
    }
    // Closing does not save. A change that was not followed by Save is not written by this class.
    ~ToolbarAccess() { m_table->Close(); }
    // One object closes the table it opened, so a second owner of the same table must not come
    // about.
    ToolbarAccess(const ToolbarAccess&) = delete;
    ToolbarAccess& operator=(const ToolbarAccess&) = delete;

    bool Live() const { return m_live; }
    ClassMethodTable& Table() { return *m_table; }
    // Keeps a change: the class is saved.
    void Save() { m_table->Save(true); }

private:
    // Not null once the constructor has run, since each path through it leaves either the opened
    // or the empty table here.
    std::unique_ptr<ClassMethodTable> m_table;
    bool m_live = false;
};

// The toolbar of a class, opened when a request first needs it.
class LazyToolbar {
public:
    LazyToolbar(Library* library, int32_t classItem) : m_library(library), m_class(classItem) {}
    ToolbarAccess& Access() {
        // The first caller pays for opening the table and later ones get the same object. It is
        // built in place because a ToolbarAccess can't be copied.
        if (!m_access)
            m_access.emplace(m_library, m_class);
        return *m_access;
    }
    bool Live() { return Access().Live(); }
    ClassMethodTable& Table() { return Access().Table(); }

private:
    // Borrowed: the library must outlive the request this object serves.
    Library* m_library;
    int32_t m_class;
    std::optional<ToolbarAccess> m_access;
};

// The toolbar item n of the class (an empty record when there is none).
ToolbarItem ReadItem(ClassMethodTable& table, int16_t n) {
    // Init comes before the read, whose outcome is not looked at, so that a number without an item
    // leaves a defined, empty record.
    ToolbarItem item;
    item.Init();
    ReadToolbarClassItem(table, n, item);
    return item;
}

// The items of a toolbar class (group 234): 1 to the count its method
// table keeps; new ones are appended.
class ToolbarItemsGroup : public MemberGroup {
public:
    // The count is read through m_access, which works because m_access is declared before m_count
    // and so is initialised first. Keep the two members in that order.
    ToolbarItemsGroup(ToolbarClassItem& toolbar, NotationCallRecord& record)
        : m_toolbar(toolbar), m_caller(*record.caller), m_access(toolbar.GetLibrary(), toolbar.ClassItem()),
          m_count(GetToolbarClassItemCount(m_access.Table())) {}

    int32_t MemberKind() const override { return NotationToolbarButtonItem; }
    // Next, Add and Remove are tested one by one, beside the run of codes from MemberByName to
    // MemberFirst.
    bool Handles(int16_t member) const override {
        return (member >= MemberByName && member <= MemberFirst) || member == MemberAdd ||
               member == MemberNext || member == MemberRemove;
    }
    int32_t AddArgumentCounts() const override { return ToolbarAddArgumentCounts; }
    int32_t DescriptionText(int16_t) const override { return TextAddToolbarItemDescription; }
    bool IsOwnMember(NotationItem* item) const override {
        // The kind is checked before the cast, which itself checks nothing. The item number plays
        // no part: an item of this class counts as a member even when its number is past the
        // present count.
        if (item == nullptr || item->Kind() != NotationToolbarButtonItem)
            return false;
        const auto* button = static_cast<const ToolbarClassButtonItem*>(item);
        return button->GetLibrary() == m_toolbar.GetLibrary() && button->ClassItem() == m_toolbar.ClassItem();
    }

    // A copy of the chain from the first item of code 234, or a new items
    // group of the toolbar class.
    NotationItem* MemberParent(NotationItem*, int16_t groupCode, NotationCallRecord& record) override {
        // Reusing the chain the request came through keeps the path the caller wrote. Only when
        // the request has no head, or its chain holds no such group, is a path built from the
        // class down.
        NotationItem* group =
            record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
        NotationItem* copy =
            group != nullptr
                ? group->CloneChain()
                : MakePlainItem(groupCode,
                                MakeToolbarClassItem(m_caller, m_toolbar.GetLibrary(), m_toolbar.ClassItem(),
                                                     m_toolbar.ClassType(), nullptr, 0));
        if (copy == nullptr)
            FatalOutOfMemory();
        return copy;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        // The name is compared as text whatever type the value had. Items are read from number 1
        // upwards, so of several items with the same name the lowest number is answered.
        String255 text;
        name.FormatText(text, false);
        for (int16_t n = 1; n <= m_count; ++n) {
            ToolbarItem item = ReadItem(m_access.Table(), n);
            // The lengths are compared first, so a name that merely begins with the wanted text
            // does not match.
            if (item.name.Length() == text.Length() && item.name.Compare(text) == 0)
                return Member(n);
        }
        return nullptr;
    }
    NotationItem* FindByNumber(int32_t n, NotationCallRecord&) override {
        // Numbers start at 1: in a toolbar of 3 items, 0 and 4 both give null.
        return n >= 1 && n <= m_count ? Member(n) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return m_count >= 1 ? Member(1) : nullptr; }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        // Null ends the walk. With 3 items, the member after 2 is 3, and after 3 there is none.
        int32_t e = NumberOf(member);
        return e >= 1 && e < m_count ? Member(e + 1) : nullptr;
    }
    NotationItem* Add(NotationItem*, bool, int32_t, NotationCallRecord& record) override {
        // The empty table that stands in for a class that is not live must not be written to, so
        // nothing is added and the argument is not evaluated.
        if (!m_access.Live())
            return nullptr;
        int32_t kind =
            GetCallArgumentCount(record) >= 1 ? EvaluateCallArgumentAsInteger(&m_toolbar, 1, record) : 0;
        // A kind outside the permitted range does not fail the call; the new item gets the first
        // kind instead. Assigning the kind of an existing item is stricter and refuses such a
        // value.
        if (kind < FirstToolbarItemKind || kind > LastToolbarItemKind)
            kind = FirstToolbarItemKind;
        ToolbarItem item;
        item.Init();
        item.SetType(static_cast<int16_t>(kind));
        // The record is written one past the present end, then the count is raised to take it in,
        // then the class is saved. With 3 items, record 4 is written and the count becomes 4.
        // m_count itself keeps its old value, so the new number is again m_count + 1 in the
        // answer.
        WriteToolbarClassItem(m_access.Table(), m_count + 1, item);
        SetToolbarItemCount(m_access.Table(), m_count + 1);
        m_access.Save();
        return Member(m_count + 1);
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        int32_t e = NumberOf(member);
        // The range check guards against an item object whose number no longer lies within the
        // toolbar, for example number 3 after the count has dropped to 2.
        if (!m_access.Live() || e < 1 || e > m_count)
            return false;
        DeleteToolbarItem(m_access.Table(), static_cast<int16_t>(e));
        // The stored count falls by one but m_count does not, so this group describes the toolbar
        // as it was before the removal. AnswerItems makes a new group for each request, which
        // reads the new count.
        SetToolbarItemCount(m_access.Table(), m_count - 1);
        m_access.Save();
        return true;
    }

private:
    static int32_t NumberOf(NotationItem* member) {
        // The cast is unchecked: the member must be a ToolbarClassButtonItem, which is what
        // IsOwnMember tests for.
        return static_cast<ToolbarClassButtonItem*>(member)->Number();
    }
    NotationItem* Member(int32_t n) {
        // Neither code nor parent is set here, unlike in MakeToolbarClassButtonItem. The number is
        // not checked either, so callers pass one they have held against the count or have just
        // added.
        auto* member = NewItem<ToolbarClassButtonItem>(m_toolbar.GetLibrary(), m_toolbar.ClassItem(),
                                                       m_toolbar.ClassType(), static_cast<int16_t>(n));
        return member;
    }

    // Both references are borrowed from the request, so a group must not outlive the call that
    // made it.
    ToolbarClassItem& m_toolbar;
    const ItemAddress& m_caller;
    ToolbarAccess m_access;
    int32_t m_count;
};

} // namespace

// ---------------------------------------------------------------------------
// Toolbar class items

ToolbarClassItem::ToolbarClassItem(Library* library, int32_t classItem, int32_t classType)
    : ToolbarClassItem(ToolbarClassItemState{library, classItem, classType}) {}

// The other constructor delegates here, so kind, property table and state are joined in one place.
ToolbarClassItem::ToolbarClassItem(const ToolbarClassItemState& state)
    : KindedItem(NotationToolbarClassItem, &ToolbarTable(), state) {}

// Makes an item that can stand on its own: a code of 0 becomes ClassChildToolbar, and a null
// parent is replaced by a chain leading to the class. Callers that know neither pass null and 0.
NotationItem* MakeToolbarClassItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                   int32_t classType, NotationItem* parent, int16_t code) {
    auto* item = NewItem<ToolbarClassItem>(library, classItem, classType);
    item->SetCode(code != 0 ? code : ClassChildToolbar);
    item->SetParent(parent != nullptr ? parent : MakeClassChain(caller, library, classItem, classType));
    return item;
}

// A request on a toolbar class, its toolbar opened when a row first needs
// it.
struct ToolbarClassItem::OpenToolbar {
    // Lives for one request on the stack. The toolbar member closes its table when the request
    // ends, if a row opened it.
    ToolbarClassItem& item;
    LazyToolbar toolbar;

    // The toolbar's flags and number, read and assigned.
    PropertyAnswer Read(PropertyCall& call, int32_t (*read)(const ToolbarClassHeader& header)) {
        // A pass means that this row gives no answer, which lets InvokeProperty go on to the rule
        // of the base class.
        if (!toolbar.Live())
            return PropertyPasses;
        ToolbarClassHeader header;
        ReadToolbarClassHeader(toolbar.Table(), header);
        return call.Integer(read(header));
    }
    PropertyAnswer Assign(PropertyCall& call, void (*assign)(ClassMethodTable& table, int32_t value)) {
        if (!toolbar.Live())
            return PropertyPasses;
        // The live check comes first, so the argument is not evaluated for a class that can't take
        // the value. The answer after saving is 1 whatever value was given.
        assign(toolbar.Table(), EvaluateCallArgumentAsInteger(&item, 1, call.record));
        toolbar.Access().Save();
        return call.Integer(1);
    }
};

const PropertyRows<ToolbarClassItem::OpenToolbar>& ToolbarClassItem::Rows() {
    using Open = OpenToolbar;
    using Call = PropertyCall;
    using Header = ToolbarClassHeader;
    // Built once and shared by all toolbar class items. The functions in the rows capture nothing
    // and reach the item and its table through the Open argument alone.
    static const PropertyRows<OpenToolbar> rows = {
        {.number = PropertyContainerGroup,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             // Needs only the class's address, so it answers without opening the toolbar, even for
             // a class that is not live.
             ToolbarClassItem& item = open.item;
             call.result.SetObject(
                 MakeClassChain(*call.record.caller, item.m_library, item.m_class, item.m_type), true);
             call.result.MakeIndependent();
             return 0;
         },
         .flags = RowAvailable},
        {.number = PropertyToolbarName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.toolbar.Live())
                 return PropertyPasses;
             ToolbarClassHeader header;
             ReadToolbarClassHeader(open.toolbar.Table(), header);
             SetTextResult(call.result, header.name);
             return 0;
         },
         // The name is given as a name parameter.
         .set = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.toolbar.Live())
                 return PropertyPasses;
             String255 name;
             // An argument that gives no name leaves the stored one as it was, and the request
             // passes on as if there were no row.
             if (!CompileCallArgumentAsName(&open.item, 1, call.record, *call.record.caller, name))
                 return PropertyPasses;
             // The name is stored and saved before the host hears of it. A program without a
             // toolbar host just skips that last step.
             SetToolbarName(open.toolbar.Table(), name);
             open.toolbar.Access().Save();
             // The toolbars shown from the class take the new name.
             if (ToolbarHost* host = ProgramToolbarHost())
                 host->FindToolbarControl(open.toolbar.Table().GetLibrary(), open.toolbar.Table().Item(),
                                          name);
             return call.Integer(1);
         },
         .flags = RowAssignable},
        {.number = PropertyToolbarFlagA,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](const Header& header) -> int32_t { return header.canFloat; });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.Assign(call, [](ClassMethodTable& table, int32_t value) {
                     // Any value but 0 switches the flag on, so 5 is stored as 1.
                     SetToolbarFlagA(table, value != 0 ? 1 : 0);
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarFlagB,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](const Header& header) -> int32_t { return header.tips; });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.Assign(call, [](ClassMethodTable& table, int32_t value) {
                     SetToolbarFlagB(table, value != 0 ? 1 : 0);
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarNumber,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](const Header& header) -> int32_t { return header.number; });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.Assign(call, [](ClassMethodTable& table, int32_t value) {
                     // Just the low 16 bits are kept: 70000 is stored as 4464.
                     SetToolbarNumber(table, static_cast<int16_t>(value));
                 });
             },
         .flags = RowAssignable},
    };
    return rows;
}

int16_t ToolbarClassItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    // This test must stay ahead of the one on code3, because the member requests of the group use
    // the third code as well, which the test below would hand to the base class.
    if (code1 == PropertyToolbarItems)
        return AnswerItems(code2, code3, record, result);
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    // LazyToolbar can be neither copied nor moved, so it has to be created directly inside the
    // braces. Passing a named one would not compile.
    OpenToolbar open{*this, LazyToolbar(m_library, m_class)};
    if (code1 == 0 && code2 == RequestRead) {
        // Asked for itself, the item answers a new one with the same code, or a null object when
        // the class is not live.
        result.SetObject(open.toolbar.Live() ? MakeToolbarClassItem(*record.caller, m_library, m_class,
                                                                    m_type, nullptr, Code())
                                             : nullptr,
                         true);
        return 0;
    }
    // An answer of 0 is still an answer and ends the request; only a row that passes, or a
    // property without a row, reaches the base class.
    if (PropertyAnswer answer = Rows().Answer(open, code1, code2, code3, record, result))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

int16_t ToolbarClassItem::AnswerItems(int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    // Asking for the group as a whole gives the one already in the request's chain, or null when
    // there is none. No ToolbarItemsGroup is made on this path, so the class's table stays closed.
    if (c == 0 && d == 0) {
        NotationItem* group = record.head != nullptr
                                  ? record.head->FindInChain(PropertyToolbarItems, PropertyToolbarItems)
                                  : nullptr;
        result.SetObject(group, false);
        result.MakeIndependent();
        return 0;
    }
    // The members, by the member-group convention.
    ToolbarItemsGroup group(*this, record);
    return AnswerMemberGroup(group, this, PropertyToolbarItems, c, d, record, result);
}

// ---------------------------------------------------------------------------
// Toolbar items

ToolbarClassButtonItem::ToolbarClassButtonItem(Library* library, int32_t classItem, int32_t classType,
                                               int16_t n)
    : ToolbarClassButtonItem(ToolbarClassButtonItemState{library, classItem, classType, n}) {}

ToolbarClassButtonItem::ToolbarClassButtonItem(const ToolbarClassButtonItemState& state)
    : KindedItem(NotationToolbarButtonItem, &ButtonTable(), state) {}

bool ToolbarClassButtonItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                        int32_t& position) {
    // In notation text an item is written by its number, not by its name, so unnamed items and
    // items sharing a name can still be told apart.
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(m_number));
}

// Without a parent the whole path is built: the class, its toolbar, the items group, then this
// item. The code is taken as given, with no default for 0. The number is not checked against the
// toolbar's count.
NotationItem* MakeToolbarClassButtonItem(const ItemAddress& caller, Library* library, int32_t classItem,
                                         int32_t classType, int16_t n, NotationItem* parent, int16_t code) {
    auto* item = NewItem<ToolbarClassButtonItem>(library, classItem, classType, n);
    item->SetCode(code);
    if (parent == nullptr)
        parent = MakePlainItem(PropertyToolbarItems,
                               MakeToolbarClassItem(caller, library, classItem, classType, nullptr, 0));
    item->SetParent(parent);
    return item;
}

// A request on a toolbar item: the class's toolbar is opened, and the item
// read, when a row first needs them.
struct ToolbarClassButtonItem::OpenButton {
    ToolbarClassButtonItem& button;
    LazyToolbar toolbar;
    // The working copy of the stored item. Rows change it through Entry(), and nothing reaches the
    // class until Store is called.
    std::optional<ToolbarItem> entry;

    ToolbarAccess& Access() { return toolbar.Access(); }
    bool Live() { return toolbar.Live(); }
    ToolbarItem& Entry() {
        // Read at most once per request, so a check of the kind followed by a change works on the
        // same record, and repeated calls don't lose changes made in between.
        if (!entry)
            entry = ReadItem(Access().Table(), button.m_number);
        return *entry;
    }
    void Store() {
        // Writes the whole record, not only the changed value. The values a row did not touch go
        // back as they were read.
        WriteToolbarClassItem(Access().Table(), button.m_number, Entry());
        Access().Save();
    }
    // Reading one of the item's values while the class is live.
    PropertyAnswer Read(PropertyCall& call, void (*read)(ToolbarItem& entry, PropertyCall& call)) {
        if (!Live())
            return PropertyPasses;
        // Entry() is evaluated only after the live check, so the item is not read from the empty
        // table.
        read(Entry(), call);
        return 0;
    }
};

// Assigning one of the item's values: change answers whether the value is
// taken (then the item is stored); nothing is taken while the class is not
// live.
PropertyAnswer ToolbarClassButtonItem::AssignEntry(OpenButton& open, PropertyCall& call, EntryChange change) {
    // Unlike a read, which passes when the class is not live, an assignment then answers 0 and
    // goes no further.
    bool stored = false;
    if (open.Live()) {
        FullValueCell argument;
        EvaluateCallArgument(this, 1, call.record, argument);
        // The argument is evaluated once and offered both as text and as a number; each change
        // function uses the form it needs. Both are taken before the value is released.
        String255 text;
        argument.FormatText(text, false);
        const int32_t v = argument.GetInteger();
        argument.Release();
        stored = change(open.Entry(), text, v);
        // A refused value writes and saves nothing, so the class stays untouched.
        if (stored)
            open.Store();
    }
    return call.Integer(stored ? 1 : 0);
}

const PropertyRows<ToolbarClassButtonItem::OpenButton>& ToolbarClassButtonItem::Rows() {
    using Open = OpenButton;
    using Call = PropertyCall;
    using Entry = ToolbarItem;
    static const PropertyRows<OpenButton> rows = {
        {.number = PropertyIdentText,
         .get = [](Open& open, Call& call) { return call.Integer(open.button.m_number); },
         .flags = RowAvailable},
        {.number = PropertyName,
         .get = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.Live())
                 return PropertyPasses;
             // An item without a name goes by its number: item 3 answers the text 3. The check is
             // on the stored name, so assigning an empty text brings the number back.
             if (open.Entry().name.Length() == 0)
                 SetNumberText(call.result, open.button.m_number);
             else
                 SetTextResult(call.result, open.Entry().name);
             return 0;
         },
         .set = [](Open& open, Call& call) -> PropertyAnswer {
             if (!open.Live())
                 return PropertyPasses;
             FullValueCell argument;
             EvaluateCallArgument(&open.button, 1, call.record, argument);
             // The text goes straight into the working copy, so Entry() has read the rest of the
             // record before Store writes it back.
             argument.FormatText(open.Entry().name, false);
             argument.Release();
             open.Store();
             return call.Integer(1);
         },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemValue,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { call.result.SetInteger(entry.number); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255&, int32_t v) {
                     // Narrowed to 16 bits without a range check, and taken whatever the item's
                     // kind.
                     entry.number = static_cast<int16_t>(v);
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemText1,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { SetTextResult(call.result, entry.text); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255& text, int32_t) {
                     entry.text.Copy(text);
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemText2,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { SetTextResult(call.result, entry.listName); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255& text, int32_t) {
                     entry.listName.Copy(text);
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemText3,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { SetTextResult(call.result, entry.method); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255& text, int32_t) {
                     entry.method.Copy(text);
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemText4,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { SetTextResult(call.result, entry.tip); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255& text, int32_t) {
                     entry.tip.Copy(text);
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemKind,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](Entry& entry, Call& call) { call.result.SetInteger(entry.type); });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255&, int32_t v) {
                     // An unknown kind is refused, not replaced: the assignment answers 0 and the
                     // item keeps its old kind.
                     if (v < FirstToolbarItemKind || v > LastToolbarItemKind)
                         return false;
                     entry.SetType(static_cast<int16_t>(v));
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemFlag1,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](Entry& entry, Call& call) {
                     // Just a stored 1 reads as set; any other stored value is reported as 0.
                     call.result.SetInteger(entry.disabled == 1 ? 1 : 0);
                 });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255&, int32_t v) {
                     // Here 1 alone sets the flag, so assigning 2 clears it. The toolbar's own
                     // flags differ: there any value but 0 counts as set.
                     entry.disabled = v == 1 ? 1 : 0;
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemFlag2,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](Entry& entry, Call& call) {
                     call.result.SetInteger(entry.down == 1 ? 1 : 0);
                 });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255&, int32_t v) {
                     entry.down = v == 1 ? 1 : 0;
                     return true;
                 });
             },
         .flags = RowAssignable},
        {.number = PropertyToolbarItemFlag3,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call, [](Entry& entry, Call& call) {
                     call.result.SetInteger(entry.selected == 1 ? 1 : 0);
                 });
             },
         .set =
             [](Open& open, Call& call) {
                 return open.button.AssignEntry(open, call, [](Entry& entry, const String255&, int32_t v) {
                     entry.selected = v == 1 ? 1 : 0;
                     return true;
                 });
             },
         .flags = RowAssignable},
        // The width of a wide item only.
        {.number = PropertyToolbarItemWidth,
         .get =
             [](Open& open, Call& call) {
                 return open.Read(call,
                                  [](Entry& entry, Call& call) { call.result.SetInteger(entry.width); });
             },
         .set =
             [](Open& open, Call& call) {
                 // The live check stands first, so the kind is not read from an empty table. For
                 // an item of another kind the argument is not evaluated and the answer is 0.
                 bool stored = open.Live() && open.Entry().type == ToolbarItemKindWide;
                 if (stored) {
                     // A width outside the limits is not refused but moved to the nearer limit,
                     // and the answer is still 1.
                     open.Entry().width = static_cast<int16_t>(
                         std::clamp<int32_t>(EvaluateCallArgumentAsInteger(&open.button, 1, call.record),
                                             ToolbarItemWidthMinimum, ToolbarItemWidthMaximum));
                     open.Store();
                 }
                 return call.Integer(stored ? 1 : 0);
             },
         .canAssign =
             [](Open& open, Call& call) {
                 // Must test the same condition as the assignment above, or a caller told that it
                 // may assign would then get 0.
                 return call.Integer(open.Live() && open.Entry().type == ToolbarItemKindWide ? 1 : 0);
             }},
    };
    return rows;
}

int16_t ToolbarClassButtonItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                               NotationCallRecord& record, ValueCell& result) {
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    // Answers a new item for the same number with its full path, whatever code2 is. No check is
    // made that the class is live, unlike for the toolbar itself.
    if (code1 == 0) {
        result.SetObject(
            MakeToolbarClassButtonItem(*record.caller, m_library, m_class, m_type, m_number, nullptr, 0),
            true);
        return 0;
    }
    OpenButton open{*this, LazyToolbar(m_library, m_class), {}};
    if (PropertyAnswer answer = Rows().Answer(open, code1, code2, code3, record, result))
        return *answer;
    // Reached when no row has answered. A number within the toolbar moves this very object to that
    // item; one outside leaves it where it was. The base class handles the request in both cases.
    if (code1 == MemberByNumber) {
        int32_t n = EvaluateCallArgumentAsInteger(this, 1, record);
        // The open record may still hold the item of the old number, so its Entry() must not be
        // used after this change.
        if (n >= 1 && n <= GetToolbarClassItemCount(open.Access().Table()))
            m_number = static_cast<int16_t>(n);
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void RegisterToolbarClassItems() {
    // Ties the code ClassChildToolbar to the maker above, the same code that the maker falls back
    // on when it is given 0.
    ItemKinds().RegisterClassChild(ClassChildToolbar, MakeToolbarClassItem);
}
