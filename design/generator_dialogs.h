// The generator dialogs: the built-in windows that collect what the class
// generator is to make (a window or report class over a file class, a menu
// class that opens windows and prints reports, a new file class), the
// chooser of the file class a generator starts from, and the method
// commands that open the window and report generators.
//
// Templates (the item identifiers): 3600 and 3700 the file class chooser
// (1 the file classes, 910 a note, 253 a new file class, 254 OK); 1510 the
// new file class (3 the name, 4 the description, 10 hidden); 3800 the
// window generator (10 the title, 14 the class name with its label 914,
// radio groups 37 to 41 of window styles and 45 to 49 of field layouts,
// boxes 61 to 66); 3900 the report generator (10 to 13 the headings, 14
// the class name, radio buttons 80 and 81, boxes 61 to 64); 3950 the menu
// generator (1 the window classes, 2 the report classes, 10 the menu
// title, 11 the menu name, 30 the lines of the menu).
#pragma once

#include <cstdint>
#include <span>

#include "design/class_generator.h"
#include "fields/builtin_dialog.h"
#include "method/command_table.h"

class CommandLine;
class PopupMenuControl;
class Library;
struct ItemAddress;

constexpr int32_t WindowFileClassChooser = 3600;
constexpr int32_t ReportFileClassChooser = 3700;
constexpr int32_t NewFileClassDialogKind = 1510;
constexpr int32_t WindowGeneratorKind = 3800;
constexpr int32_t ReportGeneratorKind = 3900;
constexpr int32_t MenuGeneratorKind = 3950;

// Method commands: open the window generator (395) or the report
// generator (396) for the file class the parameter names, "file class/class
// name" giving the class name as well.
constexpr uint16_t CommandWindowGenerator = 395;
constexpr uint16_t CommandReportGenerator = 396;

// Items of the dialogs.
constexpr int32_t GeneratorTitleItem = 10;
constexpr int32_t GeneratorNameItem = 14;
constexpr int32_t LabelOffset = 900;
constexpr int32_t GeneratorOk = 254;
constexpr int32_t GeneratorCancel = 255;
constexpr int32_t ChooserList = 1;
constexpr int32_t ChooserNote = 910;
constexpr int32_t ChooserNewFileClass = 253;
constexpr int32_t FirstStyleBox = 61;
constexpr int32_t MenuWindowList = 1;
constexpr int32_t MenuReportList = 2;
constexpr int32_t MenuTitleItem = 10;
constexpr int32_t MenuNameItem = 11;
constexpr int32_t MenuLinesItem = 30;

// Splits the parameter of commands 395 and 396 at its last single "/" (a
// doubled "//" is passed over, a "/" in the first place does not count):
// the file class before it and the class name after it, both trimmed and
// without the national text of text 712 (the quote of names); without such a slash the
// whole text names the file class. False when the file class part is
// empty.
bool SplitGeneratorParameter(const CountedString& text, CountedString& fileClass, CountedString& className,
                             bool& hasClassName);

// The handler of commands 395 and 396.
int16_t ExecuteCommandGroup395(CommandLine& line, const ItemAddress& address);
// The rows the application registers for them.
std::span<const CommandRow> GeneratorCommandRows();

// The environment's commands 3600, 3700 and 3950 on the current library:
// true when the command is one of them, with its result.
bool RunGeneratorCommand(int32_t command, int16_t& result);

// Base of the window, report and menu generators.
class GeneratorDialog : public BuiltInDialog {
public:
    GeneratorSettings& CurrentSettings() { return *m_current; }
    ClassGeneration& Generation() { return m_generation; }
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;

protected:
    GeneratorDialog(int32_t kind, Library* library, bool byMethodCommand);
    // Shows, hides, enables and sets items after each change.
    virtual void UpdateItemStates() {}
    // Reads the items into the settings (and the codes and boxes).
    virtual void ReadItems();
    // Shows the current settings.
    void ShowSettings();
    // Checks one button of the radio group first..last.
    void CheckRadio(int32_t first, int32_t last, int32_t checked);
    int32_t CheckedRadio(int32_t first, int32_t last) const;
    bool IsBoxChecked(int32_t identifier) const;
    void SetBox(int32_t identifier, bool checked);
    // The dialog's items after it was made; false when the window could
    // not be opened.
    bool Open();

    ClassGeneration m_generation;
    GeneratorSettings m_settings[2];
    GeneratorSettings* m_current = &m_settings[0];
    // The class name was given: items 14 and 914 are hidden.
    bool m_nameGiven = false;
};

class WindowGeneratorDialog : public GeneratorDialog {
public:
    ZERVA_ALLOCATED_CLASS
    // Opens the dialog over the file class; className may be null. 0 or
    // 1109.
    static int16_t Make(Library* library, bool byMethodCommand, const CountedString& fileClass,
                        const CountedString* className);

protected:
    WindowGeneratorDialog(Library* library, bool byMethodCommand);
    void UpdateItemStates() override;
    void ReadItems() override;
    bool Ok() override;
};

class ReportGeneratorDialog : public GeneratorDialog {
public:
    ZERVA_ALLOCATED_CLASS
    static int16_t Make(Library* library, bool byMethodCommand, const CountedString& fileClass,
                        const CountedString* className);
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;

protected:
    ReportGeneratorDialog(Library* library, bool byMethodCommand);
    void UpdateItemStates() override;
    void ReadItems() override;
    bool Ok() override;
};

class MenuGeneratorDialog : public GeneratorDialog {
public:
    ZERVA_ALLOCATED_CLASS
    static int16_t Make(Library* library);
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    // The menu item 30 pops up made again: titled by item 10, a line for
    // each selected window and report.
    void RebuildMenuLines();
    // Item 30, the pop-up menu control that took the template's place.
    PopupMenuControl* MenuLines() const { return m_menuLines; }

protected:
    explicit MenuGeneratorDialog(Library* library);
    bool Ok() override;

private:
    PopupMenuControl* m_menuLines = nullptr;
};

// The list of file classes from which a generator starts (3600 windows,
// 3700 reports).
class FileClassChooser : public BuiltInDialog {
public:
    ZERVA_ALLOCATED_CLASS
    static int16_t Make(int32_t kind, Library* library);
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    void FillList();

protected:
    FileClassChooser(int32_t kind, Library* library);
    bool Ok() override;
};

// Dialog 1510: a new file class with its description.
class NewFileClassDialog : public BuiltInDialog {
public:
    ZERVA_ALLOCATED_CLASS
    static int16_t Make(Library* library);

protected:
    explicit NewFileClassDialog(Library* library);
    bool Ok() override;
};
