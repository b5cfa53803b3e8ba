/*
 * Turns a kind tag into its index by a linear search, and back into its characters once that
 * search knows it.
 */
#include "externals/host/component_kinds.h"

namespace {

// A tag's position is the index returned, so the order must match the KindIndex constants.
constexpr uint32_t KnownTags[] = {KindTagJ2ER, KindTagK7ER, KindTagJ4MP, KindTag7FNC, KindTag7CMD,
                                  KindTag7EXT, KindTag7EVH, KindTag7FLD, KindTag7OBJ, KindTag7SQL};

} // namespace

int16_t ComponentKindIndex(uint32_t tag) {
    for (int16_t i = 0; i < KindIndexUnknown; ++i)
        if (KnownTags[i] == tag)
            return i;
    return KindIndexUnknown;
}

std::string ComponentKindText(uint32_t tag) {
    if (ComponentKindIndex(tag) == KindIndexUnknown)
        return "????";
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}
