// Sorted selections over several file classes: join conditions, outer
// sources, calculated values, the row limit and distinct rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/rows/record_definition.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/file_class_selection.h"
#include "data/search/record_source.h"
#include "data/search/sort_fields.h"
#include "data/search/sorted_selection.h"
#include "tests/data/search_fixture.h"

namespace {

// The selection deletes its sources through the base.
static_assert(std::has_virtual_destructor_v<RecordSource>);

class SearchSortedTest : public SearchTest {
protected:
    using Rows = std::vector<std::string>;
    // Parents cal (1), ben (2, no children), amy (3); children zed and abe
    // of cal, yan and xia of amy.
    void AddFamilies() {
        for (const char* parent : {"cal", "ben", "amy"}) {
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
    }
    Selection* Create(MemoryBlock* search, const SortFieldList* sort, bool noJoin,
                      int32_t limit = SearchClassRowLimit, bool distinct = false, bool calculated = false,
                      const VariableReference* rowDefinition = nullptr, int16_t expected = 0) {
        VariableReference classes[3] = {Field(Parents, 0), Field(Children, 0), Field(GroupUnset, 0)};
        VariableReference distinctReferences[2] = {Field(Parents, Name), Field(GroupUnset, 0)};
        Selection* selection = nullptr;
        EXPECT_EQ(CreateSortedSelection(m_session, distinctReferences, classes, search, sort, calculated,
                                        noJoin, distinct, limit, selection, false, rowDefinition),
                  expected);
        return selection;
    }
    Rows Walk(Selection* selection, int16_t first = StepFirst, int16_t next = StepNext) {
        Rows rows;
        for (int16_t code = StepSelection(m_session, selection, first); code == 0 && rows.size() < 50;
             code = StepSelection(m_session, selection, next))
            rows.push_back(Text(Parents, Name) + "/" + Text(Children, Name));
        return rows;
    }
    SortFieldList ByParentThenChild() {
        SortFieldList sort;
        sort.count = 2;
        sort.fields[1].reference = Field(Parents, Name);
        sort.fields[2].reference = Field(Children, Name);
        return sort;
    }
};

TEST_F(SearchSortedTest, ConnectedClassesOfGroups300And301GiveOneRowPerChildWithItsParent) {
    AddFamilies();
    Selection* selection = Create(nullptr, nullptr, false);
    ASSERT_NE(selection, nullptr);
    Rows rows = Walk(selection);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{"amy/xia", "amy/yan", "cal/abe", "cal/zed"}));
    // Not listed: only first and next.
    EXPECT_EQ(StepSelection(m_session, selection, StepLast), DataNotFound);
    EXPECT_EQ(StepSelection(m_session, selection, StepPrevious), DataNotFound);
    DeleteSelection(selection);

    // Without the join every parent meets every child.
    selection = Create(nullptr, nullptr, true);
    EXPECT_EQ(Walk(selection).size(), 12u);
    DeleteSelection(selection);

    // Sorted by the parent's name, then the child's.
    SortFieldList sort = ByParentThenChild();
    selection = Create(nullptr, &sort, false);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(static_cast<SortedSelection*>(selection)->IsListed());
    EXPECT_EQ(Walk(selection), (Rows{"amy/xia", "amy/yan", "cal/abe", "cal/zed"}));
    EXPECT_EQ(Walk(selection, StepLast, StepPrevious), (Rows{"cal/zed", "cal/abe", "amy/yan", "amy/xia"}));
    DeleteSelection(selection);
}

TEST_F(SearchSortedTest, AnIndexOfTheFirstSourceThatGivesTheOrderIsWalked) {
    AddFamilies();
    // The join makes the parents follow their children: the children come
    // first, and their name index gives the order.
    SortFieldList sort;
    sort.count = 1;
    sort.fields[1].reference = Field(Children, Name);
    Selection* selection = Create(nullptr, &sort, false);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(static_cast<SortedSelection*>(selection)->IsListed());
    EXPECT_EQ(Walk(selection), (Rows{"cal/abe", "amy/xia", "amy/yan", "cal/zed"}));
    DeleteSelection(selection);
}

TEST_F(SearchSortedTest, ANoRecordLeafMakesItsClassOuterWithOneEmptyRow) {
    AddFamilies();
    MemoryBlock search;
    Token(search, SearchReset);
    VariableReference child = Field(Children, Name);
    FullValueCell group;
    uint8_t parents[4] = {0, 0, 0x01, 0x2C}; // 300
    group.SetData(TypeCharacter, parents, 4, 0);
    Token(search, SearchConnected, &child, &group, false, SearchValueGroupCode);
    Token(search, SearchOr);
    Token(search, SearchNoRecord, &child, nullptr);
    Token(search, SearchFinish);
    Selection* selection = Create(&search, nullptr, true);
    ASSERT_NE(selection, nullptr);
    RecordSource* first = static_cast<SortedSelection*>(selection)->FirstSource();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_next, nullptr);
    EXPECT_TRUE(first->m_next->m_outer);
    EXPECT_EQ(Walk(selection), (Rows{"cal/zed", "cal/abe", "ben/", "amy/yan", "amy/xia"}));
    DeleteSelection(selection);
}

TEST_F(SearchSortedTest, TheRowLimitCutsTheListAndDistinctRowsPassOverRepeats) {
    AddFamilies();
    SortFieldList sort = ByParentThenChild();
    Selection* selection = Create(nullptr, &sort, false, 3);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(static_cast<SortedSelection*>(selection)->RowCount(), 3);
    // The first three rows collected, sorted.
    Rows rows = Walk(selection);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    DeleteSelection(selection);

    selection = Create(nullptr, &sort, false, SearchClassRowLimit, true);
    EXPECT_EQ(Walk(selection), (Rows{"amy/xia", "cal/abe"}));
    EXPECT_EQ(Walk(selection, StepLast, StepPrevious), (Rows{"cal/zed", "amy/yan"}));
    DeleteSelection(selection);
}

// More rows than one insertion pass takes, so that the sort parts them:
// one source (rows of a record) and a join (rows of two), each sorted by the
// child's name, and the join by the parent's name before it. Every row comes
// once, in the order of its key.
TEST_F(SearchSortedTest, RowsOfOneAndOfTwoRecordsAreSortedWhole) {
    const char* parents[] = {"cal", "ben", "amy"};
    for (const char* parent : parents) {
        SetText(Parents, Name, parent);
        Write(Parents);
    }
    Commit();
    Rows expected;
    VariableReference parentName = Field(Parents, Name);
    for (int n = 0; n < 37; ++n) {
        const char* parent = parents[n % 3];
        std::string child = "c" + std::to_string(10 + (n * 23) % 37);
        FullValueCell value;
        value.SetData(TypeCharacter, parent, 3, 0);
        ASSERT_EQ(m_session->FindByIndex(parentName, true, &value, false), DataFoundEqual);
        SetText(Children, Name, child);
        Write(Children);
        expected.push_back(std::string(parent) + "/" + child);
    }
    Commit();
    auto childOf = [](const std::string& row) { return row.substr(row.find('/') + 1); };
    struct Case {
        const char* name;
        bool join;
        bool parentFirst;
        bool descending;
    };
    for (const Case& c : {Case{"one record a row", false, false, false}, Case{"descending", false, false, true},
                          Case{"a join by the child", true, false, false},
                          Case{"a join by the parent, then the child", true, true, false}}) {
        SCOPED_TRACE(c.name);
        SortFieldList sort;
        sort.count = c.parentFirst ? 2 : 1;
        if (c.parentFirst)
            sort.fields[1].reference = Field(Parents, Name);
        sort.fields[sort.count].reference = Field(Children, Name);
        sort.fields[sort.count].descending = c.descending ? 1 : 0;
        VariableReference classes[3] = {Field(Parents, 0), Field(Children, 0), Field(GroupUnset, 0)};
        Selection* selection = nullptr;
        ASSERT_EQ(CreateSortedSelection(m_session, nullptr, c.join ? classes : classes + 1, nullptr, &sort,
                                        false, false, false, SearchClassRowLimit, selection, false, nullptr),
                  0);
        Rows rows;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows.size() < 100;
             code = StepSelection(m_session, selection, StepNext))
            rows.push_back(c.join ? Text(Parents, Name) + "/" + Text(Children, Name) : Text(Children, Name));
        DeleteSelection(selection);
        Rows want;
        for (const std::string& row : expected)
            want.push_back(c.join ? row : childOf(row));
        std::sort(want.begin(), want.end(), [&](const std::string& a, const std::string& b) {
            if (c.parentFirst || !c.join)
                return c.descending ? b < a : a < b;
            return childOf(a) < childOf(b);
        });
        EXPECT_EQ(rows, want);
    }
}

TEST_F(SearchSortedTest, ACalculatedValueSourceYieldsOneRowPerRowBeforeIt) {
    AddFamilies();
    ItemAddress rowDefinition;
    rowDefinition.SetFromLibraryItem(SearchTestLibrary(), 500);
    FileClassEntry* entry = m_context->FindFileClassEntry(rowDefinition, GroupClassVariables);
    ASSERT_NE(entry, nullptr);
    RecordDefinition* variables = NewDefinition({{"Label", 21, 40}});
    Calc label = Calc().Ref(Field(Children, Name));
    variables->SetFieldColumn8Bytes(1, label.Bytes().data(), static_cast<int32_t>(label.Bytes().size()), 1);
    entry->SetDefinitions(variables);
    VariableReference row;
    row.Init();
    row.SetAddress(rowDefinition);
    row.m_group = GroupClassVariables;
    row.m_field = 1;

    SortFieldList sort = ByParentThenChild();
    Selection* selection = Create(nullptr, &sort, false, SearchClassRowLimit, false, true, &row);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(static_cast<SortedSelection*>(selection)->SourceCount(), 3);
    std::vector<std::string> labels;
    for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0;
         code = StepSelection(m_session, selection, StepNext)) {
        FullValueCell value;
        m_session->GetValue(row, TypeCharacter, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        labels.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"xia", "yan", "abe", "zed"}));
    DeleteSelection(selection);

    // The calculation runs between the reads: no key is left pending.
    selection = Create(nullptr, nullptr, false, SearchClassRowLimit, false, true, &row);
    ASSERT_NE(selection, nullptr);
    static_cast<SortedSelection*>(selection)->KeepReadKeysPending(true);
    int rows = 0;
    for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows < 50;
         code = StepSelection(m_session, selection, StepNext), ++rows)
        for (int32_t group : {Parents, Children})
            for (IndexNode* node = FirstKey(*Buffer(group)); node != nullptr; node = node->next)
                EXPECT_FALSE(node->pending) << group;
    EXPECT_EQ(rows, 4);
    static_cast<SortedSelection*>(selection)->KeepReadKeysPending(false);
    DeleteSelection(selection);
}

TEST_F(SearchSortedTest, AValueWorkedOutFromAnEarlierSourceIsComparedAtTheLaterOne) {
    AddFamilies();
    // Children whose name sorts after their parent's.
    MemoryBlock search;
    Token(search, SearchReset);
    VariableReference child = Field(Children, Name);
    FullValueCell value;
    Calc().Ref(Field(Parents, Name)).Into(value);
    Token(search, SearchGreater, &child, &value, false, SearchValueCalculation);
    Token(search, SearchFinish);
    SortFieldList sort = ByParentThenChild();
    Selection* selection = Create(&search, &sort, false);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(Walk(selection), (Rows{"amy/xia", "amy/yan", "cal/zed"}));
    DeleteSelection(selection);
}

// Without the join, every parent meets every child, and the children's walk
// along their name index is bounded by a value the parent's record gives: a
// bound worked out for one parent's name must not serve the next parent's
// walk over the same keys. Parents whose names lie past either end of the
// children's come between others, so that a walk that ends on the first
// entry comes just before one that starts there.
TEST_F(SearchSortedTest, AWalkBoundedByAnEarlierSourcesValueGivesEveryPairThatHolds) {
    const std::vector<std::string> parents{"cal", "zzz", "aaa", "ben", "amy"};
    for (const std::string& parent : parents) {
        SetText(Parents, Name, parent.c_str());
        Write(Parents);
    }
    const std::vector<std::string> children{"abe", "amy", "ben", "bob", "xia", "yan", "zed"};
    for (const std::string& child : children) {
        SetText(Children, Name, child.c_str());
        Write(Children);
    }
    Commit();
    struct Case {
        int32_t code;
        bool (*holds)(const std::string& child, const std::string& parent);
    };
    const Case cases[] = {
        {SearchGreater, [](const std::string& c, const std::string& p) { return c > p; }},
        {SearchGreaterOrEqual, [](const std::string& c, const std::string& p) { return c >= p; }},
        {SearchLess, [](const std::string& c, const std::string& p) { return c < p; }},
        {SearchLessOrEqual, [](const std::string& c, const std::string& p) { return c <= p; }},
        {SearchEqual, [](const std::string& c, const std::string& p) { return c == p; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MemoryBlock search;
        Token(search, SearchReset);
        VariableReference child = Field(Children, Name);
        FullValueCell value;
        Calc().Ref(Field(Parents, Name)).Into(value);
        Token(search, c.code, &child, &value, false, SearchValueCalculation);
        Token(search, SearchFinish);
        Rows expected;
        for (const std::string& parent : parents)
            for (const std::string& name : children)
                if (c.holds(name, parent))
                    expected.push_back(parent + "/" + name);
        Selection* selection = Create(&search, nullptr, true);
        ASSERT_NE(selection, nullptr);
        Rows rows = Walk(selection);
        DeleteSelection(selection);
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(SearchSortedTest, TwoSourcesOverOneClassEachKeepTheirOwnPlace) {
    AddFamilies();
    // Both sources step the one record buffer of the class: each goes on
    // from its own record, so the loops end after every pair.
    VariableReference classes[3] = {Field(Parents, 0), Field(Parents, 0), Field(GroupUnset, 0)};
    Selection* selection = nullptr;
    ASSERT_EQ(CreateSortedSelection(m_session, nullptr, classes, nullptr, nullptr, false, true, false,
                                    SearchClassRowLimit, selection, false, nullptr),
              0);
    int rows = 0;
    for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows < 100;
         code = StepSelection(m_session, selection, StepNext))
        ++rows;
    EXPECT_EQ(rows, 9);
    DeleteSelection(selection);
}

// A source reads records it rejects without building all their keys: the
// record each step stops on (and the last one read when the walk ends)
// holds every key as a read builds it, so that rewriting it takes its own
// entries out of every index and puts the new ones in.
TEST_F(SearchSortedTest, TheRecordASourceStopsOnHoldsEveryKeyAndRewritesItsIndexEntries) {
    AddFamilies();
    auto keysAsBuilt = [&](const char* where) {
        SCOPED_TRACE(where);
        for (int32_t group : {Parents, Children}) {
            ListObject* buffer = Buffer(group);
            ASSERT_NE(buffer, nullptr);
            if (IsLoaded(*buffer))
                ExpectKeysAsBuilt(group, 2); // name, record number
        }
    };
    auto findChild = [&](const std::string& name) {
        VariableReference childName = Field(Children, Name);
        FullValueCell value;
        value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        return m_session->FindByIndex(childName, true, &value, false) == DataFoundEqual;
    };
    auto rename = [&](const std::string& to) {
        SetText(Children, Name, to);
        VariableReference reference = Field(Children, Name);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
    };
    struct Case {
        const char* name;
        bool join;
        const char* notChild; // the child's name is not this one, or after its parent's
        const char* parent;   // the parent's name asked for, or none
        Rows rows;
    };
    // Each passes over children it rejects on its way.
    const Case cases[] = {
        {"joined, after the parent's name", true, nullptr, nullptr, {"cal/zed", "amy/yan", "amy/xia"}},
        {"every pair, not abe", false, "abe", "cal", {"cal/zed", "cal/yan", "cal/xia"}},
        {"every pair, not the first child", false, "zed", "cal", {"cal/yan", "cal/abe", "cal/xia"}},
        {"every pair, after the parent's name", false, nullptr, "amy", {"amy/xia", "amy/yan", "amy/zed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock search;
        Token(search, SearchReset);
        VariableReference child = Field(Children, Name);
        if (c.notChild == nullptr) {
            FullValueCell value;
            Calc().Ref(Field(Parents, Name)).Into(value);
            Token(search, SearchGreater, &child, &value, false, SearchValueCalculation);
        } else {
            TextLeaf(search, SearchNotEqual, Children, Name, c.notChild);
        }
        if (c.parent != nullptr) {
            Token(search, SearchAnd);
            TextLeaf(search, SearchEqual, Parents, Name, c.parent);
        }
        Token(search, SearchFinish);
        Selection* selection = Create(&search, nullptr, !c.join);
        ASSERT_NE(selection, nullptr);
        Rows rows;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows.size() < 50;
             code = StepSelection(m_session, selection, StepNext)) {
            rows.push_back(Text(Parents, Name) + "/" + Text(Children, Name));
            keysAsBuilt("stopped on");
        }
        EXPECT_EQ(rows, c.rows);
        keysAsBuilt("walk ended");
        // The last row's child, rewritten with a new name.
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
        for (size_t n = 1; n < rows.size(); ++n)
            ASSERT_EQ(StepSelection(m_session, selection, StepNext), 0);
        std::string old = Text(Children, Name);
        rename(old + "2");
        DeleteSelection(selection);
        // The name index holds the new name and not the old one.
        EXPECT_FALSE(findChild(old));
        ASSERT_TRUE(findChild(old + "2"));
        rename(old);
        EXPECT_TRUE(findChild(old));
    }
    EXPECT_EQ(m_link->File()->QuickCheckDataFile(m_session), 0);
}

// With pending keys on, a record a source reads gets the walked index's
// key alone, also across steps; turning them off builds the last record's
// other keys, so that rewriting it takes its own entries out of every
// index and puts the new ones in. A buffer two sources share keeps every
// key built.
TEST_F(SearchSortedTest, PendingKeysAreBuiltWhenTurnedOffAndTheRecordRewritesItsEntries) {
    AddFamilies();
    auto keyStates = [&](int32_t group, int& built, int& pending) {
        built = pending = 0;
        ListObject* buffer = Buffer(group);
        ASSERT_NE(buffer, nullptr);
        for (IndexNode* node = FirstKey(*buffer); node != nullptr; node = node->next) {
            std::vector<uint8_t> fresh;
            BuildRowKey(node->cursor, *buffer, fresh, false);
            if (node->pending)
                ++pending;
            else if (node->key == fresh)
                ++built;
        }
    };
    auto findChild = [&](const std::string& name) {
        VariableReference childName = Field(Children, Name);
        FullValueCell value;
        value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        return m_session->FindByIndex(childName, true, &value, false) == DataFoundEqual;
    };
    struct Case {
        const char* name;
        bool sameClass; // both sources over the children
        bool join;      // the connection joins the classes
        size_t rows;
    };
    const Case cases[] = {
        {"joined parents and children", false, true, 4},
        {"every parent with every child", false, false, 12},
        {"two sources over the children", true, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariableReference classes[3] = {Field(c.sameClass ? Children : Parents, 0), Field(Children, 0),
                                        Field(GroupUnset, 0)};
        Selection* selection = nullptr;
        ASSERT_EQ(CreateSortedSelection(m_session, nullptr, classes, nullptr, nullptr, false, !c.join, false,
                                        SearchClassRowLimit, selection, false, nullptr),
                  0);
        auto* sorted = static_cast<SortedSelection*>(selection);
        sorted->KeepReadKeysPending(true);
        size_t rows = 0;
        std::string last;
        int built = 0;
        int pending = 0;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows < 50;
             code = StepSelection(m_session, selection, StepNext)) {
            ++rows;
            last = Text(Children, Name);
            keyStates(Children, built, pending);
            EXPECT_GE(built, 1); // the walked index's
            if (c.sameClass)
                EXPECT_EQ(pending, 0);
            else
                EXPECT_GE(pending, 1);
        }
        EXPECT_EQ(rows, c.rows);
        // The last row's child again, its keys pending; then the mode off.
        ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
        for (size_t n = 1; n < rows; ++n)
            ASSERT_EQ(StepSelection(m_session, selection, StepNext), 0);
        ASSERT_EQ(Text(Children, Name), last);
        sorted->KeepReadKeysPending(false);
        keyStates(Children, built, pending);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(built, KeyCount(*Buffer(Children)));
        SetText(Children, Name, last + "2");
        VariableReference reference = Field(Children, Name);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
        DeleteSelection(selection);
        EXPECT_FALSE(findChild(last));
        ASSERT_TRUE(findChild(last + "2"));
        SetText(Children, Name, last);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
    }
    EXPECT_EQ(m_link->File()->QuickCheckDataFile(m_session), 0);
}

// What the inner class's buffer holds where code can look at it: after
// each step of a join that walks the children and finds each one's parent,
// after the last, and after code changed the parent between steps. A child
// whose parent is gone (the last parent, or one between others) gets no
// row. Each entry is the child's name, then the parent buffer's record
// number and whether it holds a record read ("p") or changed ("c"), then
// the parent's name as code reads it; "made" is the state once the
// selection is made, "end" the state after the last step.
TEST_F(SearchSortedTest, TheParentsBufferAfterEachJoinStepHoldsWhatTheWalkLeftThere) {
    struct Case {
        const char* name;
        bool sorted;         // listed by the parent's name, then the child's
        bool readNames;      // the parent's name is read at each row
        const char* bobs;    // the parent of the child written last
        const char* gone;    // this parent is deleted first, or none
        const char* changed; // the parent's name set (not written) after the first row, or none
        Rows states;
    };
    const Case cases[] = {
        {"walked",
         false,
         false,
         "ben",
         nullptr,
         nullptr,
         {"made 2p-", "zed 1p-", "yan 3p-", "abe 1p-", "xia 3p-", "bob 2p-", "end 3--"}},
        {"walked, names read",
         false,
         true,
         "ben",
         nullptr,
         nullptr,
         {"made 2p- ben", "zed 1p- cal", "yan 3p- amy", "abe 1p- cal", "xia 3p- amy", "bob 2p- ben",
          "end 3-- amy"}},
        {"listed",
         true,
         false,
         "ben",
         nullptr,
         nullptr,
         {"made 3--", "xia 3p-", "yan 3p-", "bob 2p-", "abe 1p-", "zed 1p-", "end 1p-"}},
        {"listed, names read",
         true,
         true,
         "ben",
         nullptr,
         nullptr,
         {"made 3-- amy", "xia 3p- amy", "yan 3p- amy", "bob 2p- ben", "abe 1p- cal", "zed 1p- cal",
          "end 1p- cal"}},
        {"the last parent gone",
         false,
         true,
         "ben",
         "amy",
         nullptr,
         {"made 3-- amy", "zed 1p- cal", "abe 1p- cal", "bob 2p- ben", "end 2p- ben"}},
        {"the last child's parent, the last, gone",
         false,
         true,
         "amy",
         "amy",
         nullptr,
         {"made 3-- amy", "zed 1p- cal", "abe 1p- cal", "end 1-- cal"}},
        {"a parent between others gone",
         false,
         true,
         "ben",
         "ben",
         nullptr,
         {"made 2-- ben", "zed 1p- cal", "yan 3p- amy", "abe 1p- cal", "xia 3p- amy", "end 3p- amy"}},
        {"a parent between others gone, listed",
         true,
         true,
         "ben",
         "ben",
         nullptr,
         {"made 3p- amy", "xia 3p- amy", "yan 3p- amy", "abe 1p- cal", "zed 1p- cal", "end 1p- cal"}},
        {"the parent changed between steps",
         false,
         true,
         "ben",
         nullptr,
         "cat",
         {"made 2p- ben", "zed 1p- cal", "yan 3p- amy", "abe 1p- cal", "xia 3p- amy", "bob 2p- ben",
          "end 3-- amy"}},
        {"the parent changed between listed steps",
         true,
         true,
         "ben",
         nullptr,
         "cat",
         {"made 3-- amy", "xia 3p- amy", "yan 3p- amy", "bob 2p- ben", "abe 1p- cal", "zed 1p- cal",
          "end 1p- cal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            // Each case on a data file of its own.
            TearDown();
            SetUp();
        }
        AddFamilies();
        VariableReference parentName = Field(Parents, Name);
        FullValueCell bobs;
        bobs.SetData(TypeCharacter, c.bobs, static_cast<int32_t>(std::strlen(c.bobs)), 0);
        ASSERT_EQ(m_session->FindByIndex(parentName, true, &bobs, false), DataFoundEqual);
        SetText(Children, Name, "bob");
        Write(Children);
        Commit();
        if (c.gone != nullptr) {
            FullValueCell gone;
            gone.SetData(TypeCharacter, c.gone, static_cast<int32_t>(std::strlen(c.gone)), 0);
            ASSERT_EQ(m_session->FindByIndex(parentName, true, &gone, false), DataFoundEqual);
            VariableReference parent = Field(Parents, 0);
            ASSERT_EQ(m_session->DeleteRecord(parent, true), 0);
            Commit();
        }
        auto state = [&] {
            ListObject* buffer = Buffer(Parents);
            std::string out = std::to_string(BufferRecordNumber(*buffer)) +
                              (buffer->IsPresent() ? "p" : "-") + (buffer->IsChanged() ? "c" : "-");
            return c.readNames ? out + " " + Text(Parents, Name) : out;
        };
        SortFieldList sort = ByParentThenChild();
        Selection* selection = Create(nullptr, c.sorted ? &sort : nullptr, false);
        ASSERT_NE(selection, nullptr);
        Rows states{"made " + state()};
        int16_t code = StepSelection(m_session, selection, StepFirst);
        for (; code == 0 && states.size() < 20; code = StepSelection(m_session, selection, StepNext)) {
            states.push_back(Text(Children, Name) + " " + state());
            if (c.changed != nullptr && states.size() == 1)
                SetText(Parents, Name, c.changed);
        }
        EXPECT_EQ(code, DataNotFound);
        states.push_back("end " + state());
        EXPECT_EQ(states, c.states);
        DeleteSelection(selection);
    }
}

// The parents of a walked join are found from the first entry of their
// index; code that deletes the first parent between steps moves that entry,
// and the steps after start from the index as it is then. The last child's
// parent is the one deleted: each entry is the child's name and the parent
// buffer's record number, whether it holds a record read ("p"), as the
// steps leave it.
TEST_F(SearchSortedTest, AJoinStepAfterCodeDeletedTheFirstParentStartsFromTheIndexAsItIsNow) {
    AddFamilies();
    VariableReference parentName = Field(Parents, Name);
    FullValueCell cal;
    cal.SetData(TypeCharacter, "cal", 3, 0);
    ASSERT_EQ(m_session->FindByIndex(parentName, true, &cal, false), DataFoundEqual);
    SetText(Children, Name, "bob");
    Write(Children);
    Commit();
    auto state = [&] {
        ListObject* buffer = Buffer(Parents);
        return std::to_string(BufferRecordNumber(*buffer)) + (buffer->IsPresent() ? "p" : "-");
    };
    Selection* selection = Create(nullptr, nullptr, false);
    ASSERT_NE(selection, nullptr);
    Rows states;
    int16_t code = StepSelection(m_session, selection, StepFirst);
    for (; code == 0 && states.size() < 20; code = StepSelection(m_session, selection, StepNext)) {
        states.push_back(Text(Children, Name) + " " + state());
        if (states.size() == 1) {
            VariableReference parent = Field(Parents, 0);
            ASSERT_EQ(m_session->DeleteRecord(parent, true), 0);
            Commit();
        }
    }
    EXPECT_EQ(code, DataNotFound);
    states.push_back("end " + state());
    EXPECT_EQ(states, (Rows{"zed 1p", "yan 3p", "xia 3p", "end 2-"}));
    DeleteSelection(selection);
}

// The parents of a walked join are found by the child's connection as it
// is at each step: code that connects the child of the first row (zed, of
// cal) to ben, the next parent in the parents' index, and writes it again
// between steps has the next step find ben for the same child, from the
// parent it stood on; the children after keep their parents.
TEST_F(SearchSortedTest, AJoinStepFindsTheParentTheChildIsConnectedToNow) {
    AddFamilies();
    Selection* selection = Create(nullptr, nullptr, false);
    ASSERT_NE(selection, nullptr);
    Rows rows;
    int16_t code = StepSelection(m_session, selection, StepFirst);
    for (; code == 0 && rows.size() < 20; code = StepSelection(m_session, selection, StepNext)) {
        rows.push_back(Text(Parents, Name) + "/" + Text(Children, Name));
        if (rows.size() == 1) {
            VariableReference parentName = Field(Parents, Name);
            FullValueCell ben;
            ben.SetData(TypeCharacter, "ben", 3, 0);
            ASSERT_EQ(m_session->FindByIndex(parentName, true, &ben, false), DataFoundEqual);
            VariableReference child = Field(Children, 1);
            ASSERT_EQ(m_session->WriteRecords(false, &child, true), 0);
            Commit();
        }
    }
    EXPECT_EQ(code, DataNotFound);
    EXPECT_EQ(rows, (Rows{"cal/zed", "ben/zed", "amy/yan", "cal/abe", "amy/xia"}));
    DeleteSelection(selection);
}

TEST_F(SearchSortedTest, MoreThan255SourcesGive22066) {
    std::vector<VariableReference> classes(257, Field(People, 0));
    classes.back() = Field(GroupUnset, 0);
    Selection* selection = nullptr;
    EXPECT_EQ(CreateSortedSelection(m_session, nullptr, classes.data(), nullptr, nullptr, false, true, false,
                                    10, selection, false, nullptr),
              TooManyRecordSources);
    EXPECT_EQ(selection, nullptr);
    classes[255] = Field(GroupUnset, 0);
    EXPECT_EQ(CreateSortedSelection(m_session, nullptr, classes.data(), nullptr, nullptr, false, true, false,
                                    10, selection, false, nullptr),
              0);
    DeleteSelection(selection);
    EXPECT_EQ(FirstSelection(m_session), nullptr);
}

} // namespace

namespace {

// People of repeated ages with gaps between them, each with a note that
// orders them otherwise: the walks along the age index pass runs of one
// age and jump over the gaps. Two have no age (NoAge): a null, which
// counts lowest.
class SearchSortedWalkTest : public SearchSortedTest {
protected:
    static constexpr int32_t NoAge = std::numeric_limits<int32_t>::min();
    static constexpr int32_t Ages[] = {5, 5, 5, 7, 9, 9, 12, 12, 12, 12, 20, 31, 31, -3, NoAge, -3, NoAge};
    void AddPeople() {
        int n = 0;
        for (int32_t age : Ages) {
            std::string name = "p" + std::to_string(n);
            AddPerson(name, age == NoAge ? 0 : age, "note" + std::to_string((n * 7) % 17 + 10));
            if (age == NoAge) {
                // The record written again with its age null.
                VariableReference reference = Field(People, Age);
                FullValueCell null;
                null.SetNullOfType(TypeInteger, 0);
                m_session->SetValue(reference, null);
                VariableReference name = Field(People, Name);
                EXPECT_EQ(m_session->WriteRecords(false, &name, true), 0);
            }
            ++n;
        }
        Commit();
    }
    Selection* Select(MemoryBlock* search, const SortFieldList* sort) {
        VariableReference classes[2] = {Field(People, 0), Field(GroupUnset, 0)};
        Selection* selection = nullptr;
        EXPECT_EQ(CreateSortedSelection(m_session, nullptr, classes, search, sort, false, true, false,
                                        SearchClassRowLimit, selection, false, nullptr),
                  0);
        return selection;
    }
    // The people's names the selection gives, in its order.
    Rows Names(Selection* selection) {
        Rows rows;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && rows.size() < 50;
             code = StepSelection(m_session, selection, StepNext))
            rows.push_back(Text(People, Name));
        return rows;
    }
};

// Conditions on the age index that a walk bounds and jumps through, on
// values and nulls; each gives the people a test of every record gives.
TEST_F(SearchSortedWalkTest, WalksThroughRunsOfOneValueAndGapsGiveWhatEveryRecordsTestGives) {
    AddPeople();
    struct Leaf {
        int32_t code;
        int32_t age;
    };
    struct Case {
        const char* name;
        std::vector<Leaf> leaves; // joined by the connective
        int32_t connective;
        bool (*holds)(int32_t age); // a null age as NoAge
        bool negated = false;       // the leaves in a negated group
    };
    const Case cases[] = {
        {"below a value, the nulls with it", {{SearchLess, 7}}, SearchAnd, [](int32_t a) { return a < 7; }},
        {"not a value", {{SearchNotEqual, 12}}, SearchAnd, [](int32_t a) { return a != 12; }},
        {"negative values",
         {{SearchGreaterOrEqual, -3}, {SearchLessOrEqual, 5}},
         SearchAnd,
         [](int32_t a) { return a >= -3 && a <= 5; }},
        {"not in a range",
         {{SearchGreater, 5}, {SearchLessOrEqual, 12}},
         SearchAnd,
         [](int32_t a) { return !(a > 5 && a <= 12); },
         true},
        {"a range",
         {{SearchGreaterOrEqual, 7}, {SearchLess, 20}},
         SearchAnd,
         [](int32_t a) { return a >= 7 && a < 20; }},
        {"values with gaps",
         {{SearchEqual, 5}, {SearchEqual, 12}, {SearchEqual, 31}},
         SearchOr,
         [](int32_t a) { return a == 5 || a == 12 || a == 31; }},
        {"a value and a range after a gap",
         {{SearchEqual, 7}, {SearchGreater, 12}},
         SearchOr,
         [](int32_t a) { return a == 7 || a > 12; }},
        {"values between the stored ones",
         {{SearchEqual, 6}, {SearchEqual, 9}, {SearchEqual, 30}},
         SearchOr,
         [](int32_t a) { return a == 6 || a == 9 || a == 30; }},
        {"an empty range", {{SearchGreater, 12}, {SearchLess, 20}}, SearchAnd, [](int32_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock search;
        Token(search, SearchReset);
        if (c.negated)
            Token(search, SearchOpenNegatedGroup);
        for (size_t n = 0; n < c.leaves.size(); ++n) {
            if (n > 0)
                Token(search, c.connective);
            IntegerLeaf(search, c.leaves[n].code, People, Age, c.leaves[n].age);
        }
        if (c.negated)
            Token(search, SearchCloseGroup);
        Token(search, SearchFinish);
        // What a test of every record gives, in the order of age (the nulls
        // first) and then record number (the index's).
        std::vector<int32_t> ages(std::begin(Ages), std::end(Ages));
        std::sort(ages.begin(), ages.end());
        ages.erase(std::unique(ages.begin(), ages.end()), ages.end());
        Rows expected;
        for (int32_t age : ages)
            for (size_t n = 0; n < std::size(Ages); ++n)
                if (Ages[n] == age && c.holds(age))
                    expected.push_back("p" + std::to_string(n));
        Selection* selection = Select(&search, nullptr);
        ASSERT_NE(selection, nullptr);
        Rows names = Names(selection);
        DeleteSelection(selection);
        // A walk along the age index gives them in its order; a condition
        // no index serves, in the records' order.
        if (c.leaves.front().code == SearchNotEqual) {
            std::sort(names.begin(), names.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(names, expected);
    }
    // The records a walk reaches for one side of an OR are tested on the
    // other side's leaves too: the twelves that "age = 12 and the note"
    // reaches, on "age > 12".
    MemoryBlock search;
    Token(search, SearchReset);
    IntegerLeaf(search, SearchGreater, People, Age, 12);
    Token(search, SearchOr);
    Token(search, SearchOpenGroup);
    IntegerLeaf(search, SearchEqual, People, Age, 12);
    Token(search, SearchAnd);
    TextLeaf(search, SearchEqual, People, Note, "note25"); // p7's
    Token(search, SearchCloseGroup);
    Token(search, SearchFinish);
    Selection* selection = Select(&search, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(Names(selection), (Rows{"p7", "p10", "p11", "p12"}));
    DeleteSelection(selection);
}

// A sort that collects rows along the age index and orders them by the
// note: the record each listed row brings back holds every key as its
// record gives it, and rewriting it moves its own entries.
TEST_F(SearchSortedWalkTest, ARowOfASortByAnotherFieldHoldsEveryKeyAndRewritesItsEntries) {
    AddPeople();
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        MemoryBlock search;
        Token(search, SearchReset);
        IntegerLeaf(search, SearchGreaterOrEqual, People, Age, 7);
        Token(search, SearchAnd);
        IntegerLeaf(search, SearchLess, People, Age, 31);
        Token(search, SearchFinish);
        SortFieldList sort;
        sort.count = 1;
        sort.fields[1].reference = Field(People, Note);
        sort.fields[1].descending = descending ? 1 : 0;
        Selection* selection = Select(&search, &sort);
        ASSERT_NE(selection, nullptr);
        {
            SCOPED_TRACE("rows collected");
            ExpectKeysAsBuilt(People, 3); // name, age, record number
        }
        Rows notes;
        std::string lastName;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0 && notes.size() < 50;
             code = StepSelection(m_session, selection, StepNext)) {
            notes.push_back(Text(People, Note));
            lastName = Text(People, Name);
            SCOPED_TRACE("listed row");
            ExpectKeysAsBuilt(People, 3);
        }
        ASSERT_EQ(notes.size(), 8u); // the ages 7 to 20
        Rows sorted = notes;
        if (descending)
            std::sort(sorted.rbegin(), sorted.rend());
        else
            std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(notes, sorted);
        // The last row's person, renamed and aged.
        ASSERT_EQ(StepSelection(m_session, selection, StepLast), 0);
        ASSERT_EQ(Text(People, Name), lastName);
        int32_t age = Integer(People, Age);
        SetText(People, Name, lastName + "x");
        SetInteger(People, Age, age + 100);
        VariableReference reference = Field(People, Name);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
        DeleteSelection(selection);
        auto found = [&](int16_t field, FullValueCell& value) {
            VariableReference key = Field(People, field);
            return m_session->FindByIndex(key, true, &value, false) == DataFoundEqual;
        };
        FullValueCell oldName;
        oldName.SetData(TypeCharacter, lastName.data(), static_cast<int32_t>(lastName.size()), 0);
        EXPECT_FALSE(found(Name, oldName));
        FullValueCell newAge;
        newAge.SetInteger(age + 100);
        ASSERT_TRUE(found(Age, newAge));
        EXPECT_EQ(Text(People, Name), lastName + "x");
        SetText(People, Name, lastName);
        SetInteger(People, Age, age);
        ASSERT_EQ(m_session->WriteRecords(false, &reference, true), 0);
        Commit();
    }
    EXPECT_EQ(m_link->File()->QuickCheckDataFile(m_session), 0);
}

} // namespace
