/*
 * Answers questions about the machine and the program by number. ReadSystemValue picks the source
 * for a code and GetSystemValue turns its answer into a value cell. Most hardware answers go
 * through the replaceable functions in SystemSources().values, which must be installed before such
 * a code is read; memory figures come from the kernel. The table of host blocks is shared state:
 * AllocateHostBlock enters a block, HostBlockSize looks it up, and reading the host's text takes
 * it out again through ReleaseHostBlock.
 */
#include "core/text/system_values.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/sysinfo.h>
#include <unordered_map>

#include "core/host/system_sources.h"
#include "core/memory/allocation.h"
#include "core/memory/fatal_error.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// What start-up finds on the headless desktop when nothing else answers.
constexpr int32_t StandInScreenWidth = 1024;
constexpr int32_t StandInScreenHeight = 768;
constexpr int32_t StandInBaseUnitX = 8;
constexpr int32_t StandInBaseUnitY = 16;
// The most a host's text gives.
constexpr int32_t HostTextLimit = 255;

std::string g_commandLine;

// Live blocks by address, with their sizes in bytes. A lookup compares the address and never reads
// through it, so an unknown pointer can be looked up as well.
std::unordered_map<const void*, int32_t>& HostBlocks() {
    static std::unordered_map<const void*, int32_t> blocks;
    return blocks;
}

// Negative values become 0 and large ones stop at the limit: 8 GiB, 8589934592 bytes, answers
// 2147483647.
int32_t ClampToInteger(int64_t value) {
    if (value > 2147483647)
        return 2147483647;
    return value < 0 ? 0 : static_cast<int32_t>(value);
}

// The host's text: only from a live block that the program allocated for
// the host, at most 255 bytes up to its 0 byte; the block is freed after.
void ReadHostText(CountedString& out) {
    out.SetLength(0);
    if (!IsEmbedded())
        return;
    void* block = SystemSources().values.askHostText();
    // A null or unknown pointer has size -1 here. The text then stays empty and the block is
    // neither read nor freed.
    int32_t size = HostBlockSize(block);
    if (size < 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    int32_t length = 0;
    // The size is tested before the byte is read, so a block without a 0 byte is not read past its
    // end. A block of size 0 gives an empty text and is still released.
    while (length < size && length < HostTextLimit && bytes[length] != 0)
        ++length;
    // The bytes lie inside the block, so they are copied out before the release.
    out.SetBytes(bytes, length);
    ReleaseHostBlock(block);
}

} // namespace

bool ReadMemoryFigures(MemoryFigures& out) {
    // Cleared first, so a failed call leaves zeros. ReadSystemValue relies on this, as it does not
    // test the result.
    out = MemoryFigures{};
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return false;
    // The kernel counts memory in units of mem_unit bytes: 2000000 units of 4096 are 8192000000
    // bytes. The counts are widened to 64 bits before they are multiplied.
    int64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    out.totalPhysical = static_cast<int64_t>(info.totalram) * unit;
    out.availablePhysical = static_cast<int64_t>(info.freeram + info.bufferram) * unit;
    out.availablePaging = static_cast<int64_t>(info.freeswap) * unit;
    // The kernel's own estimate of available memory counts the page cache.
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        long long kilobytes = 0;
        while (std::fgets(line, sizeof line, meminfo) != nullptr)
            if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) {
                // Replaces the sum of free and buffer memory set above. That sum stands when the
                // file cannot be opened or has no such line.
                out.availablePhysical = kilobytes * 1024;
                break;
            }
        std::fclose(meminfo);
    }
    return true;
}

bool ReadSystemValue(int16_t code, SystemValue& out) {
    // Reset before the switch, so a code without a value leaves 0 and an empty text rather than
    // the answer to an earlier question.
    out.isText = false;
    out.number = 0;
    out.text.SetLength(0);
    MemoryFigures memory;
    switch (code) {
    case 100:
        out.number = SystemSources().values.mousePresent() ? 1 : 0;
        return true;
    case 101:
        out.isText = true;
        SystemSources().values.printerName(out.text);
        if (WindowsToStoredTable().IsActive())
            WindowsToStoredTable().TranslateBytes(out.text.Text(), out.text.Length());
        return true;
    case 102:
        out.number = SystemSources().values.screenHasColours() ? 1 : 0;
        return true;
    case 104:
        out.number = SystemSources().values.screenWidth();
        return true;
    case 105:
        out.number = SystemSources().values.screenHeight();
        return true;
    case 106:
    case 107:
    case 108:
    case 109:
        ReadMemoryFigures(memory);
        // The load is the used share in percent: with 8000 bytes in total and 2000 available, 6000
        // * 100 / 8000 gives 75. Multiplying comes first because 6000 / 8000 alone would be 0. A
        // total of 0, as after a failed reading, skips the division and answers 0.
        if (code == 106)
            out.number = ClampToInteger(memory.availablePhysical);
        else if (code == 107)
            out.number = ClampToInteger(memory.totalPhysical);
        else if (code == 109)
            out.number = ClampToInteger(memory.availablePhysical + memory.availablePaging);
        else if (memory.totalPhysical > 0)
            out.number = ClampToInteger((memory.totalPhysical - memory.availablePhysical) * 100 /
                                        memory.totalPhysical);
        return true;
    case 110:
#if defined(__i386__) || defined(__x86_64__)
        out.number = 5; // the 586 family and its successors
        return true;
#else
        return false;
#endif
    case 120:
        out.number = SystemSources().values.dialogBaseUnitX();
        return true;
    case 121:
        out.number = SystemSources().values.dialogBaseUnitY();
        return true;
    case 200:
        out.number = IsEmbedded() ? 1 : 0;
        return true;
    // Reading this code uses the text up, since the host's block is freed. Outside a host the
    // answer is an empty text, still with true.
    case 201:
        out.isText = true;
        ReadHostText(out.text);
        return true;
    case 202:
        out.isText = true;
        out.text.AssignCText(g_commandLine.c_str());
        return true;
    default:
        return false;
    }
}

bool GetSystemValue(int16_t code, ValueCell& out) {
    SystemValue value;
    if (!ReadSystemValue(code, value))
        return false;
    // An empty text still becomes a character value, so a missing printer does not read as the
    // number 0.
    if (value.isText)
        out.SetData(TypeCharacter, value.text.Text(), value.text.Length(), 0);
    else
        out.SetInteger(value.number);
    return true;
}

void SystemValueDefaults::PrinterName(CountedString& out) {
    out.SetLength(0);
}

// Overwrites whatever sources are installed, so a host has to put in its own after this call.
void InstallSystemValueDefaults() {
    SystemValueSourceServices& values = SystemSources().values;
    values.mousePresent = [] { return true; };
    values.printerName = SystemValueDefaults::PrinterName;
    values.screenHasColours = [] { return true; };
    values.screenWidth = [] { return StandInScreenWidth; };
    values.screenHeight = [] { return StandInScreenHeight; };
    values.dialogBaseUnitX = [] { return StandInBaseUnitX; };
    values.dialogBaseUnitY = [] { return StandInBaseUnitY; };
    // Null is never in the table of host blocks, so code 201 answers an empty text.
    values.askHostText = [] { return static_cast<void*>(nullptr); };
}

// Keeps its own copy, so the caller's buffer may go away afterwards. Null counts as an empty
// command line.
void SetProgramCommandLine(const char* commandLine) {
    g_commandLine = commandLine != nullptr ? commandLine : "";
}

void* AllocateHostBlock(int32_t size) {
    if (size < 0)
        return nullptr;
    void* block = Allocate(size);
    // A failed allocation is not entered, which keeps null an unknown block for HostBlockSize and
    // ReleaseHostBlock.
    if (block != nullptr)
        HostBlocks()[block] = size;
    return block;
}

bool ReleaseHostBlock(void* block) {
    auto found = HostBlocks().find(block);
    if (found == HostBlocks().end())
        return false;
    // The entry goes before the memory does, so the table does not list a freed block. A second
    // release of the same pointer finds nothing and answers false instead of freeing twice.
    HostBlocks().erase(found);
    Release(block);
    return true;
}

int32_t HostBlockSize(const void* block) {
    auto found = HostBlocks().find(block);
    // A live block of no bytes answers 0, which is why an unknown one needs -1.
    return found == HostBlocks().end() ? -1 : found->second;
}
