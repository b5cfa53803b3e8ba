/*
 * Answers notation requests about toolbars at four nested levels: the dock areas, the toolbars in
 * one, the controls on a toolbar, and a window's own toolbar. Items hold a number plus links to
 * live objects, never bare pointers, and the links are checked again whenever a request comes. A
 * request enters InvokeProperty as three codes; group codes go to a MemberGroup, which makes the
 * items of the next level, and what an item does not answer itself falls to NotationItem.
 * RegisterToolbarItems must run before the application item can offer the hosts group.
 */
#include "fields/items/toolbar_items.h"

#include <optional>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/character_table.h"
#include "core/text/named_constants.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/toolbar_controls.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/items/application_item.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_instance.h"
#include "windows/window_parts.h"

namespace {

// The request arrives as code2 of InvokeProperty. RequestAvailable is also accepted as code3 by
// the host and installed toolbar items, so the same value is tested in two places.
constexpr int16_t RequestRead = 0, RequestAssign = 9, RequestMayAssign = 10, RequestAvailable = 11;
constexpr int16_t PropertyNewItem = 0, PropertyClassOf = 20, PropertyLibraryOf = 21, PropertyGroupOf = 24;
constexpr int16_t MemberByNameOfAll = 830;
// The dock areas and the constants that name them.
constexpr int16_t FirstDockArea = 1, LastDockArea = 4;
// There are five constants but only four dock areas, so a constant can stand for a number that has
// no host. The range test in ToolbarHostsGroup::Member turns such a number into no item.
constexpr int32_t FirstDockConstant = 450, LastDockConstant = 454;
// Host properties.
constexpr int16_t PropertyShown = 446, PropertyDropFlag = 210, PropertyLargeButtons = 212;
// Installed toolbar properties.
constexpr int16_t PropertyCanFloat = 231, PropertyFloating = 232, PropertyClassNumber = 233,
                  PropertyTips = 235;
// Toolbar control properties.
constexpr int16_t PropertyIcon = 250, PropertyChecked = 251, PropertyNumber = 252, PropertyMethodText = 253,
                  PropertyListName = 254, PropertyLineText = 255, PropertyCaption = 256,
                  PropertyItemType = 257, PropertyTip = 262, PropertyDisabled = 506,
                  PropertyCurrentLine = 622;
// The limit is applied in two ways: a longer caption is refused and nothing changes, while a
// longer tip is cut to 80 characters and taken.
constexpr int32_t LongestCaption = 80;
// The large-buttons bit of a window's toolbar setting, and how much a
// window's toolbar grows with large buttons across its side.
constexpr uint8_t LargeButtonsBit = 0x80;
// Across is added to the bottom edge of a window whose toolbar lies on its top or bottom, along to
// the right edge when it lies on a side. Both are taken off again when the buttons go back to
// small.
constexpr int16_t LargeGrowthAcross = 13, LargeGrowthAlong = 26;

// The lists end with a zero, so a new number has to go before it. A number added here also needs
// its case in the matching InvokeProperty, or the request falls through to NotationItem.
constexpr int16_t HostNumbers[] = {446, 211, 210, 212, 0};
constexpr int16_t ToolbarNumbers[] = {446, 231, 234, 232, 233, 235, 0};
// A window's toolbar offers large buttons, which a docked toolbar leaves to its host. Floating,
// shown and class number are missing here because InstalledToolbarItem::InvokeProperty does not
// answer them for a window part.
constexpr int16_t WindowToolbarNumbers[] = {234, 212, 235, 0};
constexpr int16_t ControlNumbers[] = {257, 506, 250, 251, 252, 253, 254, 255, 256, 262, 622, 0};

// The table is built on the first call and then shared: items are given its address, so it has to
// outlive them all, which the static storage ensures.
const PropertyTable& HostTable() {
    static const PropertyTable table = MakeKindPropertyTable(HostNumbers);
    return table;
}
// Both tables are built on the first call, whichever is asked for, and the flag only picks between
// them.
const PropertyTable& ToolbarTable(bool windowPart) {
    static const PropertyTable dock = MakeKindPropertyTable(ToolbarNumbers);
    static const PropertyTable window = MakeKindPropertyTable(WindowToolbarNumbers);
    return windowPart ? window : dock;
}
const PropertyTable& ControlTable() {
    static const PropertyTable table = MakeKindPropertyTable(ControlNumbers);
    return table;
}

// The serial is recorded together with the pointer so that LiveToolbarObject can later tell
// whether the object is still the one linked. A null object gets serial 0 and reads back as null.
ToolbarObjectLink LinkTo(VisualObject* object) {
    return {object, object != nullptr ? object->Serial() : 0};
}

// The cast is not checked, so Object must be the type that was put into the link. A link whose
// object is gone gives null.
template <class Object> Object* Live(const ToolbarObjectLink& link) {
    return static_cast<Object*>(LiveToolbarObject(link));
}

void SetText(ValueCell& result, const std::string& text) {
    result.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
}

// Sets the number and returns 0, the code the handlers here return once they have answered, so
// that a case can end in a single statement.
int16_t Integer(ValueCell& result, int32_t n) {
    result.SetInteger(n);
    return 0;
}

// Only exactly 1 counts as on; 2 or -1 switches the setting off. The shown and disabled properties
// do not use this and take any nonzero value as on.
bool ArgumentIsOne(NotationItem* item, NotationCallRecord& record) {
    return EvaluateCallArgumentAsInteger(item, 1, record) == 1;
}

// The copy of the request's chain from the item of the code, or null.
NotationItem* ChainFrom(NotationCallRecord& record, int16_t code) {
    NotationItem* found = record.head != nullptr ? record.head->FindInChain(code, code) : nullptr;
    return found != nullptr ? found->CloneChain() : nullptr;
}

int16_t AnswerGroupInChain(int16_t code, NotationCallRecord& record, ValueCell& result) {
    // The item found is still part of the request's chain, so it is passed with false, unlike the
    // newly made items elsewhere, which go in with true. If the chain has no such item, the answer
    // is a null object.
    result.SetObject(record.head != nullptr ? record.head->FindInChain(code, code) : nullptr, false);
    result.MakeIndependent();
    return 0;
}

// A request of a group of the owner: member 0 is the group's item in the
// request's chain, the rest the group's own answers.
int16_t AnswerToolbarGroup(MemberGroup& group, NotationItem* owner, int16_t code1, int16_t member,
                           int16_t code3, NotationCallRecord& record, ValueCell& result) {
    // Only a plain request, with code3 zero, is answered from the chain. Member 0 with another
    // code3 goes to the group like the other members.
    if (member == 0 && code3 == 0)
        return AnswerGroupInChain(code1, record, result);
    return AnswerMemberGroup(group, owner, code1, member, code3, record, result);
}

// The group of the code under a new item (owned, independent).
int16_t AnswerNewGroup(NotationItem* owner, int16_t code, NotationCallRecord& record, ValueCell& result) {
    // A missing group is treated as a failed allocation, not as an answer, so the code must be one
    // that the owner really has as a child. The caller in the record is dereferenced and must be
    // set.
    NotationItem* group = owner->FindChild(*record.caller, code, false);
    if (group == nullptr)
        FatalOutOfMemory();
    result.SetObject(group, true);
    result.MakeIndependent();
    return 0;
}

// 25 and 24 as the three kinds answer them: the item's number, and the
// group it is a member of under a new owner (made by makeOwner). None for
// the requests that are not theirs.
template <class MakeOwner>
std::optional<int16_t> AnswerNumberOrGroup(int16_t code1, int16_t c, bool plain, int16_t number,
                                           int16_t group, MakeOwner makeOwner, NotationCallRecord& record,
                                           ValueCell& result) {
    // Availability is answered before code3 is looked at, so it is 1 for either form of the
    // request that gets this far.
    if (c == RequestAvailable)
        return Integer(result, 1);
    // An empty optional tells the calling case to break and let the later code or NotationItem
    // answer.
    if (c != RequestRead || !plain)
        return std::nullopt;
    if (code1 == PropertyIdentText)
        return Integer(result, number);
    // The owner is made only on this path; reading the number builds no chain of items.
    return AnswerNewGroup(makeOwner(), group, record, result);
}

// Null is a normal result, for no host, for an area without a toolbar, and for numbers outside 1
// to 4. Number 0 is used on purpose by items that stand for no dock area.
ToolbarPart* DockPart(int16_t number) {
    ToolbarHost* host = ProgramToolbarHost();
    return host != nullptr && number >= FirstDockArea && number <= LastDockArea ? host->ToolbarAt(number)
                                                                                : nullptr;
}

// ---------------------------------------------------------------------------
// The toolbar hosts (group 653 of the application item)

class ToolbarHostsGroup : public MemberGroup {
public:
    int32_t MemberKind() const override { return NotationToolbarHostKind; }
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberNext;
    }
    bool AnswerAttribute(int16_t member, int16_t code3, ValueCell& result) override {
        // A host by name is found, but not offered.
        if (member != MemberByName || code3 != RequestAvailable)
            return false;
        result.SetInteger(0);
        return true;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        bool ok = false;
        // The name is matched against the dock constants and the value behind it becomes the area
        // number, so ok tells only that a constant was recognised, and Member still tests the
        // range.
        const int32_t number = name.ConstantValueOf(FirstDockConstant, LastDockConstant, ok);
        return ok ? Member(number) : nullptr;
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override { return Member(number); }
    NotationItem* First(NotationCallRecord&) override { return Member(FirstDockArea); }
    // The walk ends by itself: after area 4 the number is 5, for which Member gives null. The cast
    // needs an item that this group made.
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        return Member(static_cast<ToolbarHostItem*>(member)->Number() + 1);
    }

private:
    static NotationItem* Member(int32_t number) {
        // The range is tested on the full 32-bit number before it is narrowed. The other way
        // round, 65537 would be cut to 1 and be taken for the first area.
        if (number < FirstDockArea || number > LastDockArea)
            return nullptr;
        ToolbarItemState state;
        state.m_number = static_cast<int16_t>(number);
        // The area's part may be null here. The item is made all the same, so the walk yields all
        // four areas, and the item's properties deal with the missing part.
        state.m_part = LinkTo(DockPart(state.m_number));
        return NewItem<ToolbarHostItem>(state);
    }
};

// 830: a toolbar named by argument 1 among all the host's toolbars.
int16_t AnswerToolbarOfAll(NotationItem* owner, int16_t code1, NotationCallRecord& record,
                           ValueCell& result) {
    String255 name;
    EvaluateCallArgumentAsText(owner, 1, record, name);
    ToolbarHost* host = ProgramToolbarHost();
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    // One call finds both the panel and the part it sits in, so the caller need not know the dock
    // area. Without a host, or with an unknown name, the request still counts as answered, with a
    // null object.
    if (host == nullptr || !host->FindPanelByName(name, part, panel)) {
        result.SetObject(nullptr, true);
        return 0;
    }
    // The new item is put under a copy of the group item the request came through. If the
    // request's chain has none, an equal group item is made over a copy of the owner's chain.
    NotationItem* parent = ChainFrom(record, code1);
    if (parent == nullptr)
        parent = MakePlainItem(code1, owner->CloneChain());
    const auto number = static_cast<int16_t>(part->FindPanelIdent(name));
    // The code is 0 and groupMember is true, which keeps the code at 0. With false,
    // MakeInstalledToolbarItem would turn it into the window toolbar member.
    result.SetObject(MakeInstalledToolbarItem(part, panel, number, parent, 0, true), true);
    return 0;
}

std::optional<int16_t> AnswerToolbarHosts(NotationItem* item, int16_t code1, int16_t code2, int16_t code3,
                                          NotationCallRecord& record, ValueCell& result) {
    // Member 830 is taken before the group because it searches the toolbars of all areas and its
    // answer is a toolbar, whereas the group's members are hosts.
    if (code2 == MemberByNameOfAll && code3 == 0)
        return AnswerToolbarOfAll(item, code1, record, result);
    ToolbarHostsGroup group;
    return AnswerMemberGroup(group, item, code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// The toolbars of a host's part (group 211)

class HostToolbarsGroup : public MemberGroup {
public:
    // The part may be null, for a host item without a toolbar. The finders test for that and then
    // find nothing.
    explicit HostToolbarsGroup(ToolbarPart* part) : m_part(part) {}
    int32_t MemberKind() const override { return NotationInstalledToolbarItem; }
    bool Handles(int16_t member) const override {
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberNext;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 text;
        name.FormatText(text, false);
        ToolbarHost* host = ProgramToolbarHost();
        ToolbarPart* part = nullptr;
        ToolbarPanel* panel = nullptr;
        // The host's search by name covers all its parts, and the ident is then asked of the part
        // where the panel was found.
        if (m_part == nullptr || host == nullptr || !host->FindPanelByName(text, part, panel))
            return nullptr;
        return Member(part->FindPanelIdent(text));
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        return m_part != nullptr && m_part->HasPanel(number) != 0 ? Member(number) : nullptr;
    }
    // StepPanel takes the ident by reference: '*' starts the walk and '/' goes on from the ident
    // passed in. The ident it leaves behind is the one the item is made for.
    NotationItem* First(NotationCallRecord&) override {
        int32_t ident = 0;
        return m_part != nullptr && m_part->StepPanel(ident, '*') != nullptr ? Member(ident) : nullptr;
    }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t ident = static_cast<InstalledToolbarItem*>(member)->Number();
        return m_part != nullptr && m_part->StepPanel(ident, '/') != nullptr ? Member(ident) : nullptr;
    }

private:
    NotationItem* Member(int32_t number) {
        // Ident 0 stands for no toolbar, so a lookup that gave 0 ends here as nothing found.
        if (number == 0)
            return nullptr;
        // The number is looked up in this part first and by key in the whole host only if that
        // fails. If neither has it, the item still comes into being with an empty panel link, and
        // requests that need the panel are then left to NotationItem.
        ToolbarPanel* panel = m_part->FindPanel(number);
        ToolbarPart* home = nullptr;
        if (panel == nullptr && ProgramToolbarHost() != nullptr)
            ProgramToolbarHost()->FindPanelByKey(number, home, panel);
        ToolbarItemState state;
        state.m_number = static_cast<int16_t>(number);
        state.m_panel = LinkTo(panel);
        state.m_part = LinkTo(m_part);
        return NewItem<InstalledToolbarItem>(state);
    }

    ToolbarPart* m_part;
};

// ---------------------------------------------------------------------------
// The controls of a toolbar (group 234), numbered by their lines

// Whether the line of the toolbar's items has a control.
bool LineHasControl(const ToolbarPanel& panel, int32_t line) {
    const ToolbarItemList& items = panel.Items();
    return line >= 1 && line <= items.RowCount() &&
           (panel.m_design != 0 || items.GetItemType(line) != ToolbarSeparator);
}

class ToolbarControlsGroup : public MemberGroup {
public:
    ToolbarControlsGroup(ToolbarPart* part, ToolbarPanel* panel) : m_part(part), m_panel(panel) {}
    int32_t MemberKind() const override { return NotationToolbarControlItem; }
    // A toolbar that is gone or has no lines handles no members. The finders below use m_panel
    // without a test, so they may be called only after this has said yes.
    bool Handles(int16_t member) const override {
        if (m_panel == nullptr || m_panel->Items().RowCount() == 0)
            return false;
        return member == MemberByName || member == MemberByNumber || member == MemberFirst ||
               member == MemberNext;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 text;
        name.FormatText(text, false);
        // The result needs no test of its own, since Member turns a line outside the list, 0
        // included, into null.
        return Member(m_panel->FindItemByName(text));
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        return number >= 1 && number <= m_panel->Items().RowCount() ? Member(number) : nullptr;
    }
    NotationItem* First(NotationCallRecord&) override {
        int32_t row = 0;
        return Member(m_panel->StepItem(row, '*') != 0 ? row : 0);
    }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        int32_t row = static_cast<ToolbarControlItem*>(member)->Number();
        return Member(m_panel->StepItem(row, '/') != 0 ? row : 0);
    }

private:
    NotationItem* Member(int32_t line) {
        // This test serves all the finders and also comes before the cast to 16 bits. It does not
        // ask whether the line has a control, so a separator line can get an item too.
        if (line < 1 || line > m_panel->Items().RowCount())
            return nullptr;
        ToolbarItemState state;
        state.m_number = static_cast<int16_t>(line);
        state.m_panel = LinkTo(m_panel);
        state.m_part = LinkTo(m_part);
        return NewItem<ToolbarControlItem>(state);
    }

    ToolbarPart* m_part;
    ToolbarPanel* m_panel;
};

// The panels of the part laid out again after a change of button size,
// end to end from the start.
void RebuildPanels(ToolbarPart& part, bool large) {
    // Each Rebuild gets the position that the one before returned, and so the panels close up
    // without gaps or overlaps whatever their new lengths are.
    int16_t position = 0;
    for (VisualObject* child = part.FirstChild(); child != nullptr; child = child->m_nextSibling) {
        if (child->m_kindCode != ToolbarPanelKind)
            continue;
        auto* panel = static_cast<ToolbarPanel*>(child);
        // The item list must have the new button size before Rebuild runs, because the panel is
        // laid out from it.
        panel->Items().SetLargeButtons(large);
        position = panel->Rebuild(position);
    }
}

// 212 of a window's toolbar: the window's setting takes the large-buttons
// bit, the window grows by what the larger toolbar takes (a height on the
// top or bottom, a width on the left or right), and the part and its
// toolbars are laid out again.
bool SetWindowToolbarLarge(ToolbarPart& part, bool large) {
    // Only a part whose parent is a container can be changed. The false becomes 0 in the answer to
    // the assignment.
    auto* window = dynamic_cast<ContainerObject*>(part.m_parent);
    if (window == nullptr)
        return false;
    // An unchanged setting counts as success but must stop here. Otherwise switching large buttons
    // on twice would make the window grow by 13 or 26 twice.
    if (part.LargeButtons() == large)
        return true;
    // Only the top bit changes and the rest of the setting stays: 0x03 becomes 0x83 with large
    // buttons and 0x03 again without them.
    window->m_toolbarSetting = static_cast<uint8_t>(large ? window->m_toolbarSetting | LargeButtonsBit
                                                          : window->m_toolbarSetting & ~LargeButtonsBit);
    const int16_t side = part.Side();
    const int16_t sign = large ? 1 : -1;
    const bool across = side == ToolbarSideTop || side == ToolbarSideBottom;
    // With the toolbar on top, a bottom edge at 300 moves to 313 for large buttons and back to 300
    // for small ones. On a side, a right edge at 300 moves to 326. The top left corner stays in
    // place.
    auto grow = [&](Rect& rect) {
        if (across)
            rect.bottom = static_cast<int16_t>(rect.bottom + sign * LargeGrowthAcross);
        else
            rect.right = static_cast<int16_t>(rect.right + sign * LargeGrowthAlong);
    };
    NativeWindow* native = window->m_nativeWindow;
    // A window without a native window has no bounds to change; its setting and the layout of its
    // part are still brought up to date.
    if (native != nullptr) {
        Rect bounds;
        native->GetBounds(bounds);
        grow(bounds);
        native->SetBoundsIfChanged(bounds);
    }
    // The order matters: the window has its new size and the part its new flag before the part's
    // rectangle is asked for, and the panels are rebuilt only once the part has that rectangle.
    part.m_largeButtons = large ? 1 : 0;
    Rect partRect;
    window->GetPartRect(PartToolbar, partRect);
    part.SetRect(partRect);
    RebuildPanels(part, large);
    window->Invalidate(true, true);
    if (native != nullptr)
        native->Update();
    return true;
}

} // namespace

// The pointer may be stale, so it is not dereferenced here; IsVisualObject judges it by address
// and serial together. The result must be used at once and not kept, as a later request may find
// the object gone.
void* LiveToolbarObject(const ToolbarObjectLink& link) {
    return link.object != nullptr && VisualObject::IsVisualObject(link.object, link.serial) ? link.object
                                                                                            : nullptr;
}

// ---------------------------------------------------------------------------
// Toolbar host items

ToolbarHostItem::ToolbarHostItem(const ToolbarItemState& state)
    : ToolbarObjectItem(NotationToolbarHostKind, &HostTable(), state) {}

// Without a parent, the full chain is built: the application item, the hosts group under it, then
// this item. Number 0 is allowed and gives a host item with no part.
NotationItem* MakeToolbarHostItem(int16_t number, NotationItem* parent, int16_t code) {
    ToolbarItemState state;
    state.m_number = number;
    state.m_part = LinkTo(DockPart(number));
    if (parent == nullptr) {
        parent = MakePlainItem(GroupToolbarHosts, MakeApplicationItem(nullptr));
    }
    return ToolbarHostItem::Make(state, code, parent);
}

int16_t ToolbarHostItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    ToolbarPart* part = Part();
    // The group is handled before the test of code3 because its requests carry member codes in
    // code2 and may use other values of code3.
    if (code1 == GroupHostToolbars) {
        HostToolbarsGroup group(part);
        return AnswerToolbarGroup(group, this, code1, code2, code3, record, result);
    }
    // From here on code3 is either 0, a plain request, or RequestAvailable. The first switch sees
    // both forms; the second is reached only by plain requests.
    if (code3 != 0 && code3 != RequestAvailable)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const int16_t c = code2;
    const bool plain = code3 == 0;
    switch (code1) {
    case PropertyNewItem:
        if (c != RequestRead || !plain)
            break;
        // The new item keeps the number and the code but gets a freshly built chain above it, not
        // a copy of this item's parents.
        result.SetObject(MakeToolbarHostItem(m_number, nullptr, Code()), true);
        return 0;
    case PropertyName:
        if (c != RequestRead || !plain)
            break;
        {
            String255 name;
            int16_t n = 0;
            // The name is that of the dock constant whose value equals the area number. A number
            // that no constant has is written out in digits.
            if (FindConstantByValue(FirstDockConstant, LastDockConstant, m_number, n))
                ConstantName(n, name);
            else
                IntegerToText(m_number, name);
            SetTextResult(result, name);
        }
        return 0;
    case PropertyIdentText:
    case PropertyGroupOf:
        if (auto answer = AnswerNumberOrGroup(
                code1, c, plain, m_number, GroupToolbarHosts, [] { return MakeApplicationItem(nullptr); },
                record, result))
            return *answer;
        break;
    default:
        break;
    }
    if (!plain)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    switch (code1) {
    case PropertyDropFlag:
        // The flag belongs to a real dock area, so an item with number 0 is treated as if it had
        // no part.
        if (part == nullptr || m_number == 0)
            break;
        if (c == RequestRead)
            return Integer(result, part->m_acceptsPanels == 1 ? 1 : 0);
        if (c == RequestAssign) {
            // The assignment answers 1 because the part took the value, whichever value that was.
            // The answer tells of success and is not the new state.
            part->m_acceptsPanels = ArgumentIsOne(this, record) ? 1 : 0;
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        break;
    case PropertyLargeButtons:
        if (part == nullptr)
            break;
        if (c == RequestRead)
            return Integer(result, part->m_largeButtons);
        if (c == RequestAssign) {
            part->SetLargeButtons(ArgumentIsOne(this, record));
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        break;
    case PropertyShown:
        if (c == RequestMayAssign)
            return Integer(result, 1);
        if (c == RequestRead) {
            // Without a part the result stays as it was given.
            if (part != nullptr)
                result.SetInteger(part->IsShown() ? 1 : 0);
            return 0;
        }
        if (c == RequestAssign) {
            ToolbarHost* host = ProgramToolbarHost();
            if (part == nullptr || host == nullptr)
                return Integer(result, 0);
            // Any nonzero argument shows the toolbar. The host is told the area number and not the
            // part, and without either of them the answer is 0.
            if (EvaluateCallArgumentAsInteger(this, 1, record) != 0)
                host->ShowToolbar(m_number);
            else
                host->HideToolbar(m_number);
            return Integer(result, 1);
        }
        break;
    default:
        break;
    }
    // An assignment gets here only when there was no part to take it. It is answered with 0, for
    // not done, and not passed to NotationItem.
    if (c == RequestAssign && (code1 == PropertyDropFlag || code1 == PropertyLargeButtons))
        return Integer(result, 0);
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Installed toolbar items

InstalledToolbarItem::InstalledToolbarItem(const ToolbarItemState& state)
    : ToolbarObjectItem(NotationInstalledToolbarItem,
                        &ToolbarTable(Live<ToolbarPart>(state.m_part) != nullptr &&
                                      Live<ToolbarPart>(state.m_part)->IsWindowPart()),
                        state) {}

// An item with code 0 that is not a group member gets the code of a window's toolbar. Without a
// parent, the item is put under the toolbars group of a host item with number 0, which stands for
// no dock area.
NotationItem* MakeInstalledToolbarItem(ToolbarPart* part, ToolbarPanel* panel, int16_t number,
                                       NotationItem* parent, int16_t code, bool groupMember) {
    ToolbarItemState state;
    state.m_number = number;
    state.m_panel = LinkTo(panel);
    state.m_part = LinkTo(part);
    if (code == 0 && !groupMember)
        code = MemberWindowToolbar;
    if (parent == nullptr)
        parent = MakePlainItem(GroupHostToolbars, MakeToolbarHostItem(0, nullptr, 0));
    return InstalledToolbarItem::Make(state, code, parent);
}

// The same item kind serves docked toolbars and a window's own one, and windowPart decides which
// properties apply. The part and panel are looked up afresh from the links for each request, and
// either may be null.
int16_t InstalledToolbarItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                             NotationCallRecord& record, ValueCell& result) {
    ToolbarPart* part = Part();
    ToolbarPanel* panel = Panel();
    const bool windowPart = part != nullptr && part->IsWindowPart();
    if (code1 == GroupToolbarControls) {
        ToolbarControlsGroup group(part, panel);
        return AnswerToolbarGroup(group, this, code1, code2, code3, record, result);
    }
    if (code3 != 0 && code3 != RequestAvailable)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const int16_t c = code2;
    const bool plain = code3 == 0;
    switch (code1) {
    case PropertyNewItem:
        if (c != RequestRead || !plain)
            break;
        {
            // The parents are copied because the new item needs a chain of its own; this item
            // keeps the one it has.
            NotationItem* parent = Parent() != nullptr ? Parent()->CloneChain() : nullptr;
            result.SetObject(
                MakeInstalledToolbarItem(part, panel, m_number, parent, MemberWindowToolbar, false), true);
        }
        return 0;
    case PropertyName:
        if (c != RequestRead || !plain)
            break;
        // A window's toolbar is called by the name of the property that leads to it. A docked one
        // has its panel's name or, if that is empty or the panel is gone, its number in digits.
        if (windowPart) {
            String255 name;
            GetPropertyName(MemberWindowToolbar, name);
            SetTextResult(result, name);
        } else if (panel != nullptr && panel->Name().Length() != 0) {
            SetTextResult(result, panel->Name());
        } else {
            SetText(result, std::to_string(m_number));
        }
        return 0;
    case PropertyClassOf:
    case PropertyLibraryOf: {
        if (c != RequestRead || !plain || panel == nullptr)
            break;
        Library* library = panel->GetLibrary();
        // The library or class may no longer exist although the panel does, so this is tested
        // before the library is asked for the item's type. If the test fails, the request goes on
        // to NotationItem.
        if (!IsLiveClass(library, panel->m_classItem))
            break;
        int32_t type = 0;
        library->GetItemType(panel->m_classItem, type);
        result.SetObject(code1 == PropertyLibraryOf
                             ? MakeLibraryItem(*record.caller, library, nullptr, 0)
                             : MakeClassItem(*record.caller, library, panel->m_classItem, type, nullptr, 0),
                         true);
        result.MakeIndependent();
        return 0;
    }
    case PropertyIdentText:
    case PropertyGroupOf: {
        // The side of a docked part serves as its dock area number. For a window's toolbar, or
        // without a part, it is 0, and the group is then offered under a host item that has no
        // area.
        const int16_t side = part != nullptr && !windowPart ? part->Side() : 0;
        if (auto answer = AnswerNumberOrGroup(
                code1, c, plain, m_number, GroupHostToolbars,
                [side] { return MakeToolbarHostItem(side, nullptr, 0); }, record, result))
            return *answer;
        break;
    }
    case MemberByNumber: {
        if (!plain)
            break;
        // This turns the item itself to another toolbar of the same part and then breaks, so that
        // NotationItem finishes the request with the new number. A number the part does not have
        // leaves the item as it was.
        const int32_t number = EvaluateCallArgumentAsInteger(this, 1, record);
        if (part != nullptr && part->HasPanel(number) != 0) {
            m_number = static_cast<int16_t>(number);
            m_panel = LinkTo(part->FindPanel(number));
        }
        break;
    }
    default:
        break;
    }
    if (!plain)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    switch (code1) {
    case PropertyLargeButtons:
        // Past this test the part cannot be null, since windowPart is true only for a live part.
        // It may therefore be used below without another check.
        if (!windowPart)
            break;
        if (c == RequestRead)
            return Integer(result, part->m_largeButtons);
        if (c == RequestAssign) {
            // Exactly one argument is needed here, while the flags below take one or more. With
            // any other count nothing is evaluated or changed.
            if (GetCallArgumentCount(record) != 1)
                return Integer(result, 0);
            return Integer(result, SetWindowToolbarLarge(*part, ArgumentIsOne(this, record)) ? 1 : 0);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        break;
    case PropertyCanFloat:
    case PropertyTips: {
        // Tips need only the panel and work for both kinds of toolbar. Floating makes sense only
        // for a docked one, so it also needs a part that is not a window's.
        if (panel == nullptr || (code1 == PropertyCanFloat && (part == nullptr || windowPart)))
            break;
        // The reference binds to the chosen field of the panel, so that reading and assigning are
        // written once for both properties.
        uint8_t& flag = code1 == PropertyCanFloat ? panel->m_canFloat : panel->m_tips;
        if (c == RequestRead)
            return Integer(result, flag);
        if (c == RequestAssign) {
            if (GetCallArgumentCount(record) < 1)
                return Integer(result, 0);
            flag = ArgumentIsOne(this, record) ? 1 : 0;
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        break;
    }
    case PropertyFloating:
    case PropertyClassNumber:
        if (panel == nullptr || windowPart)
            break;
        if (c == RequestRead)
            return Integer(result, code1 == PropertyFloating ? panel->m_floating : panel->m_classItem);
        // These two can only be read. The question whether they may be assigned gets 0, and an
        // attempt to assign goes on to NotationItem.
        if (c == RequestMayAssign)
            return Integer(result, 0);
        break;
    case PropertyShown:
        if (panel == nullptr || windowPart)
            break;
        if (c == RequestRead)
            return Integer(result, panel->IsVisible() ? 1 : 0);
        if (c == RequestAssign) {
            panel->SetVisible(EvaluateCallArgumentAsInteger(this, 1, record) != 0, true);
            panel->Invalidate(true, true);
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        break;
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Toolbar control items

ToolbarControlItem::ToolbarControlItem(const ToolbarItemState& state)
    : ToolbarObjectItem(NotationToolbarControlItem, &ControlTable(), state) {}

// A control item made without a parent gets the whole chain: its toolbar, numbered by the panel's
// field id, and the controls group between them. A null panel gives a toolbar item numbered 0.
NotationItem* MakeToolbarControlItem(ToolbarPart* part, ToolbarPanel* panel, int16_t number,
                                     NotationItem* parent, int16_t code) {
    ToolbarItemState state;
    state.m_number = number;
    state.m_panel = LinkTo(panel);
    state.m_part = LinkTo(part);
    if (parent == nullptr) {
        const int16_t ident = panel != nullptr ? static_cast<int16_t>(panel->m_fieldId) : 0;
        parent = MakePlainItem(GroupToolbarControls,
                               MakeInstalledToolbarItem(part, panel, ident, nullptr, 0, false));
    }
    return ToolbarControlItem::Make(state, code, parent);
}

// Turns the item's line into the control object on the panel. Null is a usual result, for a panel
// that is gone, a line out of range, or a separator outside design, and callers have to expect it.
VisualObject* FindToolbarControlObject(ToolbarControlItem& item) {
    ToolbarPanel* panel = item.Panel();
    if (panel == nullptr || !LineHasControl(*panel, item.Number()))
        return nullptr;
    // Controls are numbered among the lines that make one.
    const int32_t ident = panel->m_design != 0 ? item.Number() : panel->ControlCount(item.Number());
    for (VisualObject* child = panel->FirstChild(); child != nullptr; child = child->m_nextSibling)
        if (child->m_fieldId == ident)
            return child;
    return nullptr;
}

// The item keeps a line number, while the work is done on two things: the stored list of items and
// the live control on the panel. Several properties change both, and then they must be kept in
// step. A line can be in the list without having a control, so control, button and field may all
// be null.
int16_t ToolbarControlItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                           NotationCallRecord& record, ValueCell& result) {
    ToolbarPanel* panel = Panel();
    ToolbarPart* part = Part();
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    const int16_t c = code2;
    VisualObject* control = FindToolbarControlObject(*this);
    // The casts also work on a null control, so a null button or field means that the line has no
    // control or one of another kind. The cases below need only that one test.
    auto* button = dynamic_cast<ToolbarButton*>(control);
    auto* field = dynamic_cast<ToolbarField*>(control);
    ToolbarItem entry;
    // The entry is cleared first because the name is read from it even when the panel is gone. An
    // empty name then leads to the line number in digits.
    entry.Init();
    if (panel != nullptr)
        panel->ReadItem(m_number, entry);
    const int32_t line = m_number;
    switch (code1) {
    case PropertyNewItem:
        if (c != RequestRead)
            break;
        {
            NotationItem* parent = Parent() != nullptr ? Parent()->CloneChain() : nullptr;
            result.SetObject(MakeToolbarControlItem(part, panel, m_number, parent, Code()), true);
        }
        return 0;
    case PropertyName:
        if (c != RequestRead)
            break;
        if (entry.name.Length() != 0)
            SetTextResult(result, entry.name);
        else
            SetText(result, std::to_string(m_number));
        return 0;
    case PropertyIdentText:
    case PropertyGroupOf: {
        // The toolbar is known by its panel's field id, which becomes the number of the new owner
        // item; without a panel it is 0.
        const auto ident = static_cast<int16_t>(panel != nullptr ? panel->m_fieldId : 0);
        if (auto answer = AnswerNumberOrGroup(
                code1, c, true, m_number, GroupToolbarControls,
                [&] { return MakeInstalledToolbarItem(part, panel, ident, nullptr, 0, false); }, record,
                result))
            return *answer;
        break;
    }
    case MemberByNumber: {
        const int32_t number = EvaluateCallArgumentAsInteger(this, 1, record);
        m_number = panel != nullptr && number >= 1 && number <= panel->Items().RowCount()
                       ? static_cast<int16_t>(number)
                       : 0;
        break;
    }
    default:
        break;
    }
    // The properties below read or change the panel's list, so without a panel they are all left
    // to NotationItem.
    if (panel == nullptr)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    ToolbarItemList& items = panel->Items();
    switch (code1) {
    case PropertyIcon:
        if (c == RequestRead)
            return Integer(result, button != nullptr ? button->IconId() : 0);
        if (c == RequestAssign) {
            if (button == nullptr)
                return Integer(result, 0);
            const int32_t icon = EvaluateCallArgumentAsInteger(this, 1, record);
            // The icon is set on the button and also stored in the item list. With only the first,
            // the list would still hold the old icon the next time the toolbar is built from it.
            button->SetIcon(icon, true);
            items.SetItemNumber(line, static_cast<int16_t>(icon));
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, button != nullptr ? 1 : 0);
        break;
    case PropertyChecked:
        if (c == RequestRead)
            return Integer(result, button != nullptr && button->IsChecked() ? 1 : 0);
        if (c == RequestAssign) {
            if (button == nullptr)
                return Integer(result, 0);
            // The check mark is put on the button alone; the item list is not changed by it.
            button->SetChecked(ArgumentIsOne(this, record));
            return Integer(result, 1);
        }
        if (c == RequestMayAssign)
            return Integer(result, button != nullptr ? 1 : 0);
        break;
    case PropertyNumber:
        if (c == RequestRead)
            return Integer(result, m_number);
        if (c == RequestMayAssign)
            return Integer(result, 0);
        break;
    case PropertyItemType:
        if (c == RequestRead)
            return Integer(result, entry.type);
        if (c == RequestMayAssign)
            return Integer(result, 0);
        break;
    case PropertyMethodText:
    case PropertyListName:
    case PropertyCaption: {
        // The three texts differ only in their column of the item list, so reading is shared, and
        // it works for a line that has no control.
        const int16_t column = code1 == PropertyMethodText ? ToolbarColumnMethod
                               : code1 == PropertyListName ? ToolbarColumnListName
                                                           : ToolbarColumnText;
        if (c == RequestRead) {
            String255 text;
            items.GetItemText(line, column, text);
            SetTextResult(result, text);
            return 0;
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        if (c != RequestAssign)
            break;
        String255 text;
        EvaluateCallArgumentAsText(this, 1, record, text);
        // An empty text is never taken. A method text is accepted on any line, a list name only
        // where there is a list field, and a caption only on a button and up to 80 characters. The
        // branches below rely on this and use field and button without a test.
        const bool taken =
            text.Length() != 0 &&
            (code1 == PropertyMethodText || (code1 == PropertyListName && field != nullptr) ||
             (code1 == PropertyCaption && button != nullptr && text.Length() <= LongestCaption));
        if (!taken)
            return Integer(result, 0);
        items.SetItemText(line, column, text);
        if (code1 == PropertyMethodText) {
            // The control runs what the new text names.
            if (ToolbarControl* runs = control != nullptr ? AsToolbarControl(control) : nullptr) {
                // The entry read at the start still holds the old method text. It has to be read
                // again after SetItemText, or the control would go on with the old method.
                panel->ReadItem(line, entry);
                runs->SetMethodAddress(ResolveItemMethod(entry, panel->GetLibrary()));
            }
        } else if (code1 == PropertyListName) {
            // The live field is bound to the new list at once, with the panel's library, so that
            // it shows what the item list now names.
            field->BindList(text, panel->GetLibrary());
            field->Invalidate(true, false);
        } else if (code1 == PropertyCaption) {
            button->SetText(text, false);
            // The new text can need another amount of room, so the button is laid out again before
            // it is redrawn.
            button->Relayout();
            button->Invalidate(true, false);
        }
        return Integer(result, 1);
    }
    case PropertyLineText:
        // The calculation a list field shows its lines through.
        if (c == RequestRead) {
            if (field == nullptr)
                return Integer(result, 0);
            SetTextResult(result, field->LineCalculationText());
            return 0;
        }
        if (c == RequestMayAssign)
            return Integer(result, field != nullptr ? 1 : 0);
        if (c == RequestAssign) {
            if (field == nullptr)
                return Integer(result, 0);
            String255 text;
            EvaluateCallArgumentAsText(this, 1, record, text);
            // The text goes to the field alone and is not stored in the item list.
            field->LoadList(text);
            return Integer(result, 1);
        }
        break;
    case PropertyTip: {
        ToolbarControl* tipped = control != nullptr ? AsToolbarControl(control) : nullptr;
        if (c == RequestRead) {
            CountedText<LongestCaption> tip;
            if (tipped != nullptr)
                tipped->GetTip(tip);
            // Controls hold their tips in the Windows character set, while notation texts use the
            // stored one. The tip is converted on the way out here and the other way when it is
            // assigned. Without a control the answer is an empty text.
            WindowsToStoredTable().TranslateBytes(tip.Text(), tip.Length());
            SetTextResult(result, tip);
            return 0;
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        if (c != RequestAssign)
            break;
        if (tipped == nullptr)
            return Integer(result, 0);
        String255 text;
        EvaluateCallArgumentAsText(this, 1, record, text);
        // The text is cut before it is converted, so a text of 100 characters keeps its first 80
        // and only those are translated.
        if (text.Length() > LongestCaption)
            text.SetLength(LongestCaption);
        StoredToWindowsTable().TranslateBytes(text.Text(), text.Length());
        tipped->SetTip(text);
        // The docks are placed again only for a docked toolbar; a window's toolbar is not the
        // host's to lay out.
        if (ToolbarHost* host = ProgramToolbarHost();
            host != nullptr && part != nullptr && !part->IsWindowPart())
            host->PlaceDocks();
        return Integer(result, 1);
    }
    case PropertyDisabled:
        if (c == RequestRead)
            return Integer(result, control != nullptr && control->IsDisabled() ? 1 : 0);
        if (c == RequestMayAssign)
            return Integer(result, 1);
        if (c != RequestAssign)
            break;
        if (GetCallArgumentCount(record) < 1)
            return Integer(result, 0);
        {
            const bool disabled = EvaluateCallArgumentAsInteger(this, 1, record) != 0;
            if (m_number == 0) {
                panel->SetAllDisabled(disabled);
                panel->Invalidate(true, false);
                return Integer(result, 1);
            }
            if (control == nullptr)
                return Integer(result, 0);
            control->SetDisabled(disabled);
            control->Invalidate(true, false);
            return Integer(result, 1);
        }
    case PropertyCurrentLine:
        // Without a list field the answer is 0 to every request, the question whether it may be
        // assigned included.
        if (field == nullptr)
            return Integer(result, 0);
        if (c == RequestRead) {
            // The number starts at -1, which is the answer if the field reports no line. The text
            // is fetched only because the call asks for it.
            int32_t current = -1;
            String255 text;
            field->GetSelectedLine(current, text);
            return Integer(result, current);
        }
        if (c == RequestMayAssign)
            return Integer(result, 1);
        if (c == RequestAssign) {
            const int32_t wanted = EvaluateCallArgumentAsInteger(this, 1, record);
            field->SelectLine(wanted);
            // The field's own record of the line is set before OnDataChanged, so that whatever
            // runs on the change already finds the wanted line there. Redrawing comes last.
            field->m_selectedLine = wanted;
            field->OnDataChanged(false);
            field->Invalidate(true, false);
            return Integer(result, 1);
        }
        break;
    default:
        break;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// The toolbar of a window

int16_t AnswerWindowToolbar(WindowInstance& window, NotationItem* item, int16_t code2, int16_t code3,
                            NotationCallRecord& record, ValueCell& result) {
    // The call names NotationItem and so passes by the item's own override. Only a plain read is
    // answered here.
    if (code2 != RequestRead || code3 != 0)
        return item->NotationItem::InvokeProperty(MemberWindowToolbar, code2, code3, record, result);
    auto* part = static_cast<ToolbarPart*>(window.m_toolbarPart);
    ToolbarPanel* panel = nullptr;
    // The first child that is a toolbar panel is taken as the window's toolbar, and the loop stops
    // there; children of other kinds are passed over.
    if (part != nullptr)
        for (VisualObject* child = part->FirstChild(); child != nullptr && panel == nullptr;
             child = child->m_nextSibling)
            if (child->m_kindCode == ToolbarPanelKind)
                panel = static_cast<ToolbarPanel*>(child);
    // A window without a toolbar part answers with a null object. A part without a panel still
    // gives an item, numbered 0, which can answer what needs only the part, such as large buttons.
    if (part == nullptr) {
        result.SetObject(nullptr, true);
        return 0;
    }
    const auto number = static_cast<int16_t>(panel != nullptr ? panel->m_fieldId : 0);
    // The window's item becomes the parent through a copy of its chain, so that the result does
    // not depend on the item asked.
    result.SetObject(
        MakeInstalledToolbarItem(part, panel, number, item->CloneChain(), MemberWindowToolbar, false), true);
    return 0;
}

// Ties the hosts group to the application item kind. From then on its requests reach
// AnswerToolbarHosts, and the toolbars and controls below are reached from the items that it
// makes.
void RegisterToolbarItems() {
    ItemKinds().RegisterKindGroup(NotationApplicationItem, GroupToolbarHosts, &AnswerToolbarHosts);
}
