// Search tests: a data file with three file classes, a calculation builder
// for the stored form the search code scans, and a small evaluator of that
// form installed for the tests (the method language's evaluator does not
// exist yet).
//
//   People   (group 7)    Name (text 30, indexed), Age (integer, indexed),
//                         Note (text 40, no index), Number (record number)
//   Parents  (group 300)  Name (text 30, indexed), Number
//   Children (group 301)  Name (text 30, indexed), Number; connected to
//                         Parents (connection 1, with its index)
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "tests/data/data_management_fixture.h"
#include "tests/support/record_definition_builder.h"

// Gives search tests their data file, their classes and a way to run calculations. A test spells a
// calculation as bytes with the builder and hands them to the search code as a token's value. The
// evaluator installed by the fixture then reads such bytes back, fetching referenced fields from
// the session at that moment. Records go the other way: values are set in a class's buffer,
// written as a new record, then committed. The fixture's setup has to run first, because the
// helpers depend on the session, address and classes it prepares.
inline Library* SearchTestLibrary() {
    // Only the address of this char matters, as an identity to compare; nothing may read it as a
    // real Library. Because the function is inline, all files that include it share one static and
    // so get the same pointer.
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Stored calculation bytes, written by hand.
class Calc {
public:
    // The encoder reports how many of the 8 bytes it used, and only those are appended, so the
    // zero padding never enters the calculation.
    Calc& Ref(const VariableReference& reference) {
        uint8_t token[8] = {};
        int32_t length = 0;
        reference.EncodeToken(8, token, length);
        m_bytes.insert(m_bytes.end(), token, token + length);
        return *this;
    }
    // Digits are stored as plain characters without a terminator or separator: Num("1").Num("2")
    // gives the same bytes as Num("12"), so an operator has to stand between two numbers.
    Calc& Num(const char* digits) {
        m_bytes.insert(m_bytes.end(), digits, digits + std::strlen(digits));
        return *this;
    }
    // The text is copied between two quote bytes without escaping, so Text("ann") adds five bytes.
    // Keep quotes out of the text itself.
    Calc& Text(const char* text) {
        m_bytes.push_back('"');
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text));
        m_bytes.push_back('"');
        return *this;
    }
    Calc& Op(uint8_t op) {
        m_bytes.push_back(op);
        return *this;
    }
    // The other calculation's bytes are joined as they are, with no brackets around them. Adding
    // "a or b" and then "and c" is therefore read as "a or (b and c)"; add bracket codes with Op
    // to keep the group together.
    Calc& Add(const Calc& other) {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The calculation as the value of a search token.
    void Into(ValueCell& out) const {
        out.SetData(TypeBinary, m_bytes.data(), static_cast<int32_t>(m_bytes.size()), 0);
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Evaluates the stored form of Calc: numbers, quoted texts, references,
// brackets, "not" brackets, comparisons and the two connectives.
class TestCalculations : public SearchCalculations {
public:
    // Parses and computes in one pass by recursive descent, starting at Or, the connective that
    // binds loosest. The position and input live in members, so one object handles one calculation
    // at a time, and the bytes are borrowed only for the call.
    void EvaluateParameter(DataSession* session, const ItemAddress& scope, int16_t, const uint8_t* bytes,
                           int32_t length, int32_t type, uint8_t subtype, ValueCell& out) override {
        // Counts calls, including those made through EvaluateAndAssign, so a test can compare the
        // count before and after a step to see whether a calculation ran again.
        ++evaluations;
        m_session = session;
        m_scope = scope;
        m_bytes = bytes;
        m_length = length;
        m_at = 0;
        Or(out);
        // Type 127 leaves the result in whatever type the calculation produced; subtype 255 is
        // turned into 0 for the conversion.
        if (type != 127)
            out.ConvertTo(type, subtype == 255 ? 0 : subtype);
    }
    // Evaluates with 127 and 255 so that the value reaches the session unconverted. It adds one to
    // the evaluation count and always answers 0.
    int16_t EvaluateAndAssign(DataSession* session, const ItemAddress& scope, VariableReference& target,
                              int16_t kind, const uint8_t* bytes, int32_t length) override {
        FullValueCell value;
        EvaluateParameter(session, scope, kind, bytes, length, 127, 255, value);
        session->SetValue(target, value);
        return 0;
    }
    int evaluations = 0;

private:
    static void Boolean(ValueCell& out, bool on) { out.SetInteger(on ? 1 : 0); }
    static bool Truth(ValueCell& value) {
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(number, decimals, ok);
        return number != 0;
    }
    // Folds operands from left to right into out. With no connective present, out keeps the
    // operand's own value and type: a lone 20 stays 20 and does not become 1.
    void Or(ValueCell& out) {
        And(out);
        while (m_at < m_length && m_bytes[m_at] == CalculationOr) {
            ++m_at;
            // The right side is parsed before the truth test, even when the left already decides
            // the result, because parsing is what moves m_at past its bytes.
            FullValueCell right;
            And(right);
            Boolean(out, Truth(out) || Truth(right));
        }
    }
    // Called by Or for each operand, which makes "and" bind tighter. For "1 or 0 and 0", Or takes
    // 1, then this yields 0 for the rest, and the result is 1; plain left-to-right reading would
    // give 0.
    void And(ValueCell& out) {
        Compare(out);
        while (m_at < m_length && m_bytes[m_at] == CalculationAnd) {
            ++m_at;
            FullValueCell right;
            Compare(right);
            Boolean(out, Truth(out) && Truth(right));
        }
    }
    // Takes at most one comparison. In "1 < 2 < 3" the second operator matches neither this level
    // again nor the connectives, so evaluation stops there with the result of "1 < 2". The range
    // test relies on the comparison codes lying together.
    void Compare(ValueCell& out) {
        Primary(out);
        if (m_at < m_length && m_bytes[m_at] >= CalculationGreater &&
            m_bytes[m_at] <= CalculationLessOrEqual) {
            uint8_t op = m_bytes[m_at++];
            FullValueCell right;
            Primary(right);
            // When just one side is text, the other is converted to text, so 20 against "20" is
            // compared as text and not as numbers.
            if (out.Type() == TypeCharacter && right.Type() != TypeCharacter)
                right.ConvertTo(TypeCharacter, 0);
            else if (right.Type() == TypeCharacter && out.Type() != TypeCharacter)
                out.ConvertTo(right.Type(), 0);
            int c = out.Compare(right);
            bool result = op == CalculationGreater          ? c > 0
                          : op == CalculationLess           ? c < 0
                          : op == CalculationNotEqual       ? c != 0
                          : op == CalculationEqual          ? c == 0
                          : op == CalculationGreaterOrEqual ? c >= 0
                                                            : c <= 0;
            Boolean(out, result);
        }
    }
    // Reads one operand and leaves m_at just past it. At the end of the bytes it answers an empty
    // value, so an operator with nothing after it still gets a right side.
    void Primary(ValueCell& out) {
        if (m_at >= m_length) {
            out.SetEmpty();
            return;
        }
        uint8_t byte = m_bytes[m_at];
        int32_t end = CalculationElementEnd(m_bytes, m_length, m_at);
        if (byte == '"') {
            // Skips the opening quote and drops both quotes from the length. For "ann" at position
            // 0, end is 5, so 5 - 0 - 2 = 3 characters are taken from position 1.
            std::string text(reinterpret_cast<const char*>(m_bytes + m_at + 1),
                             static_cast<size_t>(end - m_at - 2));
            out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        } else if ((byte >= '0' && byte <= '9') || byte == '.') {
            std::string digits(reinterpret_cast<const char*>(m_bytes + m_at),
                               static_cast<size_t>(end - m_at));
            out.SetNumber(std::stod(digits), 0);
        } else if (byte >= CalculationFirstReference) {
            VariableReference reference;
            reference.Init();
            // Passed to the decoder as the limit of the bytes; it is not read back, since the
            // position advances by end below.
            int32_t tokenEnd = m_length;
            reference.DecodeToken(m_scope, m_bytes, m_at, tokenEnd);
            m_session->GetValue(reference, 127, 255, out);
            reference.Clear();
        } else if (byte == FunctionConditionText || byte == FunctionConditionTextOf) {
            // The condition text functions answer their argument's text.
            m_at = end;
            // The argument is a whole calculation, so parsing restarts at the loosest level. It
            // stops at the closing bracket because no level treats that byte as an operator.
            Or(out);
            if (m_at < m_length && m_bytes[m_at] == CalculationCloseBracket)
                ++m_at;
            out.ConvertTo(TypeCharacter, 0);
            // Returns here because m_at already stands beyond the argument; the assignment at the
            // bottom would move it back to the argument's start.
            return;
        } else if (byte == CalculationOpenBracket || byte == CalculationNegatingBracket) {
            m_at = end;
            Or(out);
            if (m_at < m_length && m_bytes[m_at] == CalculationCloseBracket)
                ++m_at;
            // The negation applies to the finished group, after its closing bracket is consumed,
            // and turns any nonzero number into 0 and zero into 1.
            if (byte == CalculationNegatingBracket)
                Boolean(out, !Truth(out));
            return;
        }
        m_at = end;
    }

    DataSession* m_session = nullptr;
    ItemAddress m_scope;
    const uint8_t* m_bytes = nullptr;
    int32_t m_length = 0;
    int32_t m_at = 0;
};

class SearchTest : public DataManagementTest {
protected:
    static constexpr int32_t People = 7;
    static constexpr int32_t Parents = 300;
    static constexpr int32_t Children = 301;
    // Field 1 is the name in all three classes, so this constant also serves Parents and Children;
    // Age and Note exist in People only.
    static constexpr int16_t Name = 1;
    static constexpr int16_t Age = 2;
    static constexpr int16_t Note = 3;

    void SetUp() override {
        DataManagementTest::SetUp();
        m_context = CurrentDataContext();
        m_session = MainDataSession();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("SEARCH.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("SEARCH.DF1"), &folder, false, false, false, nullptr),
                  0);
        // Has to be set before the classes are defined, since each is registered under this
        // address and Field builds its references from it.
        m_address.m_library = SearchTestLibrary();

        RecordDefinition* people = NewDefinition({{"Name", 21, 30}, {"Age", 26, 0}, {"Note", 21, 40}});
        // The last argument is the field number of the record number, which follows the listed
        // fields: 4 after three fields here, 2 after the single field of the other classes.
        AddIndex(people, 1, Name, 30, 4);
        AddIndex(people, 2, Age, 0, 4);
        DefineClass(People, "People", people);

        RecordDefinition* parents = NewDefinition({{"Name", 21, 30}});
        AddIndex(parents, 1, Name, 30, 2);
        DefineClass(Parents, "Parents", parents);

        RecordDefinition* children = NewDefinition({{"Name", 21, 30}});
        AddIndex(children, 1, Name, 30, 2);
        children->AddNameToBlock(String255("Parents"), true, false);
        DefineClass(Children, "Children", children);
    }
    // Ends an update the test left open, passing false where Commit passes true, and does so
    // before the base class takes down what the session works with.
    void TearDown() override {
        m_session->EndUpdate(false, false, false);
        DataManagementTest::TearDown();
    }

    using FieldSpec = test_records::FieldSpec;
    // The fields, then a record-number field after them.
    static RecordDefinition* NewDefinition(std::initializer_list<FieldSpec> fields) {
        return test_records::NewDefinition(fields, true, "Number");
    }
    // Index n over the field, followed by the record number (not unique).
    static void AddIndex(RecordDefinition* definition, int16_t n, int16_t field, uint8_t length,
                         int16_t numberField) {
        test_records::AddIndex(definition, n, field, length, numberField);
    }
    // Naming the class comes first because the entry looked up next is used without a null check.
    // A failed assertion returns only from this helper, and the caller continues.
    void DefineClass(int32_t group, const char* name, RecordDefinition* definition) {
        SetFileClassName(m_address, group, String255(name), false);
        m_context->FindFileClassEntry(m_address, group)->SetDefinitions(definition);
        ASSERT_TRUE(SetFileClassDataFile(m_address, group, m_link, 0));
    }

    VariableReference Field(int32_t group, int16_t field) const {
        return test_records::FieldReference(m_address, group, field);
    }
    void SetText(int32_t group, int16_t field, const std::string& text) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        m_session->SetValue(reference, value);
    }
    void SetInteger(int32_t group, int16_t field, int32_t number) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetInteger(number);
        m_session->SetValue(reference, value);
    }
    // Asks the session for text whatever the field's type, and copies the bytes into a string
    // before the local value holding them goes away.
    std::string Text(int32_t group, int16_t field) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        m_session->GetValue(reference, TypeCharacter, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    int32_t Integer(int32_t group, int16_t field) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        m_session->GetValue(reference, TypeInteger, 0, value);
        return value.GetInteger();
    }
    // Writes a new record of the class from the buffer's values.
    void Write(int32_t group) {
        // Field 1 merely identifies the class whose buffer is written.
        VariableReference reference = Field(group, 1);
        ASSERT_EQ(m_session->WriteRecords(true, &reference, true), 0);
    }
    void Commit() { ASSERT_EQ(m_session->EndUpdate(true, false, false), 0); }
    // Sets all three fields so that nothing from the previous person remains in the buffer. It
    // writes but does not commit, so several people can share one update and the caller ends it
    // with Commit.
    void AddPerson(const std::string& name, int32_t age, const std::string& note) {
        SetText(People, Name, name);
        SetInteger(People, Age, age);
        SetText(People, Note, note);
        Write(People);
    }
    ListObject* Buffer(int32_t group) {
        ListObject* buffer = nullptr;
        m_session->GetRecordBuffer(m_address, nullptr, group, buffer, false, false, false);
        return buffer;
    }
    // Every key of the class's buffer built (none left pending) and the one
    // its record gives; at least that many keys.
    void ExpectKeysAsBuilt(int32_t group, int minimumKeys) {
        // Each key is rebuilt from the buffer's present values and compared with the stored one,
        // so a key left over from earlier values shows up as a difference.
        ListObject* buffer = Buffer(group);
        ASSERT_NE(buffer, nullptr);
        int keys = 0;
        for (IndexNode* node = FirstKey(*buffer); node != nullptr; node = node->next, ++keys) {
            std::vector<uint8_t> built;
            BuildRowKey(node->cursor, *buffer, built, false);
            EXPECT_FALSE(node->pending) << group << " index " << node->cursor->FirstFieldNumber();
            EXPECT_EQ(node->key, built) << group << " index " << node->cursor->FirstFieldNumber();
        }
        // Without this minimum, a buffer with no keys would pass, as the loop would check nothing.
        EXPECT_GE(keys, minimumKeys) << group;
    }

    // Search tokens.
    void Token(MemoryBlock& block, int32_t code, const VariableReference* reference = nullptr,
               ValueCell* value = nullptr, bool split = false, int16_t kind = SearchValueConstant,
               int16_t expected = 0) {
        // A test of a refused token passes the error code it expects; the default of 0 demands
        // success.
        EXPECT_EQ(AddSearchToken(m_session, block, code, reference, value, split, kind), expected) << code;
    }
    void TextLeaf(MemoryBlock& block, int32_t code, int32_t group, int16_t field, const std::string& text) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        Token(block, code, &reference, &value);
    }
    void IntegerLeaf(MemoryBlock& block, int32_t code, int32_t group, int16_t field, int32_t number) {
        VariableReference reference = Field(group, field);
        FullValueCell value;
        value.SetInteger(number);
        Token(block, code, &reference, &value);
    }

    // A class kept only in memory: its fields are stable while a search runs.
    VariableReference MemoryField(int16_t field = 1) {
        // May be called repeatedly: the definitions are set only the first time, so fields 1 and 2
        // can be requested in turn from the same class. Each call resets the requested field to 0,
        // so set its test value afterwards.
        SetFileClassName(m_address, 8, String255("Notes"), false);
        FileClassEntry* entry = m_context->FindFileClassEntry(m_address, 8);
        if (entry->m_definitions == nullptr)
            entry->SetDefinitions(NewDefinition({{"Count", 26, 0}, {"Other", 26, 0}}));
        EXPECT_EQ(m_session->SetStorageMode(m_address, 8, StorageModeMemory, false), 0);
        SetInteger(8, field, 0);
        // Starts at -1 so that the comparison below shows the call really filled in the mode.
        int32_t mode = -1;
        EXPECT_TRUE(m_session->GetStorageMode(m_address, 8, mode));
        EXPECT_EQ(mode, StorageModeMemory);
        return Field(8, field);
    }
    // Calculations that name a memory field stay live while the switch is
    // set.
    void KeepLive(MemoryBlock& block) {
        SearchBlock search;
        ASSERT_EQ(SearchBlock::Open(block, search), 0);
        search.SetKeepCalculationsLive(true);
    }

    TestCalculations m_calculations;
    // Declared after m_calculations because it holds a pointer to it: members are destroyed in
    // reverse order, so the install goes before the evaluator does. Both exist before SetUp runs.
    SearchCalculationsInstall m_install{&m_calculations};
    DataContext* m_context = nullptr;
    DataSession* m_session = nullptr;
    // Filled when SetUp opens the data file; DefineClass then ties each class to it.
    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
};
