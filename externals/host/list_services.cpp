/*
 * Reads, writes and describes the cells and columns of a list that a component picks by a
 * selection word. Each service first builds a SelectedList, which finds the list and holds it
 * until the service returns; the cell services then turn a column field number into a column index
 * through ColumnOf. Values cross between cells and component memory through a FullValueCell and
 * the component type conversions. The services that go over whole columns also put a
 * CurrentListGuard on the list's variable before they touch them. Lines and columns count from 1,
 * and column 0 means none.
 */
#include "externals/host/list_services.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/library_access.h"
#include "data/context/variable_reference.h"
#include "externals/host/command_services.h"
#include "externals/host/component_values.h"
#include "externals/host/field_numbers.h"
#include "method/text/calculation_words.h"

namespace HostServices {

namespace {

// A list holds at most this many columns.
constexpr int16_t MostColumns = 400;
// Names of service 69 when no maximum is given and no numbers are wanted.
constexpr int32_t DefaultNameCount = 256;
// The groups of file classes and of library classes.
constexpr int32_t LastFileClassGroup = 99;
// Groups from 100 to 255 fall in neither range, so ColumnName gives their variables no library.
constexpr int32_t FirstLibraryClassGroup = 256;

// The selected list, held while a service works on it.
struct SelectedList {
    // Declared before the list that is made from it, so it is built first and destroyed last.
    HeldReference variable;
    ListHandle list;
    bool found = false;

    // Two things can fail: the selection may name no variable, or the variable may give no valid
    // list. Either leaves found false, which a service must check, directly or through ColumnOf,
    // before it uses the list.
    explicit SelectedList(ComponentWord selection) {
        if (SelectList(selection, variable.reference)) {
            list.FromReference(&variable.reference);
            found = list.IsValid();
        }
    }
    // The column bound to the column field's variable; 0 for none.
    int16_t ColumnOf(int16_t columnField, bool follow) {
        if (!found)
            return 0;
        HeldReference column;
        ResolveFieldNumber(columnField, column.reference, follow);
        // An unset reference is still good when it has a live owner object; it names nothing just
        // when both are missing.
        if (column.reference.IsUnset() && !column.reference.HasLiveOwnerObject())
            return 0;
        int16_t index = list.AttributeForReference(&column.reference);
        // An index outside the list or beyond the column limit becomes 0: in a list of 500
        // columns, column 400 is accepted and 401 is not.
        return index >= 1 && index <= std::min(list.ColumnCount(), MostColumns) ? index : 0;
    }
};

std::string TextOf(const CountedString& text) {
    // Copies by length and not up to a zero byte, so the result outlives the counted string it
    // came from.
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The name of a column's variable as service 69 gives it.
std::string ColumnName(const VariableReference& reference, bool qualified) {
    String255 name;
    if (!qualified) {
        GetVariableBareName(reference, name);
        return TextOf(name);
    }
    GetVariableName(reference, true, name, true);
    int32_t group = reference.m_group;
    // Just variables of a class group get the library in front: groups 5 and 300 do, group 150
    // does not.
    bool ofClass = (group >= 1 && group <= LastFileClassGroup) || group >= FirstLibraryClassGroup;
    if (!ofClass || reference.m_library == nullptr)
        return TextOf(name);
    String255 library;
    LibraryAccess().name(reference.m_library, library);
    return TextOf(library) + static_cast<char>(MethodWords::Get().LibrarySeparator()) + TextOf(name);
}

} // namespace

void GetListCell(ComponentWord list, int16_t columnField, int16_t type, void* buffer, int32_t line,
                 int32_t max) {
    SelectedList selected(list);
    FullValueCell value;
    // The buffer is filled even when there is no such list or column: this empty character value
    // is then what gets converted.
    value.SetEmptyOfType(TypeCharacter, 0);
    if (int16_t column = selected.ColumnOf(columnField, false); column != 0)
        selected.list.GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, value, false);
    ValueToComponentType(value, type, max, buffer);
}

void GetListCellNumber(ComponentWord list, int32_t line, int16_t columnField, double* out) {
    // The line moves from second place to fifth, and the 8 is the size of the double that receives
    // the number.
    GetListCell(list, columnField, ComponentValueNumber, out, line, 8);
}

void SetListCell(ComponentWord list, int32_t line, int16_t columnField, int16_t type, ComponentWord value) {
    SelectedList selected(list);
    int16_t column = selected.ColumnOf(columnField, false);
    if (column == 0 || line < 1 || line > selected.list.LineCount())
        return;
    FullValueCell made;
    ValueFromComponentType(made, type, value);
    selected.list.SetCellValue(line, column, made, false);
}

void SetListCellNumber(ComponentWord list, int32_t line, int16_t columnField, const double* value) {
    // The address itself becomes the value word, which is how the conversion expects a number of
    // this type.
    SetListCell(list, line, columnField, ComponentValueNumber, reinterpret_cast<ComponentWord>(value));
}

bool IsListCellNull(ComponentWord list, int16_t columnField, int32_t line) {
    SelectedList selected(list);
    int16_t column = selected.ColumnOf(columnField, false);
    // False therefore has two meanings: the cell is not null, or there is no such cell.
    if (column == 0 || line < 1 || line > selected.list.LineCount())
        return false;
    FullValueCell value;
    selected.list.GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, value, false);
    return value.IsNull();
}

void GetColumnNames(ComponentWord list, int32_t max, char* buffer) {
    SelectedList selected(list);
    // Without a list the buffer is left as it was; not even a closing zero is written.
    if (!selected.found || buffer == nullptr)
        return;
    CurrentListGuard current(selected.variable.reference);
    std::string names;
    HeldReference source;
    for (int16_t column = 1; column <= selected.list.ColumnCount(); ++column) {
        selected.list.GetColumnSource(column, source.reference);
        if (column > 1)
            names += ',';
        String255 name;
        GetVariableBareName(source.reference, name);
        names += TextOf(name);
    }
    FullValueCell value;
    value.SetData(TypeCharacter, names.data(), static_cast<int32_t>(names.size()), 0);
    ValueToComponentType(value, ComponentValueCText, max, buffer);
}

int16_t GetListColumns(ComponentWord list, ComponentListColumnsRequest* request) {
    // The request carries both the wishes and the answers. On -1, here or for a missing list,
    // nothing in it has been changed.
    if (request == nullptr)
        return -1;
    SelectedList selected(list);
    if (!selected.found)
        return -1;
    CurrentListGuard current(selected.variable.reference);
    ItemAddress context;
    CurrentCallContext(context);
    int32_t most = request->maximumNames;
    // A maximum of 0 means the default just when no field numbers are wanted. With numbers wanted
    // it stays 0: no name is taken, and the number array gets its closing 0 alone.
    if (most == 0 && request->wantFieldNumbers == 0)
        most = DefaultNameCount;
    int32_t limit = request->maximumTextLength;
    std::string text;
    int32_t total = 0;
    int32_t taken = 0;
    int32_t numbers = 0;
    int16_t columns = selected.list.ColumnCount();
    HeldReference source;
    for (int16_t column = 1; column <= columns; ++column) {
        selected.list.GetColumnSource(column, source.reference);
        std::string name = ColumnName(source.reference, request->qualifiedNames != 0);
        // Counts each name whether or not it fits, so the component can learn the room it needs.
        // As the total never falls, no later name gets in once one has failed to fit. Names AB, CD
        // and EF with a limit of 20 give totals of 2, 5 and 8.
        total += static_cast<int32_t>(name.size());
        if (column > 1 && taken < most) {
            text += ',';
            total += 1;
        }
        if (taken < most && total <= limit) {
            text += name;
            ++taken;
        }
        // Numbers have a counter of their own, so a text limit that stops the names does not stop
        // them.
        if (request->wantFieldNumbers != 0 && request->fieldNumbers != nullptr && numbers < most) {
            String255 counted;
            counted.SetBytes(name.data(), static_cast<int32_t>(name.size()));
            HeldReference resolved;
            // Stays 0 when the name does not resolve in the calling context, which keeps each
            // number at the position of its column.
            int16_t number = 0;
            if (ResolveVariableName(context, counted, resolved.reference, 0, false) != 0 &&
                !resolved.reference.IsUnset())
                number = MakeReferenceNumber(resolved.reference, context);
            request->fieldNumbers[numbers++] = number;
        }
    }
    // The closing 0 comes after the last number, so the array needs one place more than the
    // maximum: with a maximum of 10 and 12 columns, places 0 to 9 are filled and place 10 gets the
    // 0.
    if (request->wantFieldNumbers != 0 && request->fieldNumbers != nullptr)
        request->fieldNumbers[numbers] = 0;
    // The limit must be above 0, since limit - 1 would otherwise become a huge unsigned length. A
    // limit of 1 leaves room for the zero byte alone.
    if (request->wantText != 0 && request->text != nullptr && limit > 0) {
        // The zero byte is inside the limit: nothing is written past it.
        size_t length = std::min(text.size(), static_cast<size_t>(limit - 1));
        std::memcpy(request->text, text.data(), length);
        request->text[length] = 0;
    }
    request->columnCount = columns;
    // Reports the counted total plus 4, not the length copied: 12 for the three names above.
    request->textLength = static_cast<int16_t>(total + 4);
    return 0;
}

int16_t ListColumnStatistics(ComponentWord list, ComponentColumnStatistics* record) {
    if (record == nullptr)
        return 0;
    // Cleared before anything can fail, so each early return leaves zeros in place of old results.
    record->lineCount = 0;
    record->currentLine = 0;
    record->column = 0;
    record->minimum = record->maximum = record->average = record->sum = 0;
    SelectedList selected(list);
    if (!selected.found)
        return 0;
    CurrentListGuard current(selected.variable.reference);
    bool withColumn = record->columnField != 0;
    if (withColumn) {
        HeldReference column;
        ResolveFieldNumber(record->columnField, column.reference, true);
        // A column field that names nothing ends the call before the line count is set. One that
        // names a variable outside the list still gets the line figures, with column 0.
        if (column.reference.IsUnset() && !column.reference.HasLiveOwnerObject())
            return 0;
    }
    int32_t lines = selected.list.LineCount();
    record->lineCount = lines;
    if (lines <= 0)
        return 0;
    record->currentLine = selected.list.CurrentLine();
    if (withColumn) {
        // References are followed here, unlike in the cell services, so a variable that refers to
        // a column's variable also finds the column.
        int16_t column = selected.ColumnOf(record->columnField, true);
        record->column = column;
        if (column != 0) {
            FieldType type;
            selected.list.ColumnType(column, type);
            double sum = 0;
            for (int32_t line = 1; line <= lines; ++line) {
                FullValueCell value;
                selected.list.GetCellValue(line, column, TypeNumber, type.subtype, value, false);
                double number = 0;
                int16_t decimals = 0;
                bool ok = false;
                value.GetNumber(number, decimals, ok);
                sum += number;
                // The extremes are those of the values themselves.
                if (line == 1 || number < record->minimum)
                    record->minimum = number;
                // The first line sets both extremes, because the record starts at 0: without that,
                // 5 and 7 would leave the minimum at 0, and -5 and -7 the maximum.
                if (line == 1 || number > record->maximum)
                    record->maximum = number;
            }
            record->sum = sum;
            // Divides by all the lines, which the early return for an empty list keeps above 0.
            // Values 2, 4 and 9 give a sum of 15 and an average of 5.
            record->average = sum / lines;
        }
    }
    return withColumn ? CommandFlag() : 1;
}

} // namespace HostServices
