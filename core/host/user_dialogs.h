// Telling the user and asking: the message box, the working message and the
// poll for cancel, as the lower layers reach them.
//
// The core, the data engine, the library store, the method language, the
// notation and the shell's services tell the user through a message box,
// show a working message while a long operation runs and poll between its
// steps for the user's request to stop. The boxes, the working message and
// the pump belong to the application (shell/app/program_message_box.h,
// shell/app/working_message.h, shell/app/poll_for_cancel.h), which installs
// them here at start-up (InstallUserDialogs); a run without the shell
// installs the stand-ins of InstallHeadlessHost. The working message is
// reached by its operations only: one is open at a time, over the main
// window, so the callers never need the window object.
#pragma once

#include <cstdint>

#include "core/memory/service.h"
#include "platform/gui/gui_types.h"

class CountedString;

// Button sets of the message box.
constexpr int16_t MessageBoxOk = 0;
constexpr int16_t MessageBoxYesNo = 1;          // Yes is the default
constexpr int16_t MessageBoxYesNoDefaultNo = 2; // No is the default

struct UserDialogTable {
    // Shows message number (or the insert, when it is not empty) with the
    // button set; answers true when the user chose Yes.
    Service<bool(bool withoutIcon, bool nearTop, int16_t buttons, bool beep, int32_t number,
                 const CountedString* insert)>
        messageBox{"UserDialogs()", "messageBox"};
    // The platform's message box with owner, text, caption and type, marked
    // as the program's box while it shows; answers the button.
    Service<int32_t(platform::HWND owner, const char* text, const char* caption, uint32_t type)>
        platformMessageBox{"UserDialogs()", "platformMessageBox"};

    // Opens a working message over the main window (closing any open one
    // first) with text number or the insert; true when one opened.
    Service<bool(bool narrow, bool atTop, bool withCancel, bool withCount, int32_t number,
                 const CountedString* insert)>
        showWorkingMessage{"UserDialogs()", "showWorkingMessage"};
    Service<bool()> isWorkingMessageShown{"UserDialogs()", "isWorkingMessageShown"};
    Service<void(int32_t number, const CountedString* insert)> setWorkingMessageText{"UserDialogs()",
                                                                                     "setWorkingMessageText"};
    // Sets the count (or adds to it, with add) and answers result unchanged,
    // so that callers can pass a result through; nothing happens while no
    // working message is shown.
    Service<int16_t(int16_t result, int32_t count, bool add)> setWorkingMessageProgress{
        "UserDialogs()", "setWorkingMessageProgress"};
    // Moves the busy sign when its time has come.
    Service<void()> refreshWorkingMessage{"UserDialogs()", "refreshWorkingMessage"};
    Service<void()> closeWorkingMessage{"UserDialogs()", "closeWorkingMessage"};

    // Answers true when the user asked to stop the running operation. quiet:
    // the operation shows no working message of its own, so Ctrl+Break stops
    // it even without a cancel button.
    Service<bool(bool quiet)> pollForCancel{"UserDialogs()", "pollForCancel"};
    // Whether a long operation's poll for cancel is under way now (the menu
    // bar's titles are disabled meanwhile).
    Service<bool()> pollRunning{"UserDialogs()", "pollRunning"};
};

// The process-wide table; the application fills it at start-up.
UserDialogTable& UserDialogs();

// The first entry of the table that nobody installed, as "group.name", or
// null when every one is installed.
const char* FirstMissingUserDialog();

// The three usual boxes: without icon, not near the top, with a beep.
inline void ShowOkMessage(int32_t number, const CountedString* insert) {
    UserDialogs().messageBox(true, false, MessageBoxOk, true, number, insert);
}
inline bool AskYesNo(int32_t number, const CountedString* insert) {
    return UserDialogs().messageBox(true, false, MessageBoxYesNo, true, number, insert);
}
inline bool AskYesNoDefaultNo(int32_t number, const CountedString* insert) {
    return UserDialogs().messageBox(true, false, MessageBoxYesNoDefaultNo, true, number, insert);
}

// The poll for cancel as a plain function, for the polls that callers may
// replace (tests put in their own).
inline bool PollUserForCancel(bool quiet) {
    return UserDialogs().pollForCancel(quiet);
}
