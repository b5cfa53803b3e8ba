/*
 * Creates the service table on first use and shares it.
 */
#include "library/store/class_store_services.h"

ClassStoreServiceTable& ClassStoreServices() {
    static ClassStoreServiceTable table;
    return table;
}
