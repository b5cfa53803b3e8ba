// What data management needs of the parts above it.
//
// The data context defines the variables a method names, converts the
// pictures of a changed definition and names the fields of a reference's
// file class; the method language, the picture code and the data facade
// provide those and install them here when they start. Each entry is a
// Service (core/memory/service.h): a call through one that nobody installed
// ends in a fatal error naming it. While a part is absent its stand-in
// answers (data/context/context_stand_ins.h), installed by the program first.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;
class DataContext;
class ValueCell;
struct ItemAddress;

struct DataContextServiceTable {
    // The method language's definition of a variable of a name for an item;
    // the three values and the three further arguments are its own and pass
    // through unchanged, as does its code. The name is as stored.
    Service<int16_t(DataContext* context, const ItemAddress& address, int32_t first, int32_t second,
                    int32_t third, const CountedString& name, void* fourth, void* fifth, void* sixth)>
        defineVariable{"DataContextServices()", "defineVariable"};
    // Replaces a picture value by its bitmap form; false when it cannot be
    // converted (the caller then makes it empty).
    Service<bool(ValueCell& picture)> convertPicture{"DataContextServices()", "convertPicture"};
    // The name of field number field of the class (group) at the address,
    // empty when it has none.
    Service<void(const ItemAddress& address, int32_t group, int16_t field, CountedString& out)> fieldName{
        "DataContextServices()", "fieldName"};
};

// The process-wide table.
DataContextServiceTable& DataContextServices();
