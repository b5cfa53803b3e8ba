// File class selections: the index a search drives, stepping, children
// visited through their parents, same-key walks, and the parents loaded
// after each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/files/data_file.h"
#include "data/files/data_file_format.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/file_class_selection.h"
#include "data/search/sort_fields.h"
#include "tests/data/search_fixture.h"
#include "tests/support/test_clock.h"

namespace {

// The clock of the pump's turns: its reading moves by a step at every read,
// and the turns are counted; the turn numbered breakAt answers that the user
// broke off.
int64_t g_pumpClock = 0;
int64_t g_pumpClockStep = 0;
int g_pumpTurns = 0;
int g_pumpBreakAt = 0;
int64_t PumpClock() {
    int64_t now = g_pumpClock;
    g_pumpClock += g_pumpClockStep;
    return now;
}
uint32_t HalfSecond() {
    return 500;
}
void Silent() {}
bool NotBusy() {
    return false;
}
bool PumpTurn(bool) {
    ++g_pumpTurns;
    return g_pumpBreakAt != 0 && g_pumpTurns >= g_pumpBreakAt;
}

class SearchSelectionTest : public SearchTest {
protected:
    void AddPeople() {
        AddPerson("dan", 30, "x");
        AddPerson("ann", 20, "y");
        AddPerson("bob", 30, "x");
        AddPerson("eve", 40, "z");
        AddPerson("cat", 30, "y");
        AddPerson("bob", 10, "x");
        AddPerson("bob", 50, "y");
        AddPerson("fay", 60, "x");
        Commit();
    }
    Selection* Create(MemoryBlock* search, const VariableReference* index = nullptr, bool sameKey = false,
                      const SortFieldList* sort = nullptr, int16_t expected = 0) {
        Selection* selection = nullptr;
        VariableReference people = Field(People, 0);
        EXPECT_EQ(CreateSelection(m_session, people, index, sameKey, search, sort, selection), expected);
        return selection;
    }
    // "name age" of each record from the step, then next steps.
    std::vector<std::string> Walk(Selection* selection, int16_t first = StepFirst, int16_t next = StepNext,
                                  int32_t group = People) {
        std::vector<std::string> seen;
        for (int16_t code = StepSelection(m_session, selection, first); code == 0 && seen.size() < 100;
             code = StepSelection(m_session, selection, next)) {
            if (group == People)
                seen.push_back(Text(People, Name) + " " + std::to_string(Integer(People, Age)));
            else
                seen.push_back(Text(Parents, Name) + "/" + Text(Children, Name));
        }
        return seen;
    }
    using Names = std::vector<std::string>;
};

TEST_F(SearchSelectionTest, AnEqualityOnAnIndexedFieldDrivesItsIndexAndVisitsTheMatchesOnly) {
    AddPeople();
    MemoryBlock search;
    Token(search, SearchReset);
    IntegerLeaf(search, SearchEqual, People, Age, 30);
    Token(search, SearchFinish);
    Selection* selection = Create(&search);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(search.HasMemory()); // taken over
    auto* chosen = static_cast<FileClassSelection*>(selection);
    EXPECT_TRUE(chosen->SearchUsesIndex());
    EXPECT_EQ(chosen->Index()->FirstFieldNumber(), Age);
    EXPECT_EQ(Walk(selection), (Names{"dan 30", "bob 30", "cat 30"}));
    EXPECT_EQ(Walk(selection, StepLast, StepPrevious), (Names{"cat 30", "bob 30", "dan 30"}));
    DeleteSelection(selection);

    // A live calculation tested first counts the records visited: the jumps
    // pass over the ages before 30 and stop after the first age above it.
    VariableReference one = MemoryField();
    SetInteger(8, 1, 1);
    Token(search, SearchReset);
    KeepLive(search);
    FullValueCell value;
    Calc().Ref(one).Into(value);
    VariableReference scope = Field(GroupUnset, 0);
    Token(search, SearchCalculationTrue, &scope, &value, false, SearchValueCalculation);
    Token(search, SearchAnd);
    IntegerLeaf(search, SearchEqual, People, Age, 30);
    Token(search, SearchFinish);
    selection = Create(&search);
    m_calculations.evaluations = 0;
    EXPECT_EQ(Walk(selection), (Names{"dan 30", "bob 30", "cat 30"}));
    EXPECT_EQ(m_calculations.evaluations, 5); // bob 10 (the first), the three, eve 40
    DeleteSelection(selection);
}

TEST_F(SearchSelectionTest, RangesAndPrefixesJumpOverKeysThatCannotMatch) {
    AddPeople();
    struct Case {
        const char* name;
        std::function<void(MemoryBlock&)> build;
        Names forward;
    };
    const Case cases[] = {
        {"20 <= age < 50",
         [&](MemoryBlock& b) {
             IntegerLeaf(b, SearchGreaterOrEqual, People, Age, 20);
             Token(b, SearchAnd);
             IntegerLeaf(b, SearchLess, People, Age, 50);
         },
         {"ann 20", "dan 30", "bob 30", "cat 30", "eve 40"}},
        {"age > 30",
         [&](MemoryBlock& b) { IntegerLeaf(b, SearchGreater, People, Age, 30); },
         {"eve 40", "bob 50", "fay 60"}},
        {"age <= 20",
         [&](MemoryBlock& b) { IntegerLeaf(b, SearchLessOrEqual, People, Age, 20); },
         {"bob 10", "ann 20"}},
        {"name like b%",
         [&](MemoryBlock& b) { TextLeaf(b, SearchLike, People, Name, "b%"); },
         {"bob 30", "bob 10", "bob 50"}},
        {"name begins with c",
         [&](MemoryBlock& b) { TextLeaf(b, SearchBeginsWith, People, Name, "c"); },
         {"cat 30"}},
        {"age = 10 or age = 60",
         [&](MemoryBlock& b) {
             IntegerLeaf(b, SearchEqual, People, Age, 10);
             Token(b, SearchOr);
             IntegerLeaf(b, SearchEqual, People, Age, 60);
         },
         {"bob 10", "fay 60"}},
        {"name like d% or name like f%",
         [&](MemoryBlock& b) {
             TextLeaf(b, SearchLike, People, Name, "d%");
             Token(b, SearchOr);
             TextLeaf(b, SearchLike, People, Name, "f%");
         },
         {"dan 30", "fay 60"}},
        {"name like b% and name >= bob",
         [&](MemoryBlock& b) {
             TextLeaf(b, SearchLike, People, Name, "b%");
             Token(b, SearchAnd);
             TextLeaf(b, SearchGreaterOrEqual, People, Name, "bob");
         },
         {"bob 30", "bob 10", "bob 50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock search;
        Token(search, SearchReset);
        c.build(search);
        Token(search, SearchFinish);
        Selection* selection = Create(&search);
        ASSERT_NE(selection, nullptr);
        EXPECT_TRUE(static_cast<FileClassSelection*>(selection)->SearchUsesIndex());
        EXPECT_EQ(Walk(selection), c.forward);
        Names backward(c.forward.rbegin(), c.forward.rend());
        EXPECT_EQ(Walk(selection, StepLast, StepPrevious), backward);
        DeleteSelection(selection);
    }
}

// A leaf on the walked index may be decided on the key the read built: a
// comparison of an integer held whole and a plain prefix pattern on a text
// whose key holds the prefix. Each must select what the same leaf selects
// on an unindexed copy of the field, which tests the field itself: texts at
// and past a short index's length, case, wildcard characters in the data,
// bytes above 127, empty and null values, and integers at the ends.
TEST_F(SearchSelectionTest, LeavesTheWalkedKeyDecidesSelectWhatTestingTheFieldSelects) {
    constexpr int32_t Pairs = 9;
    constexpr int16_t Word = 1, Short = 2, Copy = 3, Value = 4, ValueCopy = 5;
    RecordDefinition* pairs = NewDefinition(
        {{"Word", 21, 30}, {"Short", 21, 30}, {"Copy", 21, 30}, {"Value", 26, 0}, {"ValueCopy", 26, 0}});
    AddIndex(pairs, 1, Word, 30, 6);
    AddIndex(pairs, 2, Short, 4, 6);
    AddIndex(pairs, 3, Value, 0, 6);
    DefineClass(Pairs, "Pairs", pairs);
    auto set = [&](int16_t field, ValueCell& value) {
        VariableReference reference = Field(Pairs, field);
        FullValueCell copy;
        copy.Assign(value);
        m_session->SetValue(reference, copy);
    };
    const char* words[] = {"",     "b",      "bo",       "bob",     "bobby",      "Bob",
                           "b_b",  "b%b",    "abcd",     "abcdxyz", "abcdefgh",   "abcdefghijklmnopqrstuvwxyz0123",
                           "\xe9t\xe9", "bob\xe9", "c1", "c10", nullptr};
    const int32_t values[] = {-2147483647, -5, 0, 1, 9, 10, 11, 100, 2147483647};
    int n = 0;
    for (const char* word : words) {
        FullValueCell text;
        if (word != nullptr)
            text.SetData(TypeCharacter, word, static_cast<int32_t>(std::strlen(word)), 0);
        for (int16_t field : {Word, Short, Copy})
            set(field, text);
        FullValueCell number;
        if (word != nullptr || n % 2 == 0)
            number.SetInteger(values[n % std::size(values)]);
        set(Value, number);
        set(ValueCopy, number);
        Write(Pairs);
        ++n;
    }
    Commit();

    // The records a leaf selects, each as "copy|number", in a fixed order.
    auto select = [&](int32_t code, int16_t field, ValueCell& value, bool& indexed) {
        MemoryBlock search;
        Token(search, SearchReset);
        VariableReference reference = Field(Pairs, field);
        FullValueCell copy;
        copy.Assign(value);
        Token(search, code, &reference, &copy);
        Token(search, SearchFinish);
        Selection* selection = nullptr;
        VariableReference pairsClass = Field(Pairs, 0);
        EXPECT_EQ(CreateSelection(m_session, pairsClass, nullptr, false, &search, nullptr, selection), 0);
        std::vector<std::string> seen;
        if (selection == nullptr)
            return seen;
        indexed = static_cast<FileClassSelection*>(selection)->SearchUsesIndex();
        for (int16_t step = StepSelection(m_session, selection, StepFirst); step == 0 && seen.size() < 100;
             step = StepSelection(m_session, selection, StepNext))
            seen.push_back(Text(Pairs, Copy) + "|" + std::to_string(Integer(Pairs, ValueCopy)));
        DeleteSelection(selection);
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    auto expectSame = [&](int32_t code, int16_t field, int16_t copyField, ValueCell& value,
                          const std::string& what) {
        SCOPED_TRACE(what);
        bool indexed = false;
        bool unindexed = true;
        std::vector<std::string> walked = select(code, field, value, indexed);
        std::vector<std::string> tested = select(code, copyField, value, unindexed);
        EXPECT_TRUE(indexed);
        EXPECT_FALSE(unindexed);
        EXPECT_EQ(walked, tested);
    };
    const char* patterns[] = {"b%",     "bo%",    "bob%",   "B%",    "b_%",   "b%b%", "abcd%", "abcde%",
                              "abcdefghijklmnopqrstuvwxyz0123%", "\xe9%", "c1%", "c10%", "bob", "b_b"};
    for (const char* pattern : patterns) {
        FullValueCell value;
        value.SetData(TypeCharacter, pattern, static_cast<int32_t>(std::strlen(pattern)), 0);
        for (int16_t field : {Word, Short})
            expectSame(SearchLike, field, Copy, value,
                       std::string("like ") + pattern + (field == Short ? " (short index)" : ""));
    }
    const int32_t codes[] = {SearchGreater, SearchGreaterOrEqual, SearchLess, SearchLessOrEqual, SearchEqual};
    for (int32_t code : codes)
        for (int32_t number : {-2147483647, -5, 0, 10, 11, 2147483647}) {
            FullValueCell value;
            value.SetInteger(number);
            expectSame(code, Value, ValueCopy, value,
                       "code " + std::to_string(code) + " " + std::to_string(number));
        }
}

// A walk tests each record on the search made ready for its buffer; every
// condition must select the records that testing the search on each record
// of a plain walk accepts, in the walk's order.
TEST_F(SearchSelectionTest, EachRecordIsSelectedExactlyWhenTestingTheSearchOnItAcceptsIt) {
    AddPeople();
    AddPerson("gus", 25, "");
    AddPerson("hal", 35, "xy");
    Commit();
    // Unordered: the search drives another index than the plain walk's,
    // which gives another order.
    struct Case {
        const char* name;
        std::function<void(MemoryBlock&)> build;
        bool unordered = false;
    };
    auto note = [&](int32_t code, const char* text) {
        return [=, this](MemoryBlock& b) { TextLeaf(b, code, People, Note, text); };
    };
    const Case cases[] = {
        {"note like x%", note(SearchLike, "x%")},
        {"note not like %y", note(SearchNotLike, "%y")},
        {"note = x", note(SearchEqual, "x")},
        {"note <> y", note(SearchNotEqual, "y")},
        {"note > x", note(SearchGreater, "x")},
        {"note <= x", note(SearchLessOrEqual, "x")},
        {"note not null", [&](MemoryBlock& b) { TextLeaf(b, SearchNotNull, People, Note, ""); }},
        {"name like %b%", [&](MemoryBlock& b) { TextLeaf(b, SearchLike, People, Name, "%b%"); }},
        {"age >= 30 and note like x",
         [&](MemoryBlock& b) {
             IntegerLeaf(b, SearchGreaterOrEqual, People, Age, 30);
             Token(b, SearchAnd);
             TextLeaf(b, SearchLike, People, Note, "x");
         },
         true},
        {"note = z or age < 25",
         [&](MemoryBlock& b) {
             TextLeaf(b, SearchEqual, People, Note, "z");
             Token(b, SearchOr);
             IntegerLeaf(b, SearchLess, People, Age, 25);
         }},
        {"not (note like x% and age > 20)",
         [&](MemoryBlock& b) {
             Token(b, SearchOpenNegatedGroup);
             TextLeaf(b, SearchLike, People, Note, "x%");
             Token(b, SearchAnd);
             IntegerLeaf(b, SearchGreater, People, Age, 20);
             Token(b, SearchCloseGroup);
         }},
    };
    auto build = [&](const Case& c, MemoryBlock& search) {
        Token(search, SearchReset);
        c.build(search);
        Token(search, SearchFinish);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock search;
        build(c, search);
        Selection* selection = Create(&search);
        ASSERT_NE(selection, nullptr);
        const Names selected = Walk(selection);
        DeleteSelection(selection);

        MemoryBlock condition;
        build(c, condition);
        Selection* plain = Create(nullptr);
        ASSERT_NE(plain, nullptr);
        Names accepted;
        for (int16_t code = StepSelection(m_session, plain, StepFirst); code == 0;
             code = StepSelection(m_session, plain, StepNext))
            if (TestSearchCondition(m_session, condition) == 0)
                accepted.push_back(Text(People, Name) + " " + std::to_string(Integer(People, Age)));
        DeleteSelection(plain);
        FreeSearchCondition(m_session, condition);
        if (c.unordered) {
            Names sortedSelected = selected;
            std::sort(sortedSelected.begin(), sortedSelected.end());
            std::sort(accepted.begin(), accepted.end());
            EXPECT_EQ(sortedSelected, accepted);
        } else {
            EXPECT_EQ(selected, accepted);
        }
        EXPECT_FALSE(accepted.empty());
    }
}

TEST_F(SearchSelectionTest, AnOrOfTwoFieldsAndANegatedLeafDriveNoIndex) {
    AddPeople();
    MemoryBlock search;
    Token(search, SearchReset);
    IntegerLeaf(search, SearchEqual, People, Age, 10);
    Token(search, SearchOr);
    TextLeaf(search, SearchEqual, People, Name, "ann");
    Token(search, SearchFinish);
    Selection* selection = Create(&search);
    EXPECT_FALSE(static_cast<FileClassSelection*>(selection)->SearchUsesIndex());
    EXPECT_EQ(Walk(selection), (Names{"ann 20", "bob 10"}));
    DeleteSelection(selection);

    // Not beginning with "b": the index of Name must not jump to the b's.
    Token(search, SearchReset);
    Token(search, SearchOpenNegatedGroup);
    TextLeaf(search, SearchBeginsWith, People, Name, "b");
    Token(search, SearchCloseGroup);
    Token(search, SearchFinish);
    VariableReference name = Field(People, Name);
    selection = Create(&search, &name);
    EXPECT_FALSE(static_cast<FileClassSelection*>(selection)->SearchUsesIndex());
    EXPECT_EQ(Walk(selection), (Names{"ann 20", "cat 30", "dan 30", "eve 40", "fay 60"}));
    DeleteSelection(selection);
}

TEST_F(SearchSelectionTest, SameKeyStopsAtTheFirstOtherKeyAndLastFromValuesGoesOnBackward) {
    AddPeople();
    VariableReference name = Field(People, Name);
    Selection* selection = Create(nullptr, &name, true);
    ASSERT_NE(selection, nullptr);
    SetText(People, Name, "bob");
    EXPECT_EQ(Walk(selection, StepFirstFromValues), (Names{"bob 30", "bob 10", "bob 50"}));
    SetText(People, Name, "bob");
    EXPECT_EQ(Walk(selection, StepLastFromValues, StepPrevious), (Names{"bob 50", "bob 10", "bob 30"}));
    SetText(People, Name, "bill");
    EXPECT_EQ(StepSelection(m_session, selection, StepFirstFromValues), DataNotFound);
    DeleteSelection(selection);

    // The last bob is rejected: the walk goes on backward to the bob before
    // it, not forward to cat.
    MemoryBlock search;
    Token(search, SearchReset);
    TextLeaf(search, SearchEqual, People, Note, "x");
    Token(search, SearchFinish);
    selection = Create(&search, &name);
    SetText(People, Name, "bob");
    ASSERT_EQ(StepSelection(m_session, selection, StepLastFromValues), 0);
    EXPECT_EQ(Text(People, Name) + " " + std::to_string(Integer(People, Age)), "bob 10");
    DeleteSelection(selection);
}

TEST_F(SearchSelectionTest, ChildrenComeInConnectionOrderUnderTheirParentsWithTheParentLoaded) {
    // Parents in name order: amy, ben (no children), cal.
    const char* parents[] = {"cal", "ben", "amy"};
    for (const char* parent : parents) {
        SetText(Parents, Name, parent);
        Write(Parents);
    }
    Commit();
    VariableReference parentName = Field(Parents, Name);
    auto addChild = [&](const char* parent, const char* child) {
        FullValueCell value;
        value.SetData(TypeCharacter, parent, static_cast<int32_t>(std::strlen(parent)), 0);
        ASSERT_EQ(m_session->FindByIndex(parentName, true, &value, false), DataFoundEqual);
        SetText(Children, Name, child);
        Write(Children);
    };
    addChild("cal", "zed");
    addChild("amy", "yan");
    addChild("cal", "abe");
    addChild("amy", "xia");
    Commit();

    Selection* selection = nullptr;
    VariableReference children = Field(Children, 0);
    ASSERT_EQ(CreateSelection(m_session, children, &parentName, false, nullptr, nullptr, selection), 0);
    EXPECT_EQ(static_cast<FileClassSelection*>(selection)->ConnectionNumber(), 1);
    EXPECT_EQ(Walk(selection, StepFirst, StepNext, Children),
              (Names{"amy/yan", "amy/xia", "cal/zed", "cal/abe"}));
    EXPECT_EQ(Walk(selection, StepLast, StepPrevious, Children).front(), "cal/abe");
    DeleteSelection(selection);

    // A condition on the parent's indexed name walks the parents' index to
    // that parent and visits its children only.
    MemoryBlock search;
    Token(search, SearchReset);
    TextLeaf(search, SearchEqual, Parents, Name, "cal");
    Token(search, SearchFinish);
    ASSERT_EQ(CreateSelection(m_session, children, nullptr, false, &search, nullptr, selection), 0);
    EXPECT_TRUE(static_cast<FileClassSelection*>(selection)->SearchUsesIndex());
    EXPECT_EQ(static_cast<FileClassSelection*>(selection)->ConnectionNumber(), 1);
    EXPECT_EQ(Walk(selection, StepFirst, StepNext, Children), (Names{"cal/zed", "cal/abe"}));
    DeleteSelection(selection);

    // Over the children's own index each step loads the child's parent.
    ASSERT_EQ(CreateSelection(m_session, children, nullptr, false, nullptr, nullptr, selection), 0);
    EXPECT_EQ(Walk(selection, StepFirst, StepNext, Children),
              (Names{"cal/zed", "amy/yan", "cal/abe", "amy/xia"}));
    DeleteSelection(selection);
}

// Each step loads the connected record again unless it is provably the
// one the buffer holds: loaded by this selection, unchanged in the buffer
// since, and the file unchanged since, by this program or another.
TEST_F(SearchSelectionTest, AStepLoadsTheConnectedRecordAgainOnceItsBufferOrItsFileChanged) {
    // Pupils: Name (indexed) and Note (not), connected to Parents.
    constexpr int32_t Pupils = 302;
    RecordDefinition* pupils = NewDefinition({{"Name", 21, 30}, {"Note", 21, 40}});
    AddIndex(pupils, 1, Name, 30, 3);
    pupils->AddNameToBlock(String255("Parents"), true, false);
    DefineClass(Pupils, "Pupils", pupils);
    SetText(Parents, Name, "pqrst");
    Write(Parents);
    Commit();
    VariableReference parentName = Field(Parents, Name);
    for (const char* child : {"abe", "bea", "cid", "dot", "eli"}) {
        FullValueCell value;
        value.SetData(TypeCharacter, "pqrst", 5, 0);
        ASSERT_EQ(m_session->FindByIndex(parentName, true, &value, false), DataFoundEqual);
        SetText(Pupils, Name, child);
        // The notes run the other way round.
        SetText(Pupils, 2, std::string(1, static_cast<char>('z' - (child[0] - 'a'))));
        Write(Pupils);
    }
    Commit();
    // Shared with other programs; the answer is the mode now.
    ASSERT_EQ(SetDataFileMultiUser(m_link, true), 1);
    auto step = [&](Selection* selection, int16_t how) {
        EXPECT_EQ(StepSelection(m_session, selection, how), 0);
        return Text(Pupils, Name) + "/" + Text(Parents, Name);
    };
    // Over the pupils' name index, and sorted into a list by their notes
    // backward.
    SortFieldList sort;
    sort.count = 1;
    sort.fields[1].reference = Field(Pupils, 2);
    sort.fields[1].descending = true;
    const SortFieldList* orders[] = {nullptr, &sort};
    for (const SortFieldList* order : orders) {
        SCOPED_TRACE(order == nullptr ? "index" : "listed");
        Selection* selection = nullptr;
        VariableReference byName = Field(Pupils, Name);
        ASSERT_EQ(CreateSelection(m_session, Field(Pupils, 0), &byName, false, nullptr, order, selection), 0);
        EXPECT_EQ(static_cast<FileClassSelection*>(selection)->IsListed(), order != nullptr);
        EXPECT_EQ(step(selection, StepFirst), "abe/pqrst");

        // The parent's buffer changed by code: the stored record comes back.
        SetText(Parents, Name, "edited");
        EXPECT_EQ(step(selection, StepNext), "bea/pqrst");

        // Changed in the file through another session of this program.
        auto* other = new DataSession(TheStorageManager(), m_context, m_session);
        FullValueCell value;
        value.SetData(TypeCharacter, "pqrst", 5, 0);
        ASSERT_EQ(other->FindByIndex(parentName, true, &value, false), DataFoundEqual);
        FullValueCell renamed;
        renamed.SetData(TypeCharacter, "pqrsu", 5, 0);
        other->SetValue(parentName, renamed);
        ASSERT_EQ(other->WriteRecords(false, &parentName, true), 0);
        ASSERT_EQ(other->EndUpdate(true, false, false), 0);
        delete other;
        SetCurrentDataSession(m_session);
        m_session->MakeCurrentForRows();
        EXPECT_EQ(step(selection, StepNext), "cid/pqrsu");

        // Changed in the file through another handle to it, as another
        // program commits: the record's bytes on the disk and the change
        // counter. This program takes the commit in at its next find by
        // key (here in another class); the step after it reads afresh.
        {
            std::fstream file(m_folder + "/SEARCH.DF1", std::ios::binary | std::ios::in | std::ios::out);
            std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            file.clear();
            size_t at = bytes.find("pqrsu");
            ASSERT_NE(at, std::string::npos);
            for (; at != std::string::npos; at = bytes.find("pqrsu", at + 1)) {
                file.seekp(static_cast<std::streamoff>(at + 4));
                file.put('v');
            }
            uint8_t counter[4];
            file.seekg(HeaderChangeCounter);
            file.read(reinterpret_cast<char*>(counter), 4);
            WriteBigEndian32(static_cast<int32_t>(ReadBigEndian32(counter) + 1), counter);
            file.seekp(HeaderChangeCounter);
            file.write(reinterpret_cast<const char*>(counter), 4);
        }
        FullValueCell nobody;
        nobody.SetData(TypeCharacter, "nobody", 6, 0);
        VariableReference personName = Field(People, Name);
        EXPECT_EQ(m_session->FindByIndex(personName, true, &nobody, false), DataNotFound);
        EXPECT_EQ(step(selection, StepNext), "dot/pqrsv");
        // Nothing changed since: the same record as it stands.
        EXPECT_EQ(step(selection, StepNext), "eli/pqrsv");
        DeleteSelection(selection);

        // Back to the first name for the next round.
        FullValueCell first;
        first.SetData(TypeCharacter, "pqrsv", 5, 0);
        ASSERT_EQ(m_session->FindByIndex(parentName, true, &first, false), DataFoundEqual);
        SetText(Parents, Name, "pqrst");
        ASSERT_EQ(m_session->WriteRecords(false, &parentName, true), 0);
        Commit();
    }
}

// A walk reads records it passes over without building all their keys:
// the record a step stops on (or the last one read when the walk ends)
// holds every key as a read builds it, so that rewriting it takes its own
// entries out of every index and puts the new ones in.
TEST_F(SearchSelectionTest, TheRecordAWalkStopsOnHoldsEveryKeyAndRewritesItsIndexEntries) {
    AddPeople();
    auto keysAsBuilt = [&](const char* where) {
        SCOPED_TRACE(where);
        ExpectKeysAsBuilt(People, 3); // name, age, record number
    };
    struct Case {
        const char* name;
        const char* note;
        int32_t age;
        bool backward;
        Names walked;
    };
    // Notes drive no index: each walk passes over records of other notes.
    const Case cases[] = {
        {"one match forward", "z", 41, false, {"eve 40"}},
        {"one match backward", "z", 42, true, {"eve 41"}},
        {"matches apart", "y", 70, false, {"ann 20", "cat 30", "bob 50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock search;
        Token(search, SearchReset);
        TextLeaf(search, SearchEqual, People, Note, c.note);
        Token(search, SearchFinish);
        Selection* selection = Create(&search);
        ASSERT_NE(selection, nullptr);
        EXPECT_FALSE(static_cast<FileClassSelection*>(selection)->SearchUsesIndex());
        Names seen;
        int16_t code = StepSelection(m_session, selection, c.backward ? StepLast : StepFirst);
        for (; code == 0; code = StepSelection(m_session, selection, c.backward ? StepPrevious : StepNext)) {
            seen.push_back(Text(People, Name) + " " + std::to_string(Integer(People, Age)));
            keysAsBuilt("stopped on");
        }
        EXPECT_EQ(seen, c.walked);
        if (IsLoaded(*Buffer(People)))
            keysAsBuilt("walk ended");
        // The last record the walk stopped on, rewritten with a new age.
        code = StepSelection(m_session, selection, c.backward ? StepFirst : StepLast);
        ASSERT_EQ(code, 0);
        std::string name = Text(People, Name);
        int32_t old = Integer(People, Age);
        SetInteger(People, Age, c.age);
        VariableReference reference = Field(People, Age);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
        DeleteSelection(selection);
        // The age index holds the new age and not the old one.
        for (int32_t age : {old, c.age}) {
            MemoryBlock equal;
            Token(equal, SearchReset);
            IntegerLeaf(equal, SearchEqual, People, Age, age);
            Token(equal, SearchFinish);
            Selection* byAge = Create(&equal);
            ASSERT_NE(byAge, nullptr);
            Names found = Walk(byAge);
            Names others;
            for (const std::string& row : found)
                if (row.rfind(name + " ", 0) == 0)
                    others.push_back(row);
            EXPECT_EQ(others, age == c.age ? Names{name + " " + std::to_string(age)} : Names{}) << age;
            DeleteSelection(byAge);
        }
    }
    // A sort collects every record first, then steps its list.
    SortFieldList sort;
    sort.count = 1;
    sort.fields[1].reference = Field(People, Note);
    Selection* sorted = Create(nullptr, nullptr, false, &sort);
    ASSERT_NE(sorted, nullptr);
    if (IsLoaded(*Buffer(People)))
        keysAsBuilt("collected");
    for (int16_t code = StepSelection(m_session, sorted, StepFirst); code == 0;
         code = StepSelection(m_session, sorted, StepNext))
        keysAsBuilt("listed");
    DeleteSelection(sorted);
    EXPECT_EQ(m_link->File()->QuickCheckDataFile(m_session), 0);
}

TEST_F(SearchSelectionTest, ASessionThatEndsLetsGoOfItsSelectionsWhichCanStillBeDeleted) {
    AddPeople();
    auto* child = new DataSession(TheStorageManager(), m_context, m_session);
    Selection* first = nullptr;
    Selection* second = nullptr;
    VariableReference people = Field(People, 0);
    ASSERT_EQ(CreateSelection(child, people, nullptr, false, nullptr, nullptr, first), 0);
    ASSERT_EQ(CreateSelection(child, people, nullptr, false, nullptr, nullptr, second), 0);
    EXPECT_EQ(FirstSelection(child), second);
    delete child;
    SetCurrentDataSession(m_session);
    // Both forget the session that is gone; deleting them reaches nothing of it.
    EXPECT_EQ(first->Session(), nullptr);
    EXPECT_EQ(second->Session(), nullptr);
    EXPECT_EQ(first->m_next, nullptr);
    EXPECT_EQ(second->m_next, nullptr);
    DeleteSelection(second);
    DeleteSelection(first);
    EXPECT_EQ(FirstSelection(m_session), nullptr);
}

TEST_F(SearchSelectionTest, AListedSelectionRunsOffBothEndsAndStartsAgain) {
    AddPeople();
    SortFieldList sort;
    sort.count = 3;
    sort.fields[1].reference = Field(People, Note);
    sort.fields[2].reference = Field(People, Age);
    sort.fields[3].reference = Field(People, Name);
    Selection* selection = Create(nullptr, nullptr, false, &sort);
    ASSERT_NE(selection, nullptr);
    auto* listed = static_cast<FileClassSelection*>(selection);
    ASSERT_TRUE(listed->IsListed());
    EXPECT_EQ(listed->RecordCount(), 8);
    EXPECT_EQ(Walk(selection),
              (Names{"bob 10", "bob 30", "dan 30", "fay 60", "ann 20", "cat 30", "bob 50", "eve 40"}));
    EXPECT_EQ(StepSelection(m_session, selection, StepNext), 0); // after running off: the first again
    EXPECT_EQ(Text(People, Name), "bob");
    EXPECT_EQ(StepSelection(m_session, selection, StepPrevious), DataNotFound);
    EXPECT_EQ(StepSelection(m_session, selection, StepLast), 0);
    EXPECT_EQ(Text(People, Name), "eve");
    EXPECT_EQ(StepSelection(m_session, selection, 9), DataNotFound);
    DeleteSelection(selection);
}

TEST_F(SearchSelectionTest, AWalkGivesThePumpItsTurnOnceItsIntervalHasPassedAndStopsWhenTheUserBreaksOff) {
    constexpr int Records = 300;
    for (int n = 0; n < Records; ++n)
        AddPerson("p" + std::to_string(n), n, "x");
    Commit();
    struct Case {
        int64_t millisecondsARead;
        int breakAt;
        int16_t result;
        int fewestTurns, mostTurns;
    } cases[] = {
        {0, 0, DataNotFound, 1, 1},                  // a clock that stands: the first round's turn only
        {10, 0, DataNotFound, Records / 60, Records / 20}, // 20 ticks pass every 56 reads or so
        {1000, 0, DataNotFound, Records, Records + 1}, // a second a read: a turn every round
        {1000, 3, ErrorCancelled, 3, 3},             // the third turn breaks off
    };
    int64_t start = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millisecondsARead);
        SCOPED_TRACE(c.breakAt);
        // Each case starts far past the last turn of the one before.
        g_pumpClock = start += 100000000;
        g_pumpClockStep = c.millisecondsARead;
        g_pumpBreakAt = c.breakAt;
        MemoryBlock search;
        Token(search, SearchReset);
        TextLeaf(search, SearchEqual, People, Note, "none");
        Token(search, SearchFinish);
        Selection* selection = Create(&search);
        ASSERT_NE(selection, nullptr);
        g_pumpTurns = 0;
        TimeSourceServices previous = InstallTestClock({PumpClock, HalfSecond, Silent, NotBusy, PumpTurn});
        int16_t code = StepSelection(m_session, selection, StepFirst);
        SystemSources().time = previous;
        EXPECT_EQ(code, c.result);
        EXPECT_GE(g_pumpTurns, c.fewestTurns);
        EXPECT_LE(g_pumpTurns, c.mostTurns);
        DeleteSelection(selection);
    }
}

TEST_F(SearchSelectionTest, ErrorsOfConstruction) {
    AddPeople();
    Selection* selection = nullptr;
    VariableReference unknown = Field(55, 0);
    EXPECT_EQ(CreateSelection(m_session, unknown, nullptr, false, nullptr, nullptr, selection),
              NoRecordBuffer);
    EXPECT_EQ(selection, nullptr);
    VariableReference note = Field(People, Note);
    VariableReference people = Field(People, 0);
    EXPECT_EQ(CreateSelection(m_session, people, &note, false, nullptr, nullptr, selection), NoSuchIndex);
    SetFileClassName(m_address, 8, String255("Notes"), false);
    m_context->FindFileClassEntry(m_address, 8)->SetDefinitions(NewDefinition({{"Count", 26, 0}}));
    VariableReference memory = Field(8, 0);
    EXPECT_EQ(CreateSelection(m_session, memory, nullptr, false, nullptr, nullptr, selection),
              NotDataFileMode);
    EXPECT_EQ(FirstSelection(m_session), nullptr);
}

} // namespace
