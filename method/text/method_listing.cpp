/*
 * Opens a method table of its own on each call and reads a class's methods from it, first as the
 * numbers that hold code, then one method at a time as formatted lines. Nothing is kept between
 * calls, so each listing shows what the table holds at that moment. The listing host reaches both
 * readers through function pointers, which have to be installed before it can use them.
 */
#include "method/text/method_listing.h"

#include <algorithm>
#include <memory>

#include "core/host/listing_host.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/block_structure.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"

int16_t ListedMethodNumbers(Library* library, int32_t classItem, std::vector<int16_t>& numbers) {
    numbers.clear();
    int16_t error = 0;
    ClassMethodTable table(library, classItem, error);
    if (error != 0)
        return error;
    // LastMethodNumber is itself a valid number, hence the + 1; the loop stops before count.
    int16_t count = std::min<int16_t>(table.GetMethodCount(), LastMethodNumber + 1);
    for (int16_t n = 0; n < count; ++n) {
        MethodCode code;
        // A method that does not load or is empty is passed over without an error, so the numbers
        // can have gaps.
        if (table.LoadMethodCodeOnly(n, code) && !code.IsEmpty())
            numbers.push_back(n);
    }
    return 0;
}

bool ReadMethodListing(Library* library, int32_t classItem, int16_t method, MethodListing& out) {
    out.name.SetLength(0);
    out.lines.clear();
    out.finalErrorText = 0;
    int16_t error = 0;
    ClassMethodTable table(library, classItem, error);
    if (error != 0)
        return false;
    table.SelectMethod(method);
    MethodCode code;
    table.LoadMethodWithOffsets(code, true);
    code.BuildLineOffsets();
    code.ComputeIndents();
    const int16_t last = code.GetLastLineNumber();
    if (last < 1)
        return false;
    table.GetMethodName(out.name);
    std::unique_ptr<ExecutionContext> context(new ExecutionContext(library, classItem, method));
    if (context == nullptr)
        FatalOutOfMemory();
    const ItemAddress address = context->Address();
    ResolvedClass owner;
    owner.library = library;
    owner.classItem = classItem;
    BlockCheckState check;
    // One entry more than there are lines: 3 lines give 4 entries. The same state goes through
    // each line in order and then into the closing check.
    check.stack.resize(static_cast<size_t>(last) + 1);
    for (int16_t n = 1; n <= last; ++n) {
        EditableCommandLine line;
        code.DecodeLineEditable(n, line);
        MethodListingLine listed;
        listed.text = FormatMethodLineText(line, owner, address, false);
        listed.level = code.LineIndent(n);
        listed.errorText = CheckBlockStructure(line, n == 1, false, check);
        out.lines.push_back(std::move(listed));
    }
    // A line of command 0 stands for the end of the method, with the last-call flag set.
    EditableCommandLine end(0);
    out.finalErrorText = CheckBlockStructure(end, false, true, check);
    return true;
}

void InstallMethodListingSource() {
    ListingHost().methodNumbers = ListedMethodNumbers;
    ListingHost().methodListing = ReadMethodListing;
}
