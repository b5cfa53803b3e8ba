// Calculations for the sort tests, made where their definition can be seen.
#include "data/context/stored_calculation.h"

StoredCalculation* NewSortTestCalculation() {
    auto* calculation = new StoredCalculation;
    const uint8_t code[] = {1};
    calculation->Set(ItemAddress{}, ParameterKindCalculation, code, 1, CalculationStoredType,
                     CalculationDefaultSubtype, 0);
    return calculation;
}

void DeleteSortTestCalculation(StoredCalculation* calculation) {
    calculation->FreeCode();
    delete calculation;
}
