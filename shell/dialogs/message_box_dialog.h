// The message box of the program: a template dialog with the message text,
// an optional standard icon and OK or Yes and No.
//
// The box is placed near the top or the bottom of the main window's client
// area and is made from one of the resource library's templates 29001 to
// 29004 (with or without the icon area, OK or Yes and No); 29005 to 29008
// are the same four for the three-dimensional controls library, which does
// not exist here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"
#include "shell/dialogs/template_dialog.h"

// Button sets.
constexpr int32_t MessageButtonsOk = 1;
constexpr int32_t MessageButtonsYesNo = 2;          // Yes is the default
constexpr int32_t MessageButtonsYesNoDefaultNo = 3; // No is the default

// Icon kinds: the standard icons.
constexpr int32_t MessageIconNone = 0, MessageIconQuestion = 1, MessageIconExclamation = 2,
                  MessageIconInformation = 3, MessageIconError = 4;

// Templates and their items.
constexpr uint32_t MessageTemplateIconYesNo = 29001;
constexpr uint32_t MessageTemplateIconOk = 29002;
constexpr uint32_t MessageTemplateYesNo = 29003;
constexpr uint32_t MessageTemplateOk = 29004;
constexpr uint32_t MessageTemplatesForControlsLibrary = 4; // added to reach 29005 to 29008
constexpr platform::UINT MessageItemText = 209;
constexpr platform::UINT MessageItemIcon = 210;

// Where the box goes: 30 pixels from the left; 40 from the top, or 25 above
// the bottom of the main window's client area.
constexpr int16_t MessageBoxLeft = 30, MessageBoxTopNear = 40, MessageBoxTopFar = -25;

class MessageBoxDialog : public TemplateDialog {
public:
    MessageBoxDialog(const char* text, int32_t buttonSet, int32_t iconKind, bool withoutIcon, bool nearTop);

    intptr_t HandleDialogMessage(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // The button of the set that is the default: 6, 7 or 1.
    int32_t DefaultButton() const;
    bool Ended() const { return m_ended; }

private:
    void End(platform::HWND dialog, intptr_t button);
    void DrawIcon(platform::HWND dialog) const;

    std::string m_text; // at most 255 characters
    int32_t m_buttonSet;
    int32_t m_iconKind;
    bool m_withoutIcon;
    bool m_ended = false;
};

// The template a box of these kinds is made from.
uint32_t MessageBoxTemplate(bool withoutIcon, int32_t buttonSet);

// Shows the box over the parent; answers the button that ended it (1 OK,
// 2 closed, 6 Yes, 7 No), or -1 when no template could be run.
intptr_t RunMessageBoxDialog(platform::HWND parent, platform::ModuleRecord* titleInstance, bool withoutIcon,
                             bool nearTop, int32_t buttonSet, int32_t iconKind, bool beep, const char* text);

// The standard icon of kinds 1 to 4; null for any other kind.
platform::HICON LoadStandardIcon(int32_t kind);
