// The process-wide state of the class store: the item cache, the
// converted-content flag, the name-conversion switch and the registry of
// library objects. One object holds it for the whole run.
#pragma once

#include <cstdint>
#include <vector>

#include "library/store/item_cache.h"

class Library;

class ClassStoreState {
public:
    ItemCache& Cache() { return m_cache; }

    // Set from start-up: new contents carry the current version and older
    // ones are upgraded once. Cleared only while an older library is
    // converted (ConvertingOldLibraryScope).
    bool ConvertedContent() const { return m_convertedContent; }
    void SetConvertedContent(bool on) { m_convertedContent = on; }

    // While set, names and descriptions cross the library without going
    // through the character tables.
    bool SkipNameConversion() const { return m_skipNameConversion != 0; }
    void SetSkipNameConversion(uint8_t value) { m_skipNameConversion = value; }
    uint8_t SkipNameConversionByte() const { return m_skipNameConversion; }

    AttachedObjectNotifier Notifier() const { return m_notifier; }
    void SetNotifier(AttachedObjectNotifier notifier) { m_notifier = notifier; }

    void AddLibrary(Library* library);
    void RemoveLibrary(Library* library);
    bool HasLibrary(const void* pointer) const;

private:
    ItemCache m_cache;
    bool m_convertedContent = true;
    uint8_t m_skipNameConversion = 0;
    std::vector<Library*> m_libraries;
    AttachedObjectNotifier m_notifier = nullptr;
};

ClassStoreState& ClassStore();

// Whether names given to and taken from a library pass the character
// tables now.
inline bool ConvertNames() {
    return !ClassStore().SkipNameConversion();
}

// Sets the name-conversion switch for a stretch of work and restores it.
class SkipNameConversionScope {
public:
    explicit SkipNameConversionScope(uint8_t value = 1) : m_saved(ClassStore().SkipNameConversionByte()) {
        ClassStore().SetSkipNameConversion(value);
    }
    ~SkipNameConversionScope() { ClassStore().SetSkipNameConversion(m_saved); }
    SkipNameConversionScope(const SkipNameConversionScope&) = delete;
    SkipNameConversionScope& operator=(const SkipNameConversionScope&) = delete;

private:
    uint8_t m_saved;
};

// Clears the converted-content flag while an older library is converted
// and sets it again at the end.
class ConvertingOldLibraryScope {
public:
    ConvertingOldLibraryScope() { ClassStore().SetConvertedContent(false); }
    ~ConvertingOldLibraryScope() { ClassStore().SetConvertedContent(true); }
    ConvertingOldLibraryScope(const ConvertingOldLibraryScope&) = delete;
    ConvertingOldLibraryScope& operator=(const ConvertingOldLibraryScope&) = delete;
};
