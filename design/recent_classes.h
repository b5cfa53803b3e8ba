// The recently opened classes: at most 12, the last opened first.
//
// Opening a class puts it first (added, or moved up when it is listed
// already). A window class opened as an instance is listed with a mark:
// the marked and the unmarked entry of one class are two entries. A class
// deleted leaves the list; a renamed one keeps its place (the list holds
// the item, not the name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Library;

class RecentClasses {
public:
    static constexpr size_t MaximumEntries = 12;
    // Operations of Update.
    static constexpr int16_t Empty = 0;
    static constexpr int16_t Used = 1;
    static constexpr int16_t InstanceUsed = 2;
    static constexpr int16_t Removed = 3;
    static constexpr int16_t Renamed = 4;
    static constexpr int16_t LibraryClosed = 5;

    struct Entry {
        Library* library = nullptr;
        int32_t item = 0;
        bool marked = false;
        bool operator==(const Entry&) const = default;
    };

    // 0 empties the list; 1 and 2 put the class first (2 marks a window
    // class); 3 takes every entry of the class off; 4 changes nothing; 5
    // takes every entry of the library off (it closes).
    void Update(int16_t operation, Library* library, int32_t item);
    // Takes every entry of the library off (the library closes).
    void RemoveLibrary(Library* library);
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The program's list.
RecentClasses& TheRecentClasses();
