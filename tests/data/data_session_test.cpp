// Data sessions: the pending error, the chain of sessions and their record
// buffers, list lines in use, and values read and written through a
// session.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/files/data_errors.h"
#include "data/files/storage_manager.h"
#include "platform/modules/modules.h"
#include "core/text/resource_text.h"

namespace {

Library* TestLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zerva-session-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(2000000);
        m_previousTexts = ResourceLibrary();
        m_texts = platform::LoadLibrary(ResourceLibraryPath().c_str());
        SetResourceLibrary(m_texts);
        ASSERT_EQ(StartDataManagement(), 0);
        m_context = CurrentDataContext();
        m_main = MainDataSession();
    }
    void TearDown() override {
        StopDataManagement();
        SetResourceLibrary(m_previousTexts);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    static std::string ResourceLibraryPath() {
        char self[4096];
        ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
        path = path.substr(0, path.find_last_of('/'));
        return path.substr(0, path.find_last_of('/')) + "/bin/zervares.so";
    }
    // Registers file class 7 of the test library with two character fields,
    // kept in memory (it has no data file).
    VariableReference MemoryClass(int16_t field = 1) {
        ItemAddress address;
        address.m_library = TestLibrary();
        m_context->SetFileClassName(address, 7, String255("Notes"));
        FileClassEntry* entry = m_context->FindFileClassEntry(address, 7);
        if (entry->m_definitions == nullptr) {
            int16_t error = 0;
            auto* definition = new RecordDefinition(error);
            for (int16_t n = 1; n <= 2; ++n) {
                FieldType type;
                type.valueType = 21;
                type.length = 30;
                definition->SetFieldType(n, type);
            }
            entry->SetDefinitions(definition);
        }
        return Reference(address, 7, field);
    }
    static VariableReference Reference(const ItemAddress& address, int32_t group, int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    static std::string Text(DataSession* session, VariableReference& reference) {
        ValueCell value;
        session->GetValue(reference, 21, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    static void SetText(DataSession* session, VariableReference& reference, const char* text) {
        ValueCell value;
        value.SetData(21, text, static_cast<int32_t>(std::strlen(text)), 0);
        session->SetValue(reference, value);
    }

    std::string m_folder;
    DataContext* m_context = nullptr;
    DataSession* m_main = nullptr;
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previousTexts = nullptr;
};

TEST_F(SessionTest, ThePendingErrorIsTheFirstOneUnlessForced) {
    struct Step {
        int16_t code;
        bool force;
        int16_t pending; // afterwards
    };
    const Step steps[] = {
        {DataPendingError, false, 0}, // 27 is never stored
        {0, false, 0},
        {1202, false, 1202},
        {1028, false, 1202},          // a second error does not replace the first
        {DataPendingError, true, 1202},
        {1028, true, 1028},
        {0, false, 1028},
        {0, true, 0},                 // a forced 0 clears it
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.code << (step.force ? " forced" : ""));
        m_main->SetError(step.code, step.force);
        EXPECT_EQ(m_main->PendingError(), step.pending);
    }
    // While an error is pending the session does nothing but return it.
    m_main->SetError(1202);
    EXPECT_EQ(m_main->BeginUpdate(true), 1202);
    EXPECT_FALSE(m_main->IsUpdating());
    EXPECT_EQ(m_main->LockDataFiles(false), 1202);
    EXPECT_FALSE(m_main->IsLocking());
    EXPECT_EQ(m_main->EndUpdate(true, false, false), 1202);
    EXPECT_EQ(m_main->PendingError(), 0);
}

TEST_F(SessionTest, AChildSeesItsParentsBufferAndTakesItOverWhenTheParentGoes) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "kept");
    DataSession* child = nullptr;
    ASSERT_EQ(m_context->CreateSession(child, m_main), 0);
    DataSession* grandchild = nullptr;
    ASSERT_EQ(m_context->CreateSession(grandchild, child), 0);
    EXPECT_EQ(Text(child, field), "kept");
    EXPECT_EQ(Text(grandchild, field), "kept");

    FileClassEntry* entry = m_context->FindFileClassEntry(field, 7);
    ListObject* buffer = entry->m_firstBuffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_session, m_main);
    EXPECT_EQ(buffer->m_nextInClass, nullptr); // a memory buffer is shared, not copied

    // The parent goes: the first session (newest first) whose search
    // arrives at its buffer takes it over instead of losing it. The
    // children's chains go on at the parent's parent.
    m_context->DestroySession(m_main);
    SetMainDataSession(nullptr);
    EXPECT_EQ(entry->m_firstBuffer, buffer);
    EXPECT_EQ(buffer->m_session, grandchild);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(grandchild->Parent(), child);
    EXPECT_EQ(Text(grandchild, field), "kept");
    m_context->DestroySession(grandchild);
    m_context->DestroySession(child);
    EXPECT_EQ(entry->m_firstBuffer, nullptr);
    SetMainDataSession(nullptr);
    SetCurrentDataSession(nullptr);
}

TEST_F(SessionTest, AnotherSessionsOwnBufferIsNotFreedByOneThatDoesNotOwnIt) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "main");
    FileClassEntry* entry = m_context->FindFileClassEntry(field, 7);
    DataSession* other = nullptr;
    ASSERT_EQ(m_context->CreateSession(other, nullptr), 0);
    entry->FreeRecordBuffer(other, entry->m_firstBuffer);
    ASSERT_NE(entry->m_firstBuffer, nullptr);
    EXPECT_EQ(Text(m_main, field), "main");
    // A session without a parent chain through the main one makes its own.
    EXPECT_EQ(Text(other, field), "");
    m_context->DestroySession(other);
    EXPECT_EQ(Text(m_main, field), "main");
}

TEST_F(SessionTest, AnUnavailableClassReadsEmptyAndDropsWrites) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "before");
    ASSERT_EQ(m_main->SetStorageMode(field, 7, StorageModeUnavailable, false), 0);
    EXPECT_EQ(m_context->FindFileClassEntry(field, 7)->m_firstBuffer, nullptr);
    // Without definitions nothing can be read or written.
    SetText(m_main, field, "after");
    EXPECT_EQ(Text(m_main, field), "");
    int32_t mode = -1;
    EXPECT_TRUE(m_main->GetStorageMode(field, 7, mode));
}

TEST_F(SessionTest, HashVariablesTakeTheDecimalsOfTheirGroup) {
    ItemAddress address;
    address.m_library = TestLibrary();
    VariableReference plain = Reference(address, GroupHashVariables, 5);
    VariableReference twoPlaces = Reference(address, GroupHashFirstDecimals + 2, 5);
    ValueCell number;
    number.SetNumber(1.2345, 4);
    m_main->SetValue(plain, number);
    ValueCell read;
    m_main->GetValue(twoPlaces, TypeAsStored, 255, read);
    EXPECT_EQ(read.Type(), 25);
    EXPECT_EQ(read.Subtype(), 2);
    FieldType type;
    m_main->GetFieldType(plain, type);
    EXPECT_EQ(type.subtype, 2); // the variable's stored decimals became 2
}

TEST_F(SessionTest, AListLinePushedTwiceShadowsTheOlderEntry) {
    ListObject* list = reinterpret_cast<ListObject*>(0x10);
    ListLineEntry* first = nullptr;
    ListLineEntry* second = nullptr;
    ListLineEntry* other = nullptr;
    ASSERT_EQ(m_main->PushListLine(list, 3, 0, first), 0);
    ASSERT_EQ(m_main->PushListLine(list, 4, 0, other), 0);
    ASSERT_EQ(m_main->PushListLine(list, 3, 1, second), 0);
    EXPECT_EQ(first->shadowed, 1);
    EXPECT_EQ(other->shadowed, 0);
    EXPECT_EQ(second->shadowed, 0);
    m_main->PopListLine(second);
    EXPECT_EQ(first->shadowed, 0);
    EXPECT_EQ(m_main->LastListLine(), other);
    m_main->PopAllListLines();
    EXPECT_EQ(m_main->LastListLine(), nullptr);
}

} // namespace
