// The process-wide cache of fonts that every text drawing uses.
//
// Entries are kept newest first. The first 13 fonts made stay for the whole
// run; once the cache holds its limit of fonts, each new font evicts the
// oldest of the others in turn (the rotation cursor walks them from the
// 14th). Fonts made for a context that is not a display (a printer), and all
// fonts when no limit is set, are also recorded against their context in a
// table of 8 slots and released when that context is forgotten.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "shell/drawing/drawing_values.h"

struct FontCacheEntry {
    char face[32];
    uint8_t charSet;
    uint8_t pitchAndFamily;
    int16_t height; // character height in device pixels
    uint8_t style;
    platform::HFONT font;
    int16_t references;
    FontCacheEntry* next;     // older
    FontCacheEntry* previous; // newer
};

class FontCache {
public:
    static constexpr int ContextSlots = 8;
    static constexpr int RotationThreshold = 14;

    // The font to select for the description on the context.
    platform::HFONT GetFont(const FontSpec& spec, uint8_t style, platform::HDC dc);
    // Called when a context is released.
    void ForgetDeviceContext(platform::HDC dc);
    // Releases an entry: by count it goes only when its last reference goes.
    void ReleaseEntry(FontCacheEntry* entry, bool byCount);
    // Deletes every font and entry.
    void Clear();

    int16_t Count() const { return m_count; }
    FontCacheEntry* Newest() const { return m_first; }
    FontCacheEntry* RotationStart() const { return m_rotationStart; }
    FontCacheEntry* RotationCursor() const { return m_rotationCursor; }
    // The entries recorded for a context (0 when it has no slot).
    int ReferencesOf(platform::HDC dc) const;

private:
    struct Reference {
        FontCacheEntry* entry;
        Reference* next;
    };
    struct Slot {
        platform::HDC dc;
        Reference* references;
    };

    void Unlink(FontCacheEntry* entry);
    void Delete(FontCacheEntry* entry);
    void DropReferences(FontCacheEntry* entry);
    void MoveCursorOn();
    void Record(FontCacheEntry* entry, platform::HDC dc);

    FontCacheEntry* m_first = nullptr;
    FontCacheEntry* m_rotationStart = nullptr;
    FontCacheEntry* m_rotationCursor = nullptr;
    int16_t m_count = 0;
    Slot m_slots[ContextSlots] = {};
};

FontCache& TheFontCache();
