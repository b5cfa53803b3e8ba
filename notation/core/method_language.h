// What the notation asks of the method language.
//
// A notation path holds calculations and item lists in the method language's
// tokenised form: the notation has them compiled from text, shown as text and
// evaluated; it names the running method of a caller, stores the
// application's error number and text, and rewrites the references inside a
// notation chain. The class and method items read and change a class's
// method table through the table operations (the table is the method
// language's; here it is the library's item handle that it derives from,
// which the items save, close and delete themselves), and the main file comes
// from the running state. The method language evaluates the notation and so
// sits above it: it installs these services when the program starts
// (InstallMethodAccess, called by InstallApplicationHost), and the notation
// calls through them without including the method language's headers. The
// parameters that the data engine asks of the method language as well
// (compiling, showing and evaluating a stored parameter, its sub-parameters)
// the notation reaches through data/context/method_access.h, the renumbering
// the class store uses through library/store/class_store_services.h, and the
// interpreter's item address, which every notation call sets, through the
// notation's state (InterpreterItemAddress, notation/core/notation_state.h).
// A call through a service nobody installed is a fatal error naming it.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/service.h"
#include "method/text/token_output.h"

class CountedString;
class DataSession;
class IntegerMap;
class ItemHandle;
class Library;
class MemoryBlock;
class RecordDefinition;
class ValueCell;
class VariableReference;
struct ItemAddress;

// The method table of a class, held as the item handle it is. The
// operations on the selected method answer for the method SelectMethod
// chose.
struct MethodTableOperations {
    // Opens the method table of the class item: the handle, or null when
    // the class cannot be opened (error not 0) or has no content.
    Service<ItemHandle*(Library* library, int32_t classItem)> open{"MethodLanguage().tables", "open"};
    Service<int16_t(const ItemHandle& table)> methodCount{"MethodLanguage().tables", "methodCount"};
    Service<void(ItemHandle& table, int16_t method)> selectMethod{"MethodLanguage().tables", "selectMethod"};
    Service<int16_t(const ItemHandle& table)> selectedMethod{"MethodLanguage().tables", "selectedMethod"};
    // Selects the method of the name (case-insensitive); false when none.
    Service<bool(ItemHandle& table, const CountedString& name, bool convert)> findMethodByName{
        "MethodLanguage().tables", "findMethodByName"};
    Service<void(const ItemHandle& table, CountedString& out)> methodName{"MethodLanguage().tables",
                                                                          "methodName"};
    Service<void(ItemHandle& table, const CountedString& name)> setMethodName{"MethodLanguage().tables",
                                                                              "setMethodName"};
    Service<void(ItemHandle& table, int16_t method)> insertMethodRow{"MethodLanguage().tables",
                                                                     "insertMethodRow"};
    Service<void(ItemHandle& table, int16_t method, int16_t last)> removeMethodRows{"MethodLanguage().tables",
                                                                                    "removeMethodRows"};
    // A copy of the class variables (null when none), and their storing.
    Service<RecordDefinition*(const ItemHandle& table)> classVariables{"MethodLanguage().tables",
                                                                       "classVariables"};
    Service<void(ItemHandle& table, RecordDefinition* definition)> storeClassVariables{
        "MethodLanguage().tables", "storeClassVariables"};
    // A copy of the selected method's local variables (null when none), and
    // their storing with the method's code for the address.
    Service<RecordDefinition*(const ItemHandle& table)> methodLocals{"MethodLanguage().tables",
                                                                     "methodLocals"};
    Service<void(ItemHandle& table, const ItemAddress& address, RecordDefinition* definition)>
        storeMethodLocals{"MethodLanguage().tables", "storeMethodLocals"};
    // The selected method in its clipboard form (0, or the error), and the
    // clipboard form taken in as the selected method.
    Service<int16_t(ItemHandle& table, MemoryBlock*& out)> copyMethod{"MethodLanguage().tables",
                                                                      "copyMethod"};
    Service<int16_t(ItemHandle& table, MemoryBlock* data)> pasteMethod{"MethodLanguage().tables",
                                                                       "pasteMethod"};
    // The text of the method of the class, its lines formatted in a context
    // of the method and joined by CR LF; false when it has no lines.
    Service<bool(const ItemHandle& table, Library* library, int32_t classItem, int16_t method,
                 std::string& text)>
        methodText{"MethodLanguage().tables", "methodText"};
    // Compiles the text and stores it as the method: 0, or the error with
    // its text in errorText.
    Service<int16_t(ItemHandle& table, int16_t method, const MemoryBlock& text, CountedString* errorText)>
        storeMethodText{"MethodLanguage().tables", "storeMethodText"};
};

struct MethodLanguageOperations {
    // Compiles the calculation text from start to a stop or end into out: 0,
    // or the error with the range of text it concerns.
    Service<int16_t(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                    const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                    bool allowClassItem)>
        compileCalculation{"MethodLanguage()", "compileCalculation"};
    // Shows (or maps) a tokenised calculation from start to end or to a "]"
    // outside strings.
    Service<void(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                 int32_t& end, TokenOutput& out)>
        calculationText{"MethodLanguage()", "calculationText"};
    // Compiles an item list of the list kind, and shows a tokenised one.
    Service<int16_t(const ItemAddress& scope, int16_t listKind, const uint8_t* text, int32_t start,
                    int32_t& end, const StopSet* stops, int32_t& errorStart, int32_t& errorEnd,
                    TokenOutput& out)>
        compileItemList{"MethodLanguage()", "compileItemList"};
    Service<void(ConvertMode mode, const ItemAddress& scope, int16_t listKind, const uint8_t* bytes,
                 int32_t start, int32_t& end, TokenOutput& out)>
        itemListText{"MethodLanguage()", "itemListText"};
    // Evaluates the tokenised calculation at start; end receives the position
    // after it.
    Service<int16_t(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                    int32_t& end, ValueCell& out)>
        evaluateCalculationAt{"MethodLanguage()", "evaluateCalculationAt"};
    // The method the caller's address runs in: its library, class item and
    // number; false when the address names no running method.
    Service<bool(const ItemAddress& caller, Library*& library, int32_t& classItem, int32_t& method)>
        runningMethod{"MethodLanguage()", "runningMethod"};
    // Stores the application's error number and text and marks the error
    // pending for the interpreter.
    Service<bool(int32_t number, const CountedString* text)> setErrorCodeAndText{"MethodLanguage()",
                                                                                 "setErrorCodeAndText"};
    // A group code and field number through the renumbering map.
    Service<void(int32_t& group, int16_t& field, IntegerMap& map, bool& changed)> renumberGroupAndField{
        "MethodLanguage()", "renumberGroupAndField"};
    // Whether the tokenised parameter of the kind mentions the old reference;
    // with replace the mentions become the new one, the new parameter in out.
    Service<bool(const ItemAddress& address, uint8_t kind, const uint8_t* bytes, int32_t length,
                 const VariableReference& oldReference, const VariableReference& newReference, bool replace,
                 MemoryBlock& out)>
        replaceOneReference{"MethodLanguage()", "replaceOneReference"};
    // The main file of the running state (a reference to a file class, or
    // none).
    Service<const VariableReference*()> mainFile{"MethodLanguage()", "mainFile"};
    MethodTableOperations tables;
};

MethodLanguageOperations& MethodLanguage();
