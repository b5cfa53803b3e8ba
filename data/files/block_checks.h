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
//
// Check rule 2 (what is damage). A reader of a multi-user file that does not
// hold its update lock may meet blocks another program is writing: what it
// finds wrong it tries again, and the index cursor takes as damage only
// what fails with the update lock held (commit rule 7 of data_file.h).
// Everywhere else (a single-user file, a file used alone, the holder of the
// update lock) nobody else changes the file meanwhile: what a check finds
// wrong is damage at once, and the reader gives the error of a damaged file
// (1262, whose text tells the user to check the file), never the part of
// the answer it could read as if it were whole. A block past the end of its
// segment's file is damage for every reader: a growth is written into the
// file before any block names the blocks it adds.
//
// Check rule 3 (index pages, data/records/index_cursor.h). A page is taken
// when it carries its marker and index number and its count is within its
// capacity. Where a descent does not find its key, which a damaged page
// would make a wrong answer, it takes the leaf it ends on only when the
// place after the leaf's last entry is empty (a count too low would lose
// entries), the entry found stands before the next one, and the leaf's keys
// lie within the bounds the entries of the page above give: above the
// entry before the one that names the leaf and not above that entry itself
// (the last entry of a page bounds nothing, since keys above every key of
// the page go there). A key found is its own proof, and its record must
// carry it. A step takes the entry it reaches when its key follows the key
// it left, and a page it enters when the place after its last entry is
// empty. Record blocks keep the checks of their entry tables and piece
// chains (data/records/record_pieces.cpp).
#pragma once

#include <cstdint>

#include "data/files/data_file_format.h"

// Whether the fields of a header block in the current format are in range
// (check rule 1); segment1Blocks is the number of blocks segment 1's file
// holds.
bool HeaderFieldsSound(const uint8_t* header, int64_t segment1Blocks);
