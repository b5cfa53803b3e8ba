// Whether a method only calls one built-in command: menus and toolbars show
// such a method like the command itself.
#include <vector>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "method/command_numbers.h"
#include "method/method_code.h"
#include "method/run/method_names.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"

// The number is 0 whenever the answer is false. Comment lines and lines of CommandMatchLine are
// passed over, so a comment, a call and another comment still qualify, while a second call or a
// different command ends the test at once.
bool MethodCode::GetSoleBuiltInCall(const ItemAddress& address, int32_t& number) const {
    number = 0;
    const uint8_t* bytes = CodeStart().Address();
    int32_t length = CodeLength();
    int32_t callOffset = 0;
    int32_t offset = 0;
    uint16_t command = 0;
    while (bytes != nullptr && NextLineCommand(bytes, length, offset, command)) {
        if (command == CommandCommentB || command == CommandMatchLine)
            continue;
        // An offset of 0 stands for no call found yet, so callOffset serves both as the position
        // and as the mark that one was seen.
        if ((command != CommandCall && command != CommandCallReturning) || callOffset != 0)
            return false;
        callOffset = offset;
    }
    if (callOffset == 0)
        return false;
    CommandLine line;
    int32_t size = 0;
    if (!line.DecodeHeader(BlockPosition::Advance(CodeStart(), callOffset), length - callOffset, size))
        return false;
    Library* library = address.m_library;
    // The address holds the class item with LibraryItemBias added; resolving the call needs the
    // plain item.
    int32_t classItem = static_cast<int32_t>(address.m_word2) - static_cast<int32_t>(LibraryItemBias);
    ResolvedClass callee;
    int16_t method = 0;
    CallParameterBytes parameter;
    if (ResolveMethodCallParameter(line, library, classItem, address, callee, method, parameter, false) !=
            0 ||
        method <= 0)
        return false;
    int32_t found = method;
    // A callee without a library may carry a method number below the built-in range. The name
    // lookup can give the built-in number that belongs to it, and only that replaces the number
    // found.
    if (callee.library == nullptr && found < BuiltInCommandBase) {
        String255 name;
        int16_t builtIn = 0;
        GetMethodNameForCall(nullptr, callee.classItem, found, name, builtIn);
        if (builtIn >= BuiltInCommandBase)
            found = builtIn;
    }
    if (found < BuiltInCommandBase)
        return false;
    // Callers get the command number counted from the base: a method number of CommandBase plus 59
    // would give 59.
    number = found - BuiltInCommandBase;
    return true;
}
