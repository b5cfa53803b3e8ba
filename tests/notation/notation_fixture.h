// The resource library (property names, messages, constants), the value
// cells' object operations and the path characters, as start-up sets them,
// for the notation's tests; and a few helpers that write paths with '.' and
// '"' for the separator and the quote text of the resource library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/live_objects.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "method/run/run_state.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "shell/app/platform_startup.h"
#include "tests/data/data_management_fixture.h"

using Bytes = std::vector<uint8_t>;

class NotationTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadNationalCharacters();
        StartNotation();
        // The process-wide run state registers its lists on first use and
        // lives for the process: made before the count.
        RunState();
        m_liveBefore = LiveObjectCount();
    }
    void TearDown() override {
        EXPECT_EQ(LiveObjectCount(), m_liveBefore) << "items left alive";
        DataManagementTest::TearDown();
    }

    // '.' becomes the separator and '"' the quote text.
    static std::string Path(const std::string& text) {
        std::string out;
        const CountedString& quote = Notation().nameQuoteText;
        for (char c : text) {
            if (c == '.')
                out.push_back(static_cast<char>(Notation().pathSeparator));
            else if (c == '"')
                out.append(reinterpret_cast<const char*>(quote.Text()), quote.Length());
            else
                out.push_back(c);
        }
        return out;
    }

    int16_t Parse(const std::string& text, NotationItem*& chain, bool refuse = false,
                  NotationItem* start = nullptr) {
        m_text = Path(text);
        int32_t end = static_cast<int32_t>(m_text.size());
        m_errorStart = m_errorEnd = -1;
        return ParseNotationPath(start, chain, m_caller, reinterpret_cast<const uint8_t*>(m_text.data()), 0,
                                 end, nullptr, m_errorStart, m_errorEnd, refuse, false);
    }

    static std::string Text(ValueCell& cell) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }

    std::string PathOf(NotationItem* item, bool includeHidden = false) {
        FullValueCell text;
        item->FormatPath(m_caller, text, 1, includeHidden, false, true);
        std::string out = Text(text);
        text.Release();
        return out;
    }

    ItemAddress m_caller;
    std::string m_text;
    int32_t m_errorStart = -1, m_errorEnd = -1;
    int32_t m_liveBefore = 0;
};
