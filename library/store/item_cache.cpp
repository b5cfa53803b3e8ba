/*
 * Keeps loaded classes in one array sorted by library and item number, so that lookups by key are
 * binary searches and the classes of one library lie together. Each entry is a separate heap
 * object that owns its content row: it does not move when the array shifts, but removing it ends
 * the validity of pointers to it and to its row. Insert, Rename and RemoveAt report their changes
 * through NoteClassesChanged. The free functions at the end work on the cache of the shared
 * ClassStore.
 */
#include "library/store/item_cache.h"

#include <cstring>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library.h"

CacheItem::~CacheItem() {
    FreeContentRow(row);
}

ItemCache::~ItemCache() = default;

// Answers the first position whose entry does not come before the key, which is also where a new
// entry belongs. With items 3, 7 and 9 of one library alone, 7 gives 1, 8 gives 2 and 12 gives 3,
// the array's size, so callers check the bound and the key before they use the entry.
size_t ItemCache::LowerBound(Library* library, int32_t item) const {
    size_t low = 0;
    size_t high = m_entries.size();
    while (low < high) {
        size_t middle = (low + high) / 2;
        const CacheItem& entry = *m_entries[middle];
        // std::less orders the addresses of unrelated objects consistently, which the plain
        // operator does not promise.
        bool before =
            entry.library != library ? std::less<Library*>()(entry.library, library) : entry.item < item;
        if (before)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

CacheItem* ItemCache::Find(Library* library, int32_t item) const {
    size_t at = LowerBound(library, item);
    if (at < m_entries.size() && m_entries[at]->library == library && m_entries[at]->item == item)
        return m_entries[at].get();
    return nullptr;
}

// Names do not follow the sort order, so the entries are walked one by one and the first match
// that passes the filter wins; item and type are written only then.
bool ItemCache::FindByName(Library* library, const CountedString& name, int32_t& item, int32_t& type,
                           bool listUnprotected, bool listAll) const {
    const size_t length = static_cast<size_t>(name.Length());
    const char* wanted = reinterpret_cast<const char*>(name.Text());
    // Names of one library often share their start: the last byte tells
    // most of them apart before the whole name is compared.
    auto sameName = [&](const std::string& stored) {
        return stored.size() == length &&
               (length == 0 || (stored.back() == wanted[length - 1] &&
                                std::memcmp(stored.data(), wanted, length) == 0));
    };
    for (const auto& entry : m_entries) {
        if (entry->library != library || !entry->hasName || !sameName(entry->name) || entry->row == nullptr)
            continue;
        uint32_t flags = ContentFlags(*entry->row);
        // Without listAll, an always-listed class passes, and another one only when it is
        // unprotected and listUnprotected is set.
        if (!listAll && (flags & ItemFlagAlwaysListed) == 0 &&
            !(listUnprotected && (flags & ItemFlagProtected) == 0))
            continue;
        item = entry->item;
        type = ContentInteger(*entry->row, ContentType);
        return true;
    }
    return false;
}

bool ItemCache::GetName(Library* library, int32_t item, CountedString& out) const {
    CacheItem* entry = Find(library, item);
    if (entry == nullptr || !entry->hasName)
        return false;
    out.SetBytes(entry->name.data(), static_cast<int32_t>(entry->name.size()));
    return true;
}

bool ItemCache::Rename(Library* library, int32_t item, const CountedString& name) {
    CacheItem* entry = Find(library, item);
    if (entry == nullptr)
        return false;
    entry->name.assign(reinterpret_cast<const char*>(name.Text()), name.Length());
    entry->hasName = true;
    NoteClassesChanged();
    return true;
}

// Makes room before adding: from ItemCacheDropFrom entries on, the discardable entry with the
// lowest serial is dropped, one for each insert. With none to drop the cache still grows up to
// ItemCacheLimit, where the insert fails with out null and the row left to the caller. The key
// must not be cached yet, as a second entry would be stored beside the first.
int16_t ItemCache::Insert(Library* library, int32_t item, const CountedString* name, ListObject* row,
                          CacheItem*& out) {
    out = nullptr;
    if (m_entries.size() >= ItemCacheDropFrom) {
        size_t oldest = m_entries.size();
        for (size_t n = 0; n < m_entries.size(); ++n)
            if (m_entries[n]->discard &&
                (oldest == m_entries.size() || m_entries[n]->serial < m_entries[oldest]->serial))
                oldest = n;
        if (oldest < m_entries.size())
            RemoveAt(oldest);
        else if (m_entries.size() >= ItemCacheLimit)
            return LibraryItemCacheFull;
    }
    auto entry = std::make_unique<CacheItem>();
    entry->library = library;
    entry->item = item;
    entry->row = row;
    entry->serial = ++m_serial;
    if (name != nullptr) {
        entry->hasName = true;
        entry->name.assign(reinterpret_cast<const char*>(name->Text()), name->Length());
    }
    out = entry.get();
    NoteClassesChanged();
    // The position is looked up only now because dropping an entry may have shifted it.
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(LowerBound(library, item)),
                     std::move(entry));
    return 0;
}

// Destroying the entry frees its row without saving it, so changes to keep must be saved before.
void ItemCache::RemoveAt(size_t index) {
    NoteClassesChanged();
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

bool ItemCache::Unload(Library* library, int32_t item) {
    size_t at = LowerBound(library, item);
    if (at >= m_entries.size() || m_entries[at]->library != library || m_entries[at]->item != item)
        return false;
    // For a temporary item the current data context also loses its class-variables entry,
    // addressed by library and item.
    if (library != nullptr && library->IsTemporaryItem(item)) {
        if (DataContext* context = CurrentDataContext()) {
            ItemAddress address;
            address.SetFromLibraryItem(library, item);
            context->RemoveFileClassEntry(address, GroupClassVariables);
        }
    }
    RemoveAt(at);
    return true;
}

void ItemCache::SaveChanged(Library* library) {
    // Saving may load other items; walk by key so that a moved array is
    // never read stale.
    std::vector<int32_t> items;
    for (const auto& entry : m_entries)
        if (entry->library == library && entry->row != nullptr && entry->row->IsChanged())
            items.push_back(entry->item);
    AttachedObjectNotifier notifier = ClassStore().Notifier();
    for (int32_t item : items) {
        CacheItem* entry = Find(library, item);
        if (entry == nullptr)
            continue;
        // The attached objects hear of the save before SaveItem runs.
        for (void* object : entry->attached)
            if (object != nullptr && notifier != nullptr)
                notifier(object, NotifyItemSaving, library, item);
        library->SaveItem(item, nullptr);
    }
}

void ItemCache::DropLibrary(Library* library) {
    // Walking from the end keeps the positions still to be visited unchanged by each removal.
    for (size_t n = m_entries.size(); n > 0; --n)
        if (m_entries[n - 1]->library == library)
            RemoveAt(n - 1);
}

// The keys are copied first and the entry is looked up again before each slot is checked, so no
// position or pointer is relied on across a call into the library.
void ItemCache::DetachEverywhere(void* object) {
    std::vector<std::pair<Library*, int32_t>> items;
    for (const auto& entry : m_entries)
        if (entry->item != 0)
            items.emplace_back(entry->library, entry->item);
    for (auto [library, item] : items) {
        CacheItem* entry = Find(library, item);
        if (entry == nullptr)
            continue;
        if (entry->attached[1] == object)
            library->DetachFromItem(item, 1, object);
        entry = Find(library, item);
        if (entry != nullptr && entry->attached[0] == object)
            library->DetachFromItem(item, 0, object);
    }
}

void UnloadLibraryItem(Library* library, int32_t item) {
    ClassStore().Cache().Unload(library, item);
}

uint64_t LibraryClassesStamp() {
    return ClassStore().Cache().ClassesStamp();
}

void NoteLibraryClassesChanged() {
    ClassStore().Cache().NoteClassesChanged();
}

// Finds the class by the address of its row; for no row, or one that is not cached, the answer is
// 0 with an empty message.
int32_t ClassDamageReport(const ListObject* row, CountedString& message) {
    message.SetLength(0);
    if (row == nullptr)
        return 0;
    for (const auto& entry : ClassStore().Cache().Entries()) {
        if (entry->row != row || !IsLibraryObject(entry->library))
            continue;
        String255 name;
        entry->library->GetItemName(entry->item, name);
        LoadResourceText(LibraryClassDamaged, message);
        message.SubstituteDollar(name);
        return LibraryClassDamaged;
    }
    return 0;
}

std::vector<CachedItemLine> ListCachedItems() {
    std::vector<CachedItemLine> lines;
    for (const auto& entry : ClassStore().Cache().Entries()) {
        if (entry->item == 0 || !IsLibraryObject(entry->library))
            continue;
        CachedItemLine line;
        String255 name;
        entry->library->GetItemName(entry->item, name);
        line.name.assign(reinterpret_cast<const char*>(name.Text()), name.Length());
        // The marks add up in this order: an entry that is not discardable, is in use and has a
        // changed row shows as "*LA", with M and S added for the first and second attached object.
        if (!entry->discard)
            line.status += '*';
        if (entry->uses > 0)
            line.status += 'L';
        if (entry->row != nullptr && entry->row->IsChanged())
            line.status += 'A';
        if (entry->attached[0] != nullptr)
            line.status += 'M';
        if (entry->attached[1] != nullptr)
            line.status += 'S';
        FullValueCell size;
        entry->library->GetIndexField(entry->item, 12, size);
        line.size = size.GetInteger();
        lines.push_back(line);
    }
    return lines;
}
