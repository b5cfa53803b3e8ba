// The global atom table.
//
// An atom is a 16-bit number that stands for a short text, so that a text
// can travel in a message parameter. Atoms of texts are numbered from 0xC000
// up; each carries a use count, adding a text that is already there (compared
// without regard to case) counts it once more, and deleting it counts down
// until the atom is gone. The table belongs to the process; a text handed
// over by another process (the single-instance hand-over) is added by the
// receiving side before the message that names it is posted.
#pragma once

#include <cstdint>

namespace platform {

using ATOM = uint16_t;

// Adds the text (at most 255 characters); answers its atom, or 0 for an
// empty or too long text or a full table.
ATOM GlobalAddAtom(const char* text);

// The atom of a text that is in the table, or 0.
ATOM GlobalFindAtom(const char* text);

// Copies the atom's text into buffer (size includes the terminating zero);
// answers the number of characters copied, 0 for an unknown atom.
uint32_t GlobalGetAtomName(ATOM atom, char* buffer, int32_t size);

// Counts the atom's use down and removes it at zero; answers 0 on success
// and the atom itself when it is unknown.
ATOM GlobalDeleteAtom(ATOM atom);

} // namespace platform
