/*
 * Keeps function pointers in hash maps, one map for each sort of registration, keyed by property
 * code. Registering writes or overwrites an entry; a lookup answers null for a code without one,
 * so callers must test the result before calling it.
 */
#include "notation/core/item_kind_registry.h"

namespace {

// Uses find because indexing would insert an empty entry and isn't possible on a const map.
template <class Map> typename Map::mapped_type Lookup(const Map& map, int16_t code) {
    auto found = map.find(code);
    return found != map.end() ? found->second : nullptr;
}

} // namespace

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
    // Packs both numbers into one key: kind 19 and code 71 give 19 * 65536 + 71 = 1245255. The
    // unsigned cast stops a negative code from overwriting the kind bits.
    m_kindGroups[(int64_t{kind} << 16) | static_cast<uint16_t>(code)] = answer;
}

RootGroupAnswer NotationItemKinds::KindGroup(int32_t kind, int16_t code) const {
    // Must build the key exactly as RegisterKindGroup does.
    auto found = m_kindGroups.find((int64_t{kind} << 16) | static_cast<uint16_t>(code));
    return found != m_kindGroups.end() ? found->second : nullptr;
}

void NotationItemKinds::RegisterTypedClassChild(int16_t code, ClassChildMaker maker) {
    m_typedClassChildren[code] = maker;
}

void NotationItemKinds::RegisterTypedClassGroup(int16_t code, TypedClassGroupAnswer answer) {
    m_typedClassGroups[code] = answer;
}

RootMemberMaker NotationItemKinds::Member(int16_t code) const {
    return Lookup(m_members, code);
}

RootGroupAnswer NotationItemKinds::Group(int16_t code) const {
    return Lookup(m_groups, code);
}

ClassChildMaker NotationItemKinds::ClassChild(int16_t code) const {
    return Lookup(m_classChildren, code);
}

ClassChildMaker NotationItemKinds::TypedClassChild(int16_t code) const {
    return Lookup(m_typedClassChildren, code);
}

TypedClassGroupAnswer NotationItemKinds::TypedClassGroup(int16_t code) const {
    return Lookup(m_typedClassGroups, code);
}

NotationItemKinds& ItemKinds() {
    static NotationItemKinds kinds;
    return kinds;
}
