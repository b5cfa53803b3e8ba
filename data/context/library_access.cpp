#include "data/context/library_access.h"

LibraryAccessOperations& LibraryAccess() {
    static LibraryAccessOperations operations;
    return operations;
}
