// The registry of live objects: two hash maps, one by serial number and one
// by address and kind, kept in step.
#include "core/memory/live_objects.h"

#include <cstddef>
#include <unordered_map>

namespace {

struct LiveEntry {
    const void* object;
    LiveObjectKind kind;
};

struct AddressKey {
    const void* object;
    LiveObjectKind kind;
    bool operator==(const AddressKey&) const = default;
};

struct AddressKeyHash {
    size_t operator()(const AddressKey& key) const {
        return std::hash<const void*>()(key.object) ^ (static_cast<size_t>(key.kind) << 1);
    }
};

struct Registry {
    LiveObjectId lastId = 0;
    std::unordered_map<LiveObjectId, LiveEntry> byId;
    std::unordered_map<AddressKey, LiveObjectId, AddressKeyHash> byAddress;
    // The entry found last: the interpreter asks for its running context
    // several times a line.
    LiveObjectId lastFound = 0;
    LiveEntry lastEntry{};
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // lives to the end of the process
    return *registry;
}

bool KindMatches(LiveObjectKind registered, LiveObjectKind asked) {
    return asked == LiveObjectKind::Any || registered == asked;
}

} // namespace

LiveObjectId RegisterLiveObject(const void* object, LiveObjectKind kind) {
    if (object == nullptr)
        return 0;
    Registry& registry = TheRegistry();
    LiveObjectId id = ++registry.lastId;
    if (id == 0) // after four thousand million objects the count wraps past 0
        id = ++registry.lastId;
    if (registry.lastFound == id)
        registry.lastFound = 0;
    registry.byId[id] = {object, kind};
    registry.byAddress[{object, kind}] = id;
    return id;
}

void UnregisterLiveObject(LiveObjectId id) {
    Registry& registry = TheRegistry();
    auto found = registry.byId.find(id);
    if (found == registry.byId.end())
        return;
    auto address = registry.byAddress.find({found->second.object, found->second.kind});
    if (address != registry.byAddress.end() && address->second == id)
        registry.byAddress.erase(address);
    registry.byId.erase(found);
    if (registry.lastFound == id)
        registry.lastFound = 0;
}

void* FindLiveObject(LiveObjectId id, LiveObjectKind kind) {
    Registry& registry = TheRegistry();
    if (id == 0 || id != registry.lastFound) {
        auto found = registry.byId.find(id);
        if (found == registry.byId.end())
            return nullptr;
        registry.lastFound = id;
        registry.lastEntry = found->second;
    }
    if (!KindMatches(registry.lastEntry.kind, kind))
        return nullptr;
    return const_cast<void*>(registry.lastEntry.object);
}

bool IsLiveObject(LiveObjectId id, LiveObjectKind kind) {
    return FindLiveObject(id, kind) != nullptr;
}

LiveObjectId LiveObjectIdOf(const void* object, LiveObjectKind kind) {
    if (object == nullptr)
        return 0;
    Registry& registry = TheRegistry();
    if (kind != LiveObjectKind::Any) {
        auto found = registry.byAddress.find({object, kind});
        return found == registry.byAddress.end() ? 0 : found->second;
    }
    for (const auto& [key, id] : registry.byAddress)
        if (key.object == object)
            return id;
    return 0;
}

int32_t LiveObjectCount() {
    return static_cast<int32_t>(TheRegistry().byId.size());
}
