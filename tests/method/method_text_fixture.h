// Method lines typed, parsed, stored and shown again: the scope of the
// parameter tests (a file class "Orders" with NAME and CITY, the library
// variable TOTAL, the running method's locals), class variables for the
// method's class, and the program's command groups as the order in which
// commands are tried.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/context/data_context.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/command_numbers.h"
#include "method/method_code.h"
#include "method/store/command_templates.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_formatter.h"
#include "method/text/method_line_parser.h"
#include "tests/method/parameter_text_fixture.h"

namespace method_text_test {

using namespace parameter_text_test;

constexpr int32_t MethodClass = 257;

struct Parsed {
    int16_t result = 0;
    uint16_t command = 0;
    std::string error;
    Bytes stored; // the line's stored form
};

class MethodTextTest : public ParameterTextTest {
protected:
    void SetUp() override {
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        CommandGroupList::Load();
        FreeCommandNameTables();
        MethodTestLibrary()->DefineClass(MethodClass, "Orders");
        CurrentDataContext()->FindFileClassEntry(Address(), GroupClassVariables)->SetDefinitions(Fields({}));
    }
    void TearDown() override {
        FreeCommandNameTables();
        CommandGroupList::Release();
        MethodTestLibrary()->RemoveAllClasses();
        ParameterTextTest::TearDown();
    }

    // The running method's address with its class.
    ItemAddress Address() const {
        ItemAddress address = Scope();
        address.m_word2 = static_cast<uint32_t>(MethodClass) + LibraryItemBias;
        return address;
    }
    static ResolvedClass Owner() {
        ResolvedClass owner;
        owner.library = TestLibrary();
        owner.classItem = MethodClass;
        return owner;
    }

    Parsed Parse(const std::string& text, EditableCommandLine& line) {
        Parsed parsed;
        String255 error;
        parsed.result = ParseMethodLine(nullptr, Address(), reinterpret_cast<const uint8_t*>(text.data()),
                                        static_cast<int32_t>(text.size()), line, error);
        parsed.command = line.Command();
        parsed.error = std::string(reinterpret_cast<const char*>(error.Text()), error.Length());
        MemoryBlock code;
        int32_t size = line.GetEncodedSize();
        code.Resize(size);
        line.Encode(code, 0);
        parsed.stored.assign(code.Data(), code.Data() + size);
        return parsed;
    }
    Parsed Parse(const std::string& text) {
        EditableCommandLine line;
        return Parse(text, line);
    }
    std::string Show(CommandLine& line) {
        String255 text;
        FormatMethodLine(line, Owner(), Address(), text, false);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // Typed, stored, shown.
    std::string RoundTrip(const std::string& text, Parsed* out = nullptr) {
        EditableCommandLine line;
        Parsed parsed = Parse(text, line);
        if (out != nullptr)
            *out = parsed;
        return Show(line);
    }
};

} // namespace method_text_test
