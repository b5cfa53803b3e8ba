/*
 * Holds the one shared table of method services, built on first call.
 */
#include "data/context/method_access.h"

MethodAccessOperations& MethodAccess() {
    static MethodAccessOperations operations;
    return operations;
}
