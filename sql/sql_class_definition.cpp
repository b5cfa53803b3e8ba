/*
 * Turns rows of column descriptions into the fields of a file class. OpenSqlClassTarget finds or
 * makes the class, empties its definition and fills the target; SetSqlColumnDescription is then
 * called item by item on that definition, and FinishSqlClassTarget makes the names unique, saves
 * and closes. The target carries the open reader and the naming rules between these steps. Within
 * a row the type name has to come before the length and the subtype, because both are judged by
 * the type the field has by then.
 */
#include "sql/sql_class_definition.h"

#include <cstdlib>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "sql/sql_session_rows.h"

namespace {

// A name at this length takes no more "X".
constexpr size_t LongestUniqueName = 15;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool IsIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string FieldName(const RecordDefinition& definition, int16_t n) {
    String255 name;
    definition.FieldName(n, name);
    return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
}

void StoreName(RecordDefinition& definition, int16_t n, const std::string& name) {
    String255 text(name.c_str());
    definition.SetFieldName(n, text);
}

// Characters are replaced, not inserted, so the length stays that of the trimmed text: with
// upper-casing, "order no" becomes "ORDER_NO" and "2nd-qty" becomes "XND_QTY". An underscore may
// stand first, a digit may not. An empty name for field 7 gives "XXX7".
std::string FitName(const std::string& given, const SqlClassNaming& naming, int32_t field) {
    std::string name = Trimmed(given);
    if (!naming.keepCase)
        name = Upper(name);
    if (name.empty())
        return "XXX" + std::to_string(field);
    if (static_cast<unsigned char>(name[0]) < 'A' || !IsIdentifierCharacter(name[0]))
        name[0] = 'X';
    for (size_t i = 1; i < name.size(); ++i)
        if (!IsIdentifierCharacter(name[i]))
            name[i] = '_';
    return name;
}

bool IsOneOf(long value, std::initializer_list<long> values) {
    for (long v : values)
        if (v == value)
            return true;
    return false;
}

// For a number whose type already carries bit 32, the listed values are added to it: 32 with 2
// gives 34. Otherwise a listed value replaces the subtype and an unlisted one leaves it as it was.
// Dates take the low 8 bits on top of their subtype; other types ignore the value.
uint8_t DescribedSubtype(const FieldType& type, long u) {
    uint8_t subtype = type.subtype;
    if (type.valueType == TypeNumber) {
        if (IsOneOf(u, {0, 2, 32, 34}) && (subtype & 32) != 0)
            return static_cast<uint8_t>(subtype | u);
        if (IsOneOf(u, {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 24}))
            return static_cast<uint8_t>(u);
        return subtype;
    }
    if (type.valueType == TypeDateTime)
        return static_cast<uint8_t>(subtype | (u & 0xFF));
    return subtype;
}

} // namespace

int16_t SetSqlColumnDescription(RecordDefinition& definition, const SqlClassNaming& naming, int32_t field,
                                int16_t item, const std::string& text) {
    if (field < 1)
        return -1;
    // Rows may name a field ahead of the count: with one field present, field 3 adds fields 2 and
    // 3 as character fields. They keep that type until a type name arrives. The limit is tested
    // only when the definition would have to grow.
    if (field > definition.FieldCount()) {
        if (field > SqlClassFieldLimit)
            return -1;
        FieldType character{};
        character.valueType = TypeCharacter;
        for (int32_t n = definition.FieldCount() + 1; n <= field; ++n)
            definition.SetFieldType(static_cast<int16_t>(n), character);
    }
    int16_t n = static_cast<int16_t>(field);
    FieldType type{};
    definition.FieldType(n, type);
    switch (item) {
    case SqlDescriptionName: {
        std::string name = FitName(text, naming, field);
        // The check runs on the fitted name, the one that would be stored. On refusal the field
        // exists already but keeps its former name.
        if (naming.nameTaken && naming.nameTaken(name))
            return ErrorSqlFieldNameTaken;
        StoreName(definition, n, name);
        return 0;
    }
    case SqlDescriptionTypeName:
        FieldTypeFromTypeName(text, type);
        break;
    // Only character fields carry a length from the description; for other types the item is
    // accepted without effect.
    case SqlDescriptionLength:
        if (type.valueType != TypeCharacter)
            return 0;
        type.length = ParseColumnLength(text);
        break;
    case SqlDescriptionSubtype:
        type.subtype = DescribedSubtype(type, std::strtol(text.c_str(), nullptr, 10));
        break;
    // The comparison ignores case and outer blanks; any text other than the not-null text stores
    // 0.
    case SqlDescriptionNullText:
        definition.SetFieldColumn4(n,
                                   Upper(Trimmed(text)) == Upper(ResourceTextString(TextSqlNotNull)) ? 1 : 0);
        return 0;
    case SqlDescriptionText: {
        String255 description(text.substr(0, 255).c_str());
        definition.SetFieldText(n, description);
        return 0;
    }
    default:
        return 0;
    }
    // Reached by the type name, length and subtype items, which change the copy read above and
    // write it back whole.
    definition.SetFieldType(n, type);
    return 0;
}

// Names are compared with those before them, with case counting. Three fields "CODE" become
// "CODE", "CODEX" and "CODEXX", the third passing over the taken "CODEX". A repeated name of 15
// characters becomes "XXX1001". The counter runs on across fields, so the next such name gets
// 1002.
void MakeSqlFieldNamesUnique(RecordDefinition& definition) {
    int32_t counter = 1001;
    std::vector<std::string> earlier;
    for (int16_t n = 1; n <= definition.FieldCount(); ++n) {
        std::string name = FieldName(definition, n);
        std::string original = name;
        auto taken = [&earlier](const std::string& candidate) {
            for (const std::string& e : earlier)
                if (e == candidate)
                    return true;
            return false;
        };
        while (taken(name))
            name = name.size() >= LongestUniqueName ? "XXX" + std::to_string(counter++) : name + "X";
        if (name != original)
            StoreName(definition, n, name);
        earlier.push_back(name);
    }
}

// Defined here, where DefinitionReader is a complete type, as the unique_ptr member needs for its
// deletion.
SqlClassTarget::SqlClassTarget() = default;
SqlClassTarget::~SqlClassTarget() = default;

RecordDefinition* SqlClassTarget::Definition() const {
    return reader != nullptr ? reader->Definition() : nullptr;
}

namespace {

bool LibrarySetting(Library* library, int16_t n) {
    FullValueCell value;
    library->GetSetting(n, value);
    return value.GetInteger() != 0;
}

} // namespace

SqlClassNaming SqlClassNamingOf(Library* library) {
    SqlClassNaming naming;
    naming.keepCase = LibrarySetting(library, 4);
    naming.nameTaken = nullptr;
    // A nonzero setting 2 leaves the check out and every name counts as free. The function keeps
    // the plain library pointer, so the naming must not be used after the library is gone.
    if (!LibrarySetting(library, 2))
        naming.nameTaken = [library](const std::string& field) {
            DataContext* context = CurrentDataContext();
            if (context == nullptr)
                return false;
            ItemAddress scope;
            scope.m_library = library;
            String255 fieldName(field.c_str());
            VariableReference reference;
            reference.Reset();
            bool taken = context->ResolveName(scope, fieldName, reference, 0) != 0;
            reference.Clear();
            return taken;
        };
    return naming;
}

int16_t OpenSqlClassTarget(SqlClassTarget& target, Library* library, const std::string& name) {
    std::string className = Trimmed(name);
    if (className.empty())
        return ErrorSqlNoClassName;
    if (library == nullptr)
        return -1;
    String255 text(className.c_str());
    int32_t item = 0;
    int32_t type = 0;
    if (!library->FindItem(text, item, type, true, true)) {
        ClassLocator address{library, 0};
        if (int16_t error = ManageClass(address, ClassCreate + ClassTypeFile, &text, 0, false))
            return error;
        item = address.item;
    } else if (type != ClassTypeFile) {
        return ErrorSqlNotAFileClass;
    }
    auto reader = std::make_unique<DefinitionReader>();
    int16_t error = 0;
    reader->Open(library, item, &error);
    if (error != 0)
        return error;
    if (reader->Definition() == nullptr)
        return -1;
    // Deleting from the last field down keeps the numbers of the remaining ones valid.
    for (int16_t n = reader->Definition()->FieldCount(); n >= 1; --n)
        reader->Definition()->DeleteField(n);
    reader->MarkChanged(ContentFieldDefinitions);
    // The target is filled only once nothing can fail any more; an earlier return leaves it as it
    // was.
    target.library = library;
    target.item = item;
    target.reader = std::move(reader);
    target.naming = SqlClassNamingOf(library);
    return 0;
}

int16_t FinishSqlClassTarget(SqlClassTarget& target) {
    if (target.reader == nullptr)
        return 0;
    // The reader is taken out of the target, so a second call finds none and returns 0, and
    // Definition() gives null from here on.
    std::unique_ptr<DefinitionReader> reader = std::move(target.reader);
    if (RecordDefinition* definition = reader->Definition())
        MakeSqlFieldNamesUnique(*definition);
    reader->MarkChanged(ContentFieldDefinitions);
    int16_t error = reader->Save(true);
    reader->Close();
    // The data context's field definitions for this class are dropped after the save, even when it
    // failed.
    if (DataContext* context = CurrentDataContext()) {
        ItemAddress address;
        address.SetFromLibraryItem(target.library, target.item);
        int32_t group = 0;
        target.library->GetFileClassNumber(target.item, group);
        context->DropFieldDefinitions(CurrentDataSession(), address, group);
    }
    return error;
}
