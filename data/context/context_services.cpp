/*
 * Holds the one service table, built on the first call.
 */
#include "data/context/context_services.h"

DataContextServiceTable& DataContextServices() {
    static DataContextServiceTable table;
    return table;
}
