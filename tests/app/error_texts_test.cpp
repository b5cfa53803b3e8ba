// The error numbers of the program against the resource library's texts:
// every error number is declared once, in the error header of its layer
// (a layer above that answers the same number uses that name), and every
// one that a box or a method can show has its text, so that no box is
// empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "platform/modules/modules.h"

namespace {

namespace fs = std::filesystem;

struct Declared {
    std::string name;
    std::string header;
};

// Every number declared as "constexpr int16_t or int32_t NAME = NUMBER;" in
// the error headers (*_errors.h) of the source tree, and the headers' other
// error names ("Error...") wherever they are declared.
std::multimap<long, Declared> DeclaredErrorNumbers() {
    fs::path root = fs::path(ZERVA_EXAMPLES_DIR).parent_path();
    std::regex declaration(R"(constexpr int(16|32)_t ([A-Za-z0-9]+) = ([0-9]+);)");
    std::multimap<long, Declared> numbers;
    for (const char* folder : {"core", "data", "library", "method", "notation", "sql", "shell", "windows",
                               "fields", "output", "externals", "design", "tools"}) {
        if (!fs::exists(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string file = entry.path().filename().string();
            if (entry.path().extension() != ".h")
                continue;
            bool errorHeader = file.size() > 9 && file.substr(file.size() - 9) == "_errors.h";
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
                std::string name = (*it)[2];
                if (!errorHeader && name.rfind("Error", 0) != 0)
                    continue;
                numbers.insert({std::stol((*it)[3]), {name, fs::relative(entry.path(), root).string()}});
            }
        }
    }
    return numbers;
}

// Numbers the error headers declare that are no messages: limits, counts,
// offsets, variable numbers, the first of a range of texts, and the error
// whose text is prepared beside it.
const std::set<std::string> NotMessages = {
    "FirstRunTimeError", "MaximumMethodLines", "ErrorNumberVariable", "ErrorTextVariable",
    "LineErrorOffset",   "FirstPropertyText",  "ErrorExplained",
};

class ErrorTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        ASSERT_NE(m_texts, nullptr);
        SetResourceLibrary(m_texts);
    }
    void TearDown() override {
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
    }
    platform::ModuleRecord* m_previous = nullptr;
    platform::ModuleRecord* m_texts = nullptr;
};

TEST_F(ErrorTextsTest, EveryErrorNumberIsDeclaredOnceAndHasItsText) {
    std::multimap<long, Declared> numbers = DeclaredErrorNumbers();
    ASSERT_GT(numbers.size(), 200u);
    for (auto it = numbers.begin(); it != numbers.end(); it = numbers.upper_bound(it->first)) {
        long number = it->first;
        if (number < 100)
            continue;
        auto [first, last] = numbers.equal_range(number);
        std::string names;
        for (auto at = first; at != last; ++at)
            names += " " + at->second.name + " (" + at->second.header + ")";
        EXPECT_EQ(std::distance(first, last), 1) << number << " is declared more than once:" << names;
        if (NotMessages.count(first->second.name) != 0)
            continue;
        String255 text;
        LoadResourceText(static_cast<int32_t>(number), text);
        EXPECT_FALSE(text.IsEmpty()) << number << " has no text:" << names;
    }
}

// The errors below 100 that the data engine gives back where a box may show
// them have their texts too.
TEST_F(ErrorTextsTest, TheDamagedRecordOfTheDataEngineHasItsText) {
    String255 text;
    LoadResourceText(23, text);
    EXPECT_STREQ(text.CText(), "A record, or a part of one, is damaged or missing.");
}

} // namespace
