// The working message: the small window that long operations show while
// they run, with a text, an optional running count and an optional cancel
// button that the pump of long operations watches.
//
// Only its state is kept here so far (whether one is shown, its text number
// and insert, its count and whether it has a cancel button); no window is
// drawn. Long operations open it, advance its count and close it through
// these calls, and will not change when the window itself is built.
#pragma once

#include <cstdint>

class CountedString;
class NativeWindow;

struct WorkingMessage {
    bool narrow = false;
    bool atTop = false;
    bool withCancel = false;
    bool withCount = false;
    int32_t number = 0; // the resource text shown
    int32_t count = 0;  // the running count (shown blank while 0)
};

// Opens a working message (closing any open one first) and answers it, or
// null when it cannot be made.
WorkingMessage* ShowWorkingMessage(NativeWindow* owner, bool narrow, bool atTop, bool withCancel,
                                   bool withCount, int32_t number, const CountedString* insert);
bool IsWorkingMessageShown();
// The open working message, or null.
WorkingMessage* CurrentWorkingMessage();
void CloseWorkingMessage();
void SetWorkingMessageText(int32_t number, const CountedString* insert);
// Sets the count (or adds to it, with add) and answers result unchanged, so
// that callers can pass a result through; nothing happens while no working
// message is shown.
int16_t SetWorkingMessageProgress(int16_t result, int32_t count, bool add);
void RefreshWorkingMessage();
