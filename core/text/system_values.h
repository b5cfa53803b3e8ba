// System values: facts about the machine and the program that methods ask
// for by number.
//
//   code  value
//   100   1 when a mouse is present
//   101   the current printer's name (in the stored character set while the
//         character tables are active)
//   102   1 when the screen reports a colour count
//   104   screen width in pixels        105  screen height in pixels
//   106   available physical memory     107  total physical memory
//   108   memory load in percent        109  available memory and paging file
//   110   processor class: 3, 4 or 5 for the 386, 486 and 586 families
//   120   horizontal dialog base unit   121  vertical dialog base unit
//   200   1 when the program runs embedded in a host window
//   201   a text that the embedding host hands over
//   202   the program's command line
//
// Numbers answer as integer values, texts as character values. Memory
// figures beyond what an integer value holds answer 2147483647.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

class ValueCell;

// One system value before it becomes a value cell.
struct SystemValue {
    bool isText = false;
    int32_t number = 0;
    String255 text;
};

// The value of the code; false for codes without one.
bool ReadSystemValue(int16_t code, SystemValue& out);

// ReadSystemValue into a value cell; false (the cell left alone) for codes
// without a value.
bool GetSystemValue(int16_t code, ValueCell& out);

// The core's own answers to the sources of the system values
// (SystemSources().values in core/host/system_sources.h): a mouse, no
// printer, a colour screen of 1024 x 768, dialog base units 8 and 16, no
// host text. InstallSystemValueDefaults installs every one.
void InstallSystemValueDefaults();
namespace SystemValueDefaults {
void PrinterName(CountedString& out);
}

// The command line, kept by start-up.
void SetProgramCommandLine(const char* commandLine);

// Memory the program allocates for an embedding host (message 1424 with
// wParam 5) and frees for it (wParam 6). Only a live block of this kind is
// read as the host's text.
void* AllocateHostBlock(int32_t size);
bool ReleaseHostBlock(void* block);
// The size of a live host block, or -1.
int32_t HostBlockSize(const void* block);

// The memory figures in bytes; false when the system does not tell.
struct MemoryFigures {
    int64_t availablePhysical = 0;
    int64_t totalPhysical = 0;
    int64_t availablePaging = 0;
};
bool ReadMemoryFigures(MemoryFigures& out);
