// Parameters compiled and shown in a method's scope: a file class "Orders"
// (7: NAME, CITY), the library's variables (TOTAL) and the locals of one
// running method (none at first), with the resource library's words.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/run/execution_context.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"
#include "tests/data/data_management_fixture.h"
#include "tests/method/memory_library.h"

namespace parameter_text_test {

using Bytes = std::vector<uint8_t>;

// Sets up a small world of names in which parameters can be compiled, shown and mapped, and wraps
// those three calls so that tests work with plain strings and byte vectors. SetUp registers the
// file class, the library variables and the method's locals in the current data context. Scope
// then ties the library to the running method, and the helpers pass it to each call, so names
// resolve against those definitions.
inline Library* TestLibrary() {
    return MethodTestLibrary();
}
constexpr int32_t OrdersClass = 7;

// The outcome of one compile. Error 0 means success; otherwise the range gives offsets into the
// text, counted from zero with the end exclusive, so "nokey" in "F5 nokey" is 3 to 8.
struct Compiled {
    int16_t error = 0;
    Bytes bytes;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
};

class ParameterTextTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before the context is used.
        if (HasFatalFailure())
            return;
        MethodWords::Get().Reload();
        DataContext* context = CurrentDataContext();
        ItemAddress library = LibraryScope();
        // The class is named before its entry is looked up, because the lookup's result is
        // dereferenced at once.
        context->SetFileClassName(library, OrdersClass, String255("Orders"));
        context->FindFileClassEntry(library, OrdersClass)->SetDefinitions(Fields({"NAME", "CITY"}));
        context->FindFileClassEntry(library, GroupLibraryVariables)->SetDefinitions(Fields({"TOTAL"}));
        context->FindFileClassEntry(Scope(), GroupMethodLocals)->SetDefinitions(Fields({}));
    }
    void TearDown() override {
        // Runs before the base TearDown, the reverse of the order in SetUp.
        MethodWords::Get().Reload();
        DataManagementTest::TearDown();
    }

    // Builds a definition with fields numbered from 1 in list order, so NAME is 1 and CITY is 2.
    // An empty list gives a definition without fields.
    static RecordDefinition* Fields(std::initializer_list<const char*> names) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        int16_t field = 0;
        for (const char* name : names) {
            FieldType type;
            type.valueType = 21;
            type.length = 100;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(name));
        }
        return definition;
    }
    static ItemAddress LibraryScope() {
        ItemAddress scope;
        scope.m_library = TestLibrary();
        return scope;
    }
    // The running method's scope (without class variables).
    ItemAddress Scope() const {
        ItemAddress scope = LibraryScope();
        // The method's id makes the scope that of this one method, which is how its locals are
        // found.
        scope.m_word1 = m_method.Id();
        return scope;
    }
    RecordDefinition* Locals() {
        // Stays null if the lookup sets nothing, so callers can test the result.
        RecordDefinition* locals = nullptr;
        CurrentDataContext()->GetFieldDefinitions(Scope(), GroupMethodLocals, locals);
        return locals;
    }

    Compiled Compile(int16_t kind, const std::string& text) const {
        Compiled result;
        MemoryBlock out;
        result.error =
            CompileParameter(Scope(), kind, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()), out, result.errorStart, result.errorEnd);
        // The bytes are copied because the block ends with this function.
        result.bytes.assign(out.Data(), out.Data() + out.Length());
        return result;
    }
    std::string Show(int16_t kind, const Bytes& bytes) const {
        MemoryBlock out;
        ParameterToText(Scope(), kind, bytes.data(), static_cast<int32_t>(bytes.size()), out);
        return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Length()));
    }
    Bytes Map(int16_t kind, const Bytes& bytes) const {
        MemoryBlock out;
        BuildRunMap(Scope(), kind, bytes.data(), static_cast<int32_t>(bytes.size()), out);
        // Length() leaves out the four bytes of the end run, so they are added here; for empty
        // input the length is 0 and the result is just 21, 0, 0, 0.
        return Bytes(out.Data(), out.Data() + out.Length() + 4);
    }

    // Built together with the fixture object, so its id is ready before SetUp calls Scope.
    ExecutionContext m_method{TestLibrary(), 257, 1};
};

// Takes the characters alone, with no closing zero.
inline Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace parameter_text_test
