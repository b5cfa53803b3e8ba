// The item cache and item handles: its policy at 29, 30 and 80 entries,
// changed and attached items, temporary items, the upgrade of older
// contents, protected classes and handles without content.

#include <gtest/gtest.h>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "data/data_errors.h"
#include "library/library_errors.h"
#include "library/store/class_index.h"
#include "library/store/item_handle.h"
#include "tests/library/library_fixture.h"

namespace {

// Adds two helpers to the library fixture: one fills a library with classes, the other looks
// straight into the shared cache, so a test can read an entry's use count and discard mark without
// loading the item and changing them.
class ItemCacheTest : public LibraryTest {
protected:
    // A library with count window classes, their items in order.
    std::vector<int32_t> Classes(LibraryFile* library, int count) {
        // The position in the result matches the number in the name, so items[5] is Class005. The
        // tests rely on this order when they say which entry is the oldest.
        std::vector<int32_t> items;
        for (int n = 0; n < count; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "Class%03d", n);
            items.push_back(Create(library, name, ClassTypeWindow));
        }
        return items;
    }
    // Gives null when the item is not in the cache. Tests that read a field through the result
    // depend on the entry still being there at that point.
    static CacheItem* Cached(Library* library, int32_t item) {
        return ClassStore().Cache().Find(library, item);
    }
};

// The cache has two limits. From 30 entries on, a load first drops the oldest entry that is
// released and unchanged; if there is none, the cache may grow to 80, and only then does a load
// fail. 81 classes are the fewest that reach the second limit and try one more.
TEST_F(ItemCacheTest, From30EntriesTheOldestDroppableGoesAndAt80InUseLoadsFail) {
    LibraryFile* library = CreateLibrary();
    std::vector<int32_t> items = Classes(library, 81);
    ListObject* row = nullptr;
    // The first stays in use; the next 28 are released and droppable.
    ASSERT_EQ(library->LoadItem(items[0], row), 0);
    for (int n = 1; n < 29; ++n) {
        ASSERT_EQ(library->LoadItem(items[n], row), 0);
        library->ReleaseItem(items[n]);
    }
    EXPECT_EQ(ClassStore().Cache().Count(), 29u);
    ASSERT_EQ(library->LoadItem(items[29], row), 0); // 29 entries: nothing dropped
    library->ReleaseItem(items[29]);
    EXPECT_EQ(ClassStore().Cache().Count(), 30u);
    ASSERT_EQ(library->LoadItem(items[30], row), 0); // 30: the oldest droppable goes
    EXPECT_EQ(ClassStore().Cache().Count(), 30u);
    // The first item is older than the second but still in use, so it is passed over and items[1]
    // goes instead. One out and one in keeps the count at 30.
    EXPECT_NE(Cached(library, items[0]), nullptr);
    EXPECT_EQ(Cached(library, items[1]), nullptr);
    EXPECT_NE(Cached(library, items[2]), nullptr);
    library->ReleaseItem(items[30]);

    // All in use: 80 entries, then 1060 and nothing added.
    library->DropCachedItems();
    for (int n = 0; n < 80; ++n)
        ASSERT_EQ(library->LoadItem(items[n], row), 0) << n;
    EXPECT_EQ(ClassStore().Cache().Count(), 80u);
    EXPECT_EQ(library->LoadItem(items[80], row), LibraryItemCacheFull);
    // The row still pointed to the content of the load before, so this shows that a failing load
    // clears it and leaves no stale pointer with the caller.
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(ClassStore().Cache().Count(), 80u);
    // One released: it makes room.
    library->ReleaseItem(items[5]);
    EXPECT_EQ(library->LoadItem(items[80], row), 0);
    EXPECT_EQ(Cached(library, items[5]), nullptr);
}

// The search by name covers cached classes only, so each class is loaded and not released, which
// keeps all five in the cache for the whole test.
TEST_F(ItemCacheTest, ANameFindsTheCachedClassOfExactlyThatName) {
    LibraryFile* library = CreateLibrary();
    // Names alike at their start and their end, one a prefix of another.
    const char* names[] = {"ClassAxB", "ClassAyB", "ClassAxC", "ClassAx", "ClassAxBB"};
    std::vector<int32_t> items;
    for (const char* name : names) {
        items.push_back(Create(library, name, ClassTypeWindow));
        ListObject* row = nullptr;
        ASSERT_EQ(library->LoadItem(items.back(), row), 0);
    }
    struct Case {
        const char* wanted;
        int found; // index into names, -1 for none
    };
    // The absent names each differ in one respect: a middle letter, the last letter, the case of
    // the first letter, one letter too few or too many, and no text at all. A comparison that
    // looks only at length and ends would take ClassAzB for ClassAxB.
    const Case cases[] = {
        {"ClassAxB", 0}, {"ClassAyB", 1}, {"ClassAxC", 2}, {"ClassAx", 3}, {"ClassAxBB", 4},
        {"ClassAzB", -1}, {"ClassAxD", -1}, {"classAxB", -1}, {"ClassA", -1}, {"ClassAxBBB", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        // Both results start at 0 for each case, so a value left by the case before cannot pass as
        // a find.
        int32_t item = 0;
        int32_t type = 0;
        bool found = ClassStore().Cache().FindByName(library, String255(c.wanted), item, type, true, true);
        EXPECT_EQ(found, c.found >= 0) << c.wanted;
        if (found && c.found >= 0) {
            EXPECT_EQ(item, items[static_cast<size_t>(c.found)]) << c.wanted;
            EXPECT_EQ(type, ClassTypeWindow) << c.wanted;
        }
    }
    // A rename in the cache is found under the new name only.
    ASSERT_TRUE(ClassStore().Cache().Rename(library, items[0], String255("ClassAqB")));
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_FALSE(ClassStore().Cache().FindByName(library, String255("ClassAxB"), item, type, true, true));
    EXPECT_TRUE(ClassStore().Cache().FindByName(library, String255("ClassAqB"), item, type, true, true));
    EXPECT_EQ(item, items[0]);
    // Another library's entry of the same name is not found.
    LibraryFile* other = CreateLibrary("OTHER.LBS");
    EXPECT_FALSE(ClassStore().Cache().FindByName(other, String255("ClassAyB"), item, type, true, true));
}

// Releasing an item makes it droppable only if it is unchanged. A changed one stays in the cache
// with no uses, because its changes exist nowhere else until SaveItem writes them and sets the
// discard mark.
TEST_F(ItemCacheTest, AReleasedChangedItemStaysUntilItIsSaved) {
    LibraryFile* library = CreateLibrary();
    std::vector<int32_t> items = Classes(library, 40);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(items[0], row), 0);
    library->MarkItemChanged(items[0], true);
    EXPECT_TRUE(library->IsItemChanged(items[0]));
    library->ReleaseItem(items[0]);
    library->ReleaseItem(items[0]); // never below 0
    EXPECT_EQ(Cached(library, items[0])->uses, 0);
    EXPECT_FALSE(Cached(library, items[0])->discard);
    // 39 more loads take the cache past 30 entries, so the oldest droppable ones go. The changed
    // item is older than all of them and would be the first to leave if it counted as droppable.
    for (int n = 1; n < 40; ++n) {
        ASSERT_EQ(library->LoadItem(items[n], row), 0);
        library->ReleaseItem(items[n]);
    }
    EXPECT_NE(Cached(library, items[0]), nullptr);
    EXPECT_EQ(library->SaveItem(items[0], nullptr), 0);
    EXPECT_FALSE(library->IsItemChanged(items[0]));
    EXPECT_TRUE(Cached(library, items[0])->discard);
    // Not cached: nothing happens.
    library->UnloadItem(items[1]);
    library->MarkItemChanged(items[1], true);
    EXPECT_EQ(Cached(library, items[1]), nullptr);
    EXPECT_FALSE(library->IsItemChanged(items[1]));
    EXPECT_EQ(library->SaveItem(items[1], nullptr), 0);
}

// An item has numbered places for editors, here 0 and 1, and is written when the last of them is
// left. The known old date in the index shows the moment of the write, since only a save replaces
// it.
TEST_F(ItemCacheTest, DetachingTheLastEditorWritesTheItemWithANewDate) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Edited", ClassTypeWindow);
    SetOldDate(library, item);
    EXPECT_EQ(IndexDate(library, item, IndexFieldModified), OldDate);
    // The editors are only compared by address, so two plain integers can stand for them.
    int editor = 0;
    int other = 0;
    ASSERT_EQ(library->AttachToItem(item, 0, &editor), 0);
    ASSERT_EQ(library->AttachToItem(item, 1, &other), 0);
    void* attached = nullptr;
    library->GetAttached(item, 1, attached);
    EXPECT_EQ(attached, &other);
    // The place and the object must both match. The second editor sits at place 1, so asking to
    // remove it from place 0 changes nothing.
    library->DetachFromItem(item, 0, &other); // not the one attached there
    library->GetAttached(item, 0, attached);
    EXPECT_EQ(attached, &editor);
    library->DetachFromItem(item, 0, &editor);
    EXPECT_EQ(IndexDate(library, item, IndexFieldModified), OldDate); // one is still attached
    // Removes the object without naming its place. It was the last one attached, so this call
    // writes the item and leaves it droppable.
    library->DetachEverywhere(&other);
    EXPECT_NE(IndexDate(library, item, IndexFieldModified), OldDate);
    EXPECT_TRUE(Cached(library, item)->discard);
}

// Temporary items are numbered from 0xFF00000 upwards, and a new one takes the first number not in
// use. Numbers therefore come back: once the first is unloaded, the third item gets 0xFF00000 and
// not 0xFF00002.
TEST_F(ItemCacheTest, TemporaryItemsTakeTheNextNumberWhileTheFirstIsInUse) {
    LibraryFile* library = CreateLibrary();
    // Packs a new window content into a block of its own and frees the row. The block belongs to
    // the caller until CreateTemporaryItem takes it over and sets the caller's pointer to null.
    auto block = [] {
        ListObject* row = nullptr;
        EXPECT_EQ(NewClassContent(ClassTypeWindow, row), 0);
        MemoryBlock* packed = WriteRowToBlock(*row);
        FreeContentRow(row);
        return packed;
    };
    MemoryBlock* first = block();
    int32_t item = 0;
    ASSERT_EQ(library->CreateTemporaryItem(first, item), 0);
    EXPECT_EQ(item, 0xFF00000);
    EXPECT_EQ(first, nullptr);
    int32_t type = 0;
    library->GetItemType(item, type);
    EXPECT_EQ(type, ClassTypeWindow);
    // Creating the item counts as a use, so it is not droppable although nobody has loaded it.
    // UnloadItem below removes it in spite of that use.
    EXPECT_EQ(Cached(library, item)->uses, 1);
    MemoryBlock* second = block();
    int32_t next = 0;
    ASSERT_EQ(library->CreateTemporaryItem(second, next), 0);
    EXPECT_EQ(next, 0xFF00001);
    library->UnloadItem(0xFF00000);
    MemoryBlock* third = block();
    ASSERT_EQ(library->CreateTemporaryItem(third, next), 0);
    EXPECT_EQ(next, 0xFF00000);
    // A library without a data file loads only temporary items.
    LibraryFile* closed = NewLibraryObject();
    ListObject* row = nullptr;
    EXPECT_EQ(closed->LoadItem(5, row), FileNotOpen);
    MemoryBlock* fourth = block();
    ASSERT_EQ(closed->CreateTemporaryItem(fourth, next), 0);
    EXPECT_EQ(closed->LoadItem(next, row), 0);
    EXPECT_NE(row, nullptr);
}

TEST_F(ItemCacheTest, AProtectedClassKeepsItsFlagWhenItsContentLostIt) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Locked", ClassTypeReport);
    ASSERT_EQ(library->SetItemFlags(item, ItemFlagProtected), 0);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(item, row), 0);
    EXPECT_EQ(ContentFlags(*row), ItemFlagProtected);
    // Wipes the flag in the content alone. The index keeps its own copy, which is where the
    // protection is taken from when the two disagree.
    SetContentFlags(*row, 0);
    row->MarkColumnChanged(ContentItemFlags);
    ASSERT_EQ(library->SaveItem(item, nullptr), 0);
    library->ReleaseItem(item);
    // Without unloading, the next load would return the row already in memory and say nothing
    // about what was stored.
    library->UnloadItem(item);
    EXPECT_EQ(library->GetItemFlags(item), ItemFlagProtected);
    ASSERT_EQ(library->LoadItem(item, row), 0);
    EXPECT_EQ(ContentFlags(*row), ItemFlagProtected);
    library->ReleaseItem(item);
}

// Loading a class whose content is older upgrades it and writes it once;
// a class in the current form is never written by a load.
TEST_F(ItemCacheTest, NewClassesCarryVersion3AndAnOlderOneIsSavedOnce) {
    LibraryFile* library = CreateLibrary();
    int32_t current = Create(library, "Current", ClassTypeWindow);
    int32_t older = Create(library, "Older", ClassTypeMenu);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(current, row), 0);
    EXPECT_EQ(ContentInteger(*row, ContentVersion), CurrentContentVersion);
    library->ReleaseItem(current);
    ASSERT_EQ(library->LoadItem(older, row), 0);
    // Makes an older class by hand: version 2 is written into the content, saved and unloaded, so
    // that the next load meets it in the file as an old library would present it.
    SetContentInteger(*row, ContentVersion, 2);
    row->MarkColumnChanged(ContentVersion);
    ASSERT_EQ(library->SaveItem(older, nullptr), 0);
    library->ReleaseItem(older);
    library->UnloadItem(older);
    // Saving has just given the older class a new date. Both are set back so that any later write
    // can be seen in the index.
    SetOldDate(library, current);
    SetOldDate(library, older);

    ASSERT_EQ(library->LoadItem(older, row), 0); // upgraded and written
    EXPECT_EQ(ContentInteger(*row, ContentVersion), CurrentContentVersion);
    library->ReleaseItem(older);
    EXPECT_NE(IndexDate(library, older, IndexFieldModified), OldDate);
    SetOldDate(library, older);
    for (int n = 0; n < 10; ++n) {
        for (int32_t item : {current, older}) {
            ASSERT_EQ(library->LoadItem(item, row), 0);
            EXPECT_EQ(ContentInteger(*row, ContentVersion), CurrentContentVersion);
            library->ReleaseItem(item);
            // Unloading makes every round read the stored content again; a cached row would pass
            // through the upgrade check at most once.
            library->UnloadItem(item);
        }
    }
    EXPECT_EQ(IndexDate(library, current, IndexFieldModified), OldDate);
    EXPECT_EQ(IndexDate(library, older, IndexFieldModified), OldDate);

    // While an older library is converted, new contents have no version
    // and loads write nothing back.
    {
        ConvertingOldLibraryScope converting;
        ListObject* fresh = nullptr;
        ASSERT_EQ(NewClassContent(ClassTypeWindow, fresh), 0);
        EXPECT_EQ(ContentInteger(*fresh, ContentVersion), 0);
        FreeContentRow(fresh);
    }
    EXPECT_TRUE(ClassStore().ConvertedContent());
}

// Each handle opened or assigned holds one use of the cached item and gives it back when it closes
// or goes out of scope. The inner block is there for this: at its end all its handles are gone and
// the count must be 0.
TEST_F(ItemCacheTest, HandlesCountUsesAndAHandleWithoutContentIsFatal) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Handled", ClassTypeSearch);
    {
        ItemHandle handle;
        // Starts at -1 so that the 0 expected below can only come from Open.
        int16_t error = -1;
        handle.Open(library, item, &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(handle.GetType(), ClassTypeSearch);
        EXPECT_EQ(Cached(library, item)->uses, 1);
        ItemHandle copy;
        copy.Copy(handle, &error);
        EXPECT_EQ(copy.Content(), handle.Content());
        copy.Close();
        EXPECT_EQ(Cached(library, item)->uses, 1);
        ItemHandle second;
        // Two handles now hold the item, so closing either one would leave it in use for the
        // other.
        second.Assign(handle);
        EXPECT_EQ(Cached(library, item)->uses, 2);
        EXPECT_GT(handle.PackedLength(), 0);
    }
    EXPECT_EQ(Cached(library, item)->uses, 0);
    ItemHandle missing;
    int16_t error = 0;
    missing.Open(library, 4711, &error);
    EXPECT_EQ(error, LibraryUnknownItem);
    // A handle whose open failed can still be asked for its type and answers 0. Calls that need
    // the content cannot give such an answer and raise a fatal error, which the recovery point
    // below turns into the result -1.
    EXPECT_EQ(missing.GetType(), 0);

    RecoveryPoint recovery;
    int result = recovery.Run([&] { missing.GetPropertiesRow(); });
    EXPECT_EQ(result, -1);
    result = recovery.Run([&] { missing.SaveToBlock(); });
    EXPECT_EQ(result, -1);

    // A handle on a new content owns it.
    MemoryBlock* holder = nullptr;
    ItemHandle fresh;
    // The holder is empty, so a new content of the given type is made and its packed block is left
    // in the holder. That block outlives the handle, and the test deletes it at the end.
    fresh.OpenNew(holder, library, ClassTypeMenu, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fresh.OwnsContent());
    EXPECT_EQ(fresh.GetType(), ClassTypeMenu);
    ASSERT_NE(holder, nullptr);
    fresh.Close();
    ItemHandle again;
    again.OpenNew(holder, library, ClassTypeWindow, &error);
    EXPECT_EQ(again.GetType(), ClassTypeMenu); // made from the holder's block
    again.Close();
    delete holder;
}

TEST_F(ItemCacheTest, ClosingSavesChangedItemsTellingTheirEditorsFirst) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Restored", ClassTypeWindow);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(item, row), 0);
    // A content of another type given as a block takes the item's place.
    ListObject* other = nullptr;
    ASSERT_EQ(NewClassContent(ClassTypeReport, other), 0);
    MemoryBlock* block = WriteRowToBlock(*other);
    FreeContentRow(other);
    // The block is exchanged, not just read: the item takes the new packed data and the caller
    // gets the old. The row loaded before stays valid and shows the new content, as the type read
    // through it below confirms.
    library->RestoreItemFromBlock(item, block);
    ASSERT_NE(block, nullptr); // the item's old packed data, now the caller's
    delete block;
    EXPECT_TRUE(library->IsItemChanged(item));
    EXPECT_EQ(ContentInteger(*row, ContentType), ClassTypeReport);
    int editor = 0;
    ASSERT_EQ(library->AttachToItem(item, 0, &editor), 0);
    library->ReleaseItem(item);
    // Static, so that the notifier can reach the list without capturing anything. It must be
    // emptied first because it would keep its entries if the test ran again.
    static std::vector<int32_t> told;
    told.clear();
    ClassStore().SetNotifier([](void* object, int32_t code, Library*, int32_t what) {
        EXPECT_NE(object, nullptr);
        told.push_back(code);
        told.push_back(what);
    });
    // The item has no uses left but is changed and has an editor. Closing must tell that editor
    // once, before the content is written, and then save it.
    library->Close();
    ClassStore().SetNotifier(nullptr);
    EXPECT_EQ(told, (std::vector<int32_t>{NotifyItemSaving, item}));
    library = ReopenLibrary();
    int32_t type = 0;
    library->GetItemType(item, type);
    EXPECT_EQ(type, ClassTypeWindow); // the index keeps the type it was made with
    ASSERT_EQ(library->LoadItem(item, row), 0);
    EXPECT_EQ(ContentInteger(*row, ContentType), ClassTypeReport); // the content was saved
    library->ReleaseItem(item);
}

TEST_F(ItemCacheTest, TheCachedItemsListShowsStatusAndSize) {
    LibraryFile* library = CreateLibrary();
    int32_t a = Create(library, "Aa", ClassTypeWindow);
    int32_t b = Create(library, "Bb", ClassTypeWindow);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(a, row), 0);
    // The two items are put into different states: the first is in use and changed, the second is
    // released, saved and then attached to an editor. Their status texts must tell these apart.
    library->MarkItemChanged(a, true);
    ASSERT_EQ(library->LoadItem(b, row), 0);
    library->ReleaseItem(b);
    ASSERT_EQ(library->SaveItem(b, nullptr), 0);
    int editor = 0;
    ASSERT_EQ(library->AttachToItem(b, 1, &editor), 0);
    std::vector<CachedItemLine> lines = ListCachedItems();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Aa");
    EXPECT_EQ(lines[0].status, "*LA");
    EXPECT_EQ(lines[1].name, "Bb");
    EXPECT_EQ(lines[1].status, "*S");
    EXPECT_GT(lines[1].size, 0);
    library->DetachFromItem(b, 1, &editor);
    library->ReleaseItem(a);
    library->Close();
    EXPECT_TRUE(ListCachedItems().empty());
}

// The damage of a list or definition stored in a class's content is told
// naming the class (the row services ask the library whose the row is); a
// row that is no class's content is told by no class.
TEST_F(ItemCacheTest, TheDamageOfACachedClassesContentNamesTheClass) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Orders", ClassTypeWindow);
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(item, row), 0);
    String255 message;
    // The report finds the class from the row pointer alone, so the row has to be the one in the
    // cache while the item is loaded.
    EXPECT_EQ(RowServices().owners.damageReport(row, message), LibraryClassDamaged);
    EXPECT_STREQ(message.CText(),
                 "The class Orders is damaged: a list or definition stored in it cannot be read.");
    int16_t error = 0;
    ListObject* other = ListObject::NewList(error, nullptr);
    ASSERT_NE(other, nullptr);
    // The message still holds the text of the report before, so the empty text expected below
    // shows that it is cleared when no class owns the row.
    EXPECT_EQ(RowServices().owners.damageReport(other, message), 0);
    EXPECT_TRUE(message.IsEmpty());
    delete other;
    library->ReleaseItem(item);
    library->Close();
}

} // namespace
