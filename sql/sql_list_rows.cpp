/*
 * Lets a module fill the current list: SqlAddListRow runs while FillSqlListFromModule is still
 * inside CallModule. It looks the list up anew on each call, so the same list must stay current
 * until the request ends. Its negative answers go to the module; the caller's error comes only
 * from what CallModule answers.
 */
#include "sql/sql_list_rows.h"

#include <cstring>
#include <string>

#include "core/lists/list_handle.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "sql/sql_connection.h"

namespace {

void SetCellText(ListHandle& list, int32_t line, int16_t column, const std::string& text) {
    FullValueCell value;
    value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
    list.SetCellValue(line, column, value, true);
}

} // namespace

int16_t SqlAddListRow(int32_t row, const SqlListRow* record) {
    VariableReference reference;
    reference.Reset();
    GetCurrentListReference(reference);
    ListHandle list(&reference);
    reference.Clear();
    if (!list.IsValid())
        return -1;
    if (row < 1 || row > list.MaximumLineCount())
        return -2;
    // The count is read again after growing, so no cell is stored into a line that was not made:
    // with 3 lines, row 5 asks for 5.
    if (list.LineCount() < row && (list.SetLineCount(row) != 0 || list.LineCount() < row))
        return -3;
    // Without a record the line is still made, and no cell of it is set.
    if (record == nullptr)
        return 0;
    int16_t columns = list.ColumnCount();
    if (columns >= 1) {
        const char* text = record->text;
        // The scan stops at 255 bytes, so a text with no terminator among them is cut there.
        SetCellText(list, row, 1,
                    text != nullptr ? std::string(text, strnlen(text, SqlListRowTextLimit)) : std::string());
    }
    if (columns >= 2 && record->textNumber > 0)
        SetCellText(list, row, 2, ResourceTextString(record->textNumber));
    if (columns >= 3) {
        FullValueCell value;
        value.SetNumber(static_cast<double>(record->unsignedNumber), 0);
        list.SetCellValue(row, 3, value, false);
    }
    if (columns >= 4) {
        FullValueCell value;
        value.SetInteger(record->signedNumber);
        list.SetCellValue(row, 4, value, false);
    }
    // A negative state stores an empty text; 0 or 2 gives text 8757.
    if (columns >= 5)
        SetCellText(list, row, 5,
                    record->state < 0    ? std::string()
                    : record->state == 1 ? ResourceTextString(TextSqlRowStateOne)
                                         : ResourceTextString(TextSqlRowStateOther));
    return 0;
}

int16_t FillSqlListFromModule(SqlConnection& connection, int16_t& error) {
    SqlListRowFunction routine = SqlAddListRow;
    int16_t result = connection.CallModule(SqlRequestEachRow, reinterpret_cast<SqlWord>(routine));
    error = 0;
    // The gate's refusal, -1, is mapped here like a nonzero answer of the module.
    if (result != 0)
        connection.SetResultCode(result, error);
    return error;
}
