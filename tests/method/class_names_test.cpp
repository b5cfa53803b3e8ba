// Class names with numbers and method designators, resolved without a
// library to search: numbers alone, numbers after "/", and the errors.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"
#include "tests/method/parameter_text_fixture.h"

namespace {

Library* CurrentClassLibrary() {
    static int library;
    return reinterpret_cast<Library*>(&library);
}
constexpr int32_t CurrentClass = 300;

struct Outcome {
    int16_t answer;
    ResolvedClass address;
    int16_t number;
};

// Without a class library there is nothing to search: a name that is left
// names no class.
Outcome Resolve(const std::string& name, bool acceptNumber = true,
                Library* classLibrary = CurrentClassLibrary()) {
    Outcome outcome{};
    String255 text(name.c_str());
    ItemAddress address;
    outcome.address = {reinterpret_cast<Library*>(1), 1};
    outcome.answer = ResolveClassName(text, classLibrary, CurrentClass, address, outcome.address,
                                      outcome.number, acceptNumber, false, AnyClassKind, AnyClassKind);
    return outcome;
}

std::string ErrorText() {
    const CountedString& text = SharedErrorText();
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// The resource library's texts come with the data fixture.
class ClassNames : public parameter_text_test::ParameterTextTest {
protected:
    int16_t FromParameter(const std::string& text, bool atRunTime, int16_t& number) {
        parameter_text_test::Compiled compiled = Compile(0, text);
        EXPECT_EQ(compiled.error, 0) << text;
        EditableCommandLine line(1);
        line.SetParameter(0, 0, compiled.bytes.data(), static_cast<int32_t>(compiled.bytes.size()));
        ResolvedClass address;
        return ResolveClassNameParameter(line, atRunTime, CurrentClassLibrary(), CurrentClass, Scope(),
                                         address, number, true, false, AnyClassKind, AnyClassKind);
    }
};

TEST_F(ClassNames, NumbersAloneAndAfterASlash) {
    const struct {
        const char* name;
        int16_t number;
        bool currentClass;
    } cases[] = {
        {"/3", 3, true},         // no name left: the current class
        {"12", 12, true},        // digits alone
        {"  7  ", 7, true},      // blanks trimmed
        {"11000", 11000, true},  // up to 11000 the current class
        {"12001", 12001, false}, // above it a built-in target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = Resolve(c.name);
        EXPECT_EQ(outcome.answer, 0);
        EXPECT_EQ(outcome.number, c.number);
        if (c.currentClass) {
            EXPECT_EQ(outcome.address.library, CurrentClassLibrary());
            EXPECT_EQ(outcome.address.classItem, CurrentClass);
        } else {
            EXPECT_EQ(outcome.address.library, nullptr);
            EXPECT_EQ(outcome.address.classItem, 0);
        }
    }
}

TEST_F(ClassNames, EmptyNamesAndNumbersThatAreRefused) {
    EXPECT_EQ(Resolve("").answer, 1);
    EXPECT_EQ(Resolve("   ").answer, 1);
    // A number where none is accepted is a name.
    Outcome asName = Resolve("12", false, nullptr);
    EXPECT_EQ(asName.answer, ErrorExplained);
    EXPECT_EQ(asName.number, -1);
}

TEST_F(ClassNames, ANumberTooLargeAtItsPlaceGives8112) {
    for (const char* name : {"30000", "Orders/31234", "9/40000"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Resolve(name).answer, ErrorExplained);
        EXPECT_NE(ErrorText().find(name), std::string::npos) << ErrorText();
    }
    EXPECT_EQ(Resolve("29999").answer, 0);
}

TEST_F(ClassNames, ANameThatNamesNoClassGives8109WithTheName) {
    // Nothing to search in: every name is unknown.
    Outcome outcome = Resolve("Invoices/", true, nullptr);
    EXPECT_EQ(outcome.answer, ErrorExplained);
    EXPECT_EQ(outcome.number, -1);
    EXPECT_EQ(outcome.address.library, nullptr);
    EXPECT_NE(ErrorText().find("Invoices/"), std::string::npos) << ErrorText();
}

TEST_F(ClassNames, ANameBuiltByACalculationIsKnownOnlyAtRunTime) {
    int16_t number = 0;
    EXPECT_EQ(FromParameter("Orders[1]", false, number), 1);
    EXPECT_EQ(FromParameter("12", false, number), 0);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(FromParameter("/[2+3]", true, number), 0);
    EXPECT_EQ(number, 5);
}

} // namespace
