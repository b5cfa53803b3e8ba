/*
 * Answers a request on a collection's members by turning the member code into a virtual call on
 * the group and hanging the item it returns under a parent chain. Questions about a member code,
 * codes the group does not handle and searches that find nothing end in AnswerGroupAttribute.
 * Cells that hold an argument item are released after the group has used the item, and the item
 * answered passes into the result cell.
 */
#include "notation/core/member_groups.h"

#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "notation/core/call_arguments.h"

namespace {

constexpr int16_t MemberAddAtEnd = 44;
constexpr int16_t MemberAddBefore = 45;
constexpr int16_t MemberAddAfter = 46;
constexpr int16_t MemberRemove = 49;

} // namespace

NotationItem* MemberGroup::MakeGroupItem(NotationItem* owner, int16_t groupCode, NotationCallRecord& record) {
    NotationItem* copy = owner->CloneChain();
    if (copy == nullptr)
        FatalOutOfMemory();
    NotationItem* child = copy->FindChild(*record.caller, groupCode, false);
    if (child == nullptr) {
        // Without a child nothing else holds the copied chain, so it has to be deleted here.
        delete copy;
        return nullptr;
    }
    return child;
}

NotationItem* MemberGroup::MemberParent(NotationItem* owner, int16_t groupCode, NotationCallRecord& record) {
    return MemberParentChain(owner, groupCode, record);
}

NotationItem* MemberParentChain(NotationItem* owner, int16_t groupCode, NotationCallRecord& record) {
    NotationItem* groupItem =
        record.head != nullptr ? record.head->FindInChain(groupCode, groupCode) : nullptr;
    // A donated chain is taken over when this item is its very head; a group item further up still
    // belongs to the items below it and is copied.
    if (groupItem != nullptr)
        return TakeOrCloneChain(record, groupItem);
    return MakePlainItem(groupCode, TakeOrCloneChain(record, owner));
}

NotationItem* MemberArgument(MemberGroup& group, NotationItem* owner, int32_t n, NotationCallRecord& record,
                             ValueCell& holder) {
    if (!EvaluateCallArgument(owner, n, record, holder))
        return nullptr;
    NotationItem* item = HeldItem(holder);
    return group.IsOwnMember(item) ? item : nullptr;
}

int16_t AnswerMemberGroup(MemberGroup& group, NotationItem* owner, int16_t groupCode, int16_t member,
                          int16_t code3, NotationCallRecord& record, ValueCell& result) {
    auto attribute = [&]() {
        return AnswerGroupAttribute(owner, group.MemberKind(), group.AddArgumentCounts(),
                                    group.Handles(member), group.DescriptionText(member), groupCode, member,
                                    code3, record, result);
    };
    bool isAdd = member >= MemberAddAtEnd && member <= MemberAddAfter;
    // The group's own answer comes first, so a group can replace even the availability of its add
    // codes before CanAdd or the shared answers are asked.
    if (code3 != 0) {
        if (group.AnswerAttribute(member, code3, result))
            return 0;
        if (isAdd && code3 == PropertyAvailable && group.Handles(member)) {
            result.SetInteger(group.CanAdd(member) ? 1 : 0);
            return 0;
        }
        return attribute();
    }
    if (member == 0) {
        NotationItem* item = group.MakeGroupItem(owner, groupCode, record);
        if (item == nullptr)
            return attribute();
        result.SetObject(item, true);
        return 0;
    }
    // Checked after member code 0, so the group itself can be asked for even when Handles does not
    // name code 0.
    if (!group.Handles(member))
        return attribute();

    NotationItem* found = nullptr;
    bool byNumber = false;
    switch (member) {
    case MemberByName: {
        FullValueCell name;
        if (EvaluateCallArgument(owner, 1, record, name))
            found = group.FindByName(name, record);
        name.Release();
        break;
    }
    case MemberByNumber: {
        FullValueCell number;
        if (EvaluateCallArgument(owner, 1, record, number))
            found = group.FindByNumber(number.GetInteger(), record);
        number.Release();
        byNumber = true;
        break;
    }
    case MemberFirst:
        found = group.First(record);
        break;
    case MemberAddAtEnd:
        found = group.Add(nullptr, false, 1, record);
        break;
    case MemberAddBefore:
    case MemberAddAfter: {
        // Argument 1 is left unevaluated here: the group gets a null position, and its add
        // arguments still begin at 2.
        if (!group.AddNeedsPosition()) {
            found = group.Add(nullptr, member == MemberAddBefore, 2, record);
            break;
        }
        FullValueCell holder;
        if (NotationItem* position = MemberArgument(group, owner, 1, record, holder))
            found = group.Add(position, member == MemberAddBefore, 2, record);
        holder.Release();
        break;
    }
    case MemberNext: {
        FullValueCell holder;
        if (NotationItem* after = MemberArgument(group, owner, 1, record, holder))
            found = group.Next(after, record);
        holder.Release();
        break;
    }
    case MemberRemove: {
        FullValueCell holder;
        NotationItem* gone = MemberArgument(group, owner, 1, record, holder);
        // The member belongs to the holder, so it is removed before the holder is released.
        bool removed = gone != nullptr && group.Remove(gone, record);
        holder.Release();
        if (removed) {
            result.SetInteger(1);
            return 0;
        }
        return attribute();
    }
    default:
        return attribute();
    }
    if (found == nullptr)
        return attribute();
    if (byNumber)
        found->m_textByProperty25 = true;
    // SetParent does not delete a parent the item already has, which is why the group's operations
    // return items without one.
    if (NotationItem* parent = group.MemberParent(owner, groupCode, record))
        found->SetParent(parent);
    result.SetObject(found, true);
    return 0;
}
