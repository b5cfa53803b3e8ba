// The host services that read and write the cells of a list, describe its
// columns and work out a column's statistics for a component.
//
// A list argument selects the list as SelectList does; a column field names
// the variable a column is bound to (the column of that variable, not of
// what it refers to). A list, column or line that is not there reads as an
// empty character value and takes no value; none of these services raises
// an error.
#pragma once

#include <cstdint>

#include "externals/components/common/component_protocol.h"

namespace HostServices {

void GetListCell(ComponentWord list, int16_t columnField, int16_t type, void* buffer, int32_t line,
                 int32_t max);                                                              // 39
void GetListCellNumber(ComponentWord list, int32_t line, int16_t columnField, double* out); // 40
void SetListCell(ComponentWord list, int32_t line, int16_t columnField, int16_t type,
                 ComponentWord value);                                                              // 41
void SetListCellNumber(ComponentWord list, int32_t line, int16_t columnField, const double* value); // 42
bool IsListCellNull(ComponentWord list, int16_t columnField, int32_t line);                         // 68
// The names of the variables of the list's columns, joined by ",", as a C
// string cut at max characters; nothing when there is no list.
void GetColumnNames(ComponentWord list, int32_t max, char* buffer); // 52
// The names and field numbers of the columns into the request; 0, or -1
// without a request or a list. The text never runs past the maximum text
// length (the zero byte included); the numbers stop at the maximum number
// of names.
int16_t GetListColumns(ComponentWord list, ComponentListColumnsRequest* request); // 69
// The line count, current line, and the minimum, maximum, average and sum
// of the column; the minimum and maximum are those of the values (zeros
// without lines).
int16_t ListColumnStatistics(ComponentWord list, ComponentColumnStatistics* record); // 54

} // namespace HostServices
