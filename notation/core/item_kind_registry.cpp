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
