// The numbers of the messages the program shows, recorded in place of the
// message box while a RecordedMessages lives (the box answers OK); the one
// installed before comes back when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"

class RecordedMessages {
public:
    RecordedMessages() : m_saved(UserDialogs().messageBox.Installation()) {
        Shown().clear();
        UserDialogs().messageBox = Record;
    }
    ~RecordedMessages() { UserDialogs().messageBox = m_saved; }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    // The numbers shown so far, in order.
    static std::vector<int32_t>& Shown() {
        static std::vector<int32_t> shown;
        return shown;
    }

private:
    static bool Record(bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        Shown().push_back(number);
        return true;
    }

    decltype(UserDialogs().messageBox.Installation()) m_saved;
};
