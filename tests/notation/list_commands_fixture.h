// List commands run on hand-built lines: the library variables I, J, N, S
// (numbers), T, U (texts) and the lists L and M; L is the current list.
// Lines are called straight through the command table in the scope of a
// context that records no reversals, or stored and run through the method
// queue.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "notation/core/notation_errors.h"
#include "notation/properties/current_list.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/method/record_commands_fixture.h"
#include "tests/support/empty_list_variable.h"

namespace list_commands_test {

using namespace method_lines_test;

constexpr int16_t NameList = 3;

template <typename Base> class ListCommandsOn : public Base {
protected:
    using Base::Build;
    using Base::Reference;
    using Base::Scope;

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        CurrentDataContext()
            ->FindFileClassEntry(Base::LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(ListVariables());
        MakeList("L", 0);
        MakeList("M", 0);
        VariableReference current = Reference("L");
        RunState().currentList.Assign(current);
        current.Clear();
    }

    static RecordDefinition* ListVariables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const struct {
            const char* name;
            int32_t type;
        } fields[] = {{"I", 25}, {"J", 25}, {"N", 25},       {"S", 25},
                      {"T", 21}, {"U", 21}, {"L", TypeList}, {"M", TypeList}};
        int16_t field = 0;
        for (const auto& f : fields) {
            FieldType type;
            type.valueType = f.type;
            type.length = f.type == 21 ? 300 : 8;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(f.name));
        }
        return definition;
    }

    // A plain list of the given number of empty lines in the variable.
    void MakeList(const std::string& name, int32_t lines) {
        VariableReference reference = Reference(name);
        test_support::SetEmptyListLines(reference, lines);
        reference.Clear();
    }
    ListHandle List(const std::string& name) {
        VariableReference reference = Reference(name);
        ListHandle list(&reference);
        reference.Clear();
        return list;
    }
    ListHandle Current() {
        ListHandle list;
        GetCurrentList(list);
        return list;
    }

    // Runs one line in the scope of the test's context.
    int16_t Call(const Line& spec) {
        EditableCommandLine line;
        Build(spec, line);
        return CommandTable::Instance().HandlerOf(spec.command)(line, Scope());
    }
    int Flag() const { return RunState().commandFlag; }

    // Defines the current list's columns from a name list.
    void Define(const std::string& names) { ASSERT_EQ(Call({CommandDefineList, names, NameList}), 0); }
    // Adds a line to the current list with values for its columns.
    void Add(const std::string& values) { ASSERT_EQ(Call({CommandAddLine, "0;" + values, ValueList}), 0); }
    std::string Cell(int32_t line, int16_t column) {
        ListHandle list = Current();
        FullValueCell value;
        list.GetCellValue(line, column, TypeAnyCharacter, SubtypeNotGiven, value, false);
        String255 text;
        value.FormatText(text, false);
        return Text(text);
    }
    // The selection bits of every line, S and T: "10 01 ...".
    std::string Flags() {
        ListHandle list = Current();
        std::string flags;
        for (int32_t n = 1; n <= list.LineCount(); ++n) {
            if (!flags.empty())
                flags += ' ';
            flags += list.LineFlag(n, 0) ? '1' : '0';
            flags += list.LineFlag(n, 1) ? '1' : '0';
        }
        return flags;
    }
};

using ListCommandsTest = ListCommandsOn<MethodLinesTest>;
// The same on the data file of 100 orders.
using FileListTest = ListCommandsOn<record_commands_test::RecordCommandsTest>;

} // namespace list_commands_test
