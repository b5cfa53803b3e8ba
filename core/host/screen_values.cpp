/*
 * Builds the screen value table on first use and shares it afterwards.
 */
#include "core/host/screen_values.h"

ScreenValueServices& ScreenValues() {
    static ScreenValueServices table;
    return table;
}
