/*
 * Keeps the conversion's service table in a static constructed on first use.
 */
#include "core/host/old_class_conversion.h"

OldClassConversionServices& OldClassConversion() {
    static OldClassConversionServices services;
    return services;
}
