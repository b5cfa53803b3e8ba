// A test on an SQL access module through the program's own path: the value
// texts loaded, the variables VTEXT, VNUM, VINT, VBIN, VDATE, VSTAMP,
// VBOOL, VCOUNT and VNAME typed for values of every kind, the SQL layer
// started, and the steps a test takes on the current session (sending a
// statement with its binds, fetching a row into variables or every row
// into a list).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "sql/sql_session_rows.h"
#include "sql/sql_session_start.h"
#include "sql/sql_sessions.h"
#include "sql/sql_statement_execution.h"
#include "tests/method/parameter_text_fixture.h"

namespace sql_module_test {

inline std::string TextOf(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))
                            : std::string();
}

// The program's bind marker of variable n.
inline std::string Marker(int32_t n) {
    return std::string("@[\xFF", 3) + static_cast<char>(n & 255) + static_cast<char>(n >> 8) + "]";
}

class ModuleSessionTest : public parameter_text_test::ParameterTextTest {
protected:
    void SetUp() override {
        // The value texts (the words of date formats) and the default date
        // formats, which a new data context copies, are read again with the
        // resource library in place: a test before may have read them
        // without it.
        ValueDefaults().defaultDateFormatsSet = false;
        ParameterTextTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadValueTexts();
        RecordDefinition* variables =
            Fields({"VTEXT", "VNUM", "VINT", "VBIN", "VDATE", "VSTAMP", "VBOOL", "VCOUNT", "VNAME"});
        auto type = [variables](int16_t field, int32_t valueType, uint8_t subtype, int32_t length) {
            FieldType t;
            t.valueType = valueType;
            t.subtype = subtype;
            t.length = length;
            variables->SetFieldType(field, t);
        };
        type(1, TypeCharacter, 0, 2000000);
        type(2, TypeNumber, 24, 0);
        type(3, TypeInteger, 0, 0);
        type(4, TypeBinary, 0, 0);
        type(5, TypeDateTime, 1, 0);
        type(6, TypeDateTime, 4, 0);
        type(7, TypeBoolean, 0, 0);
        type(8, TypeNumber, 0, 0);
        CurrentDataContext()
            ->FindFileClassEntry(LibraryScope(), GroupLibraryVariables)
            ->SetDefinitions(variables);
        StartSqlLayer();
    }
    void TearDown() override {
        StopSqlLayer();
        RemoveStore();
        ParameterTextTest::TearDown();
    }
    // Removes what the test's database lived in, once the SQL layer stops.
    virtual void RemoveStore() {}

    SqlSession& Session() { return *SqlSessions().current; }
    VariableReference Resolve(const std::string& name) {
        VariableReference reference;
        reference.Reset();
        EXPECT_NE(ResolveVariableName(Scope(), String255(name.c_str()), reference, 0, true), 0) << name;
        return reference;
    }
    void Set(const std::string& name, ValueCell& value) {
        VariableReference reference = Resolve(name);
        SetVariableValue(reference, value, true);
        reference.Clear();
    }
    void Get(const std::string& name, FullValueCell& out) {
        VariableReference reference = Resolve(name);
        GetVariableValue(reference, 127, SubtypeNotGiven, out, false);
        reference.Clear();
    }
    int16_t Run(const std::string& text, std::initializer_list<const char*> binds = {}) {
        SqlSession& session = Session();
        session.MakeCurrent(true);
        ResetSqlStatement(session);
        session.statement = text;
        for (const char* name : binds) {
            VariableReference reference = Resolve(name);
            session.binds.Add(reference);
            reference.Clear();
        }
        return SendSqlStatement(session);
    }
    // The next row into the variables: 0, or 1 when none came.
    int16_t Next(std::initializer_list<const char*> names) {
        SqlSession& session = Session();
        ClearSqlColumnSlots(session);
        for (const char* name : names) {
            VariableReference reference = Resolve(name);
            BindSqlColumn(session, reference);
            reference.Clear();
        }
        return RunSqlSessionCommand(session, SqlFetchCodeVariables, nullptr, false, 1);
    }
    // Every row's first column as text, through the list fetch (at most
    // maximumLines of them).
    std::vector<std::string> Rows(int32_t maximumLines) {
        std::vector<std::string> rows;
        ListHandle list;
        EXPECT_EQ(list.ResetList(1), 0);
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 100;
        list.DefineColumn(1, type);
        list.SetMaximumLineCount(maximumLines);
        EXPECT_EQ(RunSqlSessionCommand(Session(), SqlFetchCodeList, &list, false, 0), 0);
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            FullValueCell cell;
            list.GetCellValue(line, 1, TypeCharacter, 0, cell, false);
            rows.push_back(TextOf(cell));
        }
        list.DestroyList();
        return rows;
    }
};

} // namespace sql_module_test
