/*
 * Writes parameter bytes, or a class map of them, at the end of a memory block whose own length is
 * the write position. The append functions copy bytes and grow the block; the mark functions store
 * a class only where it changes and move the length on within the capacity already there.
 */
#include "method/text/token_output.h"

#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"

int32_t TokenOutput::Length() const {
    return m_block->Length();
}

uint8_t* TokenOutput::Data() const {
    return m_block->Data();
}

// Only shortens: a negative length, or one not below the present length, changes nothing.
void TokenOutput::Truncate(int32_t length) {
    if (length >= 0 && length < m_block->Length())
        m_block->SetLength(length);
}

namespace {

// Room for count more bytes at the end of the block.
uint8_t* Reserve(TokenOutput& out, int32_t count) {
    MemoryBlock& block = *out.m_block;
    int32_t need = block.Length() + count;
    // The extra 100 bytes let short appends that follow fit without another resize.
    if (need > block.Capacity() && !block.Resize(need + 100))
        FatalOutOfMemory();
    return block.Data() + block.Length();
}

} // namespace

void AppendTokenBytes(const void* bytes, int32_t count, int16_t runClass, TokenOutput& out) {
    if (runClass == RunReset)
        out.m_lastClass = RunReset;
    if (count <= 0)
        return;
    uint8_t* at = Reserve(out, count);
    std::memmove(at, bytes, static_cast<size_t>(count));
    out.m_block->SetLength(out.m_block->Length() + count);
}

void AppendTokenByte(uint8_t byte, TokenOutput& out) {
    AppendTokenBytes(&byte, 1, 0, out);
}

void AppendTokenText(const char* text, TokenOutput& out) {
    AppendTokenBytes(text, static_cast<int32_t>(std::strlen(text)), 0, out);
}

// At length 5, a count of 3 with a new class writes the class at byte 5 and sets the length to 8;
// bytes 6 and 7 are not written, so they must be zero beforehand.
void MarkRun(int32_t count, int16_t runClass, TokenOutput& out) {
    if (runClass == RunReset) {
        out.m_lastClass = RunReset;
    } else if (runClass != out.m_lastClass) {
        MemoryBlock& block = *out.m_block;
        // The map was sized for the stored bytes; a walker never marks
        // beyond them, but a mark that would is dropped.
        if (block.Length() < block.Capacity())
            block.Data()[block.Length()] = static_cast<uint8_t>(runClass);
        out.m_lastClass = runClass;
    }
    if (count > 0) {
        MemoryBlock& block = *out.m_block;
        int32_t next = block.Length() + count;
        block.SetLength(next < block.Capacity() ? next : block.Capacity());
    }
}

void MarkRunAt(int32_t position, int32_t count, int16_t runClass, TokenOutput& out) {
    // With m_base 10, stored position 14 is map byte 4.
    int32_t at = position - out.m_base;
    MemoryBlock& block = *out.m_block;
    if (at < 0)
        at = 0;
    if (at > block.Capacity())
        at = block.Capacity();
    block.SetLength(at);
    MarkRun(count, runClass, out);
}
