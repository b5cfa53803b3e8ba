// The order of the objects of a class: the in-place sort that orders the
// rows of a class's object list by key (the report layout by line, window
// fields by position), and the numbers the section check answers. The
// operations themselves are ClassObjectIterator's (CheckReportSections,
// NextSectionKind, SortFieldsByPosition, MoveMarkedObjects: declared with
// the iterator).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A report section appears twice; has no record section; has no end marker.
constexpr int16_t ErrorSectionTwice = 5061;
constexpr int16_t ErrorNoRecordSection = 5062;
constexpr int16_t ErrorNoEndSection = 5063;

// Section kinds the rules name: the record section, the end of the report,
// a marker the section rules ignore, and the last kind.
constexpr int32_t SectionKindRecord = 2;
constexpr int32_t SectionKindEnd = 14;
constexpr int32_t SectionKindIgnored = 15;
constexpr int32_t LastSectionKind = 25;

// Sorts rows 1 to count by keys[1..count] (keys[0] unused) in place: the
// middle key as pivot, both ends scanned toward each other, equal keys never
// exchanged, the larger part kept on a stack while the smaller is done
// first. Each exchange of rows a and b is handed to exchange after the keys
// were swapped.
void QuicksortRows(std::vector<int32_t>& keys, int32_t count,
                   const std::function<void(int32_t, int32_t)>& exchange);
