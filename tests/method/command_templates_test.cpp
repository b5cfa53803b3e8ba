// The built-in command templates: the parts, texts and flags of telling
// commands, and the defaults of numbers the table does not name.
#include <gtest/gtest.h>

#include "method/store/command_templates.h"

namespace {

// Fills a fresh template for one command, so no test sees values left by another lookup. The entry
// number matters to the external command tests below; the others leave it at 0.
CommandTemplate Of(int16_t command, int32_t entry = 0) {
    CommandTemplate made;
    GetCommandTemplate(made, command, entry);
    return made;
}

TEST(CommandTemplates, NumbersOutsideTheTableKeepTheDefaults) {
    // Being outside the table does not mean being out of range: 2 lies between commands 1 and 40,
    // which both have entries, so gaps must fall back to the defaults as well.
    for (int16_t command : {0, 600, 2}) {
        CommandTemplate made = Of(command);
        EXPECT_EQ(made.valid, 1) << command;
        EXPECT_EQ(made.parameterKind, 0) << command;
        // The default name text is worked out from the number: command 600 gives 2600.
        EXPECT_EQ(made.nameText, 2000 + command) << command;
        for (int16_t slot = 0; slot < TemplateSlotCount; ++slot)
            EXPECT_EQ(made.Slot(slot), 0) << command << " slot " << slot;
        // One check covers three flags, so a failure names the command but not which flag was set.
        EXPECT_FALSE(made.reverseOrder || made.plainParameter || made.bracesRequired) << command;
    }
}

TEST(CommandTemplates, TellingEntries) {
    CommandTemplate assign = Of(1);
    EXPECT_EQ(assign.Slot(SlotParameterPrompt), 2601);
    EXPECT_EQ(assign.Slot(SlotFirstReferencePrompt), 2611);
    EXPECT_EQ(assign.Slot(8), 2689);
    EXPECT_EQ(assign.Slot(10), 2667);
    EXPECT_EQ(assign.Slot(11), 2629);
    EXPECT_EQ(assign.parameterKind, 1);
    // An entry's own name replaces the default, which would be 2001 here.
    EXPECT_EQ(assign.nameText, 2642);

    CommandTemplate call = Of(40);
    EXPECT_EQ(call.parameterKind, 4);
    EXPECT_EQ(call.Slot(SlotParameterPrompt), 2702);
    EXPECT_EQ(call.Slot(SlotClassNameDisplay), 7);
    // Both numbers must give the same parts, with the parameter kind of command 40.
    for (int16_t command : {76, 78}) {
        CommandTemplate returning = Of(command);
        EXPECT_EQ(returning.parameterKind, 4);
        EXPECT_TRUE(returning.reverseOrder);
        EXPECT_EQ(returning.Slot(SlotFirstReferencePrompt), 2726);
    }

    CommandTemplate text = Of(145);
    EXPECT_EQ(text.parameterKind, 16);
    EXPECT_EQ(text.Slot(SlotParameterPrompt), 2604);
    EXPECT_EQ(text.nameText, 2648);

    EXPECT_EQ(Of(169).nameText, TextForNumberName);
    EXPECT_EQ(Of(171).nameText, TextForListLinesName);
    EXPECT_EQ(Of(169).parameterKind, 62);
    EXPECT_TRUE(Of(171).plainParameter);
    // Neighbouring numbers are easily swapped: 174 has kind 1 and name 2763, while 175 has kind 62
    // and the lower name 2762.
    EXPECT_EQ(Of(174).parameterKind, 1);
    EXPECT_EQ(Of(175).parameterKind, 62);
    EXPECT_EQ(Of(174).nameText, 2763);
    EXPECT_EQ(Of(175).nameText, 2762);

    for (int16_t command : {360, 361, 362, 452}) {
        CommandTemplate declaration = Of(command);
        // The four declarations share every other part checked here; this slot holds the command's
        // own number, so it differs for each.
        EXPECT_EQ(declaration.Slot(SlotDeclaringCommand), command);
        EXPECT_TRUE(declaration.IsDeclaration());
        EXPECT_EQ(declaration.parameterKind, 1);
        EXPECT_EQ(declaration.Slot(SlotParameterPrompt), 2600);
        EXPECT_EQ(declaration.Slot(SlotFirstReferencePrompt), 2611);
        EXPECT_EQ(declaration.referenceStyle, ReferenceStyleDeclared);
        EXPECT_TRUE(declaration.plainParameter);
    }
}

TEST(CommandTemplates, ExternalCommandsAndWrappedReferences) {
    CommandTemplate external = Of(CommandExternal);
    EXPECT_EQ(external.Slot(SlotParameterPrompt), TextExternalParameterPrompt);
    EXPECT_EQ(external.Slot(SlotFirstReferencePrompt), TextExternalResultPrompt);
    EXPECT_EQ(external.parameterKind, KindExternalCall);
    EXPECT_TRUE(external.reverseOrder);
    EXPECT_TRUE(external.plainParameter);
    // With an entry number no component answers: the same parts.
    CommandTemplate entry = Of(CommandExternal, 7);
    EXPECT_EQ(entry.Slot(SlotParameterPrompt), TextExternalParameterPrompt);

    CommandTemplate wrapped = Of(1801);
    // The default would be 2000 + 1801 = 3801, so 3369 shows that the entry was found.
    EXPECT_EQ(wrapped.nameText, 3369);
    EXPECT_EQ(wrapped.parameterKind, 3);
    EXPECT_EQ(wrapped.referenceStyle, ReferenceStyleNameText);
    EXPECT_EQ(wrapped.Slot(SlotParameterPrompt), 2619);
    EXPECT_EQ(wrapped.Slot(SlotFirstReferencePrompt), 3336);
    EXPECT_TRUE(wrapped.referenceWrapper3371);
    EXPECT_TRUE(wrapped.parameterWrapper3373);

    CommandTemplate numbered = Of(221);
    EXPECT_EQ(numbered.referenceStyle, ReferenceStyleNumber);
    EXPECT_EQ(numbered.firstNumberMaximum, 32000);
    EXPECT_EQ(Of(92).firstNumberMaximum, 30000);
    // The maximum stays 0 for a command that sets none.
    EXPECT_EQ(Of(1).firstNumberMaximum, 0);
}

TEST(CommandTemplates, SharedPromptsAndOptionTexts) {
    EXPECT_EQ(GetTemplatePromptText(231), 3328);
    EXPECT_EQ(GetTemplatePromptText(378), 2619);
    // Command 1 has a template entry, yet this lookup answers it with the shared default.
    EXPECT_EQ(GetTemplatePromptText(1), TextDefaultSharedPrompt);
    EXPECT_EQ(Of(417).Slot(SlotParameterPrompt), 3334);
    EXPECT_TRUE(Of(1).HasOptionTexts());
    EXPECT_TRUE(Of(405).HasOptionTexts()); // choices only besides option 4
    // A parameter prompt and a name, which 145 has, do not count as option texts.
    EXPECT_FALSE(Of(145).HasOptionTexts());
    EXPECT_EQ(Of(279).Slot(SlotOption5), 2769);
    // This text number is far above the other literal ones here, so a slot's type must have room
    // for it.
    EXPECT_EQ(Of(72).Slot(SlotOption1Second), 25111);
}

} // namespace
