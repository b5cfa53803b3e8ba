/*
 * Cuts kind names and property names out of one dollar-separated text per kind and walks them in a
 * fixed order. The walk keeps just a kind and a position, so a step within a kind loads its text
 * afresh and drops what was already given; when no separator is left the walk moves to the next
 * kind.
 */
#include "shell/methods/group_kinds.h"

#include <algorithm>
#include <iterator>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

constexpr int32_t WalkOrder[] = {11, 13, 14, 20, 10, 12, 22, 16, 21, 15, 23, 24,
                                 25, 17, 26, 27, 28, 29, 40, 41, 1,  3,  2,  4};

void LoadKindText(int32_t kind, CountedString& out, const GroupTextLoader& loader) {
    out.SetLength(0);
    if (kind < 0 || kind > LastGroupKind)
        return;
    if (loader)
        loader(TextFirstGroupKind + kind, out);
    else
        LoadResourceText(TextFirstGroupKind + kind, out);
}

// The 1-based position of the first character c from start on, 0 when none.
int32_t FindChar(const CountedString& text, uint8_t c, int32_t start = 1) {
    for (int32_t k = start; k <= text.Length(); ++k)
        if (text.At(k) == c)
            return k;
    return 0;
}

void CutBeforeDollar(CountedString& text) {
    int32_t dollar = FindChar(text, '$');
    if (dollar != 0)
        text.SetLength(dollar - 1);
}

} // namespace

void GetGroupKindName(int32_t kind, CountedString& out, bool afterDoubleDollar,
                      const GroupTextLoader& loader) {
    LoadKindText(kind, out, loader);
    if (afterDoubleDollar) {
        for (int32_t k = 1; k < out.Length(); ++k)
            if (out.At(k) == '$' && out.At(k + 1) == '$') {
                // With a$$b$c the pair is found at 2, three characters go, and b is left once the
                // rest is cut.
                out.Delete(1, k + 1);
                break;
            }
    }
    CutBeforeDollar(out);
}

bool NextPropertyNameFromGroupText(GroupNameWalk& walk, CountedString& out, bool listedOnly,
                                   const GroupTextLoader& loader) {
    // For the text Kind$one$$two the first call gives Kind and sets position 1. The next drops
    // five characters and gives one at position 6; then the doubled sign counts as one separator,
    // so two follows at position 11.
    if (walk.kind != 0 && walk.position != 0) {
        LoadKindText(walk.kind, out, loader);
        out.Delete(1, walk.position - 1);
        int32_t b = FindChar(out, '$');
        if (b != 0) {
            if (b < out.Length() && out.At(b + 1) == '$')
                ++b;
            out.Delete(1, b);
            walk.position += b;
            CutBeforeDollar(out);
            return true;
        }
    }
    walk.position = 0;
    const int32_t* end = std::end(WalkOrder);
    const int32_t* next = std::begin(WalkOrder);
    if (walk.kind != 0) {
        const int32_t* at = std::find(std::begin(WalkOrder), end, walk.kind);
        // A kind outside the fixed order ends the walk instead of starting it over.
        next = at == end ? end : at + 1;
    }
    for (; next != end; ++next) {
        if (listedOnly && !IsListedGroupKind(*next))
            continue;
        LoadKindText(*next, out, loader);
        if (out.IsEmpty())
            continue;
        walk.kind = *next;
        if (FindChar(out, '$') != 0)
            walk.position = 1;
        CutBeforeDollar(out);
        return true;
    }
    walk.kind = 0;
    out.SetLength(0);
    return false;
}

bool IsListedGroupKind(int32_t kind) {
    return (kind >= 1 && kind <= 4) || (kind >= 10 && kind <= 29);
}

bool IsGroupKind20To29(int32_t kind) {
    return kind >= 20 && kind <= 29;
}

bool IsListableDataType(int32_t code) {
    return (code >= 1 && code <= 4) || (code >= 10 && code <= 15) || (code >= 19 && code <= 21) ||
           (code >= 23 && code <= 29);
}
