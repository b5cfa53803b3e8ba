// A fixture that records the text of every message box instead of showing
// it, and takes away a quit message left by an earlier test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "platform/gui/message_queue.h"
#include "shell/app/program_message_box.h"

class RecordedBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        int code;
        platform::TakeQuitMessage(code);
        SetMessageBoxResponder([this](int32_t, const CountedString& text) {
            shown.emplace_back(const_cast<CountedString&>(text).CText());
            return false;
        });
    }
    void TearDown() override { SetMessageBoxResponder(nullptr); }

    std::vector<std::string> shown;
};
