// WindowRunTest: the tests of open windows of a library's classes, with a
// method queue of the test's own installed as the queue of methods to run,
// and the methods of a class stored one line each. The queue is emptied
// and taken out again before the display closes; a fixture that closes
// windows of its own does so before this tear-down runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/host/action_queue.h"
#include "method/method_code.h"
#include "method/run/method_queue.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "tests/support/library_window_fixture.h"

class WindowRunTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        SetQueueEntry(QueueEntryMethods, &m_queue);
    }
    void TearDown() override {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        LibraryWindowTest::TearDown();
    }
    // Stores method number of the class item: one line of the command.
    void StoreMethod(int32_t item, int16_t number, uint16_t command) {
        MethodCode code;
        EditableCommandLine line(command);
        code.ReplaceLine(1, line);
        code.SetMethodNumber(static_cast<uint16_t>(number));
        int16_t error = 0;
        ClassMethodTable table(m_library, item, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreMethod(code), 0);
        table.Save(true);
    }

    MethodQueue m_queue;
};
