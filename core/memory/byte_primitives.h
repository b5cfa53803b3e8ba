// Byte primitives on which the string, block and list code is built.
//
// Each does nothing (ScanBytes answers count) when a pointer is null or the
// count is 0. None allocates.
#pragma once

#include <cstdint>

// Sets count bytes to value.
void FillBytes(void* destination, int32_t count, uint8_t value);

// Copies count bytes, first byte first. Safe when the destination lies below
// the source; when it lies above an overlapping source the copied bytes
// repeat, as a forward copy does.
void MoveBytes(const void* source, void* destination, int32_t count);

// Copies count bytes, last byte first. Safe when the destination lies above
// the source.
void MoveBytesBackward(const void* source, void* destination, int32_t count);

// Scans forwards (count > 0) or backwards (count < 0) from start. With mode
// non-zero it looks for the first byte equal to value, with mode 0 for the
// first byte different from it. Answers the offset of that byte (backwards
// 0, -1, -2 ...), or count when none lies within |count| bytes.
int32_t ScanBytes(int16_t mode, int32_t count, uint8_t value, const void* start);

// Replaces each of count bytes b by table[b].
void MapBytes(const uint8_t* table, void* bytes, int32_t count);
