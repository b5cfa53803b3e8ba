// Names of the groups of items the method language knows (kinds 0 to 49)
// and of their properties.
//
// Text 22100 + kind of the resource library holds a kind's name and,
// behind it, the names of its properties, each introduced by a dollar
// sign; a doubled "$$" counts as one separator. The parser walks these
// names in a fixed order of kinds to recognise what is typed.
#pragma once

#include <cstdint>
#include <functional>

class CountedString;

// The first text of the kind names: text 22100 + kind.
constexpr int32_t TextFirstGroupKind = 22100;
constexpr int32_t LastGroupKind = 49;

// Loads a numbered text; the resource library's when none is given.
using GroupTextLoader = std::function<void(int32_t number, CountedString& out)>;

// Where a walk over the names stands: kind 0 before the first kind;
// position 0 when a kind is to be started, else the 1-based position in
// the kind's text where the current name begins.
struct GroupNameWalk {
    int32_t kind = 0;
    int32_t position = 0;
};

// The kind's name (empty outside 0-49); with afterDoubleDollar the text up
// to and including its first "$$" is dropped first.
void GetGroupKindName(int32_t kind, CountedString& out, bool afterDoubleDollar,
                      const GroupTextLoader& loader = nullptr);
// The next name of the walk over kinds 11, 13, 14, 20, 10, 12, 22, 16, 21,
// 15, 23, 24, 25, 17, 26, 27, 28, 29, 40, 41, 1, 3, 2, 4: a kind's name,
// then its property names; kinds with an empty text are passed over, and
// with listedOnly those IsListedGroupKind refuses. False at the end (the
// kind back at 0, so the next call starts again).
bool NextPropertyNameFromGroupText(GroupNameWalk& walk, CountedString& out, bool listedOnly,
                                   const GroupTextLoader& loader = nullptr);

// Kinds 1 to 4 and 10 to 29.
bool IsListedGroupKind(int32_t kind);
// Kinds 20 to 29.
bool IsGroupKind20To29(int32_t kind);
// Codes 1 to 4, 10 to 15, 19 to 21 and 23 to 29.
bool IsListableDataType(int32_t code);
