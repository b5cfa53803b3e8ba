/*
 * Turns numbered description texts from the resources into the stored lines of a class method.
 * StoreGeneratedMethod empties and names a row, then takes each text through header parsing,
 * compiling, the caller's adjustment and insertion, until the texts end or a step fails. The
 * method table carries the state between these steps: the row selected or inserted at the start is
 * the one that each insertion loads and stores again.
 */
#include "method/text/generated_methods.h"

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"

namespace {

// The kind a description gives for text; read as the name kind.
constexpr uint8_t DescribedTextKind = 16;
constexpr uint8_t NameKind = 0;

// Reads the number before the first "," and removes it with the ","; false
// without a ",".
bool TakeNumber(CountedString& text, int32_t& value) {
    // Positions count from 1, so 0 can stand for "no comma found". For "184,0,0,ENTRY" comma
    // becomes 4: characters 1 to 3 give 184, and deleting the first four leaves "0,0,ENTRY" for
    // the next call.
    int32_t comma = 0;
    for (int32_t p = 1; p <= text.Length(); ++p) {
        if (text.At(p) == ',') {
            comma = p;
            break;
        }
    }
    if (comma == 0)
        return false;
    String255 number;
    number.AssignSubstring(text, 1, comma - 1);
    number.Trim(true, true);
    value = 0;
    TextToInteger(number, value);
    text.Delete(1, comma);
    return true;
}

ItemAddress LibraryScope(const ClassMethodTable& table) {
    ItemAddress scope;
    scope.m_library = table.GetLibrary();
    return scope;
}

} // namespace

bool ParseGeneratedLineHeader(CountedString& text, int16_t& command, int16_t& firstNumber, uint8_t& kind) {
    int32_t value = 0;
    if (!TakeNumber(text, value))
        return false;
    command = static_cast<int16_t>(value);
    if (!TakeNumber(text, value))
        return false;
    firstNumber = static_cast<int16_t>(value);
    if (!TakeNumber(text, value))
        return false;
    kind = value == DescribedTextKind ? NameKind : static_cast<uint8_t>(value);
    return true;
}

int16_t BuildGeneratedLine(EditableCommandLine& line, const ClassMethodTable& table,
                           const CountedString& rest, int16_t command, int16_t firstNumber, uint8_t kind) {
    line.SetCommand(static_cast<uint16_t>(command));
    line.SetFirstNumber(firstNumber);
    return line.CompileParameter(0, LibraryScope(table), kind, rest.Text(), rest.Length());
}

int16_t InsertGeneratedLine(ClassMethodTable& table, int16_t lineNumber, CommandLine& line) {
    // The whole method is loaded, changed and stored again for each line, so the table is up to
    // date before the next line is inserted.
    MethodCode holder;
    table.LoadMethodWithOffsets(holder, true);
    if (lineNumber < 1 || lineNumber > MaximumMethodLines || holder.GetLastLineNumber() >= MaximumMethodLines)
        return static_cast<int16_t>(ErrorTooManyMethodLines);
    holder.InsertLineSlot(lineNumber);
    holder.ReplaceLine(lineNumber, line);
    return table.StoreMethod(holder);
}

int16_t StoreGeneratedMethod(ClassMethodTable& table, int16_t row, int32_t firstText,
                             const CountedString& name, const GeneratedLineAdjustment& adjust) {
    if (row == 0)
        table.SelectMethod(0);
    else
        table.InsertMethodRow(row);
    {
        // The emptied method is stored before anything else is written, and the block ends this
        // holder early, because InsertGeneratedLine later loads the method into a holder of its
        // own.
        MethodCode holder;
        table.LoadMethodWithOffsets(holder, false);
        holder.Clear();
        holder.SetMethodNumber(static_cast<uint16_t>(row));
        table.StoreMethod(holder);
    }
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    // The name is stored as compiled tokens, not as plain text. If it does not compile, the row
    // has already been emptied and stays so.
    int16_t error = TokeniseMethodText(LibraryScope(table), NameKind, name.Text(), name.Length(), compiled,
                                       errorStart, errorEnd, true);
    if (error != 0)
        return error;
    String255 tokens;
    tokens.SetBytes(compiled.Data(), compiled.Length());
    table.SetMethodName(tokens);
    if (firstText <= 0)
        return 0;
    int16_t lineNumber = 1;
    for (int32_t number = firstText;; ++number) {
        String255 text;
        LoadResourceText(number, text);
        if (text.IsEmpty())
            break;
        int16_t command = 0, firstNumber = 0;
        uint8_t kind = 0;
        // A text with fewer than three commas ends the lines just as an empty one does, with
        // result 0 and the earlier lines kept.
        if (!ParseGeneratedLineHeader(text, command, firstNumber, kind))
            break;
        EditableCommandLine line;
        line.Reset();
        error = BuildGeneratedLine(line, table, text, command, firstNumber, kind);
        // Calling an empty std::function throws, so adjust is tested first. It runs before the
        // insertion because the stored copy is made from the line as it stands then.
        if (error == 0 && adjust)
            error = adjust(line, kind);
        if (error == 0)
            error = InsertGeneratedLine(table, lineNumber++, line);
        if (error != 0)
            return error;
    }
    return 0;
}

int16_t StoreGeneratedSetupMethod(ClassMethodTable& table, const GeneratedLineAdjustment& adjust) {
    struct Method {
        int16_t row;
        int32_t nameText;
        int32_t linesText;
    };
    static constexpr Method Methods[] = {{SetupMethodRow, TextSetupMethodName, TextSetupMethodLines},
                                         {ButtonMethodRow, TextButtonMethodName, TextButtonMethodLines}};
    for (const Method& method : Methods) {
        String255 name;
        LoadResourceText(method.nameText, name);
        int16_t error = StoreGeneratedMethod(table, method.row, method.linesText, name, adjust);
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
    }
    return 0;
}
