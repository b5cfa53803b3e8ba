// WindowRunTest: the tests of open windows of a library's classes, with a
// method queue of the test's own installed as the queue of methods to run,
// the methods of a class stored one line each, and the library's variables
// made one field. The queue is emptied and taken out again before the
// display closes; a fixture that closes windows of its own does so before
// this tear-down runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/host/action_queue.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/run/method_queue.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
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
    // SHOP.DF1 made in the folder, opened, and made the current data file.
    void OpenNewShopFile(const String255& folder, OpenDataFile*& link) {
        ASSERT_EQ(CreateDataFile(String255("SHOP.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(link, String255("SHOP.DF1"), &folder, true, false, false, nullptr), 0);
        SetCurrentDataFile(link);
    }
    // The library's variables as one field of the type and length; name
    // refers to it.
    void OneLibraryVariable(int32_t valueType, int32_t length, VariableReference& name) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType field;
        field.valueType = valueType;
        field.length = length;
        definition->SetFieldType(1, field);
        ItemAddress scope;
        scope.m_library = m_library;
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
        name.Init();
        name.m_library = m_library;
        name.m_group = GroupLibraryVariables;
        name.m_field = 1;
    }
    // The library's variables 1 to count, characters of 10, named V1, V2
    // and so on.
    void LibraryVariables(int16_t count) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int16_t n = 1; n <= count; ++n) {
            FieldType field;
            field.valueType = TypeCharacter;
            field.length = 10;
            definition->SetFieldType(n, field);
            definition->SetFieldName(n, String255(("V" + std::to_string(n)).c_str()));
        }
        ItemAddress scope;
        scope.m_library = m_library;
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    }

    // Closes a window a test opened, when it is still open.
    static void CloseWindow(VisualObject* window) {
        if (window == nullptr || !VisualObject::IsVisualObject(window) || window->m_nativeWindow == nullptr)
            return;
        NativeWindow* native = window->m_nativeWindow;
        native->Destroy();
        delete native;
    }

    MethodQueue m_queue;
};
