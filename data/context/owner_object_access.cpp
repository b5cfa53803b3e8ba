/*
 * Holds the single table of owner object services, constructed on first use.
 */
#include "data/context/owner_object_access.h"

OwnerObjectOperations& OwnerObjects() {
    static OwnerObjectOperations operations;
    return operations;
}
