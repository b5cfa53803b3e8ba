/*
 * Answers notation requests on the objects lying in one part of a repeating-row field, for a class
 * in a library or for an open window. AnswerContainerGroup builds a short-lived group object
 * around the container and hands it to AnswerMemberGroup, which calls back into the overrides. The
 * group walks its own copy of the iterator, and lookups, steps and removals test membership
 * through IsMemberHere. A null window selects the class path throughout: rows are edited through
 * the iterator and then saved, while an open window is asked to make or remove the object itself.
 * Results are handed back as freshly made items that hold an object's index.
 */
#include "fields/items/container_groups.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/window_instance_items.h"
#include "fields/row_layout_text.h"
#include "notation/core/call_arguments.h"
#include "notation/core/member_groups.h"
#include "notation/items/class_member_item.h"
#include "shell/native_windows/class_objects.h"
#include "windows/window_instance.h"

namespace {

constexpr int16_t MemberAdd = 44, MemberRemove = 49;
// The add members take the kind and four numbers.
constexpr int32_t ContainerAddArgumentCounts = 0x0505;
constexpr int32_t TextAddObjectDescription = 910;
constexpr int32_t TextRemoveObjectDescription = 907;
constexpr int32_t FirstIdentNumber = 1000;
// An index past every object: an object placed in front of it is appended.
constexpr int16_t PastTheLastObject = 32767;

// One group for the length of one request. The container's index, the class address and the parsed
// layout are read once in the constructor. Add also needs the owner, so SetOwner has to run before
// the group is used.
class ContainerGroup : public MemberGroup {
public:
    // The code p fixes both kind and part: codes from 482 up are background objects, lower ones
    // fields. The record's caller is dereferenced here and so must not be null.
    ContainerGroup(ClassObjectIterator& container, WindowInstance* window, int16_t p,
                   NotationCallRecord& record)
        : m_window(window), m_caller(*record.caller), m_code(p),
          m_background(p >= FirstContainerGroupCode + 3) {
        m_container = container.CurrentIndex();
        // CopyFrom answers 0 on success. If the copy fails or has no content, m_open stays false
        // and Handles turns down every member.
        m_open = m_iterator.CopyFrom(container) == 0 && m_iterator.Content() != nullptr;
        const ItemAddress& address = container.GetClassAddress();
        m_library = address.m_library;
        Library* library = nullptr;
        int32_t classItem = 0;
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        reference.GetLibraryItem(library, classItem);
        m_class = classItem;
        m_layout = ParseObjectText(container, m_parts);
    }

    int32_t MemberKind() const override {
        return m_window != nullptr ? NotationFieldInstanceItem : NotationWindowObjectItem;
    }
    bool Handles(int16_t member) const override {
        if (!m_open)
            return false;
        // Lookup by name is offered for the field groups only; background groups are reached by
        // number or by walking.
        if (member == MemberByName)
            return !m_background;
        if (member >= MemberAdd && member <= MemberAdd + 2)
            return true;
        return member == MemberByNumber || member == MemberFirst || member == MemberNext ||
               member == MemberRemove;
    }
    int32_t AddArgumentCounts() const override { return ContainerAddArgumentCounts; }
    int32_t DescriptionText(int16_t member) const override {
        return member == MemberRemove ? TextRemoveObjectDescription : TextAddObjectDescription;
    }
    // The group's item is found as a child of the container's own item, so that item is made
    // first, in the form that fits a window or a class.
    NotationItem* MakeGroupItem(NotationItem*, int16_t groupCode, NotationCallRecord&) override {
        NotationItem* owner = m_window != nullptr
                                  ? MakeFieldInstanceItem(m_caller, m_window, m_container, false, nullptr, 0)
                                  : MakeClassMemberItem(m_caller, m_library, m_class, MemberOfWindowClass,
                                                        m_container, false, nullptr, 0);
        NotationItem* group = owner->FindChild(m_caller, groupCode, false);
        if (group == nullptr)
            FatalOutOfMemory();
        return group;
    }
    // The kind is tested first because the casts below rely on it. This accepts an object of the
    // same window or class even when it lies in another group; Remove makes the narrower test
    // itself.
    bool IsOwnMember(NotationItem* item) const override {
        if (item == nullptr || item->Kind() != MemberKind())
            return false;
        if (m_window != nullptr)
            return static_cast<FieldInstanceItem*>(item)->LiveWindow() == m_window;
        const auto* member = static_cast<const ClassMemberItem*>(item);
        return member->GetLibrary() == m_library && member->ClassItem() == m_class;
    }
    NotationItem* FindByName(ValueCell& name, NotationCallRecord&) override {
        String255 wanted;
        name.FormatText(wanted, false);
        // Seeking index 0 puts the iterator in front of the first object, so the first Next
        // reaches object 1. When names repeat, the first member in class order is taken.
        m_iterator.SeekIndex(0);
        while (m_iterator.Next()) {
            if (!IsMemberHere())
                continue;
            String255 found;
            m_iterator.GetFieldNameText(found);
            if (found.Length() == wanted.Length() && found.Compare(wanted) == 0)
                return Member(m_iterator.CurrentIndex(), false);
        }
        return nullptr;
    }
    // Numbers below 1000 are order numbers in the whole class, not positions within the group: 7
    // means object 7, and gives null if that object is not a member. From 1000 up the number is
    // compared with each member's ident, so 1003 finds the member whose ident is 1003.
    NotationItem* FindByNumber(int32_t number, NotationCallRecord&) override {
        if (number < FirstIdentNumber) {
            if (number < 1 || !m_iterator.SeekIndex(number) || !IsMemberHere())
                return nullptr;
            return Member(static_cast<int16_t>(number), true);
        }
        m_iterator.SeekIndex(0);
        while (m_iterator.Next())
            if (IsMemberHere() && m_iterator.CurrentFieldIdent() == number)
                return Member(m_iterator.CurrentIndex(), false);
        return nullptr;
    }
    NotationItem* First(NotationCallRecord&) override { return After(0); }
    NotationItem* Next(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = IndexOf(member);
        return index != 0 ? After(index) : nullptr;
    }
    // The four numbers are top, left, width and height, with top counted from the start of the
    // part. With 10, 20, 100 and 15 in a part starting at 30, the top becomes 40 and the window's
    // rectangle is 20, 40, 120, 55.
    NotationItem* Add(NotationItem* position, bool before, int32_t first,
                      NotationCallRecord& record) override {
        m_iterator.SeekIndex(0);
        int16_t at = 0;
        if (position != nullptr) {
            at = IndexOf(position);
            if (at == 0 || !m_iterator.SeekIndex(at))
                return nullptr;
            if (!before)
                m_iterator.Next();
        }
        FullValueCell kind;
        EvaluateCallArgument(m_owner, first, record, kind);
        bool ok = false;
        const int32_t type = kind.ConstantValueOf(FirstObjectTypeConstant, LastObjectTypeConstant, ok);
        kind.Release();
        // Containers do not nest.
        if (!ok || type == ObjectTypeRepeatingRow)
            return nullptr;
        int32_t values[4] = {0, 0, 0, 0};
        for (int32_t n = 0; n < 4; ++n)
            values[n] = EvaluateCallArgumentAsInteger(m_owner, first + 1 + n, record);
        const int32_t top = values[0] + PartStart();
        if (m_window != nullptr) {
            // The open window makes the object and builds its container
            // again: in front of the member (45), in front of the object
            // after it (46), or past the last object (44).
            const int16_t target = position == nullptr ? PastTheLastObject
                                   : before            ? at
                                                       : static_cast<int16_t>(at + 1);
            const int16_t made =
                m_window->InsertObject(true, target, static_cast<int16_t>(type),
                                       Rect::Make(static_cast<int16_t>(values[1]), static_cast<int16_t>(top),
                                                  static_cast<int16_t>(values[1] + values[2]),
                                                  static_cast<int16_t>(top + values[3])),
                                       false, true, m_container);
            return made != 0 ? Member(made, false) : nullptr;
        }
        // Height goes before width here, the reverse of the argument order.
        if (m_iterator.InsertObject(static_cast<int16_t>(type), true, top, values[1], values[3], values[2],
                                    true) != 0 ||
            m_iterator.CurrentIndex() < 1)
            return nullptr;
        // The container number has to be set before saving; without it IsMemberHere would not
        // count the new object as a member.
        m_iterator.SetContainerNumber(m_container);
        const int16_t made = m_iterator.CurrentIndex();
        m_iterator.Save(true);
        return Member(made, false);
    }
    bool Remove(NotationItem* member, NotationCallRecord&) override {
        const int16_t index = IndexOf(member);
        // An object of another group or container is refused here, before anything is changed.
        if (index < 1 || !m_iterator.SeekIndex(index) || !IsMemberHere())
            return false;
        if (m_window != nullptr) {
            // The result is kept because the container is rebuilt whether or not the removal
            // succeeded.
            const bool removed = m_window->RemoveField(index);
            m_window->RebuildField(m_container);
            return removed;
        }
        m_iterator.DeleteCurrentObject();
        m_iterator.Save(true);
        return true;
    }
    void SetOwner(NotationItem* owner) { m_owner = owner; }

private:
    // The start of the group's part (part 1 starts at 0).
    int32_t PartStart() const {
        // Code 483 gives 483 - 482 + 1 = 2, so its part starts at the title's end. With an
        // unreadable layout every part starts at 0.
        const int part = m_code - (m_background ? FirstContainerGroupCode + 3 : FirstContainerGroupCode) + 1;
        if (!m_layout || part == 1)
            return 0;
        return part == 2 ? m_parts.header.titleEnd : m_parts.header.headingEnd;
    }
    // Tests the object the iterator stands on. The container itself is excluded, and the part
    // comes from the object's top, so moving an object can change its group.
    bool IsMemberHere() {
        return m_iterator.GetContainerNumber() == m_container && m_iterator.CurrentIndex() != m_container &&
               m_iterator.IsBackgroundObject() == m_background &&
               ContainerGroupCode(ContainerPart(m_iterator), m_background) == m_code;
    }
    // The cast is unchecked: member must not be null and must be of the kind MemberKind gives.
    int16_t IndexOf(NotationItem* member) {
        return m_window != nullptr ? static_cast<FieldInstanceItem*>(member)->CurrentIndex()
                                   : static_cast<ClassMemberItem*>(member)->CurrentIndex();
    }
    // Finds the next member behind index, passing over objects of other groups; 0 starts from the
    // beginning. Null means the index could not be reached or no member follows.
    NotationItem* After(int16_t index) {
        if (index != 0 && !m_iterator.SeekIndex(index))
            return nullptr;
        if (index == 0)
            m_iterator.SeekIndex(0);
        while (m_iterator.Next())
            if (IsMemberHere())
                return Member(m_iterator.CurrentIndex(), false);
        return nullptr;
    }
    NotationItem* Member(int16_t index, bool byOrderNumber) {
        if (m_window != nullptr) {
            FieldInstanceItemState state;
            state.m_window = m_window;
            state.m_index = index;
            state.m_background = m_background;
            auto* item = NewItem<FieldInstanceItem>(state);
            item->SetReachedByOrderNumber(byOrderNumber);
            return item;
        }
        auto* item = NewItem<ClassMemberItem>(m_library, m_class, MemberOfWindowClass, index,
                                              static_cast<NotationItem*>(nullptr), int16_t{0});
        item->SetReachedByOrderNumber(byOrderNumber);
        return item;
    }

    WindowInstance* m_window;
    // A reference into the call record, so the group must not outlive the request.
    const ItemAddress& m_caller;
    int16_t m_code;
    bool m_background;
    int16_t m_container = 0;
    ClassObjectIterator m_iterator;
    bool m_open = false;
    Library* m_library = nullptr;
    int32_t m_class = 0;
    RowLayout m_parts;
    bool m_layout = false;
    NotationItem* m_owner = nullptr;
};

} // namespace

int16_t AnswerContainerGroup(ClassObjectIterator& iterator, WindowInstance* window, NotationItem* item,
                             int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result) {
    const int16_t container = iterator.CurrentIndex();
    int16_t answer = 0;
    {
        ContainerGroup group(iterator, window, p, record);
        group.SetOwner(item);
        answer = AnswerMemberGroup(group, item, p, c, d, record, result);
    }
    // The group and its iterator copy are gone by now; the caller's iterator is set back to the
    // index noted on entry.
    iterator.SeekIndex(container);
    return answer;
}
