// The preferences of one open library as notation reaches them: the child
// 74 of a library item. Most properties read and assign the copies of the
// library's settings that the open library keeps (the cached settings of
// library/manage/open_libraries.h); three of them start a library-wide pass
// when they change (library/manage/library_passes.h), and the pass's answer
// is the assignment's. The rest are the groups of the library's tables of
// fonts, colours, date formats, display formats and its colour map, whose
// members are the table entry items (notation/items/library_table_items.h).
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class Library;

constexpr int32_t NotationLibraryPreferencesItem = 10;
// The code of the preferences under a library item.
constexpr int16_t PropertyLibraryPreferences = 74;

struct LibraryPreferencesItemState {
    Library* m_library;
    bool operator==(const LibraryPreferencesItemState&) const = default;
};

class LibraryPreferencesItem : public KindedItem<LibraryPreferencesItem, LibraryPreferencesItemState> {
public:
    explicit LibraryPreferencesItem(const LibraryPreferencesItemState& state);
    explicit LibraryPreferencesItem(Library* library);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    Library* GetLibrary() const { return m_library; }
    // Whether the library is one of the open libraries.
    bool IsLive() const;

private:
    int16_t AnswerSetting(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                          ValueCell& result, bool& answered);
    int16_t AnswerTableGroup(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                             ValueCell& result);
};

// A new preferences item; code 0 becomes 74; without a parent a new library
// item of the library (with its own default parent) is made the parent.
NotationItem* MakeLibraryPreferencesItem(const ItemAddress& caller, Library* library, NotationItem* parent,
                                         int16_t code);
