// A library made from method texts: the classes a test, a benchmark or the
// example's build step needs, made the way a developer makes them (the file
// class's fields through its definition reader, each method's code from its
// text through the method text compiler), then saved.
//
// The road library holds the file class ITEMS (ID, a long integer with an
// index; NAME, 40 characters; AMOUNT, a number of 2 decimals) and the
// start-up menu class (the name text 711 gives), whose method 0 the program
// runs when it opens the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/library.h"
#include "method/store/class_method_table.h"
#include "method/text/method_text_compiler.h"

namespace test_support {

// The name text of the class whose method 0 runs when a library opens.
constexpr int32_t TextStartupClassName = 711;

struct MethodText {
    int16_t number = 0;
    std::string name;
    std::string text;
};

// Which method text did not compile (its index among the texts given) and
// where in it.
struct MethodTextError {
    int32_t method = -1;
    MethodTextFailure where;
};

struct FileField {
    const char* name;
    int32_t valueType;
    uint8_t subtype;
    int32_t length;
    bool indexed;
};

// The fields of ITEMS.
inline std::vector<FileField> ItemsFields() {
    return {{"ID", TypeInteger, 0, 4, true},
            {"NAME", TypeCharacter, 0, 40, false},
            {"AMOUNT", TypeNumber, 2, 8, false}};
}

inline std::string ToText(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

inline MemoryBlock TextBlock(const std::string& text) {
    MemoryBlock block;
    if (!text.empty() && block.Resize(static_cast<int32_t>(text.size()))) {
        for (size_t i = 0; i < text.size(); ++i)
            block.Data()[i] = static_cast<uint8_t>(text[i]);
        block.SetLength(static_cast<int32_t>(text.size()));
    }
    return block;
}

// Creates a class of the type through class management, which keeps the
// rules of names and design permission. 0 or the error; item receives the
// new class.
inline int16_t CreateClass(Library* library, const std::string& name, int32_t type, int32_t& item) {
    ClassLocator address{library, 0};
    String255 text(name.c_str());
    int16_t error = ManageClass(address, static_cast<int16_t>(ClassCreate + type), &text, 0, false);
    item = error == 0 ? address.item : 0;
    return error;
}

// A file class of the fields. 0 or the error; item receives the class.
inline int16_t AddFileClass(Library* library, const std::string& name, const std::vector<FileField>& fields,
                            int32_t& item) {
    int16_t error = CreateClass(library, name, ClassTypeFile, item);
    if (error != 0)
        return error;
    DefinitionReader reader;
    reader.Open(library, item, &error);
    if (error != 0)
        return error;
    int16_t n = 0;
    for (const FileField& field : fields) {
        reader.SelectField(++n);
        reader.SetFieldName(String255(field.name), false);
        DefinitionFieldType type;
        type.valueType = field.valueType;
        type.subtype = field.subtype;
        type.length = field.length;
        type.indexed = field.indexed;
        reader.SetFieldType(type);
    }
    error = reader.Save(true);
    // The methods compiled next find the class and its fields by name.
    if (error == 0)
        RegisterFileClass(library, item);
    return error;
}

// A class of the type with the methods compiled from their texts. 0 or the
// error, with the compiler's message for a line that does not parse (and,
// when asked, which text it is in and where).
inline int16_t AddMethodClass(Library* library, const std::string& name, int32_t type,
                              const std::vector<MethodText>& methods, int32_t& item, std::string& message,
                              MethodTextError* failed = nullptr) {
    message.clear();
    int16_t error = CreateClass(library, name, type, item);
    if (error != 0)
        return error;
    ClassMethodTable table(library, item, error);
    if (error != 0)
        return error;
    for (size_t n = 0; n < methods.size(); ++n) {
        const MethodText& method = methods[n];
        table.SelectMethod(method.number);
        table.SetMethodName(String255(method.name.c_str()));
        String255 compilerMessage;
        MethodTextFailure where;
        error = StoreMethodText(table, method.number, TextBlock(method.text), &compilerMessage, &where);
        if (error != 0) {
            message = name + "/" + method.name + ": " + ToText(compilerMessage);
            if (failed != nullptr) {
                failed->method = static_cast<int32_t>(n);
                failed->where = where;
            }
            return error;
        }
    }
    return table.Save(true);
}

// The road library: ITEMS and the start-up menu class with the methods.
inline int16_t BuildRoadLibrary(Library* library, const std::vector<MethodText>& startupMethods,
                                std::string& message, MethodTextError* failed = nullptr) {
    message.clear();
    int32_t items = 0;
    int16_t error = AddFileClass(library, "ITEMS", ItemsFields(), items);
    if (error != 0) {
        message = "ITEMS";
        return error;
    }
    String255 startupName;
    LoadResourceText(TextStartupClassName, startupName);
    int32_t menu = 0;
    return AddMethodClass(library, ToText(startupName), ClassTypeMenu, startupMethods, menu, message, failed);
}

} // namespace test_support
