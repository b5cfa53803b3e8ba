// The options window (4000): check boxes over the current library's
// settings. Boxes 102, 104, 106, 108 and 109 show settings 7, 3, 2, 5 and
// 6, box 107 the inverse of setting 4; 108 can be changed only while 107 is
// checked. The boxes show the open library's cached copies of the settings;
// OK stores each changed setting in the library and its cached copy, but
// settings 2, 4 and 6, whose change runs its pass over the library (the
// class name check, the library pass, the switch of the file-class name
// case), the pass switching the setting when it ran; Cancel discards.
//
// The help-bar options window (29000): box 98 shows whether the help bar
// is wanted, box 100 whether it shows help codes as numbers; OK stores
// both and closes the bar, which comes back as they say.
#pragma once

#include <cstdint>

#include "fields/builtin_dialog.h"

constexpr int32_t OptionsWindowKind = 4000;
constexpr int32_t HelpBarOptionsWindowKind = 29000;
constexpr int32_t BoxHelpBarShown = 98;
constexpr int32_t BoxHelpBarNumericCodes = 100;

struct LibrarySettingBox {
    int32_t box;
    int16_t setting;
    bool inverse;
};
constexpr LibrarySettingBox LibrarySettingBoxes[] = {
    {102, 7, false}, {104, 3, false}, {106, 2, false}, {107, 4, true}, {108, 5, false}, {109, 6, false},
};
constexpr int32_t BoxNameCase = 107;
constexpr int32_t BoxNameCaseDependent = 108;

// A window of check boxes.
class CheckBoxWindow : public BuiltInDialog {
public:
    bool BoxChecked(int32_t box) const;
    virtual void SetBox(int32_t box, bool checked);

protected:
    CheckBoxWindow(int32_t kind, Library* library) : BuiltInDialog(kind, library) {}
};

class OptionsWindow : public CheckBoxWindow {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    static OptionsWindow* Find();
    void SetBox(int32_t box, bool checked) override;

protected:
    explicit OptionsWindow(Library* library);
    void Closing(bool store) override;
    // Shows the library's settings in the boxes.
    void ShowSettings();
    void EnableDependentBoxes();
    friend int16_t OpenOptionsWindow(Library* library);
};

// The open dialog of the kind is brought to the front when it shows the
// library (true); one of another library is closed, its changes stored or
// not as store says.
bool FrontOpenDialogOfLibrary(int32_t kind, Library* library, bool store);

// Command action 4000: the options window of the library (null: the
// current one); an open one of the same library comes to the front, one of
// another library is closed first. 1 when no library is open.
int16_t OpenOptionsWindow(Library* library);

class HelpBarOptionsWindow : public CheckBoxWindow {
public:
    static HelpBarOptionsWindow* Find();

protected:
    explicit HelpBarOptionsWindow(Library* library);
    void Closing(bool store) override;
    friend int16_t OpenHelpBarOptionsWindow(Library* library);
};

// Command action 53: the help-bar options window for the library (null:
// the current one), kept to one as the options window is. 1 when no
// library is open or the program has no help bar.
int16_t OpenHelpBarOptionsWindow(Library* library);
