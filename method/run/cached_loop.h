// The turns of a cached number loop run in one call.
//
// A For loop of a cached method whose body holds only calculations of
// plain variables (lines that run in their decoded form, that call
// nothing, touch no data file and show nothing) cannot change what the
// interpreter looks at between lines: its queue, the context, the block
// stack, the debugger. Its End for runs the turns that follow itself: each
// body line as its command's handler runs it, the loop variable stepped,
// the context's position, the break test and the checks after each line
// as the interpreter makes them, without the dispatch of every line.
// Whenever something may have changed that the interpreter would see (a
// poll of the break key, an error recorded, the debugger), the run hands
// back to the interpreter at the line it has reached, so the answers,
// errors and values are those of the ordinary run. A body of calculations
// of numbers only is worked out on its variables' figures, kept out of
// their cells between turns and stored back before anything could see
// them (the break key's poll, a step the figures do not take, the loop's
// end). A body that only calls a plain method is worked out on figures
// with the callee's lines (call_turns.h).
#pragma once

#include <cstdint>

class CommandLine;
class ExecutionContext;
struct ItemAddress;

// Called by the End for of a cached method (line endNumber) once it has
// sent the context back to the loop's first line: runs turns while they
// qualify and answers as the handler of the line where the run stopped
// would, the context left where the interpreter goes on.
int16_t RunCachedLoopTurns(ExecutionContext& context, CommandLine& endLine, const ItemAddress& address,
                           int16_t level, int32_t endNumber);
