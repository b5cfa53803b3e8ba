// The main file chooser: the small modeless dialog of command 5010 that
// offers the file classes kept in a data file and makes the one chosen the
// main file (the current record reference).
//
// Its list holds the file classes of the chooser's library first, then
// those of every other open library, each behind its library's name and
// the library separator; the main file's line is current when the main file
// belongs to the current data file. OK or a double click on a line closes
// it choosing that line; cancel closes it choosing nothing; so does nothing
// else: losing activation or the close box closes it with the choice still
// pending, which takes the current line. Closing sets the method flag in
// every case.
#pragma once

#include <cstdint>
#include <vector>

#include "data/context/variable_reference.h"
#include "fields/builtin_dialog.h"

// The container kind of the chooser.
constexpr int32_t MainFileChooserKind = 5010;
// Its dialog template (and window kind).
constexpr int32_t MainFileChooserTemplate = 101;
// The list of the file classes.
constexpr int32_t FieldMainFileClasses = 1;

class MainFileChooser : public BuiltInDialog {
public:
    // The open chooser, or null.
    static MainFileChooser* Find();

    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    // Fills the list again; the main file's line current.
    void FillList();
    // The class of a line (from 1); false past the last.
    bool LineClass(int32_t line, ItemAddress& address, int32_t& group) const;

protected:
    explicit MainFileChooser(Library* library);
    void Closing(bool store) override;

private:
    // The line's class, by the line's value (its index here, from 1).
    struct ClassOfLine {
        ItemAddress address;
        int32_t group = 0;
    };

    // The list's look: no 3-D frame and a frame pen of one by one.
    void PrepareList();
    // The lines of one library's file classes kept in a data file.
    void AddLibraryClasses(Library* library);
    // Makes the current line's class the main file when the choice is
    // pending; sets the method flag.
    void ChooseCurrentLine();

    std::vector<ClassOfLine> m_classes;
    bool m_choicePending = true;

    friend int16_t OpenMainFileChooser(Library* library);
};

// Brings the open chooser to the front or makes one for the library; 1109
// when it cannot be made.
int16_t OpenMainFileChooser(Library* library);
