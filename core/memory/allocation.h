// The program's one allocator and the memory figures it answers.
//
// Every object and heap record is made with Allocate, which hands out a
// zero-filled block with 4 bytes of slack at its end, and is given back with
// Release. Classes whose code relies on zero-filled members are created
// through ZERVA_ALLOCATED_CLASS, so that `new` and `delete` go through the
// same pair and `new` answers null when memory is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block of size + 4 bytes, or null when memory is exhausted or
// size + 4 is not positive (so Allocate(-4) answers null).
void* Allocate(int32_t size);

// Frees a block from Allocate; null is ignored.
void Release(void* block);

// Whether size bytes at the pointer may be written. This process cannot ask
// the operating system about arbitrary addresses without reading them, so it
// answers from what it knows: false for a null pointer or a negative size,
// true otherwise. Callers that need to know whether an object is still alive
// ask the live-object registry of its class.
bool IsWritableMemory(const void* pointer, int16_t size);

// The free address space of the process less a reserve of 100000 bytes, or
// half of it when 100000 bytes or fewer are free. The free address space is
// what the address-space limit of the process (or, without one, the 128 TiB
// of user addresses) leaves beside what it has mapped. A 64-bit process has
// far more of it than an int32 holds, so the figure is first clamped to
// MemoryFigureLimit: without a limit the answer is 1 GiB less the reserve.
int32_t AvailableMemory();

// The free figure above which AvailableMemory answers the same: 1 GiB.
constexpr int64_t MemoryFigureLimit = int64_t{1} << 30;

// The user half of a 64-bit address space: 128 TiB.
constexpr int64_t UserAddressSpace = int64_t{1} << 47;

// The rule of AvailableMemory on a given free figure in bytes.
int32_t AvailableMemoryFrom(int64_t freeBytes);

// Declares class-level new and delete over Allocate and Release.
#define ZERVA_ALLOCATED_CLASS                                                                                \
    static void* operator new(std::size_t size) noexcept {                                                   \
        return Allocate(static_cast<int32_t>(size));                                                         \
    }                                                                                                        \
    static void operator delete(void* block) noexcept {                                                      \
        Release(block);                                                                                      \
    }
