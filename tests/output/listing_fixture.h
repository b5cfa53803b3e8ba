// Listing tests: the output file as the current report destination,
// continuous, a class "Orders" in a library of the test's folder whose
// methods are compiled from text, and the lines of the heading a listing
// file begins each page with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/store/class_method_table.h"
#include "output/listing_job.h"
#include "output/listings.h"
#include "output/report_settings.h"
#include "tests/method/compiled_run_fixture.h"
#include "tests/output/channel_fixture.h"

namespace listing_test {

using namespace channel_test;
using method_compiler_test::Block;
using method_compiler_test::Str;

inline const std::string Rule(78, '-');
inline const std::string End = "\r\n";

// A line of the file: the text, then the line end.
inline std::string L(const std::string& text = std::string()) {
    return text + End;
}

// The title line: the title, then the page number ending at column 78.
inline std::string TitleLine(const std::string& title, int page) {
    std::string number = "Page " + std::to_string(page);
    return title + std::string(78 - title.size() - number.size(), ' ') + number + End;
}

// The heading of a page: the rule, the title line and the second rule.
inline std::string Heading(const std::string& title, int page) {
    return L(Rule) + TitleLine(title, page) + L(Rule);
}

// A given title, kept for the job being made.
inline const CountedString& Title(const char* text) {
    static String255 title;
    title.AssignCText(text);
    return title;
}

// Half an inch of margin at six lines per inch.
inline const std::string Margin = L() + L() + L();

class ListingTest : public method_compiler_test::CompiledRunTest {
protected:
    void SetUp() override {
        CompiledRunTest::SetUp();
        if (HasFatalFailure())
            return;
        m_previous = CurrentReportDestination();
        // The output file, continuous: the lines follow each other.
        CurrentReportDestination().type = OutputToFile;
        CurrentReportDestination().pageSettings = 0;
        ASSERT_EQ(OpenChannel(ChannelOutputFile, String255(m_folder.Path("out.txt").c_str()), nullptr), 0);
    }
    void TearDown() override {
        EndCombinedListing();
        CloseAllChannels();
        CurrentReportDestination() = m_previous;
        CompiledRunTest::TearDown();
    }
    std::string Output() {
        CloseAllChannels();
        Bytes bytes = ReadAll(m_folder.Path("out.txt"));
        return std::string(bytes.begin(), bytes.end());
    }
    void StoreMethod(int32_t classItem, int16_t number, const char* name, const std::string& text) {
        int16_t error = 0;
        ClassMethodTable table(m_library, classItem, error);
        ASSERT_EQ(error, 0);
        StoreIn(table, number, name, text);
    }
    // The date and the time the title of a class listing ends with.
    static std::string Stamp() {
        auto item = [](int16_t number) {
            VariableReference reference;
            reference.Init();
            reference.m_group = GroupHashVariables;
            reference.m_field = number;
            FullValueCell value;
            GetVariableValue(reference, TypeAsStored, 0, value, false);
            String255 text;
            value.FormatText(text, false);
            value.Release();
            return Str(text);
        };
        return item(63) + " (" + item(100) + ")";
    }

    ChannelFolder m_folder;
    ReportDestination m_previous;
};

} // namespace listing_test
