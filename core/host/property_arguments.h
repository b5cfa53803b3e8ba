// How a window object takes the arguments of a property request.
//
// The notation hands a numbered property request to a live field
// (VisualObject::AccessProperty) with its call record; the field takes the
// assigned value, the first argument, as a value, as a name resolved to a
// variable reference in its window's class, or as a text compiled as a
// calculation or a text parameter, and answers questions about the data
// type of a property's value in the notation's common way. The notation
// installs the services (InstallPropertyArgumentServices in
// notation/core/property_arguments_installer.h, called by InstallNotation).
// Without it the stand-ins of InstallHeadlessHost answer as a request
// without arguments: no value, no reference, nothing compiled, and the
// attribute asked for as an integer.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class MemoryBlock;
class NotationItem;
class ValueCell;
class VariableReference;
struct ItemAddress;
struct NotationCallRecord;

struct PropertyArgumentServices {
    // Argument n (from 1) as a value; false (a null character value) when
    // it is missing or empty.
    Service<bool(NotationItem* item, int32_t n, NotationCallRecord& record, ValueCell& out)> evaluate{
        "PropertyArguments()", "evaluate"};
    // Argument n as a name resolved in the caller's scope; 0 or the error.
    Service<int16_t(NotationItem* item, int32_t n, NotationCallRecord& record, const ItemAddress& caller,
                    VariableReference& out)>
        asReference{"PropertyArguments()", "asReference"};
    // Argument n compiled as a parameter of the kind; 0 or the error.
    Service<int16_t(NotationItem* item, int32_t n, NotationCallRecord& record, const ItemAddress& caller,
                    int16_t kind, MemoryBlock& out, bool allowEmpty)>
        compile{"PropertyArguments()", "compile"};
    // The answer to attribute 4 (type), 5 (subtype) or 6 (length) of a
    // value of the type.
    Service<void(int32_t attribute, int32_t type, int32_t subtype, int32_t length, ValueCell& result)>
        describeDataType{"PropertyArguments()", "describeDataType"};
};

// The process-wide table.
PropertyArgumentServices& PropertyArguments();

// The first service of the table nobody installed, or null.
const char* FirstMissingPropertyArgument();

// The stand-ins of a program without the notation.
void InstallPropertyArgumentStandIns();
