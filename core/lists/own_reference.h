// A variable reference made through the row service table for the length
// of a list operation, and freed with it.
#pragma once

#include "core/rows/row_services.h"

struct OwnReference {
    VariableReference* reference = nullptr;
    OwnReference() { reference = RowServices().references.make(); }
    ~OwnReference() {
        if (reference != nullptr)
            RowServices().references.destroy(reference);
    }
    OwnReference(const OwnReference&) = delete;
    OwnReference& operator=(const OwnReference&) = delete;
    // Whether it names something.
    bool IsSet() const {
        const VariableReferenceOperations& references = RowServices().references;
        return reference != nullptr && !references.isUnset(reference);
    }
};
