// The data facade's search operations (declared in data_facade.h).

#include "data/search/search_facade.h"

#include <vector>

#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/search/file_class_selection.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/sorted_selection.h"

// Made and set up once, on the first call. Each later call returns the same object, so what is
// assigned through the reference is what CreateSelectionForReference reads.
VariableReference& MainFileReference() {
    static VariableReference reference = [] {
        VariableReference made;
        made.Init();
        return made;
    }();
    return reference;
}

// The conversion writes the translated text back into the caller's cell, so the cell keeps it even
// when adding the token fails.
int16_t AppendSearchToken(MemoryBlock& block, int32_t code, const VariableReference* reference,
                          ValueCell* value, bool split, int16_t valueKind, bool convert) {
    if (convert && value != nullptr && value->Type() == TypeCharacter && !(code >= 26 && code <= 29) &&
        WindowsToStoredTable().IsActive()) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value->GetBytes(bytes, length);
        std::vector<uint8_t> text(bytes, bytes + (length > 0 ? length : 0));
        // The changed kind steers the translation only; the token itself is added with the
        // caller's valueKind.
        int16_t kind = code == SearchCalculationTrue || code == SearchCalculationFalse
                           ? SearchValueCalculation
                           : valueKind;
        if (!text.empty())
            WindowsToStoredTable().TranslateTextRuns(text.data(), static_cast<int32_t>(text.size()), kind);
        value->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), value->Subtype());
    }
    return AddSearchToken(CurrentDataSession(), block, code, reference, value, split, valueKind);
}

// Tries the search classes listed for the main file first and makes one selection over all those
// it takes. Without such a list the reference goes to CreateSelection, and only then do
// indexReference and sameKey count.
int16_t CreateSelectionForReference(bool useSearchClasses, const VariableReference& reference,
                                    const VariableReference* indexReference, bool sameKey,
                                    MemoryBlock* search, const SortFieldList* sort, Selection*& out) {
    out = nullptr;
    DataSession* session = CurrentDataSession();
    SearchClassList* list = nullptr;
    if (useSearchClasses && !reference.IsUnset() && session != nullptr && session->Context() != nullptr) {
        VariableReference& main = MainFileReference();
        FileClassEntry* entry =
            main.IsUnset() ? nullptr : session->Context()->FindFileClassEntry(main, main.m_group);
        if (entry != nullptr)
            list = entry->m_runtime.m_searchClasses;
    }
    if (list != nullptr && list->m_count > 0) {
        int16_t count = list->m_count > 10 ? 10 : list->m_count;
        // One entry more than the classes taken: it stays as Init left it and ends the array,
        // since the reader stops at the first unset reference. With 12 listed classes, 10 are
        // taken and 11 entries made.
        std::vector<VariableReference> classes(static_cast<size_t>(count) + 1);
        for (VariableReference& at : classes)
            at.Init();
        for (int16_t n = 0; n < count; ++n) {
            if (list->m_classes[n].m_ownerObject != nullptr)
                classes[static_cast<size_t>(n)].Assign(list->m_classes[n]);
            else {
                classes[static_cast<size_t>(n)].SetAddress(list->m_classes[n]);
                classes[static_cast<size_t>(n)].m_group = list->m_classes[n].m_group;
                classes[static_cast<size_t>(n)].m_field = list->m_classes[n].m_field;
            }
            classes[static_cast<size_t>(n)].m_dataFile = reference.m_dataFile;
        }
        // A zero m_join is passed on as noJoin, so that no connection conditions are added to the
        // search.
        int16_t code =
            CreateSortedSelection(session, nullptr, classes.data(), search, sort, false, list->m_join == 0,
                                  false, SearchClassRowLimit, out, false, nullptr);
        // The result is held in code first, so the copies are cleared after a failure too.
        for (VariableReference& at : classes)
            at.Clear();
        return code;
    }
    return CreateSelection(session, reference, indexReference, sameKey, search, sort, out);
}
