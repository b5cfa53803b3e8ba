// The recording fake SQL access module as the tests load it: through the
// real loader, into a module record that connections share.
#pragma once

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "sql/sql_connection.h"
#include "tests/sql/fake_module/fake_sql_script.h"

struct FakeSqlModule {
    // Loads the module for its script, which stays reachable while the
    // connections load and free the module as they do.
    FakeSqlModule() {
        EXPECT_EQ(keeper.LoadFrom({ZERVA_FAKE_SQL_FOLDER}, "fakesql"), SqlModuleLoaded);
        auto find = reinterpret_cast<FakeSqlScriptFunction>(
            platform::GetProcAddress(keeper.Handle(), FAKE_SQL_SCRIPT_SYMBOL));
        EXPECT_NE(find, nullptr);
        script = find != nullptr ? find() : nullptr;
        if (script != nullptr)
            std::memset(script, 0, sizeof *script);
    }
    // Gives the connection a record of the module of its own, ready and
    // (with the flag) started.
    std::shared_ptr<SqlModuleRecord> Attach(SqlConnection& connection, bool started) const {
        auto record = std::make_shared<SqlModuleRecord>();
        EXPECT_EQ(record->library.LoadFrom({ZERVA_FAKE_SQL_FOLDER}, "fakesql"), SqlModuleLoaded);
        record->name = "FAKESQL";
        connection.module = record;
        connection.moduleReady = 1;
        connection.started = started;
        return record;
    }

    SqlModule keeper;
    FakeSqlScript* script = nullptr;
};
