// Whether a library file is sound enough to be opened for writing.
//
// Opening a library writes to it at once: the lock list is emptied, the
// segment is given room, the class index's slot may be converted. A file
// that is not a sound library must not get any of that: it is refused
// before the open, byte for byte as it was. A file that says it is a
// library of the current format is looked at first without writing: its
// header must not claim more used blocks than the file holds (a file cut
// short), and opened read-only, its settings record and every class of its
// class index must read. Files of other kinds (older libraries, which are
// converted, and what is no library at all) are left to the open, which
// writes nothing into them before it knows what they are. A file beside
// which a journal or a writer's marker lies is left to the open too: its
// last commit is played back or checked there, and read before that it
// would look damaged.
#pragma once

#include <cstdint>

class CountedString;

// 0 when the open may go on; 1107 when the file is a damaged library.
int16_t CheckLibraryBeforeOpening(const CountedString& fileName, const CountedString* folder);
