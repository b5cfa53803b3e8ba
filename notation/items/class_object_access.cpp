/*
 * Holds one shared set of object operations, created on first use.
 */
#include "notation/items/class_object_access.h"

ClassObjectAccessOperations& ClassObjectAccess() {
    static ClassObjectAccessOperations operations;
    return operations;
}
