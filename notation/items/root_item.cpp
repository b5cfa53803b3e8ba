/*
 * Answers the requests that reach the start of a path. RootItem::InvokeProperty tries its sources
 * in order: the root itself, its data type, a group handler registered for the code, the rows of
 * Groups, and finally the general NotationItem answer. Of the groups in that table only the
 * built-in constants have members made here, through SetConstantMember; the other three answer
 * that no member exists unless a registered handler has spoken first. MakeChild follows the same
 * pattern, with a registered maker before the plain item.
 */
#include "notation/items/root_item.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/variable_reference.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"

namespace {

// The root's own numbers after the common ones.
constexpr int16_t RootNumbers[] = {72, 73, 491, 146, 106, 71, 68, 69, 70, 74,
                                   75, 61, 62,  63,  64,  65, 66, 76, 67, 0};

// Built on the first call and kept for the whole run, because the constructors hand its address to
// the base class.
const PropertyTable& RootTable() {
    static const PropertyTable table = MakeKindPropertyTable(RootNumbers);
    return table;
}

// Group codes the root answers itself.
constexpr int16_t GroupLibraries = 68;
constexpr int16_t GroupDataFiles = 69;
constexpr int16_t GroupWindowInstances = 70;
constexpr int16_t GroupBuiltinConstants = 71;

// Member kinds, argument counts, descriptions of the groups.
struct GroupShape {
    int16_t code;
    int32_t memberKind;
    int32_t argumentCounts;
    int32_t descriptionText;
};
constexpr GroupShape Groups[] = {
    {GroupLibraries, 9, 0x0501, 900},
    {GroupDataFiles, 30, 0x0301, 904},
    {GroupWindowInstances, 24, 1, 916},
    {GroupBuiltinConstants, NotationVariableReferenceItem, 0, 0},
};

// A number in range can still be unused, which shows as an empty name. The range is tested before
// the cast to 16 bits: 65537 would otherwise wrap to 1 and pass for the first constant.
bool IsValidConstantNumber(int32_t n) {
    if (n < 1 || n > ConstantCount)
        return false;
    CountedText<255> name;
    ConstantName(static_cast<int16_t>(n), name);
    return !name.IsEmpty();
}

// The copied chain up to the group item (or the root), under which a member
// is made.
NotationItem* MemberParent(NotationCallRecord& record, int16_t group, NotationItem* root) {
    // A path that already went through the group keeps that group as the member's parent;
    // otherwise the member hangs directly from the root's chain.
    NotationItem* groupItem = record.head != nullptr ? record.head->FindInChain(group, group) : nullptr;
    return TakeOrCloneChain(record, groupItem != nullptr ? groupItem : root);
}

void SetConstantMember(NotationCallRecord& record, NotationItem* root, int32_t n, bool byNumber,
                       ValueCell& result) {
    // An invalid number gives a null object as the result, not an error code, so callers may pass
    // 0 for a missing argument.
    if (!IsValidConstantNumber(n)) {
        result.SetObject(nullptr, true);
        return;
    }
    auto* item = NewItem<VariableReferenceItem>(*record.caller, GroupConstants, static_cast<int16_t>(n));
    item->m_textByProperty25 = byNumber;
    item->SetParent(MemberParent(record, GroupBuiltinConstants, root));
    result.SetObject(item, true);
}

} // namespace

RootItem::RootItem(const RootItemState&) : KindedItem(NotationRootItem, &RootTable(), {}, NotationRootCode) {}

RootItem::RootItem(LiveObjectId* outId)
    : KindedItem(NotationRootItem, &RootTable(), {}, NotationRootCode, outId) {}

NotationItem* MakeRootItem() {
    auto* root = NewItem<RootItem>();
    return root;
}

// The members that stand for the running field and the windows come with
// their kinds; until then each is a plain item of its code.
NotationItem* RootItem::MakeChild(const ItemAddress& caller, int16_t code) {
    if (RootMemberMaker maker = ItemKinds().Member(code))
        return maker(caller, this, code);
    return NotationItem::MakeChild(caller, code);
}

int16_t RootItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                 ValueCell& result) {
    // Three zero codes ask for the root itself; the answer is a new root item, not this one.
    if (code1 == 0 && code2 == 0 && code3 == 0) {
        result.SetObject(MakeRootItem(), true);
        return 0;
    }
    if ((code1 == PropertyType || code1 == PropertySubtype || code1 == PropertyLength) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationRootItem, 0, result);
        return 0;
    }
    // A registered handler comes before the table below, so it can take over a code listed there.
    // The test is whether the optional holds a value: a returned 0 is a full answer, and only an
    // empty optional lets the search go on.
    if (RootGroupAnswer group = ItemKinds().Group(code1))
        if (std::optional<int16_t> answer = group(this, code1, code2, code3, record, result))
            return *answer;
    for (const GroupShape& group : Groups) {
        if (code1 != group.code)
            continue;
        // A third code asks about the group or one of its members instead of fetching one, so it
        // is settled before any argument is evaluated.
        if (code3 != 0)
            return AnswerGroupAttribute(this, group.memberKind, group.argumentCounts, true,
                                        group.descriptionText, code1, code2, code3, record, result);
        if (code2 == 0) {
            // The group item belongs to the caller's chain, so it is passed with false and the
            // result is then made independent; items made here are passed with true.
            NotationItem* item = record.head != nullptr ? record.head->FindInChain(code1, code1) : nullptr;
            result.SetObject(item, false);
            result.MakeIndependent();
            return 0;
        }
        if (group.code != GroupBuiltinConstants) {
            // Libraries, data files and window instances come with their
            // kinds: no member is found yet.
            if (code2 >= MemberByName && code2 <= 48) {
                result.SetObject(nullptr, true);
                return 0;
            }
            // Removing answers with a number, 0 for nothing removed, where the member codes above
            // answer with a null object.
            if (code2 == 49) {
                result.SetInteger(0);
                return 0;
            }
            break;
        }
        FullValueCell argument;
        bool given = EvaluateCallArgument(this, 1, record, argument);
        switch (code2) {
        case MemberByName: {
            int16_t n = 0;
            // The argument is turned into text first so that GetText has characters to deliver;
            // the name is then cut to the 255 bytes the buffer holds.
            argument.ConvertToCharacter(0, false);
            CountedText<255> name;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            argument.GetText(bytes, length, false);
            name.SetBytes(bytes, length > 255 ? 255 : length);
            if (given && FindNamedConstant(name, n))
                SetConstantMember(record, this, n, false, result);
            else
                result.SetObject(nullptr, true);
            break;
        }
        case MemberByNumber:
            SetConstantMember(record, this, given ? argument.GetInteger() : 0, true, result);
            break;
        case MemberFirst:
            SetConstantMember(record, this, 1, false, result);
            break;
        // The argument must hold a reference item of the constants group. NextConstant takes its
        // number in n and leaves the following one there; after the last constant, or for another
        // kind of item, the result is a null object.
        case MemberNext: {
            auto* item = argument.Type() == TypeObject ? HeldItem(argument) : nullptr;
            int16_t n = 0;
            if (item != nullptr && item->Kind() == NotationVariableReferenceItem &&
                static_cast<VariableReferenceItem*>(item)->Group() == GroupConstants) {
                n = static_cast<VariableReferenceItem*>(item)->Field();
                if (NextConstant(n))
                    SetConstantMember(record, this, n, false, result);
                else
                    result.SetObject(nullptr, true);
            } else {
                result.SetObject(nullptr, true);
            }
            break;
        }
        default:
            // This return bypasses the release after the switch, so the argument is released here.
            argument.Release();
            return AnswerGroupAttribute(this, group.memberKind, group.argumentCounts, true,
                                        group.descriptionText, code1, code2, code3, record, result);
        }
        argument.Release();
        return 0;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
