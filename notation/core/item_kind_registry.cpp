#include "notation/core/item_kind_registry.h"

void NotationItemKinds::RegisterMember(int16_t code, RootMemberMaker maker) {
    m_members[code] = maker;
}

void NotationItemKinds::RegisterGroup(int16_t code, RootGroupAnswer answer) {
    m_groups[code] = answer;
}

void NotationItemKinds::RegisterClassChild(int16_t code, ClassChildMaker maker) {
    m_classChildren[code] = maker;
}

void NotationItemKinds::RegisterKindGroup(int32_t kind, int16_t code, RootGroupAnswer answer) {
    m_kindGroups[(int64_t{kind} << 16) | static_cast<uint16_t>(code)] = answer;
}

RootGroupAnswer NotationItemKinds::KindGroup(int32_t kind, int16_t code) const {
    auto found = m_kindGroups.find((int64_t{kind} << 16) | static_cast<uint16_t>(code));
    return found != m_kindGroups.end() ? found->second : nullptr;
}

RootMemberMaker NotationItemKinds::Member(int16_t code) const {
    auto found = m_members.find(code);
    return found != m_members.end() ? found->second : nullptr;
}

RootGroupAnswer NotationItemKinds::Group(int16_t code) const {
    auto found = m_groups.find(code);
    return found != m_groups.end() ? found->second : nullptr;
}

ClassChildMaker NotationItemKinds::ClassChild(int16_t code) const {
    auto found = m_classChildren.find(code);
    return found != m_classChildren.end() ? found->second : nullptr;
}

NotationItemKinds& ItemKinds() {
    static NotationItemKinds kinds;
    return kinds;
}
