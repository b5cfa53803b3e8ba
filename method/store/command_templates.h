// Command templates: what a method line of each command is made of.
//
// Every command number has a template that says which parts its lines have
// (parameter 0, a first and a second reference or number, up to eight
// options, a choice), which resource texts name the command and prompt for
// each part, in which order the parts are written and how the first
// reference and parameter 0 are decorated. The line formatter builds a
// line's text from it, the line parser its name pattern, the template
// listing its lines. Templates are not stored: GetCommandTemplate fills one
// from the built-in table on demand.
#pragma once

#include <cstdint>

// Slots of a template (text numbers and codes).
constexpr int16_t TemplateSlotCount = 39;
constexpr int16_t SlotParameterPrompt = 5;
constexpr int16_t SlotFirstReferencePrompt = 6;
constexpr int16_t SlotSecondReferencePrompt = 7;
constexpr int16_t SlotOption1 = 8; // to 11: options 1 to 4
constexpr int16_t SlotClassKind = 12;
constexpr int16_t SlotSecondClassKind = 13;
constexpr int16_t SlotClassNameDisplay = 14;
constexpr int16_t SlotMethodNameDisplay = 15;
constexpr int16_t SlotDeclaringCommand = 16;
constexpr int16_t SlotNumberChoice = 17;
constexpr int16_t SlotChoice23 = 23;      // to 26: choices 23 to 26 of the first number
constexpr int16_t SlotOption1Second = 29; // to 31: second texts of options 1 to 3
constexpr int16_t SlotOption5 = 32;       // and the second text of option 4
constexpr int16_t SlotOption6 = 33;       // to 35: options 6 to 8

// What the first and second reference places hold.
constexpr int16_t ReferenceStyleVariable = 0;
constexpr int16_t ReferenceStyleListVariable = 1;
constexpr int16_t ReferenceStyleDeclared = 2;
constexpr int16_t ReferenceStyleNumber = 3;
constexpr int16_t ReferenceStyleNameText = 4;

// The command of an external component, and the first of the name texts of
// commands (2000 plus the number unless the table sets another).
constexpr int16_t CommandExternal = 510;
// The key space of the component host in which external commands are
// looked up by name and id.
constexpr int16_t ExternalCommandKeySpace = 1;
constexpr int32_t CommandNameTextBase = 2000;
// The name text of a number outside the table, and the prompt of the
// commands that share one rule when no rule names them.
constexpr int32_t TextUnknownCommandName = 2600;
constexpr int16_t TextDefaultSharedPrompt = 3320;
// The prompts of an external command.
constexpr int32_t TextExternalParameterPrompt = 25000;
constexpr int32_t TextExternalResultPrompt = 25001;
// The name texts of the two loop commands.
constexpr int32_t TextForNumberName = 2761;
constexpr int32_t TextForListLinesName = 2764;

// Parameter kinds a template names (method/text/parameter_kinds.h tells
// their stored forms).
constexpr int16_t KindNameText = 0;
constexpr int16_t KindCalculation = 1;
constexpr int16_t KindVariableName = 2;
constexpr int16_t KindExternalCall = 8;
constexpr int16_t KindRawText = 16;
constexpr int16_t KindValueList = 62;

struct CommandTemplate {
    uint8_t valid = 0;
    uint8_t reserved = 0;
    int32_t slots[TemplateSlotCount] = {};
    int16_t parameterKind = 0;
    int16_t referenceStyle = 0;
    uint8_t reserved2[4] = {};
    int16_t firstNumberMinimum = 0;
    int16_t firstNumberMaximum = 0;
    int32_t nameText = 0;
    int32_t nameInsertText = 0;
    uint8_t reverseOrder = 0;
    uint8_t plainParameter = 0;
    uint8_t bracesRequired = 0;
    uint8_t referenceWrapper2649 = 0;
    uint8_t referenceWrapper2641 = 0;
    uint8_t referenceWrapper3371 = 0;
    uint8_t parameterWrapper3373 = 0;
    uint8_t referenceWrapper3372 = 0;

    int32_t Slot(int16_t n) const { return n >= 0 && n < TemplateSlotCount ? slots[n] : 0; }
    // Whether the template has an option text (slots 8 to 11, 29, 30, 32 to
    // 35) or a choice text (slots 23 to 26).
    bool HasOptionTexts() const;
    bool IsDeclaration() const { return slots[SlotDeclaringCommand] > 0; }
};

// Fills the template of the command; for command 510 the external entry
// number (0 for none) selects the component routine that may fill slots 0
// to 19.
void GetCommandTemplate(CommandTemplate& out, int16_t command, int32_t externalEntry);
// The second half of the table (commands above 299 and 1800 on).
void GetCommandTemplateHigh(CommandTemplate& out, int16_t command, int32_t externalEntry);
// The parameter 0 prompt of the commands that share one rule; 3320 for
// any other number.
int16_t GetTemplatePromptText(int16_t command);
