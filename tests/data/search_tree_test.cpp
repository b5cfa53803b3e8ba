// Search conditions: building the tree from tokens, negation, splitting of
// calculations, and testing the current records.

#include <gtest/gtest.h>

#include <string>

#include "core/memory/fatal_error.h"
#include "tests/data/search_fixture.h"

namespace {

// A test usually feeds tokens to a MemoryBlock, closes the tree with SearchFinish, looks at it
// through Shape or LeafAt or runs it with Test, and then frees the block. The helpers open the
// block afresh on each call, so they see whatever the last token left in it.
class SearchTreeTest : public SearchTest {
protected:
    // The tree as text: a leaf is its code ("!" before a negated one), an
    // inner node AND(...), OR(...) or P(...).
    std::string Shape(MemoryBlock& block) {
        // The open is checked with EXPECT and not ASSERT because a fatal gtest assertion can only
        // be used in a function that returns void.
        SearchBlock search;
        EXPECT_EQ(SearchBlock::Open(block, search), 0);
        return Shape(search, search.Root());
    }
    // Nodes refer to each other by offsets into the block, so the walk recurses on offsets and
    // asks Node for each one. A P node over an OR of the leaves 14 and 13 comes out as
    // "P(OR(14,13))".
    std::string Shape(SearchBlock& search, int32_t offset) {
        SearchNode* node = search.Node(offset);
        if (node == nullptr)
            return "-";
        // Only the code of a leaf is shown, not its field or value. Two leaves on different fields
        // with the same code look alike, so tests that care about the rest use LeafAt.
        if (node->IsLeaf())
            return (node->negated ? "!" : "") + std::to_string(node->code);
        // Every inner code other than AND and OR prints as P, so the text doesn't tell one such
        // code from another.
        std::string name = node->code == SearchAnd ? "AND" : node->code == SearchOr ? "OR" : "P";
        std::string text = name + "(" + Shape(search, node->firstOperand);
        // Offset 0 stands for no second operand, as in a P node around a single child. It prints
        // without a comma instead of as "-".
        if (node->secondOperand != 0)
            text += "," + Shape(search, node->secondOperand);
        return text + ")";
    }
    // Finds a leaf by its running number along the list of nodes, not along the tree, so it also
    // works before SearchFinish. In these tests the first leaf after a reset has number 2. The
    // pointer is used after the local SearchBlock is gone; look the leaf up again after adding
    // tokens or resetting, as the tests do.
    SearchNode* LeafAt(MemoryBlock& block, int32_t number) {
        SearchBlock search;
        SearchBlock::Open(block, search);
        for (int32_t at = search.FirstNode(); at != 0; at = search.Node(at)->next)
            if (search.Node(at)->number == number)
                return search.Node(at);
        return nullptr;
    }
    // Gives 0 when the condition holds for the current records and 1 when it doesn't, which is the
    // reverse of a truth value.
    int16_t Test(MemoryBlock& block) { return TestSearchCondition(m_session, block); }
    // Adds a calculation as a condition in its own right. The scope names no file class and no
    // field, so the leaf belongs to no class from the start. With split set the calculation may be
    // broken up into field comparisons; without it, it stays one leaf.
    void Calculation(MemoryBlock& block, const Calc& calc, bool split = true) {
        FullValueCell value;
        calc.Into(value);
        VariableReference scope = Field(GroupUnset, 0);
        Token(block, SearchCalculationTrue, &scope, &value, split, SearchValueCalculation);
    }
};

// Feeds each list of codes one token at a time and notes where the first error appears. AND binds
// tighter than OR, and equal connectives group to the left. The plain groups leave no P node in
// the shape, unlike the negated groups and split calculations further down.
TEST_F(SearchTreeTest, ConnectivesGroupAsTheyReadAndMalformedSequencesGive1230) {
    struct Case {
        const char* name;
        // In the table 40 is AND, 41 is OR, 43 opens a group and 45 closes it. 46 wraps what has
        // been entered so far in a group, which the 45 after it closes.
        std::vector<int32_t> tokens; // 20: a leaf
        std::string shape;           // after finish; empty when a token fails
        // -1 marks a sequence that must succeed. An index equal to the number of tokens means the
        // finish token: {43, 20} fails at 2 because the group is still open there.
        int failing;                 // the index of the token that fails with 1230
    };
    const Case cases[] = {
        {"a OR b AND c", {20, 41, 20, 40, 20}, "OR(20,AND(20,20))", -1},
        {"a AND b OR c", {20, 40, 20, 41, 20}, "OR(AND(20,20),20)", -1},
        {"a AND b AND c", {20, 40, 20, 40, 20}, "AND(AND(20,20),20)", -1},
        {"(a OR b) AND c", {43, 20, 41, 20, 45, 40, 20}, "AND(OR(20,20),20)", -1},
        {"wrap then OR", {20, 40, 20, 46, 45, 41, 20}, "OR(AND(20,20),20)", -1},
        {"nothing", {}, "", 0},
        {"connective first", {40}, "", 0},
        {"two leaves", {20, 20}, "", 1},
        {"close unopened", {20, 45}, "", 1},
        {"group left open", {43, 20}, "", 2},
        {"leaf after complete", {20, 40, 20, 20}, "", 3},
        {"dangling connective", {20, 40}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock block;
        Token(block, SearchReset);
        int16_t failed = 0;
        size_t n = 0;
        // The loop stops at the first failure, but ++n has run by then, so the failing index is n
        // - 1. For {20, 20} the second leaf fails at n = 1, n becomes 2, and 2 - 1 gives the
        // expected 1.
        for (; n < c.tokens.size() && failed == 0; ++n) {
            if (c.tokens[n] == 20) {
                VariableReference name = Field(People, Name);
                FullValueCell value;
                value.SetData(TypeCharacter, "x", 1, 0);
                failed = AddSearchToken(m_session, block, 20, &name, &value, false, SearchValueConstant);
            } else {
                failed = AddSearchToken(m_session, block, c.tokens[n], nullptr, nullptr, false,
                                        SearchValueConstant);
            }
        }
        // Finish is sent only if all tokens were accepted, and it counts as one more token. For
        // {20, 40} n is 2 after the loop and 3 after finish, so the failing index is 2.
        if (failed == 0) {
            failed =
                AddSearchToken(m_session, block, SearchFinish, nullptr, nullptr, false, SearchValueConstant);
            ++n;
        }
        if (c.failing < 0) {
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(Shape(block), c.shape);
        } else {
            EXPECT_EQ(failed, MalformedSearch);
            EXPECT_EQ(static_cast<int>(n) - 1, c.failing < static_cast<int>(c.tokens.size())
                                                   ? c.failing
                                                   : static_cast<int>(c.tokens.size()));
        }
        // The block is freed after a refused token as well, since the nodes accepted before it are
        // still there.
        FreeSearchCondition(m_session, block);
    }
}

// Negation is pushed down to the leaves: AND and OR change places, and a comparison turns into its
// opposite code where there is one.
TEST_F(SearchTreeTest, ANegatedGroupBecomesTheOrOfThePartnersAndPartnerlessLeavesKeepTheirNegation) {
    MemoryBlock block;
    Token(block, SearchReset);
    Token(block, SearchOpenNegatedGroup);
    TextLeaf(block, SearchEqual, People, Name, "a");
    Token(block, SearchAnd);
    IntegerLeaf(block, SearchGreater, People, Age, 2);
    Token(block, SearchCloseGroup);
    Token(block, SearchFinish);
    // not (name = "a" and age > 2) reads as name not equal (14) or age at most 2 (13). The group
    // itself stays as the P node.
    EXPECT_EQ(Shape(block), "P(OR(14,13))");
    FreeSearchCondition(m_session, block);

    // Double negation cancels; a leaf without partner keeps the negation.
    Token(block, SearchReset);
    // The same block is used again after being freed; the reset makes it ready for a new tree.
    Token(block, SearchOpenNegatedGroup);
    Token(block, SearchOpenNegatedGroup);
    TextLeaf(block, SearchEqual, People, Name, "a");
    Token(block, SearchCloseGroup);
    Token(block, SearchOr);
    TextLeaf(block, SearchContains, People, Note, "b");
    Token(block, SearchCloseGroup);
    Token(block, SearchFinish);
    // The equality is negated twice and so is 20 again, inside its own P. The OR between the two
    // has become AND. Contains (23) has no opposite code, so it carries the negated flag and
    // prints as "!23".
    EXPECT_EQ(Shape(block), "P(AND(P(20),!23))");
    FreeSearchCondition(m_session, block);
}

// Adds leaves joined by AND until a token is refused, then checks that the block is still whole,
// lies within its limits and can be freed.
TEST_F(SearchTreeTest, The1024thNodeFailsWith1229) {
    MemoryBlock block;
    Token(block, SearchReset);
    int16_t result = 0;
    int tokens = 0;
    // The cap of 5000 rounds only ends the loop if the limit never takes effect. Either token of a
    // round may be the one refused, so both results end up in the same variable.
    while (result == 0 && tokens < 5000) {
        VariableReference age = Field(People, Age);
        FullValueCell value;
        value.SetInteger(tokens);
        result = AddSearchToken(m_session, block, SearchEqual, &age, &value, false, SearchValueConstant);
        if (result == 0)
            result =
                AddSearchToken(m_session, block, SearchAnd, nullptr, nullptr, false, SearchValueConstant);
        ++tokens;
    }
    EXPECT_EQ(result, TooManySearchNodes);
    SearchBlock search;
    ASSERT_EQ(SearchBlock::Open(block, search), 0);
    // The refused token adds nothing: the count stands exactly at the limit, and the nodes before
    // it can still be walked.
    EXPECT_EQ(search.NodeCount(), SearchNodeLimit);
    // No node straddles a 64 KB boundary of the block.
    for (int32_t at = search.FirstNode(); at != 0; at = search.Node(at)->next) {
        // The value follows directly after the node, so this is the offset of the last byte in
        // use. With 64 KB segments a node ending at 65535 is still in segment 0, while one ending
        // at 65536 would reach into segment 1 and fail the comparison.
        int32_t end = at + static_cast<int32_t>(sizeof(SearchNode)) + search.Node(at)->valueLength - 1;
        EXPECT_EQ(at / SearchSegmentSize, end / SearchSegmentSize);
    }
    // Without a block longer than one segment the loop above would prove nothing, as no node could
    // have met a boundary.
    EXPECT_GT(block.Length(), SearchSegmentSize);
    FreeSearchCondition(m_session, block);
    EXPECT_FALSE(block.HasMemory());
}

// A connection leaf is about two file classes, not about a field and a value, so the token's field
// and value are reduced to their classes.
TEST_F(SearchTreeTest, ConnectionCodesKeepOnlyTheClassAndTheOtherClassNoValue) {
    MemoryBlock block;
    Token(block, SearchReset);
    VariableReference child = Field(Children, Name);
    FullValueCell group;
    uint8_t code[4] = {0, 0, 0x01, 0x2C}; // 300, the whole code
    group.SetData(TypeCharacter, code, 4, 0);
    Token(block, SearchConnectedFrom, &child, &group, false, SearchValueGroupCode);
    Token(block, SearchFinish);
    SearchNode* node = LeafAt(block, 2);
    ASSERT_NE(node, nullptr);
    // The four bytes serve only to find the other class, which ends up in otherFileClass. No byte
    // of them is kept as a value, and the kind goes from group code back to constant.
    EXPECT_EQ(node->valueLength, 0);
    // The field number of the child reference is dropped to 0 while its class stays.
    EXPECT_EQ(node->reference.m_field, 0);
    EXPECT_EQ(node->reference.m_group, Children);
    EXPECT_EQ(node->otherFileClass, Parents);
    EXPECT_EQ(node->valueKind, SearchValueConstant);
    FreeSearchCondition(m_session, block);
}

// A calculation made of comparisons joined by AND or OR becomes a tree of ordinary leaves under
// one P node. A part that isn't about a data file field stays a calculation leaf.
TEST_F(SearchTreeTest, SplitCalculationsBecomeComparisonsOnDataFileFields) {
    VariableReference age = Field(People, Age);
    VariableReference name = Field(People, Name);
    // A field in memory belongs to no data file, so "count > 5" can't become a field comparison
    // and shows up as code 31 in the second case.
    VariableReference count = MemoryField();
    struct Case {
        const char* name;
        Calc calc;
        std::string shape;
    };
    // The field always ends up on the left: "5 < age" is turned round into age greater than 5
    // (10), and "2 >= age" into age at most 2 (13). Plain brackets leave no trace, and the
    // negating bracket turns equal (20) into not equal (14).
    const Case cases[] = {
        {"age > 5 & name = text",
         Calc()
             .Ref(age)
             .Op(CalculationGreater)
             .Num("5")
             .Op(CalculationAnd)
             .Ref(name)
             .Op(CalculationEqual)
             .Text("abc"),
         "P(AND(10,20))"},
        {"count > 5 & name = text",
         Calc()
             .Ref(count)
             .Op(CalculationGreater)
             .Num("5")
             .Op(CalculationAnd)
             .Ref(name)
             .Op(CalculationEqual)
             .Text("abc"),
         "P(AND(31,20))"},
        {"5 < age", Calc().Num("5").Op(CalculationLess).Ref(age), "P(10)"},
        {"(age = 1)",
         Calc().Op(CalculationOpenBracket).Ref(age).Op(CalculationEqual).Num("1").Op(CalculationCloseBracket),
         "P(20)"},
        {"not(age = 1)",
         Calc()
             .Op(CalculationNegatingBracket)
             .Ref(age)
             .Op(CalculationEqual)
             .Num("1")
             .Op(CalculationCloseBracket),
         "P(14)"},
        {"age >= 1 | 2 >= age",
         Calc()
             .Ref(age)
             .Op(CalculationGreaterOrEqual)
             .Num("1")
             .Op(CalculationOr)
             .Num("2")
             .Op(CalculationGreaterOrEqual)
             .Ref(age),
         "P(OR(11,13))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock block;
        Token(block, SearchReset);
        Calculation(block, c.calc);
        Token(block, SearchFinish);
        EXPECT_EQ(Shape(block), c.shape);
        FreeSearchCondition(m_session, block);
    }
    // A condition text worked out at building time replaces its call and is
    // split in turn; a text already in stored form begins with byte 1.
    {
        // This inner calculation is the condition text itself: the mark comes first, then age = 5.
        // Its bytes are passed as a text constant to the function in the call below.
        Calc inner = Calc().Op(StoredCalculationMark).Ref(age).Op(CalculationEqual).Num("5");
        std::string quoted(inner.Bytes().begin(), inner.Bytes().end());
        // The function code opens its own argument list, so the call needs a closing bracket but
        // no opening one.
        Calc call = Calc().Op(FunctionConditionText).Text(quoted.c_str()).Op(CalculationCloseBracket);
        call.Op(CalculationAnd).Ref(name).Op(CalculationEqual).Text("abc");
        MemoryBlock block;
        Token(block, SearchReset);
        Calculation(block, call);
        Token(block, SearchFinish);
        // The first 20 is the age comparison from the inner text and the second the comparison on
        // the name. The inner text gets no P of its own, otherwise this would read
        // "P(AND(P(20),20))".
        EXPECT_EQ(Shape(block), "P(AND(20,20))");
        FreeSearchCondition(m_session, block);
    }
    // The leaf on the memory field holds the calculation itself.
    MemoryBlock block;
    Token(block, SearchReset);
    Calculation(block, cases[1].calc);
    // Leaf 2 is the first one built, here the "count > 5" half of the second case.
    SearchNode* leaf = LeafAt(block, 2);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->code, SearchCalculationTrue);
    EXPECT_EQ(leaf->calculation, 1);
    EXPECT_EQ(leaf->valueKind, SearchValueCalculation);
    FreeSearchCondition(m_session, block);
}

TEST_F(SearchTreeTest, AConstantCalculationIsWorkedOutOnceUnlessKeptLive) {
    MemoryBlock block;
    Token(block, SearchReset);
    VariableReference age = Field(People, Age);
    VariableReference count = MemoryField();
    // The memory field must have its value before the token is added, because the calculation is
    // worked out at that moment and only the result goes into the leaf.
    SetInteger(8, 1, 4);
    FullValueCell value;
    Calc().Ref(count).Into(value);
    Token(block, SearchEqual, &age, &value, false, SearchValueCalculation);
    SearchNode* leaf = LeafAt(block, 2);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->calculation, 0);
    EXPECT_EQ(leaf->valueKind, SearchValueConstant);
    EXPECT_GT(leaf->valueLength, 0);

    // With the switch set after the reset no reference is stable.
    Token(block, SearchReset);
    // The switch belongs to the block, so it can be set through a SearchBlock opened on the side.
    // The same object is used again below to see that the next reset has cleared it.
    SearchBlock search;
    ASSERT_EQ(SearchBlock::Open(block, search), 0);
    search.SetKeepCalculationsLive(true);
    Token(block, SearchEqual, &age, &value, false, SearchValueCalculation);
    // The reset has rebuilt the block, so the leaf is looked up again instead of using the earlier
    // pointer.
    leaf = LeafAt(block, 2);
    EXPECT_EQ(leaf->calculation, 1);
    EXPECT_EQ(leaf->valueKind, SearchValueCalculation);
    // A reset turns the switch off, so it has to be set again after each reset and before the
    // calculations it is meant for.
    Token(block, SearchReset);
    EXPECT_FALSE(search.KeepCalculationsLive());
    FreeSearchCondition(m_session, block);
}

// ---- Testing the current records ----

TEST_F(SearchTreeTest, ATextEqualityHoldsForTheSameTextOnlyTheShorterSortsFirst) {
    // One built condition is tested against several texts. SetText changes only the current value,
    // so the tree needn't be built again in between.
    MemoryBlock block;
    Token(block, SearchReset);
    TextLeaf(block, SearchEqual, People, Name, "ABC");
    Token(block, SearchFinish);
    SetText(People, Name, "ABC");
    EXPECT_EQ(Test(block), 0);
    SetText(People, Name, "ABCD");
    EXPECT_EQ(Test(block), 1);
    FreeSearchCondition(m_session, block);

    // "ABCD" > "ABC", "AB" < "ABC".
    Token(block, SearchReset);
    TextLeaf(block, SearchGreater, People, Name, "ABC");
    Token(block, SearchFinish);
    SetText(People, Name, "ABCD");
    EXPECT_EQ(Test(block), 0);
    SetText(People, Name, "AB");
    EXPECT_EQ(Test(block), 1);
    FreeSearchCondition(m_session, block);
}

TEST_F(SearchTreeTest, ComparisonsCompareTheFieldWithTheValue) {
    struct Case {
        int32_t code;
        int32_t field;
        bool holds;
    };
    // Each ordering code is tried on both sides of its boundary at 5. The two negative fields
    // check that the sign counts: -1 isn't greater than 5, though it would be if its bits were
    // read as unsigned.
    const Case cases[] = {
        {SearchGreater, 6, true},         {SearchGreater, 5, false},     {SearchGreaterOrEqual, 5, true},
        {SearchGreaterOrEqual, 4, false}, {SearchLess, 4, true},         {SearchLess, 5, false},
        {SearchLessOrEqual, 5, true},     {SearchLessOrEqual, 6, false}, {SearchNotEqual, 4, true},
        {SearchNotEqual, 5, false},       {SearchEqual, 5, true},        {SearchEqual, -5, false},
        {SearchGreater, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " field " << c.field);
        MemoryBlock block;
        Token(block, SearchReset);
        IntegerLeaf(block, c.code, People, Age, 5);
        Token(block, SearchFinish);
        SetInteger(People, Age, c.field);
        EXPECT_EQ(Test(block), c.holds ? 0 : 1);
        FreeSearchCondition(m_session, block);
    }
}

TEST_F(SearchTreeTest, AComparisonWithALiveCalculationIsWorkedOutAtEachTest) {
    VariableReference limit = MemoryField();
    MemoryBlock block;
    Token(block, SearchReset);
    // The switch comes after the reset, which would clear it, and before the comparison, whose
    // calculation would otherwise be replaced by its result at once.
    KeepLive(block);
    VariableReference age = Field(People, Age);
    FullValueCell value;
    Calc().Ref(limit).Into(value);
    Token(block, SearchGreater, &age, &value, false, SearchValueCalculation);
    Token(block, SearchFinish);
    SetInteger(People, Age, 30);
    // The bound changes while the tree stays the same. 10 and 29 lie below 30 and hold; 30 and 31
    // don't. A bound fixed at building time would give one answer for all four.
    for (int32_t bound : {10, 29, 30, 31}) {
        SetInteger(8, 1, bound);
        EXPECT_EQ(Test(block), 30 > bound ? 0 : 1) << bound;
    }
    FreeSearchCondition(m_session, block);
}

TEST_F(SearchTreeTest, TheSecondLeafIsNotEvaluatedWhenTheFirstDecides) {
    VariableReference first = MemoryField(1);
    VariableReference second = MemoryField(2);
    SetInteger(8, 2, 1);
    // Builds "first connective second", tests it once, and gives the result together with the
    // number of calculations worked out, such as "0 after 1".
    auto run = [&](int32_t connective, int32_t firstValue) {
        SetInteger(8, 1, firstValue);
        MemoryBlock block;
        Token(block, SearchReset);
        KeepLive(block);
        // Unsplit and live, each calculation is exactly one leaf and costs one evaluation whenever
        // its leaf is reached, so the count shows which leaves were visited.
        Calculation(block, Calc().Ref(first), false);
        Token(block, connective);
        Calculation(block, Calc().Ref(second), false);
        Token(block, SearchFinish);
        // The counter is cleared right before the test so that work done while building isn't
        // counted.
        m_calculations.evaluations = 0;
        int16_t result = Test(block);
        FreeSearchCondition(m_session, block);
        return std::to_string(result) + " after " + std::to_string(m_calculations.evaluations);
    };
    // A true first leaf decides an OR and a false one decides an AND, so the second is left alone.
    // In the last two runs the first leaf decides nothing and both are worked out.
    EXPECT_EQ(run(SearchOr, 1), "0 after 1");
    EXPECT_EQ(run(SearchAnd, 0), "1 after 1");
    EXPECT_EQ(run(SearchOr, 0), "0 after 2");
    EXPECT_EQ(run(SearchAnd, 1), "0 after 2");
}

TEST_F(SearchTreeTest, LikePatterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // "%" stands for a run of bytes, possibly empty, and "_" for exactly one; case counts. An
    // empty pattern matches nothing, not even the empty text. "a%c%e" on "aecde" must pass over
    // the early "e", and "%ab%ab" fails on "aba" because the second "ab" can't share the first
    // one's "a".
    const Case cases[] = {
        {"%", "", true},          {"%", "anything", true},  {"", "", false},
        {"", "abc", false},       {"abc", "abc", true},     {"abc", "abcd", false},
        {"a%", "abc", true},      {"a%", "bac", false},     {"%c", "abc", true},
        {"%c", "abcd", false},    {"%b%", "abc", true},     {"%x%", "abc", false},
        {"a_c", "abc", true},     {"a_c", "ac", false},     {"_%", "", false},
        {"a%c%e", "abcde", true}, {"a%c%e", "aecde", true}, {"a%c%e", "acd", false},
        {"ABC", "abc", false},    {"a%%b", "ab", true},     {"%_", "x", true},
        {"%ab%ab", "abab", true}, {"%ab%ab", "aba", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.pattern << "\" ~ \"" << c.text << '"');
        EXPECT_EQ(MatchLikeBytes(reinterpret_cast<const uint8_t*>(c.pattern),
                                 static_cast<int32_t>(std::strlen(c.pattern)),
                                 reinterpret_cast<const uint8_t*>(c.text),
                                 static_cast<int32_t>(std::strlen(c.text))),
                  c.match);
    }
    // Through a leaf: 21 with the empty pattern never holds, 15 always.
    for (int32_t code : {SearchLike, SearchNotLike}) {
        MemoryBlock block;
        Token(block, SearchReset);
        TextLeaf(block, code, People, Note, "");
        Token(block, SearchFinish);
        SetText(People, Note, "anything");
        EXPECT_EQ(Test(block), code == SearchLike ? 1 : 0);
        FreeSearchCondition(m_session, block);
    }
}

// A like leaf reads the note of the record as it was read (its packed row)
// and as it stands after a change not yet written, and answers the same
// through either.
TEST_F(SearchTreeTest, LikeReadsTheRecordAsReadAndAsChanged) {
    AddPerson("Ann", 30, "red apple");
    Commit();
    VariableReference name = Field(People, Name);
    FullValueCell key;
    key.SetData(TypeCharacter, "Ann", 3, 0);
    // The search reads the record back from the file, so the buffer holds the packed row as stored
    // and not the values set by AddPerson.
    ASSERT_EQ(m_session->FindByIndex(name, true, &key, false), DataFoundEqual);
    ASSERT_TRUE(Buffer(People)->m_status.current);
    // Builds a new condition for each pattern and turns the result 0 into true, so that it can be
    // compared with the table directly.
    auto holds = [&](int32_t code, const char* pattern) {
        MemoryBlock block;
        Token(block, SearchReset);
        TextLeaf(block, code, People, Note, pattern);
        Token(block, SearchFinish);
        int16_t result = Test(block);
        FreeSearchCondition(m_session, block);
        return result == 0;
    };
    struct Case {
        const char* pattern;
        bool asRead;    // "red apple"
        bool asChanged; // "green pear"
    };
    const Case cases[] = {{"red%", true, false},      {"%pear", false, true}, {"%e%", true, true},
                          {"red apple", true, false}, {"x%", false, false},   {"%", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(holds(SearchLike, c.pattern), c.asRead);
        EXPECT_EQ(holds(SearchNotLike, c.pattern), !c.asRead);
    }
    // The change stays in the buffer and isn't committed, so the conditions from here on must see
    // the changed text and not the packed row.
    SetText(People, Note, "green pear");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(holds(SearchLike, c.pattern), c.asChanged);
        EXPECT_EQ(holds(SearchNotLike, c.pattern), !c.asChanged);
    }
}

TEST_F(SearchTreeTest, NotContainsSelectsTheComplementOfContains) {
    const char* notes[] = {"red apple", "green pear", "apple pie", ""};
    for (const char* note : notes) {
        SCOPED_TRACE(note);
        SetText(People, Note, note);
        int16_t results[2] = {};
        for (int negated = 0; negated < 2; ++negated) {
            MemoryBlock block;
            Token(block, SearchReset);
            // The second pass puts the same leaf in a negated group. Contains has no opposite
            // code, so the negation has to be applied when the leaf is tested.
            if (negated)
                Token(block, SearchOpenNegatedGroup);
            TextLeaf(block, SearchContains, People, Note, "apple");
            if (negated)
                Token(block, SearchCloseGroup);
            Token(block, SearchFinish);
            results[negated] = Test(block);
            FreeSearchCondition(m_session, block);
        }
        // Exactly one of the two conditions must hold for each note, the empty one included, where
        // contains fails and its negation holds.
        EXPECT_NE(results[0], results[1]);
        EXPECT_EQ(results[0], std::strstr(note, "apple") != nullptr ? 0 : 1);
    }
    // Begins with, and "always", negated.
    SetText(People, Note, "apple");
    // "apple" begins with "app", and SearchAlways holds whatever the text is, so both negated
    // forms must fail.
    for (int32_t code : {SearchBeginsWith, SearchAlways}) {
        MemoryBlock block;
        Token(block, SearchReset);
        Token(block, SearchOpenNegatedGroup);
        TextLeaf(block, code, People, Note, "app");
        Token(block, SearchCloseGroup);
        Token(block, SearchFinish);
        EXPECT_EQ(Test(block), 1) << code;
        FreeSearchCondition(m_session, block);
    }
}

TEST_F(SearchTreeTest, LeavesWithoutAFieldOrWithoutPreparation) {
    struct Case {
        int32_t code;
        bool holds;
    };
    // Null without a field holds, not null fails; connection leaves of a
    // block never prepared for a selection fail.
    for (const Case& c : {Case{SearchNull, true}, Case{SearchNotNull, false}, Case{SearchConnected, false},
                          Case{SearchConnectedFrom, false}}) {
        MemoryBlock block;
        Token(block, SearchReset);
        VariableReference reference = Field(GroupUnset, 0);
        // Connection leaves need a class to be about, so they get a reference to the children. The
        // null tests keep the reference without a class or field.
        if (c.code == SearchConnected || c.code == SearchConnectedFrom)
            reference = Field(Children, 1);
        Token(block, c.code, &reference, nullptr);
        Token(block, SearchFinish);
        EXPECT_EQ(Test(block), c.holds ? 0 : 1) << c.code;
        FreeSearchCondition(m_session, block);
    }
    // A field that holds a list is no field a condition can be about.
    {
        // File class 10 is set up here with a list as its only field, so that field 1 is one a
        // condition can't use.
        SetFileClassName(m_address, 10, String255("Lists"), false);
        m_context->FindFileClassEntry(m_address, 10)->SetDefinitions(NewDefinition({{"Items", TypeList, 0}}));
        MemoryBlock lists;
        Token(lists, SearchReset);
        TextLeaf(lists, SearchNull, 10, 1, "x");
        Token(lists, SearchFinish);
        SearchNode* leaf = LeafAt(lists, 2);
        ASSERT_NE(leaf, nullptr);
        // The leaf is stored as if no field had been given: no class, character type, and the
        // value "x" dropped. A null leaf without a field holds, hence the 0 from Test below.
        EXPECT_EQ(leaf->reference.m_group, GroupUnset);
        EXPECT_EQ(leaf->fieldType, FieldTypeCharacter);
        EXPECT_EQ(leaf->valueLength, 0);
        EXPECT_EQ(Test(lists), 0);
        FreeSearchCondition(m_session, lists);
    }
    // Code 17 and 18 look at whether the class has a current record.
    MemoryBlock block;
    Token(block, SearchReset);
    VariableReference name = Field(People, Name);
    Token(block, SearchNoRecord, &name, nullptr);
    Token(block, SearchFinish);
    // Nothing has been read or added yet, so the class has no current record and the condition
    // holds. The added person is still current after the commit, and the same tree then gives 1.
    EXPECT_EQ(Test(block), 0);
    AddPerson("ann", 30, "");
    Commit();
    EXPECT_EQ(Test(block), 1);
    FreeSearchCondition(m_session, block);
}

TEST_F(SearchTreeTest, ACalculationMetWithoutAnEvaluatorFailsLoudly) {
    VariableReference count = MemoryField();
    SetInteger(8, 1, 1);
    MemoryBlock block;
    Token(block, SearchReset);
    // Kept live, the calculation isn't replaced by a constant while building, so the evaluator is
    // needed when the condition is tested.
    KeepLive(block);
    Calculation(block, Calc().Ref(count), false);
    Token(block, SearchFinish);
    {
        // Takes the evaluator away for this scope only. It is back when the object goes, which the
        // successful test after the block relies on.
        SearchCalculationsInstall none(nullptr);
        RecoveryPoint recovery;
        // -1 shows that Test was left through a fatal error instead of returning. The condition
        // itself survives, since the same block gives 0 once the evaluator is back.
        EXPECT_EQ(recovery.Run([&] { Test(block); }), -1);
    }
    EXPECT_EQ(Test(block), 0);
    FreeSearchCondition(m_session, block);
}

} // namespace
