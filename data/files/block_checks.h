// What a block can tell about itself before its fields are used.
//
// Blocks are read from files that may be damaged: a few flipped bytes, a
// file cut short, a header that is not a data file's at all. Each reader of
// a block asks, before it trusts a field, whether the field holds what a
// sound file can hold there; a field that cannot is damage, never a value
// to work on. The checks here cost a compare or two per field, never a walk
// over the block's bytes, so every read can make them.
//
// Check rule 1 (the header). A header in the current format is taken only
// when every field is in range: the address layout 0 or 1; each listed
// segment's size not below zero (a size of 2^31 blocks or more reads as
// negative) and its used count not above its size; and every address
// (the reserved one, the file-information block, the three directory
// records, the lock list, the preserved older header and the free chain
// heads) none, or a block after the header of a listed segment, within the
// segment's size and, in segment 1, within its file. Nothing is written to a
// file before its header has passed: an open that refuses a file leaves it
// as it was. Some damage stays for the check to mend, since the code that
// uses the fields copes with it: a use below zero (taking blocks starts at
// the first), a size beyond the file's end (taking blocks stops there) and
// counters that are wrong (the check corrects them; an older file's
// conversion may leave its free count below zero).
#pragma once

#include <cstdint>

// Whether the fields of a header block in the current format are in range
// (check rule 1); segment1Blocks is the number of blocks segment 1's file
// holds.
bool HeaderFieldsSound(const uint8_t* header, int64_t segment1Blocks);
