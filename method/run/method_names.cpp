#include "method/run/method_names.h"

#include "core/memory/counted_string.h"
#include "library/store/library.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"

bool GetMethodNameForCall(Library* library, int32_t classItem, int32_t n, CountedString& name,
                          int16_t& number) {
    name.SetLength(0);
    number = 0;
    if (n > BuiltInCommandBase) {
        // The built-in menus do not list their lines to the method language
        // yet: no built-in command has a name.
        number = static_cast<int16_t>(n);
        return false;
    }
    if (library == nullptr)
        return false;
    int16_t error = 0;
    ClassMethodTable table(library, classItem, error);
    if (error != 0 || n < 0 || n >= table.GetMethodCount())
        return false;
    // A method without code answers number 0 (its stored name is not read
    // without its code yet).
    String255 found;
    if (table.GetNameOfMethodWithCode(static_cast<int16_t>(n), found)) {
        name.Copy(found);
        number = static_cast<int16_t>(n);
    }
    return true;
}

void BuildLibraryPrefix(CountedString& out, Library* objectLibrary, Library* currentLibrary) {
    out.SetLength(0);
    if (objectLibrary == nullptr || currentLibrary == nullptr || objectLibrary == currentLibrary)
        return;
    objectLibrary->GetName(out);
    uint8_t separator = MethodWords::Get().LibrarySeparator();
    out.AppendChar(separator);
}

bool FindMenuLetterEntry(uint8_t, int32_t, int16_t& number, CountedString& name) {
    // The built-in menus do not list their lines to the method language
    // yet: every letter answers as one without lines.
    number = 0;
    name.SetLength(0);
    return false;
}

bool NextMethodName(Library* library, int32_t classItem, int32_t& index, CountedString& name,
                    int16_t& number) {
    name.SetLength(0);
    number = 0;
    if (library != nullptr) {
        int16_t error = 0;
        ClassMethodTable table(library, classItem, error);
        if (error == 0) {
            String255 found;
            for (int32_t n = index < 0 ? 0 : index + 1; n < table.GetMethodCount(); ++n) {
                // Methods without code are passed over: their names are not
                // read without their code yet.
                if (!table.GetNameOfMethodWithCode(static_cast<int16_t>(n), found))
                    continue;
                index = n;
                if (found.Length() > 0) {
                    name.Copy(found);
                    number = static_cast<int16_t>(n);
                }
                return true;
            }
        }
    }
    index = -1;
    return false;
}
