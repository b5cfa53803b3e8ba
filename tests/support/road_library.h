// A library made from method texts: the classes a test, a benchmark or the
// example's build step needs, made the way a developer makes them (the file
// class's fields through its definition reader, each method's code from its
// text through the method text compiler), then saved.
//
// The road library holds the file class ITEMS (ID, a long integer with an
// index; NAME, 40 characters; AMOUNT, a number of 2 decimals), the
// start-up menu class (the name text 711 gives), whose method 0 the program
// runs when it opens the library, and, when it is given methods, the window
// class ENTRY laid out as road_window_layout.h tells (its entry fields show
// the fields of ITEMS), and, when given methods, the window class LINES
// of road_lines_layout.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/field_factory.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/store/library.h"
#include "method/method_errors.h"
#include "method/store/class_method_table.h"
#include "method/text/method_text_compiler.h"
#include "shell/native_windows/class_objects.h"
#include "fields/repeating_row_field.h"
#include "tests/fields/row_layout_bytes.h"
#include "tests/support/road_lines_layout.h"
#include "tests/support/road_window_layout.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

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

// The methods compiled from their texts into the class. 0 or the error,
// with the compiler's message for a line that does not parse (and, when
// asked, which text it is in and where).
inline int16_t StoreMethods(Library* library, const std::string& name, int32_t item,
                            const std::vector<MethodText>& methods, std::string& message,
                            MethodTextError* failed = nullptr) {
    int16_t error = 0;
    ClassMethodTable table(library, item, error);
    if (error != 0)
        return error;
    // Every method is named first, so that a method may call one whose
    // text comes after its own.
    for (const MethodText& method : methods) {
        table.SelectMethod(method.number);
        table.SetMethodName(String255(method.name.c_str()));
    }
    for (size_t n = 0; n < methods.size(); ++n) {
        const MethodText& method = methods[n];
        table.SelectMethod(method.number);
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
    return StoreMethods(library, name, item, methods, message, failed);
}

// A text of the class compiled as the design surface compiles what the
// developer types: 0 or the compiler's error.
inline int16_t TypedObjectText(ClassObjectIterator& it, uint8_t kind, const std::string& text) {
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    int16_t error =
        TokeniseMethodText(it.GetClassAddress(), kind, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true);
    if (error == 0)
        it.SetObjectText(kind, compiled.Data(), compiled.Length());
    return error;
}

// A window class of the road: its objects as a layout table gives them,
// inserted through the class object iterator the way the design surface
// inserts them, its title and place, and its methods compiled from their
// texts. The class's methods come first when its objects name a class
// variable that a method declares; layout (when given) is the object text
// of its repeating-row field. 0 or the error, with message naming what
// failed.
struct RoadWindowSpec {
    const char* name;
    const char* title;
    int16_t left, top, width, height;
    const RoadWindowObject* objects;
    int count;
    bool methodsFirst = false;
    std::vector<uint8_t> layout;
    int32_t rowFlags = 0;
    int32_t rowOptions = 0;
};

inline int16_t AddRoadWindowObjects(Library* library, int32_t item, const RoadWindowSpec& window,
                                    std::string& message) {
    int16_t error = 0;
    ClassObjectIterator it(library, item, false, &error);
    if (error != 0) {
        message = window.name;
        return error;
    }
    ItemAddress scope;
    scope.SetFromLibraryItem(library, item);
    // The title is a calculation; the window's place is set before the
    // objects are inserted, which must lie inside it.
    MemoryBlock title;
    int32_t errorStart = 0, errorEnd = 0;
    std::string quoted = std::string("'") + window.title + "'";
    error = TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>(quoted.data()),
                               static_cast<int32_t>(quoted.size()), title, errorStart, errorEnd, true);
    if (error != 0) {
        message = std::string(window.name) + ": the title does not compile";
        return error;
    }
    String255 titleText;
    titleText.SetBytes(title.Data(), title.Length());
    ClassDefinition::SetTitle(it, titleText);
    auto pack = [](int32_t low, int32_t high) {
        return static_cast<uint32_t>(static_cast<uint16_t>(low)) |
               (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    };
    ClassDefinition::SetWindowRect(it, pack(window.left, window.top),
                                   pack(window.left + window.width, window.top + window.height));
    for (int n = 0; n < window.count; ++n) {
        const RoadWindowObject& object = window.objects[n];
        // A text is inserted as an entry field and given its kind: the
        // window class takes no field of that kind.
        int16_t made = object.kind == RoadText ? RoadEntryField : object.kind;
        error = it.InsertObject(made, true, object.top, object.left, object.height, object.width, true);
        if (error != 0) {
            message = std::string(window.name) + ": an object cannot be added";
            return error;
        }
        if (made != object.kind)
            it.SetColumn(ObjectColumnType, object.kind);
        it.SetColumn(ObjectColumnLeft, object.left);
        it.SetColumn(ObjectColumnTop, object.top);
        it.SetColumn(ObjectColumnWidth, object.width);
        it.SetColumn(ObjectColumnHeight, object.height);
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        bool describe = false;
        if (object.variable != nullptr) {
            VariableReference variable;
            variable.Init();
            if (!FindFieldByName(variable, scope, String255(object.variable), false) &&
                ResolveVariableName(scope, String255(object.variable), variable, 0, false) == 0) {
                message = std::string(window.name) + ": " + object.variable + " names no variable";
                return ErrorNameNotFound;
            }
            descriptor.variable.CopyFrom(variable);
            variable.Clear();
            describe = true;
        } else if (object.kind == RoadPushButton) {
            it.SetColumn(ObjectColumnButtonValue, object.role);
            if (object.activeWhileEntering) {
                descriptor.on.Add(FieldOptionActiveEntering);
                describe = true;
            }
        }
        if (describe) {
            bool redraw = false, reload = false, changed = false;
            it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        }
        // A single-line entry field (the descriptor stores the sub kind
        // it was read with).
        if (object.kind == RoadEntryField)
            it.SetColumn(ObjectColumnSubKind, 1);
        if (object.kind == RoadRepeatingRows) {
            it.SetColumn(ObjectColumnFlags, window.rowFlags);
            it.SetColumn(ObjectColumnOptions, window.rowOptions);
            it.SetObjectText(1, window.layout.data(), static_cast<int32_t>(window.layout.size()));
        }
        if (object.text != nullptr && (error = TypedObjectText(it, 14, object.text)) != 0) {
            message = std::string(window.name) + ": the text " + object.text + " does not compile";
            return error;
        }
        // (Storing the descriptor puts the container of its own back.)
        if (object.container != 0)
            it.SetColumn(ObjectColumnContainer, object.container);
    }
    error = it.Save(true);
    if (error != 0)
        message = window.name;
    return error;
}

inline int16_t AddRoadWindowClass(Library* library, const RoadWindowSpec& window,
                                  const std::vector<MethodText>& methods, int32_t& item, std::string& message,
                                  MethodTextError* failed = nullptr) {
    message.clear();
    int16_t error = CreateClass(library, window.name, ClassTypeWindow, item);
    if (error != 0) {
        message = window.name;
        return error;
    }
    if (window.methodsFirst && (error = StoreMethods(library, window.name, item, methods, message, failed)) != 0)
        return error;
    if ((error = AddRoadWindowObjects(library, item, window, message)) != 0)
        return error;
    return window.methodsFirst ? 0 : StoreMethods(library, window.name, item, methods, message, failed);
}

// The window class ENTRY of the layout table.
inline RoadWindowSpec EntryWindow() {
    RoadWindowSpec window{RoadWindowClass, RoadWindowTitle, RoadWindowLeft, RoadWindowTop, RoadWindowWidth,
                          RoadWindowHeight, RoadWindowObjects, RoadWindowObjectCount, false, {}, 0, 0};
    return window;
}

inline int16_t AddEntryWindowClass(Library* library, const std::vector<MethodText>& methods, int32_t& item,
                                   std::string& message, MethodTextError* failed = nullptr) {
    return AddRoadWindowClass(library, EntryWindow(), methods, item, message, failed);
}

// The window class LINES: heading and row bands of one pixel separators,
// its two column rules, cells entered one by one.
inline RoadWindowSpec LinesWindow() {
    row_layout_bytes::Layout layout;
    layout.ends[1] = RoadLinesHeadingEnd;
    layout.ends[2] = RoadLinesRowEnd;
    for (int16_t position : RoadLinesColumnRules)
        layout.columns.push_back({0, 0, static_cast<uint16_t>(position), 1, 0});
    RoadWindowSpec window{RoadLinesClass,   RoadLinesTitle,
                          RoadLinesLeft,    RoadLinesTop,
                          RoadLinesWidth,   RoadLinesHeight,
                          RoadLinesObjects, RoadLinesObjectCount,
                          true,             row_layout_bytes::LayoutBytes(layout),
                          RowFlagCellEntry, RowOptionHeadingBand};
    return window;
}

// Which class a method text that did not compile is in.
enum class RoadClass { Startup, Entry, Lines };

// The road library: ITEMS, the window class ENTRY when it is given methods,
// and the start-up menu class with the methods (made last, so that its
// methods may name ENTRY). On a method text that does not compile, failed
// (when asked) tells which text of which class.
inline int16_t BuildRoadLibrary(Library* library, const std::vector<MethodText>& startupMethods,
                                std::string& message, MethodTextError* failed = nullptr,
                                const std::vector<MethodText>& entryMethods = {},
                                RoadClass* failedClass = nullptr,
                                const std::vector<MethodText>& linesMethods = {}) {
    message.clear();
    int32_t items = 0;
    int16_t error = AddFileClass(library, "ITEMS", ItemsFields(), items);
    if (error != 0) {
        message = "ITEMS";
        return error;
    }
    if (failedClass != nullptr)
        *failedClass = RoadClass::Entry;
    if (!entryMethods.empty()) {
        int32_t entry = 0;
        error = AddRoadWindowClass(library, EntryWindow(), entryMethods, entry, message, failed);
        if (error != 0)
            return error;
    }
    if (failedClass != nullptr)
        *failedClass = RoadClass::Lines;
    if (!linesMethods.empty()) {
        int32_t lines = 0;
        error = AddRoadWindowClass(library, LinesWindow(), linesMethods, lines, message, failed);
        if (error != 0)
            return error;
    }
    if (failedClass != nullptr)
        *failedClass = RoadClass::Startup;
    String255 startupName;
    LoadResourceText(TextStartupClassName, startupName);
    int32_t menu = 0;
    return AddMethodClass(library, ToText(startupName), ClassTypeMenu, startupMethods, menu, message, failed);
}

} // namespace test_support
