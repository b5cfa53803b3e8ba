/*
 * Turns a class name into the list of its fields that SQL can name, looking up the class from the
 * caller and then reading its field definitions.
 */
#include "sql/commands/sql_file_class_fields.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "sql/sql_text_pieces.h"

bool FindSqlFileClassFields(const ItemAddress& caller, const std::string& name, SqlFileClassFields& out) {
    out.fields.clear();
    String255 className;
    className.SetBytes(name.data(), static_cast<int32_t>(std::min<size_t>(name.size(), 255)));
    if (!FindFileClassByNameOrPath(caller, className, out.address, out.group, true))
        return false;
    FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(out.address, out.group);
    RecordDefinition* definitions = nullptr;
    // A class without definitions still counts as found, so the result is true with an empty list.
    if (entry == nullptr || !entry->GetFieldDefinitions(definitions) || definitions == nullptr)
        return true;
    for (int16_t n = 1; n <= definitions->FieldCount(); ++n) {
        String255 field;
        definitions->FieldName(n, field);
        std::string fieldName = SqlTextOf(field);
        if (fieldName.empty() || fieldName.find('?') != std::string::npos)
            continue;
        // The field keeps its own number: with field 2 skipped, the second element holds number 3.
        out.fields.push_back({n, fieldName});
    }
    return true;
}
