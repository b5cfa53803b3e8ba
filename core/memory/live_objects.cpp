// The registry of live objects: a table by serial number and a hash table
// by address and kind, kept in step.
//
// Items of notation chains register and unregister by the thousand in one
// evaluation. Serial numbers are handed out in rising order, so the table by
// number is pages of consecutive numbers, reached by the number alone; the
// table by address keeps its entries in place (open addressing with linear
// probing) rather than in a node allocated for each one.
#include "core/memory/live_objects.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct AddressKey {
    const void* object;
    LiveObjectKind kind;
    bool operator==(const AddressKey&) const = default;
};

size_t Mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    return static_cast<size_t>(value);
}

size_t HashOf(const AddressKey& key) {
    return Mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.object)) ^
               (static_cast<uint64_t>(key.kind) << 48));
}

// A map of keys to values stored in one array. Removal shifts the entries
// that follow back into the gap, so a lookup stops at the first free slot.
template <typename Key, typename Value> class FlatTable {
public:
    static constexpr size_t None = static_cast<size_t>(-1);
    // The place of the key's entry, or None.
    size_t IndexOf(const Key& key) const {
        if (m_count == 0)
            return None;
        for (size_t i = HashOf(key) & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = m_slots[i];
            if (!slot.used)
                return None;
            if (slot.key == key)
                return i;
        }
    }
    Value& ValueAt(size_t index) { return m_slots[index].value; }
    Value* Find(const Key& key) {
        size_t i = IndexOf(key);
        return i == None ? nullptr : &m_slots[i].value;
    }
    void Set(const Key& key, const Value& value) {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        size_t i = HashOf(key) & Mask();
        while (m_slots[i].used && !(m_slots[i].key == key))
            i = (i + 1) & Mask();
        if (!m_slots[i].used)
            ++m_count;
        m_slots[i] = {key, value, true};
    }
    void Erase(const Key& key) {
        size_t i = IndexOf(key);
        if (i != None)
            EraseAt(i);
    }
    // Removes the entry at a place IndexOf gave (nothing was set or erased
    // since).
    void EraseAt(size_t i) {
        m_slots[i].used = false;
        --m_count;
        // Entries after the gap that may not stay beyond it move into it.
        for (size_t j = (i + 1) & Mask(); m_slots[j].used; j = (j + 1) & Mask()) {
            size_t home = HashOf(m_slots[j].key) & Mask();
            bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (reachable)
                continue;
            m_slots[i] = m_slots[j];
            m_slots[j].used = false;
            i = j;
        }
    }
    size_t Count() const { return m_count; }
    template <typename Visit> void ForEach(Visit visit) const {
        for (const Slot& slot : m_slots)
            if (slot.used && visit(slot.key, slot.value))
                return;
    }

private:
    struct Slot {
        Key key;
        Value value;
        bool used;
    };
    size_t Mask() const { return m_slots.size() - 1; }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.used)
                Set(slot.key, slot.value);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

struct LiveEntry {
    const void* object; // null: the number names nothing
    LiveObjectKind kind;
    bool byAddress; // also in the table by address
};

// The entries by serial number, in pages of consecutive numbers. A page is
// kept while one of its numbers is registered or numbers are still handed
// out from it.
class NumberPages {
public:
    LiveEntry* Find(LiveObjectId id) {
        size_t page = id >> PageBits;
        if (page >= m_pages.size() || m_pages[page] == nullptr)
            return nullptr;
        LiveEntry& entry = m_pages[page]->entries[id & PageMask];
        return entry.object != nullptr ? &entry : nullptr;
    }
    // Registers a number; last is the number handed out last, whose page
    // stays.
    void Set(LiveObjectId id, const LiveEntry& value, LiveObjectId last) {
        size_t page = id >> PageBits;
        if (page >= m_pages.size())
            m_pages.resize(page + 1);
        if (m_pages[page] == nullptr)
            m_pages[page] = m_spare != nullptr ? std::move(m_spare) : std::make_unique<Page>();
        LiveEntry& entry = m_pages[page]->entries[id & PageMask];
        if (entry.object == nullptr) {
            ++m_pages[page]->used;
            ++m_count;
        }
        entry = value;
        // The page numbers were handed out from before this one goes when
        // nothing in it is registered any more.
        if ((id & PageMask) == 0 && page > 0)
            DropIfEmpty(page - 1, last);
    }
    void Erase(LiveObjectId id, LiveObjectId last) {
        LiveEntry* entry = Find(id);
        if (entry == nullptr)
            return;
        entry->object = nullptr;
        --m_count;
        size_t page = id >> PageBits;
        --m_pages[page]->used;
        DropIfEmpty(page, last);
    }
    size_t Count() const { return m_count; }
    template <typename Visit> void ForEach(Visit visit) const {
        for (size_t page = 0; page < m_pages.size(); ++page) {
            if (m_pages[page] == nullptr)
                continue;
            for (uint32_t i = 0; i < PageSize; ++i) {
                const LiveEntry& entry = m_pages[page]->entries[i];
                if (entry.object != nullptr &&
                    visit(static_cast<LiveObjectId>((page << PageBits) | i), entry))
                    return;
            }
        }
    }

private:
    static constexpr uint32_t PageBits = 10;
    static constexpr uint32_t PageSize = 1u << PageBits;
    static constexpr uint32_t PageMask = PageSize - 1;
    struct Page {
        LiveEntry entries[PageSize] = {};
        uint32_t used = 0;
    };
    void DropIfEmpty(size_t page, LiveObjectId last) {
        if (m_pages[page] == nullptr || m_pages[page]->used != 0 || page == (last >> PageBits))
            return;
        // An empty page is all free entries: one is kept for the next page.
        if (m_spare == nullptr)
            m_spare = std::move(m_pages[page]);
        else
            m_pages[page].reset();
    }

    std::vector<std::unique_ptr<Page>> m_pages;
    std::unique_ptr<Page> m_spare;
    size_t m_count = 0;
};

struct Registry {
    LiveObjectId lastId = 0;
    NumberPages byId;
    FlatTable<AddressKey, LiveObjectId> byAddress;
};

// Inline: the interpreter asks for its running context several times a
// line.
[[gnu::always_inline]] inline Registry& TheRegistry() {
    static Registry* registry = new Registry; // lives to the end of the process
    return *registry;
}

bool KindMatches(LiveObjectKind registered, LiveObjectKind asked) {
    return asked == LiveObjectKind::Any || registered == asked;
}

} // namespace

LiveObjectId RegisterLiveObject(const void* object, LiveObjectKind kind, LiveObjectLookup lookup) {
    if (object == nullptr)
        return 0;
    Registry& registry = TheRegistry();
    LiveObjectId id = ++registry.lastId;
    if (id == 0) // after four thousand million objects the count wraps past 0
        id = ++registry.lastId;
    const bool byAddress = lookup == LiveObjectLookup::ByNumberAndAddress;
    registry.byId.Set(id, {object, kind, byAddress}, registry.lastId);
    if (byAddress)
        registry.byAddress.Set({object, kind}, id);
    return id;
}

void UnregisterLiveObject(LiveObjectId id) {
    Registry& registry = TheRegistry();
    const LiveEntry* found = registry.byId.Find(id);
    if (found == nullptr)
        return;
    AddressKey key{found->object, found->kind};
    if (size_t address =
            found->byAddress ? registry.byAddress.IndexOf(key) : FlatTable<AddressKey, LiveObjectId>::None;
        address != FlatTable<AddressKey, LiveObjectId>::None && registry.byAddress.ValueAt(address) == id)
        registry.byAddress.EraseAt(address);
    registry.byId.Erase(id, registry.lastId);
}

LiveObjectId RenewLiveObject(LiveObjectId id) {
    Registry& registry = TheRegistry();
    const LiveEntry* found = id != 0 ? registry.byId.Find(id) : nullptr;
    if (found == nullptr)
        return 0;
    LiveEntry entry = *found;
    LiveObjectId renewed = ++registry.lastId;
    if (renewed == 0)
        renewed = ++registry.lastId;
    registry.byId.Erase(id, registry.lastId);
    registry.byId.Set(renewed, entry, registry.lastId);
    if (!entry.byAddress)
        return renewed;
    // The address keeps its place in the other table; only its number
    // changes.
    if (LiveObjectId* number = registry.byAddress.Find({entry.object, entry.kind});
        number != nullptr && *number == id)
        *number = renewed;
    else
        registry.byAddress.Set({entry.object, entry.kind}, renewed);
    return renewed;
}

void* FindLiveObject(LiveObjectId id, LiveObjectKind kind) {
    // A number's page is reached by the number alone: a notation chain asks
    // for each of its items' parents on every request, and the interpreter
    // for its running context several times a line.
    const LiveEntry* entry = id != 0 ? TheRegistry().byId.Find(id) : nullptr;
    if (entry == nullptr || !KindMatches(entry->kind, kind))
        return nullptr;
    return const_cast<void*>(entry->object);
}

bool IsLiveObject(LiveObjectId id, LiveObjectKind kind) {
    return FindLiveObject(id, kind) != nullptr;
}

LiveObjectId LiveObjectIdOf(const void* object, LiveObjectKind kind) {
    if (object == nullptr)
        return 0;
    Registry& registry = TheRegistry();
    if (kind != LiveObjectKind::Any) {
        LiveObjectId* found = registry.byAddress.Find({object, kind});
        return found == nullptr ? 0 : *found;
    }
    LiveObjectId id = 0;
    registry.byAddress.ForEach([&](const AddressKey& key, LiveObjectId value) {
        if (key.object != object)
            return false;
        id = value;
        return true;
    });
    return id;
}

int32_t LiveObjectCount() {
    return static_cast<int32_t>(TheRegistry().byId.Count());
}

int32_t LiveObjectCountOfKind(LiveObjectKind kind) {
    int32_t count = 0;
    TheRegistry().byId.ForEach([&](LiveObjectId, const LiveEntry& entry) {
        if (KindMatches(entry.kind, kind))
            ++count;
        return false;
    });
    return count;
}
