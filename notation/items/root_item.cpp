#include "notation/items/root_item.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/named_constants.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/core/call_arguments.h"
#include "notation/items/application_item.h"
#include "notation/items/application_state_item.h"
#include "notation/items/class_items.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/variable_groups.h"
#include "notation/items/variable_items.h"

namespace {

// The root's own numbers after the common ones.
constexpr int16_t RootNumbers[] = {72, 73, 491, 146, 106, 71, 68, 69, 70, 74,
                                   75, 61, 62,  63,  64,  65, 66, 76, 67, 0};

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

// The groups of variables the root answers: the property, the group code of
// the variables, and whether the members are their definitions.
struct VariableGroupOfRoot {
    int16_t code;
    int32_t group;
    bool definitions;
};
constexpr VariableGroupOfRoot VariableGroups[] = {
    {GroupPropertyHashValues, GroupHashVariables, false},
    {GroupPropertyHashDefinitions, GroupHashVariables, true},
    {GroupPropertyLibraryValues, GroupLibraryVariables, false},
    {GroupPropertyClassValues, GroupClassVariables, false},
    {GroupPropertyMethodValues, GroupMethodLocals, false},
};

const VariableGroupOfRoot* FindVariableGroup(int16_t code) {
    for (const VariableGroupOfRoot& group : VariableGroups)
        if (group.code == code)
            return &group;
    return nullptr;
}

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
    NotationItem* groupItem = record.head != nullptr ? record.head->FindInChain(group, group) : nullptr;
    NotationItem* copy = (groupItem != nullptr ? groupItem : root)->CloneChain();
    if (copy == nullptr)
        FatalOutOfMemory();
    return copy;
}

void SetConstantMember(NotationCallRecord& record, NotationItem* root, int32_t n, bool byNumber,
                       ValueCell& result) {
    if (!IsValidConstantNumber(n)) {
        result.SetObject(nullptr, true);
        return;
    }
    auto* item = new VariableReferenceItem(*record.caller, GroupConstants, static_cast<int16_t>(n));
    if (item == nullptr)
        FatalOutOfMemory();
    item->m_textByProperty25 = byNumber;
    item->SetParent(MemberParent(record, GroupBuiltinConstants, root));
    result.SetObject(item, true);
}

} // namespace

RootItem::RootItem(LiveObjectId* outId)
    : NotationItem(NotationRootItem, nullptr, NotationRootCode, &RootTable(), outId) {}

NotationItem* RootItem::Clone() const {
    auto* copy = new RootItem();
    if (copy == nullptr)
        FatalOutOfMemory();
    CopyFlagsTo(*copy);
    return copy;
}

NotationItem* MakeRootItem() {
    auto* root = new RootItem();
    if (root == nullptr)
        FatalOutOfMemory();
    return root;
}

NotationItem* RootItem::MakeChild(const ItemAddress& caller, int16_t code) {
    switch (code) {
    case PropertyCallersClass: {
        VariableReference running;
        running.Init();
        running.SetAddress(caller);
        Library* library = nullptr;
        int32_t item = 0;
        running.GetLibraryItem(library, item);
        int32_t type = 0;
        if (library != nullptr && item != 0 && OpenLibraries::IsOpenLibrary(library))
            library->GetItemType(item, type);
        return MakeClassItem(caller, library, item, type, this, code);
    }
    case PropertyCallersLibrary:
        return MakeLibraryItem(caller, caller.m_library, this, code);
    case PropertyCurrentDataFile:
        return MakeDataFileItem(caller, GetCurrentDataFile(), this, code);
    case PropertyApplicationLibrary:
        return MakeLibraryItem(caller, LibraryState().Current(), this, code);
    default:
        break;
    }
    if (code == RootMemberRunningMethod)
        return MakeRunningMethodItem(caller, this);
    if (code == RootMemberApplication)
        return MakeApplicationItem(this, code);
    if (code == RootMemberApplicationState)
        return MakeApplicationStateItem(this, code);
    // The members that stand for the running field and the windows come
    // with their kinds; until then each is a plain item of its code.
    return NotationItem::MakeChild(caller, code);
}

int16_t RootItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                 ValueCell& result) {
    if (code1 == 0 && code2 == 0 && code3 == 0) {
        result.SetObject(MakeRootItem(), true);
        return 0;
    }
    if ((code1 == PropertyType || code1 == PropertySubtype || code1 == PropertyLength) && code2 == 0) {
        DescribeDataTypeAttribute(code1, TypeObject, NotationRootItem, 0, result);
        return 0;
    }
    if (const VariableGroupOfRoot* variables = FindVariableGroup(code1)) {
        ItemAddress address;
        if (record.caller != nullptr)
            address.SetAddress(*record.caller);
        return AnswerVariableGroup(this, address, variables->group, 0, variables->definitions, code1, code2,
                                   code3, record, result);
    }
    if ((code1 == GroupLibraries || code1 == GroupDataFiles) && (code2 != 0 || code3 != 0))
        return code1 == GroupLibraries ? AnswerOpenLibrariesGroup(this, code1, code2, code3, record, result)
                                       : AnswerOpenDataFilesGroup(this, code1, code2, code3, record, result);
    for (const GroupShape& group : Groups) {
        if (code1 != group.code)
            continue;
        if (code3 != 0)
            return AnswerGroupAttribute(this, group.memberKind, group.argumentCounts, true,
                                        group.descriptionText, code1, code2, code3, record, result);
        if (code2 == 0) {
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
            argument.Release();
            return AnswerGroupAttribute(this, group.memberKind, group.argumentCounts, true,
                                        group.descriptionText, code1, code2, code3, record, result);
        }
        argument.Release();
        return 0;
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}
