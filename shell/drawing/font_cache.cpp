/*
 * Keeps the GDI fonts it makes in a list, newest first, and hands out the same one again when
 * face, character set, pitch, pixel height and style agree. Without a limit, or off the display, a
 * font is also recorded against its context, and ForgetDeviceContext uses these records to let
 * fonts go. Display fonts under a limit are not recorded; a rotation through the newer entries
 * evicts them instead. The fonts stay the cache's property, so callers must not delete them.
 */
#include "shell/drawing/font_cache.h"

#include <cstring>

#include "core/memory/allocation.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"
#include "shell/drawing/drawing_settings.h"

using namespace platform;

FontCache& TheFontCache() {
    static FontCache cache;
    return cache;
}

namespace {

// "System Fixed" with pitch and family 49 is made as "System".
const char* FaceToCreate(const char* face, uint8_t pitchAndFamily) {
    if (pitchAndFamily == 49 && std::strcmp(face, "System Fixed") == 0)
        return "System";
    return face;
}

} // namespace

HFONT FontCache::GetFont(const FontSpec& spec, uint8_t style, HDC dc) {
    bool display = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
    int16_t height = CharacterHeight(GetVerticalDpi(dc), spec.size);
    char face[32] = {};
    // The copy is bounded, so a name that fills its field without a terminator is not read past
    // the end.
    std::memcpy(face, spec.face, strnlen(spec.face, FontSpec::FaceCapacity));

    // A hit does not move its entry, so the list stays in order of creation, not of last use.
    for (FontCacheEntry* e = m_first; e; e = e->next) {
        if (e->height == height && e->style == style && e->pitchAndFamily == spec.pitchAndFamily &&
            e->charSet == spec.charSet && std::strcmp(e->face, face) == 0) {
            ++e->references;
            if (GraphicsSettings().fontCacheLimit == 0 || !display)
                Record(e, dc);
            return e->font;
        }
    }

    auto* entry = static_cast<FontCacheEntry*>(Allocate(sizeof(FontCacheEntry)));
    if (!entry)
        return nullptr;
    // The key keeps the face as asked for, even when FaceToCreate makes another, so that the next
    // request for "System Fixed" finds this entry.
    std::memcpy(entry->face, face, sizeof face);
    entry->charSet = spec.charSet;
    entry->pitchAndFamily = spec.pitchAndFamily;
    entry->height = height;
    entry->style = style;
    entry->references = 1;
    LOGFONT lf{};
    // A negative height asks for the character height; a positive one would mean the cell height,
    // with the internal leading included.
    lf.lfHeight = -height;
    lf.lfCharSet = spec.charSet;
    lf.lfPitchAndFamily = spec.pitchAndFamily;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfWeight = FW_NORMAL;
    if (style != StylePlain) {
        if (style & StyleBold)
            lf.lfWeight = FW_BOLD;
        lf.lfItalic = (style & StyleItalic) ? 1 : 0;
        lf.lfUnderline = (style & StyleUnderline) ? 1 : 0;
    }
    const char* created = FaceToCreate(face, spec.pitchAndFamily);
    std::memcpy(lf.lfFaceName, created, strnlen(created, LF_FACESIZE - 1));
    entry->font = CreateFontIndirect(&lf);

    int16_t limit = GraphicsSettings().fontCacheLimit;
    // The marks are set when an addition finds exactly this many entries: the cursor on the
    // newest, the start on the next older one. The start and everything older stay out of the
    // rotation.
    if (m_count == RotationThreshold) {
        m_rotationCursor = m_first;
        m_rotationStart = m_first ? m_first->next : nullptr;
    } else if (limit != 0 && m_count >= limit && m_rotationCursor) {
        // The cursor moves on before its entry is freed. With a limit of 32, one of 32 entries
        // goes and the new one brings the count back to 32.
        FontCacheEntry* evicted = m_rotationCursor;
        MoveCursorOn();
        if (m_rotationCursor == evicted)
            m_rotationCursor = nullptr;
        Unlink(evicted);
        Delete(evicted);
    }

    entry->next = m_first;
    entry->previous = nullptr;
    if (m_first)
        m_first->previous = entry;
    m_first = entry;
    ++m_count;

    if (limit == 0 || !display)
        Record(entry, dc);
    return entry->font;
}

// The cursor goes to the next newer entry, or from the newest to the entry
// newer than the rotation start (the oldest entry that may be evicted).
void FontCache::MoveCursorOn() {
    if (!m_rotationCursor)
        return;
    if (m_rotationCursor->previous)
        m_rotationCursor = m_rotationCursor->previous;
    else
        m_rotationCursor = m_rotationStart ? m_rotationStart->previous : nullptr;
}

void FontCache::Record(FontCacheEntry* entry, HDC dc) {
    Slot* slot = nullptr;
    for (Slot& s : m_slots)
        if (s.dc == dc) {
            slot = &s;
            break;
        }
    if (!slot) {
        for (Slot& s : m_slots)
            if (!s.dc) {
                slot = &s;
                break;
            }
        if (!slot)
            return; // every slot is taken by another context
        slot->dc = dc;
    }
    // A context holds at most one reference to a font, however often it asks for it.
    for (Reference* r = slot->references; r; r = r->next)
        if (r->entry == entry)
            return;
    auto* reference = static_cast<Reference*>(Allocate(sizeof(Reference)));
    if (!reference)
        return;
    reference->entry = entry;
    reference->next = slot->references;
    slot->references = reference;
}

void FontCache::ForgetDeviceContext(HDC dc) {
    bool limited = GraphicsSettings().fontCacheLimit != 0;
    // Under a limit, display contexts have no records to drop.
    if (limited && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY)
        return;
    int index = -1;
    for (int i = 0; i < ContextSlots; ++i)
        if (m_slots[i].dc == dc && dc) {
            index = i;
            break;
        }
    if (index < 0)
        return;
    Reference* r = m_slots[index].references;
    // The chain is taken off the slot before the walk. Otherwise DropReferences, reached through
    // ReleaseEntry, would come upon references already freed here.
    m_slots[index].references = nullptr;
    m_slots[index].dc = nullptr;
    while (r) {
        Reference* next = r->next;
        FontCacheEntry* entry = r->entry;
        Release(r);
        ReleaseEntry(entry, !limited);
        r = next;
    }
    // The used slots stay together.
    for (int i = index; i + 1 < ContextSlots; ++i)
        m_slots[i] = m_slots[i + 1];
    // The last slot has been copied down, so it is emptied; two slots must not own the same chain.
    m_slots[ContextSlots - 1] = Slot{};
}

void FontCache::ReleaseEntry(FontCacheEntry* entry, bool byCount) {
    if (!entry)
        return;
    bool found = false;
    for (FontCacheEntry* e = m_first; e; e = e->next)
        if (e == entry) {
            found = true;
            break;
        }
    if (!found)
        return;
    // By count, an entry stays while references remain. Otherwise, as under a limit, it goes at
    // once.
    if (byCount && --entry->references > 0)
        return;
    Unlink(entry);
    Delete(entry);
}

void FontCache::Unlink(FontCacheEntry* entry) {
    // Neither rotation mark may be left on an entry that goes.
    if (m_rotationCursor == entry) {
        MoveCursorOn();
        if (m_rotationCursor == entry)
            m_rotationCursor = nullptr;
    }
    if (m_rotationStart == entry) {
        m_rotationStart = entry->next ? entry->next : entry->previous;
        if (m_rotationCursor == nullptr && m_rotationStart)
            m_rotationCursor = m_rotationStart->previous;
    }
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        m_first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    entry->next = entry->previous = nullptr;
}

// The link points at the pointer that leads to a reference, so the head of a chain is removed like
// any other. After a removal it stays put, to test the successor.
void FontCache::DropReferences(FontCacheEntry* entry) {
    for (Slot& slot : m_slots) {
        Reference** link = &slot.references;
        while (*link) {
            if ((*link)->entry == entry) {
                Reference* gone = *link;
                *link = gone->next;
                Release(gone);
            } else {
                link = &(*link)->next;
            }
        }
    }
}

// The entry must be unlinked already, because its memory is freed here. Below the threshold the
// rotation ends, until an addition sets the marks again.
void FontCache::Delete(FontCacheEntry* entry) {
    DropReferences(entry);
    if (entry->font)
        DeleteObject(entry->font);
    Release(entry);
    --m_count;
    if (m_count < RotationThreshold) {
        m_rotationCursor = nullptr;
        m_rotationStart = nullptr;
    }
}

void FontCache::Clear() {
    while (m_first) {
        FontCacheEntry* e = m_first;
        m_first = e->next;
        DropReferences(e);
        if (e->font)
            DeleteObject(e->font);
        Release(e);
    }
    for (Slot& slot : m_slots) {
        while (slot.references) {
            Reference* next = slot.references->next;
            Release(slot.references);
            slot.references = next;
        }
        slot.dc = nullptr;
    }
    m_count = 0;
    m_rotationCursor = m_rotationStart = nullptr;
}

// A null context gives 0; without that test it would match an unused slot.
int FontCache::ReferencesOf(HDC dc) const {
    for (const Slot& slot : m_slots)
        if (slot.dc == dc && dc) {
            int n = 0;
            for (Reference* r = slot.references; r; r = r->next)
                ++n;
            return n;
        }
    return 0;
}
