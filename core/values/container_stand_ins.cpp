/*
 * Fills the tables of container operations with answers that fit an absent object, so callers need
 * not test whether a part is there. Builds and copies go through NothingBuilt, and one helper
 * serves lists, definitions and rows alike. Installing overwrites the entries it sets, so it must
 * come before the real parts install theirs.
 */
#include "core/values/container_stand_ins.h"

namespace {

// PartAbsent recognises this pair of null and ContainerPartAbsent; null with another error counts
// as a failure. A caller that passes no error pointer gets the null alone.
void* NothingBuilt(int16_t* error) {
    if (error != nullptr)
        *error = ContainerPartAbsent;
    return nullptr;
}

void InstallContainerGroupStandIns(ContainerOperations& c) {
    c.destroy = [](void*) {};
    c.copy = [](const void*, int16_t* error) { return NothingBuilt(error); };
    c.isEmpty = [](const void*) { return true; };
    c.storedSize = [](void*) { return NoStoredForm; };
    c.writeStored = [](void*, MemoryBlock&) { return false; };
    // False leaves the pointer and the length unset, so the caller must test the answer before
    // using them.
    c.packedBytes = [](void*, const uint8_t**, int32_t*) { return false; };
    c.readStored = [](const uint8_t*, int32_t, int16_t* error) { return NothingBuilt(error); };
    c.readOlderStored = [](const uint8_t*, int32_t, int16_t* error) { return NothingBuilt(error); };
    c.makeEmpty = [](int16_t* error) { return NothingBuilt(error); };
    c.makeRow = [](MemoryBlock*, const uint8_t*, int32_t, const void*, bool, int16_t* error) {
        return NothingBuilt(error);
    };
    c.lineCount = [](const void*) { return int32_t{0}; };
}

} // namespace

void InstallContainerStandIns(ValueContainerOperations& tables) {
    // As with packedBytes, the outputs are not written.
    tables.rowColumns.columnBytes = [](void*, int16_t, bool, const uint8_t**, int32_t*) { return false; };

    ReferenceOperations& r = tables.references;
    r.destroy = [](void*) {};
    r.copy = [](const void*, int16_t* error) { return NothingBuilt(error); };
    r.isUnset = [](const void*) { return true; };
    r.make = [](int16_t* error) { return NothingBuilt(error); };
    r.assign = [](void*, const void*) {};

    InstallContainerGroupStandIns(tables.lists);
    InstallContainerGroupStandIns(tables.definitions);
    InstallContainerGroupStandIns(tables.rows);

    ObjectOperations& o = tables.objects;
    o.destroy = [](void*) {};
    o.clone = [](const void*, int16_t* error) { return NothingBuilt(error); };
    o.isEmpty = [](const void*) { return true; };
    o.isPlainTail = [](const void*) { return false; };
    // Absent objects never compare equal, not even one with itself, although headBytes gives them
    // the same bytes.
    o.equals = [](const void*, const void*) { return false; };
    // Two absent objects order alike.
    o.headBytes = [](const void*) -> const uint8_t* {
        // Static, so the pointer stays valid after the call.
        static const uint8_t none[28] = {};
        return none;
    };
    o.writeTokens = [](const void*, uint8_t*, int32_t, int32_t) { return NoStoredForm; };
    o.buildFromTokens = [](const uint8_t*, int32_t, int16_t* error) { return NothingBuilt(error); };
    o.makeEmpty = [](int16_t* error) { return NothingBuilt(error); };
}

void InstallContainerStandIns() {
    InstallContainerStandIns(ValueContainers());
}

// Built at the first call and separate from ValueContainers(), so parts that install their own
// operations there do not change it.
const ValueContainerOperations& ContainerStandIns() {
    static const ValueContainerOperations standIns = [] {
        ValueContainerOperations tables;
        InstallContainerStandIns(tables);
        return tables;
    }();
    return standIns;
}
