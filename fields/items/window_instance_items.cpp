/*
 * Answers notation requests on open windows and the fields in them. Window and field items hold a
 * pointer with its serial number and check it through LiveWindow before they use the window.
 * InvokeProperty takes identity, type, class, container and group requests itself and hands the
 * rest to the shared get and set functions, or to the base item when no window is there. Field
 * requests read the window's working copy of its class through an iterator. Two member groups walk
 * and change the fields of a window and the open windows of the root; the registration at the end
 * ties the root's codes to their makers.
 */
#include "fields/items/window_instance_items.h"

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/items/button_strip_items.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/instance_properties.h"
#include "fields/items/toolbar_items.h"
#include "fields/items/menu_items.h"
#include "library/store/library.h"
#include "method/text/class_names.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/member_groups.h"
#include "notation/core/notation_state.h"
#include "notation/items/class_child_chain.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/root_item.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

namespace {

// Some numbers, such as 401 to 404, 409, 410 and 464, stand in both lists. Each kind has its own
// table, so a number added for windows has to be added to the field list as well if fields are to
// have it.
constexpr int16_t WindowNumbers[] = {400, 401, 402, 403, 404, 405, 406, 407, 408, 426, 409,
                                     410, 416, 417, 104, 151, 152, 154, 509, 427, 428, 429,
                                     498, 499, 430, 424, 464, 800, 230, 111, 811, 653, 0};
constexpr int16_t FieldNumbers[] = {500, 501, 502, 503, 504, 505, 440, 441, 442, 401, 402, 403, 404, 443, 444,
                                    445, 446, 506, 448, 409, 410, 449, 450, 451, 452, 453, 454, 455, 471, 472,
                                    473, 474, 475, 476, 477, 478, 493, 479, 480, 481, 482, 483, 484, 512, 513,
                                    485, 486, 487, 488, 489, 515, 516, 517, 456, 457, 458, 459, 460, 461, 462,
                                    463, 464, 416, 465, 466, 467, 468, 417, 469, 470, 507, 508, 509, 510, 511,
                                    519, 720, 721, 722, 723, 518, 514, 439, 250, 494, 724, 725, 726, 0};

const PropertyTable& WindowTable() {
    // The table is built on the first call and lives as long as the program, so items can keep a
    // plain pointer to it.
    static const PropertyTable table = MakeKindPropertyTable(WindowNumbers);
    return table;
}
const PropertyTable& FieldTable() {
    static const PropertyTable table = MakeKindPropertyTable(FieldNumbers);
    return table;
}

// As second code this asks whether a property can be had: the container and ident branches below
// answer it with 1 instead of the value.
constexpr int16_t RequestAvailable = 11;
constexpr int16_t PropertyNewItem = 19, PropertyClassOf = 20, PropertyLibraryOf = 21, PropertyContainer = 24,
                  PropertyParentOf = 23, PropertyFieldMethod = 18;
constexpr int16_t GroupWindowInstances = 70;
constexpr int16_t GroupFields = 151, GroupBackground = 152;
constexpr int16_t RootCurrentField = 62, RootWindowOfClass = 66, RootFrontWindow = 76;
// The three add codes 44 to 46 are handled as one range by the open windows group, so MemberAdd
// and MemberAddAfter must stay its two ends.
constexpr int16_t MemberAdd = 44, MemberAddAfter = 46, MemberRemove = 49;
constexpr int32_t TextOpenWindowDescription = 916, TextCloseWindowDescription = 917;
// Numbers below this are taken as order numbers of fields, numbers from it upwards as idents: 3 is
// an order number, 1000 an ident.
constexpr int32_t FirstIdentNumber = 1000;
// The highest field index, 16383, for which a field method item is made; a higher index gets none.
constexpr int16_t LastFieldIndex = 0x3FFF;

// The pointer may be stale, so it goes to the check together with its serial before anything is
// read through it.
bool IsLiveWindow(VisualObject* window, uint32_t serial) {
    return window != nullptr && VisualObject::IsVisualObject(window, serial);
}

// An iterator over the window's working copy of its class, for one request.
class WorkingCopyIterator {
public:
    explicit WorkingCopyIterator(WindowInstance& window) {
        // CopyFrom reports success with 0. A failed copy leaves m_open false, and callers must ask
        // IsOpen before they seek.
        m_open = m_iterator.CopyFrom(window.WorkingCopy()) == 0;
    }
    // A copy can succeed and still have no content, so both are tested.
    bool IsOpen() const { return m_open && m_iterator.Content() != nullptr; }
    ClassObjectIterator& Iterator() { return m_iterator; }

private:
    ClassObjectIterator m_iterator;
    bool m_open = false;
};

// Gives 0 when the copy can't be opened, the index is 0 or no field is there. CurrentIndexIn
// relies on this: it makes no search for an ident of 0.
int32_t IdentOf(WindowInstance& window, int16_t index) {
    WorkingCopyIterator copy(window);
    if (!copy.IsOpen() || index == 0 || !copy.Iterator().SeekIndex(index))
        return 0;
    return copy.Iterator().CurrentFieldIdent();
}

void ClassNameOf(WindowInstance& window, CountedString& out) {
    // The name is emptied first, so a window without a class library gives an empty name and not
    // the text left from an earlier use.
    out.SetLength(0);
    if (window.ClassLibrary() != nullptr)
        window.ClassLibrary()->GetItemName(window.ClassItem(), out);
}

// The root's group of open windows under a new root.
NotationItem* WindowsGroup(const ItemAddress& caller) {
    // Each call builds a fresh root, so the group it gives shares no parent with an item made
    // before.
    NotationItem* root = MakeRootItem();
    NotationItem* group = root->FindChild(caller, GroupWindowInstances, false);
    if (group == nullptr)
        FatalOutOfMemory();
    return group;
}

// ---------------------------------------------------------------------------
// The fields groups of a window

class InstanceFieldsGroup : public MemberGroup {
public:
    // Opens one iterator over the working copy for the life of the group. With a null window, a
    // failed copy or no content m_open stays false and Handles then refuses each member code. The
    // group keeps a reference to the caller's address in the record, so it must not outlive the
    // request.
    InstanceFieldsGroup(WindowInstance* window, NotationItem* owner, bool background,
                        NotationCallRecord& record)
        : m_window(window), m_owner(owner), m_background(background), m_caller(*record.caller) {
        if (window != nullptr)
            m_open = m_iterator.CopyFrom(window->WorkingCopy()) == 0 && m_iterator.Content() != nullptr;
    }

    int32_t MemberKind() const override { return NotationFieldInstanceItem; }
    bool Handles(int16_t member) const override {
        if (!m_open)
            return false;
        // Search by name is left to the foreground group, since FindByName skips background
        // objects.
        if (member == MemberByName)
            return !m_background;
        return member == MemberByNumber || member == MemberFirst || member == MemberNext ||
               member == MemberRemove;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        // The window item gets no parent here and so hangs itself from a new group of open
        // windows; the fields group found under it then has a full path up to a root.
        NotationItem* window = MakeWindowInstanceItem(m_caller, m_window, nullptr, 0);
        NotationItem* group = window->FindChild(m_caller, groupCode, false);
        if (group == nullptr)
            FatalOutOfMemory();
        return group;
    }
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != NotationFieldInstanceItem)
            return false;
        // An item whose window was closed gives null here and so does not match the window of an
        // open group.
        return static_cast<FieldInstanceItem*>(item)->LiveWindow() == m_window;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 wanted;
        name.FormatText(wanted, false);
        // The iterator is shared by all methods of the group and may stand anywhere, so it is put
        // back to the start before the walk.
        m_iterator.SeekIndex(0);
        while (m_iterator.Next()) {
            // Fields inside a container belong to that container's own group and are passed over.
            // Of several fields with the same name the first in index order is found.
            if (m_iterator.IsBackgroundObject() || m_iterator.GetContainerNumber() != 0)
                continue;
            String255 found;
            m_iterator.GetFieldNameText(found);
            if (found.Length() == wanted.Length() && NamesEqual(found, wanted, true))
                return Member(m_iterator.CurrentIndex(), false);
        }
        return nullptr;
    }
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        if (number < 1 || !m_iterator.SeekFieldIdent(number) || m_iterator.GetContainerNumber() != 0)
            return nullptr;
        // The second argument records how the field was reached: for number 5 it is true and
        // WriteToken later writes the index, for number 1004 it is false and the ident is written.
        return Member(m_iterator.CurrentIndex(), number < FirstIdentNumber);
    }
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = static_cast<FieldInstanceItem*>(member)->CurrentIndex();
        // CurrentIndex looks the field up again by its ident, so the walk goes on from where the
        // field stands now. The test for 0 is needed because After(0) means the first member: a
        // field that is gone would otherwise start the walk over.
        return index != 0 ? After(index) : nullptr;
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = static_cast<FieldInstanceItem*>(member)->CurrentIndex();
        // The index is looked up afresh, then checked: a field that is gone (0) or one that lies
        // in a container is refused, and the window is asked to remove only what passes.
        if (index < 1 || !m_iterator.SeekIndex(index) || m_iterator.GetContainerNumber() != 0)
            return false;
        return m_window->RemoveField(index);
    }

private:
    // Finds the next field of this group behind the index given, where 0 stands for the place
    // before the first field. Both groups walk the same iterator and differ by the background
    // flag, so with fields 1 and 2 in the foreground and After(2) called on the foreground group,
    // later background objects are passed over and the answer is null.
    NotationItem* After(int16_t index) {
        if (index != 0 && !m_iterator.SeekIndex(index))
            return nullptr;
        if (index == 0)
            m_iterator.SeekIndex(0);
        while (m_iterator.Next())
            if (m_iterator.IsBackgroundObject() == m_background && m_iterator.GetContainerNumber() == 0)
                return Member(m_iterator.CurrentIndex(), false);
        return nullptr;
    }
    NotationItem* Member(int16_t index, bool byOrderNumber) {
        FieldInstanceItemState state;
        state.m_window = m_window;
        state.m_index = index;
        // The flag is taken from the index itself and not from the group, so it fits the field
        // however it was found.
        state.m_background = index > BackgroundIndexBase;
        auto* item = NewItem<FieldInstanceItem>(state);
        item->SetReachedByOrderNumber(byOrderNumber);
        return item;
    }

    WindowInstance* m_window;
    NotationItem* m_owner;
    bool m_background;
    const ItemAddress& m_caller;
    ClassObjectIterator m_iterator;
    bool m_open = false;
};

// ---------------------------------------------------------------------------
// The open windows of the root (group 70)

class OpenWindowsGroup : public MemberGroup {
public:
    OpenWindowsGroup(NotationItem* owner, NotationCallRecord& record)
        : m_owner(owner), m_caller(*record.caller) {}

    int32_t MemberKind() const override { return NotationWindowInstanceItem; }
    bool Handles(int16_t member) const override {
        // There is no access by number here. All three add codes are handled, but CanAdd accepts
        // just the plain one, since an open window has no position that could be chosen.
        return member == MemberByName || member == MemberFirst || member == MemberNext ||
               member == MemberRemove || (member >= MemberAdd && member <= MemberAddAfter);
    }
    // An open window is added by the name of its class: only at the end.
    int32_t AddArgumentCounts() const override { return 1; }
    bool AddNeedsPosition() const override { return false; }
    bool CanAdd(int16_t member) const override { return member == MemberAdd; }
    // The window of the named class: the open one brought to the front, else
    // a new one, which posts its class's method 0 and comes to the front. A
    // name that is no window class adds nothing.
    NotationItem* Add(NotationItem*, bool, int32_t first, NotationCallRecord& record) override {
        FullValueCell argument;
        EvaluateCallArgument(m_owner, first, record, argument);
        String255 name;
        argument.FormatText(name, false);
        // The text has been copied into name by now, so the argument's value can go before the
        // class is looked up.
        argument.Release();
        ResolvedClass found;
        int16_t number = 0;
        if (ResolveClassName(name, nullptr, 0, m_caller, found, number, false, false, WindowClassKind,
                             WindowClassKind) != 0 ||
            found.library == nullptr || found.classItem == 0)
            return nullptr;
        // The call gives back a status and no window, 0 being success, which is why the window is
        // then searched by its class.
        if (OpenWindowInstance(found.library, found.classItem) != 0)
            return nullptr;
        WindowInstance* window = FindOpenWindowOfClass(found.library, found.classItem);
        return window != nullptr ? Member(window) : nullptr;
    }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberRemove ? TextCloseWindowDescription : TextOpenWindowDescription;
    }
    NotationItem* MakeGroupItem(NotationItem*, int16_t, NotationCallRecord&) override {
        return WindowsGroup(m_caller);
    }
    bool IsOwnMember(NotationItem* item) const override {
        // Any live window counts as a member, whichever root its item hangs from, because the open
        // windows are the same for every root.
        return item != nullptr && item->Kind() == NotationWindowInstanceItem &&
               static_cast<WindowInstanceItem*>(item)->LiveWindow() != nullptr;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 wanted;
        name.FormatText(wanted, false);
        NativeWindow* cursor = nullptr;
        // A null cursor starts the walk and NextWindow moves it on. Native windows whose owner is
        // not a window instance are skipped.
        while (NativeWindow::NextWindow(cursor)) {
            WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
            if (window == nullptr)
                continue;
            String255 found;
            ClassNameOf(*window, found);
            if (found.Length() == wanted.Length() && NamesEqual(found, wanted, true))
                return Member(window);
        }
        return nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return After(nullptr); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        WindowInstance* window = static_cast<WindowInstanceItem*>(member)->LiveWindow();
        // A closed window must end the walk here: passed on as null it would mean the first window
        // and begin the walk again.
        return window != nullptr ? After(window) : nullptr;
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        WindowInstance* window = static_cast<WindowInstanceItem*>(member)->LiveWindow();
        // An instance may be without a native window; there is nothing to close then, and the
        // request fails.
        if (window == nullptr || window->m_nativeWindow == nullptr)
            return false;
        window->m_nativeWindow->Close(true);
        return true;
    }

private:
    // The open window after the one given (none: the first).
    NotationItem* After(WindowInstance* previous) {
        NativeWindow* cursor = nullptr;
        // Becomes true once the previous window has been met. With windows A, B, C and previous A,
        // the pass over A sets it and B is returned; after C the loop runs out and the answer is
        // null, as it also is when previous is no longer in the list.
        bool passed = previous == nullptr;
        while (NativeWindow::NextWindow(cursor)) {
            WindowInstance* window = AsWindowInstance(cursor->m_ownerObject);
            if (window == nullptr)
                continue;
            if (passed)
                return Member(window);
            passed = window == previous;
        }
        return nullptr;
    }
    static NotationItem* Member(WindowInstance* window) {
        // The serial is read now, while the window is known to live, so that LiveWindow can later
        // tell whether it was closed.
        WindowInstanceItemState state{window, window->Serial()};
        return NewItem<WindowInstanceItem>(state);
    }

    NotationItem* m_owner;
    const ItemAddress& m_caller;
};

std::optional<int16_t> AnswerOpenWindows(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                         NotationCallRecord& record, ValueCell& result) {
    // The group lives for this one request only and keeps nothing between two requests.
    OpenWindowsGroup group(root, record);
    return AnswerMemberGroup(group, root, code1, code2, code3, record, result);
}

// The running method's class, from the caller's address.
bool CallersClass(const ItemAddress& caller, Library*& library, int32_t& classItem) {
    VariableReference running;
    running.Init();
    running.SetAddress(caller);
    // Both results are cleared before the call, so an address without a class gives null and 0 and
    // the test below fails cleanly.
    library = nullptr;
    classItem = 0;
    running.GetLibraryItem(library, classItem);
    return library != nullptr && classItem != 0;
}

NotationItem* MakeCurrentField(const ItemAddress& caller, NotationItem* root, int16_t code) {
    VisualObject* field = CurrentField();
    WindowInstance* window = nullptr;
    // Climbs from the current field through its parents to the first window instance. With no
    // current field the loop does not run and window stays null.
    for (VisualObject* up = field; up != nullptr && window == nullptr; up = up->m_parent)
        window = AsWindowInstance(up);
    int16_t index = 0;
    if (window != nullptr && field != nullptr)
        index = window->OrderNumberOfField(*field);
    // Without a field in a window the request still gets an item: a plain one that carries the
    // code and hangs from the root.
    if (window == nullptr || index == 0)
        return MakePlainItem(code, root);
    return MakeFieldInstanceItem(caller, window, index, false, nullptr, code);
}

// Finds the open window of the class whose method is running. If none is open the item is made all
// the same, with a null window and serial 0, and keeps its code and parent; MakeChild can look for
// the window again later.
NotationItem* MakeWindowOfClass(const ItemAddress& caller, NotationItem* root, int16_t code) {
    Library* library = nullptr;
    int32_t classItem = 0;
    WindowInstance* window =
        CallersClass(caller, library, classItem) ? FindOpenWindowOfClass(library, classItem) : nullptr;
    auto* item = NewItem<WindowInstanceItem>(
        WindowInstanceItemState{window, window != nullptr ? window->Serial() : 0});
    item->SetCode(code);
    item->SetParent(root);
    return item;
}

NotationItem* MakeFrontWindow(const ItemAddress&, NotationItem* root, int16_t code) {
    WindowInstance* window = FrontWindowObject();
    // With no front window this makes an item without a window, which answers object requests with
    // a null object.
    auto* item = NewItem<WindowInstanceItem>(
        WindowInstanceItemState{window, window != nullptr ? window->Serial() : 0});
    item->SetCode(code);
    item->SetParent(root);
    return item;
}

} // namespace

// ---------------------------------------------------------------------------
// Window instance items

WindowInstanceItem::WindowInstanceItem(const WindowInstanceItemState& state)
    : KindedItem(NotationWindowInstanceItem, &WindowTable(), state) {}

WindowInstance* WindowInstanceItem::LiveWindow() {
    // A window found dead is forgotten for good, so a new object at the same address can't be
    // taken for it on a later call. The check must come before AsWindowInstance gets the pointer.
    if (!IsLiveWindow(m_window, m_serial))
        m_window = nullptr;
    return m_window != nullptr ? AsWindowInstance(m_window) : nullptr;
}

NotationItem* MakeWindowInstanceItem(const ItemAddress& caller, WindowInstance* window, NotationItem* parent,
                                     int16_t code) {
    auto* item = NewItem<WindowInstanceItem>(
        WindowInstanceItemState{window, window != nullptr ? window->Serial() : 0});
    item->SetCode(code);
    // A caller that gives no parent gets a whole new path: root, group of open windows, this item.
    item->SetParent(parent != nullptr ? parent : WindowsGroup(caller));
    return item;
}

NotationItem* WindowInstanceItem::MakeChild(const ItemAddress& caller, int16_t code) {
    if (code != PropertyButtonStrip)
        return NotationItem::MakeChild(caller, code);
    WindowInstance* window = LiveWindow();
    Library* library = nullptr;
    int32_t classItem = 0;
    // The item may have been made while no window of the class was open, so the search by the
    // running method's class is tried once more here.
    if (window == nullptr && CallersClass(caller, library, classItem))
        window = FindOpenWindowOfClass(library, classItem);
    // No window: a strip of nothing, never its class's design strip.
    library = window != nullptr ? window->ClassLibrary() : nullptr;
    classItem = window != nullptr ? window->ClassItem() : 0;
    return MakeButtonStripItem(caller, window, library, classItem, this, code);
}

// The order of the branches matters: requests that can be answered without a window come with
// their own null handling, the toolbar and the groups are taken out next, and what is left goes to
// the general get and set, which needs a live window.
int16_t WindowInstanceItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                           NotationCallRecord& record, ValueCell& result) {
    WindowInstance* window = LiveWindow();
    const ItemAddress& caller = *record.caller;
    if ((code1 == 0 || code1 == PropertyParentOf) && code2 == 0) {
        if (window == nullptr) {
            result.SetObject(nullptr, true);
            return 0;
        }
        NotationItem* made = MakeWindowInstanceItem(caller, window, nullptr, 0);
        if (code1 == 0) {
            result.SetObject(made, true);
            return 0;
        }
        // The copy was made with a full path of parents, so the parent is found there even if this
        // item was reached by another way, such as the root's front window.
        return AnswerByParentOfCopy(made, code1, record, result);
    }
    if (IsTypeQuestion(code1) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationWindowInstanceItem, 0, result);
        return 0;
    }
    if ((code1 == PropertyClassOf || code1 == PropertyLibraryOf) && code2 == 0 && window != nullptr &&
        IsLiveClass(window->ClassLibrary(), window->ClassItem())) {
        result.SetObject(code1 == PropertyLibraryOf
                             ? MakeLibraryItem(caller, window->ClassLibrary(), nullptr, 0)
                             : MakeClassItem(caller, window->ClassLibrary(), window->ClassItem(),
                                             ClassTypeWindow, nullptr, 0),
                         true);
        result.MakeIndependent();
        return 0;
    }
    if (code1 == PropertyContainer && code3 == 0 && (code2 == 0 || code2 == RequestAvailable)) {
        if (code2 == RequestAvailable) {
            result.SetInteger(1);
            return 0;
        }
        // The group the request itself came through is preferred, as it keeps the caller's own
        // path. A new group is built only if the chain holds none. The found item is passed with
        // false, the one made here with true.
        NotationItem* found = record.head != nullptr
                                  ? record.head->FindInChain(GroupWindowInstances, GroupWindowInstances)
                                  : nullptr;
        if (found != nullptr)
            result.SetObject(found, false);
        else
            result.SetObject(WindowsGroup(window != nullptr ? window->ClassItemAddress() : caller), true);
        result.MakeIndependent();
        return 0;
    }
    if (code1 == PropertyWindowMenus)
        return AnswerWindowMenusGroup(this, window, code1, code2, code3, record, result);
    if (code1 == GroupFields || code1 == GroupBackground) {
        // The window may be null here; the group then handles no member, so no separate test is
        // needed.
        InstanceFieldsGroup group(window, this, code1 == GroupBackground, record);
        return AnswerMemberGroup(group, this, code1, code2, code3, record, result);
    }
    if (code1 == MemberWindowToolbar && window != nullptr)
        return AnswerWindowToolbar(*window, this, code2, code3, record, result);
    if (window != nullptr)
        return GetSetWindowInstanceProperty(*window, this, code1, code2, code3, record, result);
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// ---------------------------------------------------------------------------
// Field instance items

FieldInstanceItem::FieldInstanceItem(const FieldInstanceItemState& state)
    : KindedItem(NotationFieldInstanceItem, &FieldTable(), state) {
    // The steps build on each other: the pointer is checked first, then its serial is read, then
    // the window instance is derived, and last the ident is read from the working copy. The ident
    // is what identifies the field from then on, as its index may change.
    if (m_window != nullptr && !VisualObject::IsVisualObject(m_window))
        m_window = nullptr;
    m_serial = m_window != nullptr ? m_window->Serial() : 0;
    m_orderNumber = false;
    m_instance = m_window != nullptr ? AsWindowInstance(m_window) : nullptr;
    m_ident = m_instance != nullptr ? IdentOf(*m_instance, m_index) : 0;
}

WindowInstance* FieldInstanceItem::LiveWindow() {
    if (!IsLiveWindow(m_window, m_serial)) {
        m_window = nullptr;
        m_instance = nullptr;
    }
    // This is also null when the live object is not a window instance, so callers need just the
    // one test.
    return m_instance;
}

int16_t FieldInstanceItem::CurrentIndex() {
    WindowInstance* window = LiveWindow();
    if (window == nullptr)
        return m_index;
    WorkingCopyIterator copy(*window);
    if (!copy.IsOpen())
        return m_index;
    return CurrentIndexIn(copy.Iterator());
}

// Tries the stored index first and searches by ident if another field stands there now. Say the
// field has ident 1004 and index 3: once a field before it is removed, index 3 shows another
// ident, the search finds 1004 at index 2, and 2 is stored. If the field is gone the result is 0,
// but the ident is kept and searched again next time. When the result is not 0 the iterator stands
// on the field.
int16_t FieldInstanceItem::CurrentIndexIn(ClassObjectIterator& it) {
    if (m_index != 0 && it.SeekIndex(m_index) && it.CurrentFieldIdent() == m_ident)
        return m_index;
    m_index = m_ident != 0 && it.SeekFieldIdent(m_ident) ? it.CurrentIndex() : 0;
    return m_index;
}

NotationItem* MakeFieldInstanceItem(const ItemAddress& caller, WindowInstance* window, int16_t index,
                                    bool background, NotationItem* parent, int16_t code) {
    if (parent == nullptr && window != nullptr) {
        WorkingCopyIterator copy(*window);
        ClassObjectIterator& it = copy.Iterator();
        const int32_t container = copy.IsOpen() && it.SeekIndex(index) ? it.GetContainerNumber() : 0;
        // A field in a container hangs from that container's group, found by a call of this
        // function for the container. With field 7 in container 4, item 4 is made first and its
        // group becomes the parent; if 4 lies in container 2, the same happens one level higher.
        // The test against index stops a field that names itself as container from recursing
        // without end.
        if (container != 0 && container != index) {
            const int16_t groupCode = ContainerGroupCode(ContainerPart(it), it.IsBackgroundObject());
            NotationItem* holder =
                MakeFieldInstanceItem(caller, window, static_cast<int16_t>(container), false, nullptr, 0);
            parent = holder->FindChild(caller, groupCode, false);
        } else {
            NotationItem* owner = MakeWindowInstanceItem(caller, window, nullptr, 0);
            // A field outside any container hangs straight from one of the window's two groups.
            parent = owner->FindChild(caller, background ? GroupBackground : GroupFields, false);
        }
        if (parent == nullptr)
            FatalOutOfMemory();
    }
    FieldInstanceItemState state;
    state.m_window = window;
    state.m_index = index;
    state.m_background = background;
    auto* item = NewItem<FieldInstanceItem>(state);
    item->SetCode(code);
    // The parent is still null if neither a parent nor a window was given; the item then stays
    // without one.
    if (parent != nullptr)
        item->SetParent(parent);
    return item;
}

bool FieldInstanceItem::WriteToken(const ItemAddress& caller, int32_t room, uint8_t* buffer,
                                   int32_t& position) {
    if (Code() != 0)
        return NotationItem::WriteToken(caller, room, buffer, position);
    // A member of a group is written the way it was reached: a field with index 3 and ident 1004
    // gives 3 if it was found by order number, else 1004.
    const int32_t number = m_orderNumber ? m_index : m_ident;
    return WriteMemberNumber(caller, room, buffer, position, static_cast<uint32_t>(number));
}

NotationItem* FieldInstanceItem::MakeChild(const ItemAddress& caller, int16_t code) {
    WindowInstance* window = LiveWindow();
    if (code == PropertyFieldMethod && window != nullptr) {
        // The field's index serves as the number of its method, so the present index is needed; a
        // stale one would lead to the method of another field.
        const int16_t index = CurrentIndex();
        if (index >= 1 && index <= LastFieldIndex)
            return MakeMethodItem(caller, window->ClassLibrary(), window->ClassItem(), index, this,
                                  PropertyFieldMethod);
    }
    return NotationItem::MakeChild(caller, code);
}

int16_t FieldInstanceItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                          NotationCallRecord& record, ValueCell& result) {
    WindowInstance* window = LiveWindow();
    const ItemAddress& caller = *record.caller;
    const int16_t p = code1, c = code2, d = code3;
    if (d == 0 && c == 0 &&
        (p == 0 || p == PropertyNewItem || p == PropertyClassOf || p == PropertyLibraryOf ||
         p == PropertyParentOf)) {
        if (window == nullptr) {
            result.SetObject(nullptr, true);
            return 0;
        }
        NotationItem* made = MakeFieldInstanceItem(caller, window, m_index, m_background, nullptr, 0);
        if (p == 0 || p == PropertyNewItem) {
            result.SetObject(made, true);
            return 0;
        }
        // Class, library and parent are not known to the field itself, so they are asked of the
        // parents of a copy that has a full path up to the window.
        return AnswerByParentOfCopy(made, p, record, result);
    }
    if (IsTypeQuestion(p) && c == 0) {
        DescribeDataTypeAttribute(p, TypeObject, NotationFieldInstanceItem, 0, result);
        return 0;
    }
    if (p == PropertyFieldMethod && c == 0) {
        const int16_t index = window != nullptr ? CurrentIndex() : 0;
        // No window, a field that is gone or an index above 16383 all give a null object and not
        // an error.
        if (index >= 1 && index <= LastFieldIndex)
            result.SetObject(
                MakeMethodItem(caller, window->ClassLibrary(), window->ClassItem(), index, nullptr, 0), true);
        else
            result.SetObject(nullptr, true);
        return 0;
    }
    if (p == PropertyContainer && d == 0 && (c == 0 || c == RequestAvailable)) {
        if (c == RequestAvailable) {
            result.SetInteger(1);
            return 0;
        }
        const int16_t group = m_background ? GroupBackground : GroupFields;
        // As with windows, the group in the request's own chain comes first; otherwise it is built
        // under a new window item, and without a window the answer is a null object.
        NotationItem* found = record.head != nullptr ? record.head->FindInChain(group, group) : nullptr;
        if (found != nullptr) {
            result.SetObject(found, false);
        } else if (window != nullptr) {
            NotationItem* owner = MakeWindowInstanceItem(caller, window, nullptr, 0);
            NotationItem* made = owner->FindChild(caller, group, false);
            if (made == nullptr)
                FatalOutOfMemory();
            result.SetObject(made, true);
        } else {
            result.SetObject(nullptr, true);
            return 0;
        }
        result.MakeIndependent();
        return 0;
    }
    if (p == PropertyIdentText && d == 0 && (c == 0 || c == RequestAvailable)) {
        // The index is answered only if the field was reached by order number and the path text
        // flag is set; in all other cases it is the ident. For index 3 and ident 1004 that means 3
        // with both conditions met, else 1004.
        result.SetInteger(c == RequestAvailable                           ? 1
                          : m_orderNumber && Notation().pathTextFlag != 0 ? m_index
                                                                          : m_ident);
        return 0;
    }
    if (window != nullptr) {
        // One iterator over the working copy finds the field and answers;
        // the field found at the index carries the item's ident.
        WorkingCopyIterator copy(*window);
        // This call also moves the iterator to the field, which the get and set function is then
        // given. With 0 the field is no longer in the copy, and the base item answers.
        const int16_t index = copy.IsOpen() ? CurrentIndexIn(copy.Iterator()) : 0;
        if (index != 0)
            return GetSetFieldInstanceProperty(*window, copy.Iterator(), this, index, m_ident, p, c, d,
                                               record, result);
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Links the root's codes to this code: 62, 66 and 76 each make a single item, while 70 is answered
// as a group with members of its own.
void RegisterWindowInstanceItems() {
    NotationItemKinds& kinds = ItemKinds();
    kinds.RegisterMember(RootCurrentField, &MakeCurrentField);
    kinds.RegisterMember(RootWindowOfClass, &MakeWindowOfClass);
    kinds.RegisterMember(RootFrontWindow, &MakeFrontWindow);
    kinds.RegisterGroup(GroupWindowInstances, &AnswerOpenWindows);
}
