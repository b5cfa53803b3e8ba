/*
 * Fills, copies, compares and steps the 32-byte font record in place, on a record the caller owns.
 * Set and Copy clear the face before CopyFace writes into it, so the name ends in a zero and the
 * bytes behind it are zero too; Differs then compares the face as text.
 */
#include "library/store/drawing_specs.h"

#include <cstring>

namespace {
// Copies at most count characters of a zero-terminated text; the
// destination is already cleared.
void CopyFace(char* destination, const char* source, size_t count) {
    size_t n = strnlen(source, count);
    std::memcpy(destination, source, n);
}
} // namespace

void FontSpec::Set(FontSpec& spec, const char* face, uint8_t size, uint8_t pitchAndFamily, uint8_t charSet,
                   uint8_t extraSpacing) {
    std::memset(spec.face, 0, sizeof spec.face);
    if (face)
        CopyFace(spec.face, face, FaceCapacity);
    spec.size = size;
    spec.pitchAndFamily = pitchAndFamily;
    spec.charSet = charSet;
    spec.extraSpacing = extraSpacing;
}

void FontSpec::Copy(FontSpec& destination, const FontSpec& source) {
    // Clearing the destination's face would wipe the source's when both are the same record.
    if (&destination == &source)
        return;
    std::memset(destination.face, 0, sizeof destination.face);
    CopyFace(destination.face, source.face, FaceCapacity);
    destination.size = source.size;
    destination.pitchAndFamily = source.pitchAndFamily;
    destination.charSet = source.charSet;
    destination.extraSpacing = source.extraSpacing;
}

bool FontSpec::Differs(const FontSpec& a, const FontSpec& b) {
    return a.size != b.size || a.pitchAndFamily != b.pitchAndFamily || a.charSet != b.charSet ||
           std::strncmp(a.face, b.face, sizeof a.face) != 0;
}

bool FontSpec::StepSize(FontSpec& spec, bool larger) {
    int size = spec.size;
    if (larger) {
        if (size > 71)
            return false;
        // From 60 to 71 the next step is 72: 59 gives 60, and 60 gives 72.
        size = size < 60 ? size + 1 : 72;
    } else {
        if (size < 2)
            return false;
        // 72 steps back to 60, while any other size loses one: 65 gives 64.
        size = size == 72 ? 60 : size - 1;
    }
    spec.size = static_cast<uint8_t>(size);
    return true;
}

void FontSpec::SetExtraSpacing(FontSpec& spec, int16_t points) {
    spec.extraSpacing = static_cast<uint8_t>(points);
}

int16_t FontSpec::ExtraSpacing(const FontSpec& spec) {
    return spec.extraSpacing;
}
