#include "fields/styled_text.h"

#include "core/memory/memory_block.h"
#include "fields/text_edit_lines.h"

int32_t StripStyleCodes(uint8_t* text, int32_t length) {
    int32_t kept = 0;
    for (int32_t at = 0; at < length;) {
        uint8_t c = text[at];
        if (c == StyleCode || c == ColourCode) {
            at += 2;
        } else if (c == LongColourCode) {
            at += 3;
        } else {
            text[kept++] = c;
            ++at;
        }
    }
    return kept;
}

void StripStyleCodes(MemoryBlock& block) {
    if (block.Data() != nullptr)
        block.SetLength(StripStyleCodes(block.Data(), block.Length()));
}
