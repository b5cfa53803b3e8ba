// The block structure check of method listings: whether the block commands
// of a method nest properly and its header lines stand first.
//
// The check is fed the lines of a method one by one and keeps its state in
// the caller's BlockCheckState; each line is answered with 0 or the number
// of the text that tells what is wrong with it (the first text plus an
// error code), and a last call after the final line reports a block left
// open. A closing line that finds no block of its kind marks the state
// broken, after which the final call reports nothing. The interpreter finds
// block ends its own way and does not use this check.
#pragma once

#include <cstdint>
#include <vector>

class CommandLine;

// The text printed before each error, and the base of the error texts.
constexpr int16_t BlockCheckErrorText = 2950;

struct BlockCheckState {
    // Set once a line other than the two comment lines and the match text
    // has passed.
    uint8_t seenOtherLine = 0;
    int16_t depth = 0;
    // Entries 1 to depth; entry 0 stands for no block. The caller gives room
    // for one more entry than the method has lines.
    std::vector<int16_t> stack;
    uint8_t broken = 0;
};

// 0 or BlockCheckErrorText plus the error code. The first-line flag resets
// the state first; the final-call flag makes only the end-of-method check.
int16_t CheckBlockStructure(CommandLine& line, bool firstLine, bool finalCall, BlockCheckState& state);
