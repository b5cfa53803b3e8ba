// The new-class dialog (1502): the name and description of a class to be
// created (operations 101-113), renamed (70, 71) or copied (73).
//
// OK with an empty name only beeps. The library must accept writing.
// Create refuses a name another class has, then creates the class, gives
// it the description and opens its design (a design the library
// refuses is told; the class stays made and the dialog closes). Rename accepts the unchanged
// name and refuses one of another class; its check box, remembered for the
// session, chooses the rename that also replaces the name in the method
// texts. Copy refuses the class's own name. Errors are shown and the
// dialog stays open; on success it closes.
#pragma once

#include <cstdint>

#include "fields/builtin_dialog.h"

constexpr int32_t NewClassDialogKind = 1502;
constexpr int32_t FieldClassName = 3;
constexpr int32_t FieldClassDescription = 4;
constexpr int32_t FieldRenameEverywhere = 10;
constexpr int32_t ClassNameLimit = 255;
constexpr int32_t ClassDescriptionLimit = 240;
// Messages.
constexpr int32_t MessageLibraryNotWritable = 1028;
constexpr int32_t MessageClassNameTaken = 1547;
constexpr int32_t MessageCopyNeedsOtherName = 1554;

class NewClassDialog : public BuiltInDialog {
public:
    static NewClassDialog* Find();
    int16_t Operation() const { return m_operation; }
    // The state of the rename box, kept for the session.
    static bool& RenameEverywhere();

protected:
    NewClassDialog(int16_t operation, Library* library, int32_t item);
    bool Ok() override;
    friend int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item);

private:
    int16_t m_operation;
    int32_t m_item;
};

// Opens the dialog for the operation on the class (item 0 for create),
// closing an open one first; 1109 when the window cannot be made.
int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item);
