// Lists of references kept in a column of a class's property list: the
// connected file classes of a file class and the sub-references of a search
// line. Each is a one-column list of reference tokens.
#pragma once

#include <cstdint>

class ListObject;
struct ItemAddress;

// The list held in the column, or null when there is none. With make, the
// list is created when missing and its one reference-token column defined.
ListObject* ReferenceListOfColumn(ListObject* properties, int16_t column, bool make);

// The group code of the reference stored on the line, read in the context
// of the address.
int32_t ReferenceGroupOfLine(ListObject& list, int32_t line, const ItemAddress& context);
