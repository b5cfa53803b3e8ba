// The built-in classes: "#" variables and named constants built from the
// resource texts, and the system values a data context keeps.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/builtin_variables.h"
#include "platform/modules/modules.h"
#include "tests/core/value_test_support.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// The explicit length keeps embedded zero bytes in the copy, and the cast is needed because the
// text is held as unsigned bytes.
std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The map is static because the readers under test take a plain function, which has nowhere to
// carry captured texts. Its contents outlive a test, so each test that builds from it first
// assigns the whole map, which also drops the texts of the test before.
std::map<int32_t, std::string>& FakeTexts() {
    static std::map<int32_t, std::string> texts;
    return texts;
}

// A number without an entry reads as an empty text, so a test lists just the texts that matter to
// it.
void FromFakeTexts(int32_t number, CountedString& out) {
    auto found = FakeTexts().find(number);
    out.SetText(found != FakeTexts().end() ? found->second.c_str() : "");
}

// The result points into the vector that was passed in, so it holds only while that vector lives
// unchanged. Null means that no field has the number, which is not the same as a field with an
// empty name.
const BuiltinField* FieldOf(const std::vector<BuiltinField>& fields, int16_t number) {
    for (const BuiltinField& field : fields)
        if (field.number == number)
            return &field;
    return nullptr;
}

struct Expected {
    int16_t number;
    // An empty string is different from null here: the field must exist, with its type, but
    // without a name.
    const char* name; // null: no such field
    int32_t type;
    uint8_t subtype;
    int32_t length;
};

// Checks only the numbers listed in the rows, so extra fields in the vector go unnoticed. The
// ASSERT leaves just this helper: the rows after a missing field are skipped, while the calling
// test goes on.
void ExpectFields(const std::vector<BuiltinField>& fields, const Expected* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Expected& row = rows[i];
        const BuiltinField* field = FieldOf(fields, row.number);
        if (row.name == nullptr) {
            EXPECT_EQ(field, nullptr) << row.number;
            continue;
        }
        ASSERT_NE(field, nullptr) << row.number;
        EXPECT_EQ(Str(field->name), row.name) << row.number;
        EXPECT_EQ(field->type.valueType, row.type) << row.number;
        EXPECT_EQ(field->type.subtype, row.subtype) << row.number;
        EXPECT_EQ(field->type.length, row.length) << row.number;
    }
}

// The built resource library for the test's length.
class WithResources : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on without a library.
        if (HasFatalFailure())
            return;
        ForgetBuiltinVariableNames();
        InstallRowOperations();
    }
    // The names are forgotten after the library has gone as well as before the test, so that names
    // looked up here do not carry over into later tests.
    void TearDown() override {
        ResourceLibraryFixture::TearDown();
        ForgetBuiltinVariableNames();
    }
};

} // namespace

// Each text fills a run of numbers. The letters of 703 go to 61, 62, 63, 64 to 68 (one letter with
// the digits 1 to 5), 100, 101 and 102, and the seventh letter serves again with digits from 231.
// The lists split at "+" and count up from a start: 717 from 69, 704 from 103, 770 from 127 and
// 772 from 148. The type follows from the number and not from the name, so N108 is a character
// field while N107's neighbour N103 is an integer.
TEST(HashVariableClass, FieldsFromNameListsAndLetters) {
    FakeTexts() = {
        {703, "ABCDEFG"},
        {717, "ONE+TWO++THREE+"},
        {704, "N103+N104+N105+N106+N107+N108+N109+N110+N111+N112+N113+N114+N115+N116+N117+N118+N119+N120+"
              "N121+N122+N123+N124+N125+N126"},
        {770, "P+Q+ABCDEFGHIJKLMNOPQR"},
        {772, "R+S+T"},
    };
    std::vector<BuiltinField> fields = HashVariableFields(FromFakeTexts);
    const Expected rows[] = {
        {1, "#1", TypeNumber, 0, 0},
        {60, "#60", TypeNumber, 0, 0},
        {61, "#A", TypeInteger, 0, 0},
        {62, "#B", TypeInteger, 0, 0},
        {63, "#C", TypeDateTime, 1, 0},
        {64, "#D1", TypeCharacter, 0, 10000000},
        {68, "#D5", TypeCharacter, 0, 10000000},
        {69, "#ONE", TypeInteger, 0, 0},
        {70, "#TWO", TypeInteger, 0, 0},
        // The empty name takes no number.
        {71, "#THREE", TypeInteger, 0, 0},
        {72, nullptr, 0, 0, 0},
        {100, "#E", TypeDateTime, 6, 0},
        {101, "#F", TypeInteger, 0, 0},
        {102, "#G", TypeInteger, 0, 0},
        {103, "#N103", TypeInteger, 0, 0},
        {108, "#N108", TypeCharacter, 0, 15},
        {109, "#N109", TypeCharacter, 0, 30},
        {110, "#N110", TypeCharacter, 0, 30},
        {113, "#N113", TypeNumber, 15, 0},
        {115, "#N115", TypeBoolean, 0, 0},
        {116, "#N116", TypeNumber, 15, 0},
        {117, "#N117", TypeCharacter, 0, 15},
        {119, "#N119", TypeCharacter, 0, 15},
        {121, "#N121", TypeCharacter, 0, 30},
        {122, "#N122", TypeVariableReference, 0, 0},
        {123, "#N123", TypeVariableReference, 0, 0},
        {124, "#N124", TypeInteger, 0, 0},
        {125, "#N125", TypeCharacter, 0, 10000000},
        {126, "#N126", TypeCharacter, 0, 0},
        {127, "#P", TypeInteger, 0, 0},
        {128, "#Q", TypeCharacter, 0, 0},
        // Cut to 14 characters.
        {129, "#ABCDEFGHIJKLMN", TypeInteger, 0, 0},
        {137, nullptr, 0, 0, 0},
        {148, "#R", TypeInteger, 0, 0},
        {150, "#T", TypeObject, 0, 0},
        {231, "#G1", TypeList, 0, 0},
        {238, "#G8", TypeList, 0, 0},
        {239, nullptr, 0, 0, 0},
        {240, "#???", TypeCharacter, 0, 0},
    };
    ExpectFields(fields, rows, sizeof rows / sizeof rows[0]);
    // Strictly rising numbers also prove that no number occurs twice.
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_LT(fields[i - 1].number, fields[i].number);
}

TEST(HashVariableClass, ALaterRowReplacesAnEarlierDefinitionOfANumber) {
    // Text 717 long enough to reach 100: the date #E then takes 100 back.
    std::string names;
    // Builds 33 names, V69 to V101, each named after the number it would take, since text 717
    // starts at 69. V100 and V101 therefore land on the numbers of the fifth and sixth letters, E
    // and F, and must give way, while V99 stays.
    for (int i = 69; i <= 101; ++i)
        names += (names.empty() ? "" : "+") + std::string("V") + std::to_string(i);
    FakeTexts() = {{703, "ABCDEFG"}, {717, names}};
    std::vector<BuiltinField> fields = HashVariableFields(FromFakeTexts);
    const Expected rows[] = {
        {99, "#V99", TypeInteger, 0, 0},
        {100, "#E", TypeDateTime, 6, 0},
        {101, "#F", TypeInteger, 0, 0},
    };
    ExpectFields(fields, rows, sizeof rows / sizeof rows[0]);
}

// The field number is the text number less 27000, so 27682 gives field 682. In
// "Types~kEmpty:20:empty:" the name runs from after "~" to the first colon. Without "~" it starts
// at the beginning, as kPlain shows, and without a colon it is empty.
TEST(ConstantClass, NamesAreThePartAfterTheGroupUpToTheColon) {
    FakeTexts() = {{27001, "Types~kEmpty:20:empty:"}, {27002, "Group~NoColon"}, {27003, "kPlain:0:plain:"},
                   {27682, "Last~kLast:1::"}};
    std::vector<BuiltinField> fields = ConstantFields(FromFakeTexts);
    // The count is fixed although only four texts exist: a missing text still yields a constant
    // with an empty name, as row 4 checks.
    ASSERT_EQ(fields.size(), 682u);
    const Expected rows[] = {
        {1, "kEmpty", TypeConstant, 0, 0}, {2, "", TypeConstant, 0, 0},      {3, "kPlain", TypeConstant, 0, 0},
        {4, "", TypeConstant, 0, 0},       {682, "kLast", TypeConstant, 0, 0},
    };
    ExpectFields(fields, rows, sizeof rows / sizeof rows[0]);
}

TEST_F(WithResources, TheClassesFromTheResourceLibrary) {
    std::vector<BuiltinField> fields = HashVariableFields();
    const Expected rows[] = {
        {5, "#5", TypeNumber, 0, 0},
        {61, "#C", TypeInteger, 0, 0},
        {63, "#D", TypeDateTime, 1, 0},
        {64, "#S1", TypeCharacter, 0, 10000000},
        {69, "#SHIFT", TypeInteger, 0, 0},
        {100, "#T", TypeDateTime, 6, 0},
        {101, "#F", TypeInteger, 0, 0},
        {102, "#L", TypeInteger, 0, 0},
        {103, "#LM", TypeInteger, 0, 0},
        {104, "#LN", TypeInteger, 0, 0},
        {109, "#FD", TypeCharacter, 0, 30},
        {113, "#PI", TypeNumber, 15, 0},
        {114, "#DIGITS", TypeInteger, 0, 0},
        {115, "#RADIANS", TypeBoolean, 0, 0},
        {116, "#RATE", TypeNumber, 15, 0},
        {120, "#LSEL", TypeInteger, 0, 0},
        {121, "#FDT", TypeCharacter, 0, 30},
        {126, "#NULL", TypeCharacter, 0, 0},
        {128, "#WINDOWNAME", TypeCharacter, 0, 0},
        {150, "#CURRENTOBJECT", TypeObject, 0, 0},
        {231, "#L1", TypeList, 0, 0},
        {240, "#???", TypeCharacter, 0, 0},
    };
    ExpectFields(fields, rows, sizeof rows / sizeof rows[0]);

    std::vector<BuiltinField> constants = ConstantFields();
    const Expected constantRows[] = {
        {30, "kEmpty", TypeConstant, 0, 0},
        {160, "kPlain", TypeConstant, 0, 0},
        {1, "", TypeConstant, 0, 0},
    };
    ExpectFields(constants, constantRows, sizeof constantRows / sizeof constantRows[0]);

    // The names resolve, case ignored.
    struct Name {
        const char* text;
        // Zero marks a name that must not be found. Both outputs start at zero before the call, so
        // a failed lookup must also leave them at zero.
        int32_t group;
        int16_t field;
    } names[] = {{"#rate", 100, 116}, {"#L1", 100, 231}, {"kBold", 123, 161}, {"#12", 100, 12}, {"#99", 0, 0}};
    for (const Name& n : names) {
        int32_t group = 0;
        int16_t field = 0;
        bool found = FindBuiltinVariableName(reinterpret_cast<const uint8_t*>(n.text),
                                             static_cast<int32_t>(std::string(n.text).size()), group, field);
        EXPECT_EQ(found, n.group != 0) << n.text;
        EXPECT_EQ(group, n.group) << n.text;
        EXPECT_EQ(field, n.field) << n.text;
    }
    // The lookup above reports group 100 for "#" names, yet here the name is asked for under group
    // 101 and is still given. Constants use 123 in both directions.
    CountedText<15> name;
    BuiltinVariableName(101, 114, name);
    EXPECT_EQ(Str(name), "#DIGITS");
    BuiltinVariableName(123, 30, name);
    EXPECT_EQ(Str(name), "kEmpty");

    // The definitions carry the same fields.
    RecordDefinition* definition = BuildHashVariableDefinitions();
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->FieldCount(), 240);
    CountedText<255> fieldName;
    definition->FieldName(116, fieldName);
    EXPECT_EQ(Str(fieldName), "#RATE");
    FieldType type;
    definition->FieldType(116, type);
    EXPECT_EQ(type.valueType, TypeNumber);
    EXPECT_EQ(type.subtype, 15);
    definition->FieldName(239, fieldName);
    EXPECT_EQ(Str(fieldName), "");
    delete definition;
    definition = BuildConstantDefinitions();
    EXPECT_EQ(definition->FieldCount(), 682);
    definition->FieldType(1, type);
    EXPECT_EQ(type.valueType, TypeConstant);
    delete definition;
}

namespace {

// A win.ini with the short date format for the test's length.
class ShortDateFormat {
public:
    // Settings must be initialised while this object lives, because the pattern is found through
    // XDG_CONFIG_HOME, which the constructor points at a temporary folder. The variable belongs to
    // the whole process, so two of these must not overlap in different threads.
    explicit ShortDateFormat(const char* pattern) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/zerva-refs-XXXXXX";
        m_folder = mkdtemp(folder) != nullptr ? folder : "";
        std::string zerva = m_folder + "/zerva";
        mkdir(zerva.c_str(), 0755);
        m_file = zerva + "/win.ini";
        FILE* file = std::fopen(m_file.c_str(), "w");
        std::fprintf(file, "[intl]\nsShortDate=%s\n", pattern);
        std::fclose(file);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Remembers whether the variable was set at all, so that the destructor can tell an unset
        // variable from an empty one. The old value is copied before setenv, which may invalidate
        // the pointer from getenv.
        m_hadOld = old != nullptr;
        m_old = m_hadOld ? old : "";
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    ~ShortDateFormat() {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // rmdir removes only empty folders, hence the order from the inside out: file, subfolder,
        // then the temporary folder.
        std::remove(m_file.c_str());
        rmdir((m_folder + "/zerva").c_str());
        rmdir(m_folder.c_str());
    }

private:
    std::string m_folder;
    std::string m_file;
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST(SystemVariables, StartingValuesFollowTheShortDateFormat) {
    // An empty text 707 makes the first format follow the system's short date. The order of day
    // and month there also picks the third format: 680 when the day comes first, 681 when the
    // month does.
    FakeTexts() = {{707, ""}, {708, "SECOND"}, {680, "DAY FIRST"}, {681, "MONTH FIRST"}};
    struct Case {
        const char* pattern;
        const char* first;
        const char* third;
    } cases[] = {{"dd.MM.yyyy", "D m Y", "DAY FIRST"}, {"M/d/yy", "m D Y", "MONTH FIRST"}};
    for (const Case& c : cases) {
        // Must be declared before the settings are initialised, and lives until the end of this
        // pass.
        ShortDateFormat format(c.pattern);
        SystemVariableSettings settings;
        InitSystemVariableSettings(settings, FromFakeTexts);
        EXPECT_EQ(Str(settings.formats[0]), c.first) << c.pattern;
        EXPECT_EQ(Str(settings.formats[1]), "SECOND");
        EXPECT_EQ(Str(settings.formats[2]), c.third) << c.pattern;
        EXPECT_EQ(settings.number, 12);
        EXPECT_EQ(settings.flag, 0);
        EXPECT_DOUBLE_EQ(settings.floating, 0.05);
    }
    // A text 707 that is not empty wins over the short date. No win.ini is set up here any more,
    // so only the first format is checked; the third would depend on the machine.
    FakeTexts()[707] = "Y-M-D";
    SystemVariableSettings settings;
    InitSystemVariableSettings(settings, FromFakeTexts);
    EXPECT_EQ(Str(settings.formats[0]), "Y-M-D");
}

TEST(SystemVariables, WritesAreKeptWithinTheirLimits) {
    SystemVariableSettings settings;
    settings.floating = 0.05;
    struct Digits {
        int32_t written;
        int16_t kept;
    } digits[] = {{25, 20}, {-30, -20}, {7, 7}, {20, 20}, {-20, -20}};
    // Digits outside -20 to 20 are moved to the nearer limit, so 25 is kept as 20 and -30 as -20.
    for (const Digits& d : digits) {
        ValueCell value;
        value.SetInteger(d.written);
        EXPECT_TRUE(SetSystemVariable(settings, nullptr, 114, value));
        EXPECT_EQ(settings.number, d.kept) << d.written;
    }
    struct Rate {
        double written;
        double kept;
    } rates[] = {{150, 0.05}, {99.5, 99.5}, {100, 99.5}, {-1, 99.5}, {-0.5, -0.5}};
    // Unlike the digits, a rate out of range is dropped and the former one stays, though the call
    // still returns true. The rows therefore depend on their order: 150 leaves the starting 0.05,
    // 99.5 is taken, 100 and -1 both leave 99.5, and -0.5 is taken.
    for (const Rate& r : rates) {
        ValueCell value;
        value.SetNumber(r.written, 2);
        EXPECT_TRUE(SetSystemVariable(settings, nullptr, 116, value));
        EXPECT_DOUBLE_EQ(settings.floating, r.kept) << r.written;
    }
    ValueCell flag;
    // A boolean made from 2 ends as flag 1, and a plain integer is accepted for the flag too.
    flag.SetBoolean(2, 0);
    EXPECT_TRUE(SetSystemVariable(settings, nullptr, 115, flag));
    EXPECT_EQ(settings.flag, 1);
    flag.SetInteger(0);
    EXPECT_TRUE(SetSystemVariable(settings, nullptr, 115, flag));
    EXPECT_EQ(settings.flag, 0);

    // Numbers that the record buffer keeps are not taken.
    ValueCell text;
    text.SetData(TypeCharacter, "x", 1, 0);
    for (int16_t number : {64, 122, 123, 150, 231})
        EXPECT_FALSE(SetSystemVariable(settings, nullptr, number, text)) << number;
    ValueCell read;
    // False tells the caller that the value has to come from elsewhere. The list numbers are tried
    // at both ends, 231 for writing and 238 for reading.
    for (int16_t number : {64, 122, 123, 150, 238})
        EXPECT_FALSE(GetSystemVariable(settings, nullptr, number, 127, 255, read)) << number;

    ASSERT_TRUE(GetSystemVariable(settings, nullptr, 114, 127, 255, read));
    EXPECT_EQ(read.Type(), TypeInteger);
    // -20 is what the last row of the digits table left behind.
    EXPECT_EQ(read.GetInteger(), -20);
    ASSERT_TRUE(GetSystemVariable(settings, nullptr, 116, 127, 255, read));
    EXPECT_EQ(read.Type(), TypeNumber);
}

TEST(SystemVariables, TheInstalledSettingsAreWhatValuesRead) {
    SystemVariableSettings settings;
    settings.formats[0].SetText("D.M.Y");
    settings.formats[1].SetText("D.M.Y H:N");
    settings.formats[2].SetText("Y");
    // From here on the shared value defaults work with this local object, so it has to be
    // uninstalled before the test returns.
    InstallSystemVariableSettings(&settings);
    ValueCell value;
    value.SetData(TypeCharacter, "M/D/Y", 5, 0);
    // Number 109 stands for the first format, so the write must show both in the settings and in
    // what DefaultDateFormat gives for 0.
    EXPECT_TRUE(SetSystemVariable(settings, nullptr, 109, value));
    EXPECT_EQ(Str(settings.formats[0]), "M/D/Y");
    CountedText<80> format;
    DefaultDateFormat(0, format);
    EXPECT_EQ(Str(format), "M/D/Y");
    value.SetInteger(5);
    SetSystemVariable(settings, nullptr, 114, value);
    // Writing the digits also reaches the shared defaults, not only the settings object.
    EXPECT_EQ(ValueDefaults().significantDigits, 5);
    // Puts the process-wide state back for later tests. The checks above are all EXPECTs, so a
    // failed one does not skip this.
    InstallSystemVariableSettings(nullptr);
    ValueDefaults().defaultDateFormatsSet = false;
    ValueDefaults().significantDigits = 12;
}

// With only two letters, the fields from the third letter on keep their number and type but get a
// wholly empty name. Number 64 must not become "#1", which would clash with field 1. Number 240
// does not depend on the letters.
TEST(HashVariableClass, LettersThatTheTextLacksNameNothing) {
    FakeTexts() = {{703, "AB"}};
    std::vector<BuiltinField> fields = HashVariableFields(FromFakeTexts);
    const Expected rows[] = {
        {62, "#B", TypeInteger, 0, 0},
        {63, "", TypeDateTime, 1, 0},
        {64, "", TypeCharacter, 0, 10000000},
        {231, "", TypeList, 0, 0},
        {240, "#???", TypeCharacter, 0, 0},
    };
    ExpectFields(fields, rows, sizeof rows / sizeof rows[0]);
}
