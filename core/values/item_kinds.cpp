#include "core/values/item_kinds.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

// The part of the names text that names a kind, 0 for none.
int PartOfKind(int16_t kind) {
    if (kind >= 10 && kind <= 15)
        return kind - 9;
    switch (kind) {
    case 16:
        return 11;
    case 17:
        return 12;
    case 2:
        return 8;
    case 4:
        return 9;
    case 5:
        return 10;
    default:
        return 0;
    }
}

} // namespace

bool IsFunctionItemKind(int16_t kind) {
    return kind >= 10 && kind <= 17;
}

bool IsNumberedItemKind(int16_t kind) {
    return kind == 2 || (kind >= 10 && kind <= 15);
}

void ItemKindName(int16_t kind, CountedString& out) {
    out.SetLength(0);
    const int part = PartOfKind(kind);
    if (part == 0)
        return;
    String255 names;
    LoadResourceText(TextItemKindNames, names);
    // Walk to the start of the part; a missing text has no parts at all.
    int n = 1;
    int start = 0;
    for (int k = 0; k < names.Length() && n < part; ++k)
        if (names.Text()[k] == '$') {
            ++n;
            start = k + 1;
        }
    if (names.IsEmpty() || n < part) {
        out.AssignCText("???");
        return;
    }
    int end = start;
    while (end < names.Length() && names.Text()[end] != '$')
        ++end;
    out.SetBytes(names.Text() + start, end - start);
}
