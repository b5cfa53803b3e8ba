// What the data engine asks of the method language.
//
// Stored calculations, the initial values of variables, the values of a
// search and the fields that are computed hold parameters in the method
// language's tokenised form: the data engine has them compiled from text,
// shown as text and evaluated, and reads the sub-parameters of a call. It
// also reads and assigns the "#" system values, resolves a plain name in
// the current data context, reads the local variables of a running method
// by its context id, and sets up the evaluator's shared cells for the life
// of the storage manager. The method language owns all of it and installs
// these services when the program starts (InstallMethodAccess in
// method/method_access_installer.h, called by InstallApplicationHost); the data
// engine calls through them and never includes the method language's
// headers. A call through a service nobody installed is a fatal error
// naming it.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class DataContext;
class DataSession;
class Library;
class MemoryBlock;
class RecordDefinition;
class ValueCell;
class VariableReference;
struct ItemAddress;

struct MethodAccessOperations {
    // Compiles parameter text of the kind into its tokenised form: 0, or the
    // error with the range of text it concerns.
    Service<int16_t(DataContext* context, const ItemAddress& scope, int16_t kind, const uint8_t* text,
                    int32_t length, MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd)>
        compileParameter{"MethodAccess()", "compileParameter"};
    // The text of a tokenised parameter of the kind.
    Service<void(DataContext* context, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                 int32_t length, MemoryBlock& out)>
        parameterText{"MethodAccess()", "parameterText"};
    // Evaluates a tokenised parameter converted to the type and subtype, and
    // as it is, without conversion.
    Service<void(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                 int32_t length, int32_t type, uint8_t subtype, ValueCell& out)>
        evaluateParameter{"MethodAccess()", "evaluateParameter"};
    Service<void(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                 int32_t length, ValueCell& out)>
        evaluateParameterToCell{"MethodAccess()", "evaluateParameterToCell"};
    // Sub-parameter n (1-based) of the compound parameter at position: its
    // bytes from start to end and its kind; and how many there are.
    Service<bool(const uint8_t* bytes, int32_t length, int32_t position, int32_t n, int32_t& start,
                 int32_t& end, uint8_t& kind)>
        locateSubParameter{"MethodAccess()", "locateSubParameter"};
    Service<int32_t(const uint8_t* bytes, int32_t length, int32_t position)> countSubParameters{
        "MethodAccess()", "countSubParameters"};
    // The "#" system values: the state of a system function, the assignment
    // of a system item, an information request (false when it has none).
    Service<bool(Library* library, int32_t number, ValueCell& out)> systemFunctionState{
        "MethodAccess()", "systemFunctionState"};
    Service<void(Library* library, int32_t number, ValueCell& value)> assignSystemItem{"MethodAccess()",
                                                                                       "assignSystemItem"};
    Service<bool(Library* library, int32_t number, ValueCell& out)> systemInformation{"MethodAccess()",
                                                                                      "systemInformation"};
    // Resolves a plain name for the scope into out; false when it names
    // nothing.
    Service<bool(const ItemAddress& scope, const uint8_t* text, int32_t length, VariableReference& out,
                 int32_t option)>
        resolveName{"MethodAccess()", "resolveName"};
    // The local variable definitions of the running method with the context
    // id; null when there is no such method or it has none.
    Service<RecordDefinition*(uint32_t contextId)> localVariableDefinitions{"MethodAccess()",
                                                                            "localVariableDefinitions"};
    // Sets up the evaluator's shared cells (0, or the error that stopped
    // it), and releases them.
    Service<int16_t()> setUpEvaluator{"MethodAccess()", "setUpEvaluator"};
    Service<void()> releaseEvaluator{"MethodAccess()", "releaseEvaluator"};
};

MethodAccessOperations& MethodAccess();
