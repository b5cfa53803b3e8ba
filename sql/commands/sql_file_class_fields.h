// The fields a file class stands for in an SQL name list: the class found
// by its name or path from the caller, and its fields in their order, less
// those without a name and those whose name holds "?" (which SQL cannot
// name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/context/variable_reference.h"

struct SqlFileClassField {
    int16_t number = 0;
    std::string name;
};

struct SqlFileClassFields {
    ItemAddress address;
    int32_t group = 0;
    // Empty where the class has no field definitions.
    std::vector<SqlFileClassField> fields;
};

// False when no file class has the name.
bool FindSqlFileClassFields(const ItemAddress& caller, const std::string& name, SqlFileClassFields& out);
