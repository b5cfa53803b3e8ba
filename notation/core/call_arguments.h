// How property handlers take their arguments, the common answers about data
// types of properties, and the member lists of the common codes 50 to 53.
//
// A handler's arguments come in its NotationCallRecord either as a compound
// parameter of stored tokens, evaluated only when asked for, or as cells
// already evaluated. While an argument is evaluated or compiled, the item
// the call is made on is the current call item, so that a path beginning
// with the name of property 13 inside the argument reaches it.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/memory_block.h"

class CountedString;
class Library;
class NotationItem;
class ValueCell;
class VariableReference;
struct ItemAddress;
struct NotationCallRecord;

// Argument n (from 1) as a value; false (a null character value) when it is
// missing or empty.
bool EvaluateCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record, ValueCell& result);
int32_t GetCallArgumentCount(const NotationCallRecord& record);
// Argument n as an integer; 0 when it is missing or no number.
int32_t EvaluateCallArgumentAsInteger(NotationItem* item, int32_t n, NotationCallRecord& record);
// Argument n as text (empty when not given); false when it was not given.
bool EvaluateCallArgumentAsText(NotationItem* item, int32_t n, NotationCallRecord& record,
                                CountedString& out);
// Argument n converted to characters, of any length (empty when not
// given).
std::string EvaluateCallArgumentAsString(NotationItem* item, int32_t n, NotationCallRecord& record);
// Argument n as text parsed into a reference; 0 or the parser's error.
int16_t EvaluateCallArgumentAsReference(NotationItem* item, int32_t n, NotationCallRecord& record,
                                        const ItemAddress& caller, VariableReference& out);
// Argument n as text compiled as a parameter of the kind. Under a
// ScopedArgumentCompilation the text is compiled once for each argument,
// kind and scope, and asked again it is given the same bytes.
int16_t CompileCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record,
                            const ItemAddress& caller, int16_t kind, MemoryBlock& out, bool allowEmpty);
// The same bytes without a copy of their own: under a
// ScopedArgumentCompilation the block kept for the request (valid until the
// next argument is compiled or the request ends), otherwise scratch, which
// the text is compiled into. error is 0 or the compiler's.
const MemoryBlock& CompiledCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record,
                                        const ItemAddress& caller, int16_t kind, bool allowEmpty,
                                        MemoryBlock& scratch, int16_t& error);
// Argument n compiled as a name parameter and cut to the longest name (255
// characters); false when it does not compile.
bool CompileCallArgumentAsName(NotationItem* item, int32_t n, NotationCallRecord& record,
                               const ItemAddress& caller, CountedString& name);
// An argument compiled once for a request, and what it was compiled for.
struct KeptCompiledArgument {
    bool held = false;
    const NotationItem* item = nullptr;
    int32_t n = 0;
    int16_t kind = 0;
    bool allowEmpty = false;
    bool emptyText = false;
    const Library* scopeLibrary = nullptr;
    uint32_t scopeWord1 = 0;
    uint32_t scopeWord2 = 0;
    int16_t error = 0;
    MemoryBlock bytes;
};

// For the length of one request: a handler that offers its argument to a
// live object (which compiles it) and then stores it in a class (which
// compiles it again) has the text compiled once. What the record kept
// before is restored at the end.
class ScopedArgumentCompilation {
public:
    explicit ScopedArgumentCompilation(NotationCallRecord& record);
    ~ScopedArgumentCompilation();
    ScopedArgumentCompilation(const ScopedArgumentCompilation&) = delete;
    ScopedArgumentCompilation& operator=(const ScopedArgumentCompilation&) = delete;

private:
    NotationCallRecord& m_record;
    KeptCompiledArgument* m_previous;
    KeptCompiledArgument m_kept;
};

// Argument n as a reference without evaluating it.
bool EvaluateCallArgumentAsReferenceRecord(NotationItem* item, int32_t n, NotationCallRecord& record,
                                           VariableReference& out);

// The common answer for attribute 4 (type), 5 (subtype) or 6 (length) and
// their equivalents 441, 600, 601 and 630 to 632.
void DescribeDataTypeAttribute(int32_t attribute, int32_t type, int32_t subtype, int32_t length,
                               ValueCell& result);
// Whether a code asks for the type, subtype or length (4, 5, 6) of what a
// property gives.
bool IsTypeQuestion(int16_t code);
// A character result of the text.
void SetTextResult(ValueCell& result, const CountedString& text);
// An integer result, and the answer 0 of the request that gives it.
int16_t SetIntegerAnswer(ValueCell& result, int32_t value);
// A subtype given by a method back to the stored subtype.
uint16_t ParseSubtypeConstant(int32_t type, ValueCell& value);

// The common answers of a group item about its member codes 40 to 49.
int16_t AnswerGroupAttribute(NotationItem* item, int32_t memberKind, int32_t argumentCountWord,
                             bool available, int32_t descriptionText, int16_t code1, int16_t code2,
                             int16_t code3, NotationCallRecord& record, ValueCell& result);

// The member lists of codes 50 to 53 of item x.
int16_t BuildPropertyList(NotationItem* x, int16_t code, NotationCallRecord& record, ValueCell& result);
