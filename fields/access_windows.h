// The access level windows of a library.
//
// A library carries nine access names (0 to 8, at most 15 characters each)
// and for the levels 1 to 8 a 16-bit rights word; each file class carries a
// word of level bits, bit n set when the class belongs to level n. The
// access level window (30) lets the user choose the level at which the
// current library is used by typing an access name: the typed text,
// upper-cased, is compared with the names 0 to 8 in order and the first
// equal one gives the level (none gives -1, which keeps the window open).
// The access names window (31) lets the developer edit the names, the
// rights of each level and the file classes of each level: check boxes 2 to
// 8 show the bits 0, 7, 6, 1, 5, 2 and 3 of the rights word, a box checked
// when its bit is clear.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/builtin_dialog.h"

class Library;

// The windows, by their kinds.
constexpr int32_t AccessLevelWindowKind = 30;
constexpr int32_t AccessNamesWindowKind = 31;

// Fields of the access level window: the entry of the name, its label, the
// level line and the button that opens the names window.
constexpr int32_t FieldAccessNameEntry = 10;
constexpr int32_t FieldAccessNameLabel = 910;
constexpr int32_t FieldAccessLevelLine = 911;
constexpr int32_t FieldEditAccessNames = 20;
// Fields of the access names window: the name entry and its label, the
// levels, the file classes and their label, the rights boxes (2 to 8), the
// button that shows the selected level again.
constexpr int32_t FieldLevelName = 1;
constexpr int32_t FieldLevelNameLabel = 901;
constexpr int32_t FieldLevelList = 20;
constexpr int32_t FieldLevelClasses = 21;
constexpr int32_t FieldLevelClassesLabel = 990;
constexpr int32_t FieldFirstRightsBox = 2;
constexpr int32_t FieldLastRightsBox = 8;
constexpr int32_t FieldShowLevelAgain = 22;

// Texts.
constexpr int32_t TextAccessLevelCaption = 25109;
constexpr int32_t TextAccessNamesCaption = 25110;
constexpr int32_t TextAccessNameLabel = 301;
constexpr int32_t TextFullAccessLevel = 302;
constexpr int32_t TextAccessLevelN = 303;
constexpr int32_t TextLevelNameLabel = 304;
constexpr int32_t TextLevelZeroLine = 305;
constexpr int32_t TextLevelNLine = 306;

// The levels and the bit of the rights word each box shows.
constexpr int16_t AccessLevelCount = 9; // 0 to 8
constexpr int16_t RightsBoxBits[] = {0, 7, 6, 1, 5, 2, 3};

// The rights word's bits as the boxes show them: box i (from 0) is checked
// when its bit is clear.
bool RightsBoxChecked(int16_t rightsWord, int box);
// The rights word rebuilt from the boxes: a cleared box sets its bit; the
// bits no box shows are kept from the old word.
int16_t RightsWordFromBoxes(int16_t oldWord, const bool (&checked)[7]);
// The level whose access name equals the text (upper-cased first), the
// first of equal names; -1 when none does.
int16_t FindAccessLevel(Library* library, const CountedString& text);

class AccessLevelWindow : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    // An event of kind 10 sounds the warning beep and becomes code 1.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    int16_t Level() const { return m_level; }

protected:
    AccessLevelWindow(Library* library, int16_t level);
    bool Ok() override;
    void Closing(bool store) override;
    // Checks the entry: false (after the beep, the entry's text selected)
    // when it names no level.
    bool CheckEntry(bool fromOk);
    void ShowLevel();

    friend int16_t OpenAccessLevelWindow(Library* library);

private:
    int16_t m_level;
};

class AccessNamesWindow : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;
    // The level selected in the list (0 to 8), -1 when none.
    int16_t SelectedLevel() const { return m_level; }
    // Selects level n: the changes of the level selected before are stored
    // first.
    void SelectLevel(int16_t level);

protected:
    explicit AccessNamesWindow(Library* library);
    void Closing(bool store) override;
    // Shows level n without storing.
    void ShowLevel(int16_t level);
    // Stores the shown level's name, rights and class bits.
    void StoreLevel();
    void FillLists();

    friend int16_t OpenAccessNamesWindow(Library* library);

private:
    int16_t m_level = -1;
};

// Command action 30: the access level window of the library (null: the
// current one); 1 when the library is not open, 1109 when the window cannot
// be made.
int16_t OpenAccessLevelWindow(Library* library);
// The access names window of the library, brought to the front or made (a
// names window of another library is closed first).
int16_t OpenAccessNamesWindow(Library* library);
