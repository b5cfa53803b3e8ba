// The host services that run built-in commands for a component, and the
// services of the call itself.
//
// Each command service builds a command line of one built-in command, fills
// in its parameters (texts compiled as the parameter kinds of the method
// language, the field as the line's first reference, the options as bits),
// runs it in the context of the innermost running external call and gives
// the command flag back where the service table says so. Nothing runs when
// no external call is running. A command's own errors are not returned: the
// command flag and the program's error number and text are what is left of
// them, except in services 44 and 70.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "externals/components/common/component_protocol.h"

class EditableCommandLine;
struct ItemAddress;

namespace HostServices {

// The handler's result of the line's command, run with the innermost call's
// context; 1 (nothing run) without a running call. A result of 0 while the
// current data session holds a pending data error becomes that error.
int16_t RunCommand(EditableCommandLine& line);
// Compiles the counted text as a parameter of the kind into the line's
// first parameter, in the context (null: the running call's); nothing is
// stored when it does not compile. The compiler's error.
int16_t AppendTextOperand(const uint8_t* countedText, int16_t kind, EditableCommandLine& line,
                          const ItemAddress* context);
// The list a list argument selects: 0 the current list, 1 to 8 the "#" list
// variables, any other value a field number followed through references.
// False when the selection holds no list.
bool SelectList(ComponentWord selection, VariableReference& out);
// The program's current list replaced for the length of a service.
class CurrentListGuard {
public:
    explicit CurrentListGuard(const VariableReference& list);
    ~CurrentListGuard();
    CurrentListGuard(const CurrentListGuard&) = delete;
    CurrentListGuard& operator=(const CurrentListGuard&) = delete;

private:
    VariableReference m_saved;
};
// The program's command flag (the test result of built-in commands).
int16_t CommandFlag();

int16_t RunFieldCommand(int32_t type, int16_t field, bool option1, bool option2); // 11
int16_t RunCommand80Group(int32_t type);                                          // 12
int16_t RunCommandWithoutParameters(uint16_t command);                            // 13, 14, 23
void RunCommand220(bool option);                                                  // 24
void RunTextCommand123(const uint8_t* countedText);                               // 32
void RunTextCommand160(const uint8_t* countedText);                               // 33
void RunTextCommand261(ComponentWord list, const uint8_t* countedText);           // 34
void RunTextCommand40(const uint8_t* countedText);                                // 35
int16_t ShowMessage(int32_t type, bool option1, bool option2, bool option3, const uint8_t* countedText); // 36
void RunTextCommand143(bool option1, bool option2, bool option3, bool option4,
                       const uint8_t* countedText);                    // 37
int16_t ListCommand(int32_t type, ComponentWord list, int32_t number); // 43
void RunTextCommand76(const uint8_t* countedText, int16_t field);      // 44

void SetProgress(int32_t count);                                             // 22
void RequestRelease();                                                       // 25
bool CheckUserBreak();                                                       // 26
void CheckUserBreakAndCancel();                                              // 27
void GetFunctionId(int16_t* out);                                            // 48
void GetCallInfo(ComponentWord* out);                                        // 49
int16_t EvaluateIntoField(const uint8_t* countedCalculation, int16_t field); // 53
// 70: the method text run at once; 0 ran without error, -1 the text did not
// compile, -2 the run failed (or no context could be made); the error text,
// when there is one, is copied into the buffer as a C string of at most
// ComponentErrorTextSize bytes.
int16_t RunMethodText(const uint8_t* countedText, char* errorText);

// Test hook: the next contexts of service 70 cannot be allocated.
void RefuseMethodTextContextsForTest(bool refuse);

} // namespace HostServices
