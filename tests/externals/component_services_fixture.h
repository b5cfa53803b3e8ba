// A running external command for the tests of the host services: the
// SERVICES test component, registered in a folder of its own, called from
// a stored command line of the method language in the scope of a method
// (the file class Orders, the library variables, the "#" variables), with
// the services the test lists for it to call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "externals/components/common/component_protocol.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "tests/externals/component_folder.h"
#include "tests/externals/components/probe_component.h"
#include "tests/method/method_text_fixture.h"

namespace component_services_test {

using namespace method_text_test;

constexpr uint32_t ServicesEntryId = 500101;
// The "#" variables by field number: #1 (a number), #S1 (a long text).
constexpr int16_t HashNumberField = 100 * 256 + 1;
constexpr int16_t HashTextField = 100 * 256 + 64;
constexpr int16_t HashSecondTextField = 100 * 256 + 65;
// The library variables: TOTAL (text), BLOB (binary), PICTURE, WHEN (a
// date and time).
constexpr int16_t BlobField = 125 * 256 + 2;
constexpr int16_t PictureField = 125 * 256 + 3;
constexpr int16_t WhenField = 125 * 256 + 4;

inline ComponentWord Word(const void* pointer) {
    return reinterpret_cast<ComponentWord>(pointer);
}

// A counted text a component passes.
inline std::vector<uint8_t> Counted(const std::string& text) {
    std::vector<uint8_t> bytes(text.size() + 1);
    bytes[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

class ComponentServicesTest : public MethodTextTest {
protected:
    void SetUp() override {
        MethodTextTest::SetUp();
        if (HasFatalFailure())
            return;
        DefineLibraryVariables();
        m_folder.Add("SERVICES");
        m_manager.ScanFolder(m_folder.Path());
        m_manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, FirstExternalCommandKey);
        for (ExternalEntry* entry = m_manager.FirstEntry(); entry != nullptr; entry = entry->m_next)
            if (entry->m_entryId == ServicesEntryId)
                m_entry = entry;
        ASSERT_NE(m_entry, nullptr);
    }
    void TearDown() override {
        m_manager.Shutdown();
        MethodTextTest::TearDown();
    }

    static void DefineLibraryVariables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const struct {
            const char* name;
            int32_t valueType;
        } fields[] = {{"TOTAL", TypeCharacter},
                      {"BLOB", TypeBinary},
                      {"PICTURE", TypeBinary27},
                      {"WHEN", TypeDateTime}};
        int16_t field = 0;
        for (const auto& f : fields) {
            FieldType type;
            type.valueType = f.valueType;
            type.length = f.valueType == TypeCharacter ? 100 : 0;
            // A date with its time, seconds and hundredths.
            type.subtype = f.valueType == TypeDateTime ? 6 : 0;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(f.name));
        }
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(definition);
    }

    // Runs the external command line with the component calling the
    // services; their answers are in the calls afterwards.
    void Run(const std::string& lineText, std::vector<ProbeServiceCall>& calls,
             const VariableReference* result = nullptr) {
        EditableCommandLine line;
        Parsed parsed = Parse(lineText, line);
        ASSERT_EQ(parsed.command, CommandExternal) << parsed.error;
        ExternalCallFrame caller;
        caller.context = Address();
        caller.commandLine = &line;
        caller.resultVariable = result;
        ProbeServiceScript script{static_cast<int32_t>(calls.size()), calls.data()};
        m_entry->Head()->m_instanceSlot = Word(&script);
        ItemAddress address = Address();
        EXPECT_EQ(m_manager.CallEntryById(ServicesEntryId, ComponentMessageCall, &address, &caller, nullptr),
                  0);
        m_entry->Head()->m_instanceSlot = 0;
    }
    // One service call.
    int16_t Call(const std::string& lineText, ComponentWord service, ComponentWord a1 = 0,
                 ComponentWord a2 = 0, ComponentWord a3 = 0, ComponentWord a4 = 0, ComponentWord a5 = 0) {
        std::vector<ProbeServiceCall> calls{{service, a1, a2, a3, a4, a5, -99}};
        Run(lineText, calls);
        return calls[0].result;
    }

    VariableReference Hash(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.Copy(Address());
        reference.m_group = field / 256;
        reference.m_field = static_cast<int16_t>(field % 256);
        return reference;
    }
    void SetText(int16_t field, const std::string& text) {
        VariableReference reference = Hash(field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, false);
    }
    void SetNumber(int16_t field, double number) {
        VariableReference reference = Hash(field);
        FullValueCell value;
        value.SetNumber(number, SubtypeFloating);
        SetVariableValue(reference, value, false);
    }
    std::string TextOf(int16_t field) {
        VariableReference reference = Hash(field);
        FullValueCell value;
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }

    component_test::ComponentFolder m_folder;
    ExternalManager m_manager;
    ExternalEntry* m_entry = nullptr;
};

} // namespace component_services_test
