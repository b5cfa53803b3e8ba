// Sorting lists, attached lists and the line walker.
#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/lists/list_attached.h"
#include "core/lists/list_handle.h"
#include "core/lists/list_keys.h"
#include "core/lists/list_sort.h"
#include "core/lists/list_walker.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "core/text/tick_count.h"
#include "data/search/sort_fields.h"
#include "shell/app/working_message.h"
#include "tests/core/row_test_support.h"
#include "tests/support/test_clock.h"

using namespace row_test;

StoredCalculation* NewSortTestCalculation();
void DeleteSortTestCalculation(StoredCalculation* calculation);

namespace {

using Ints = std::vector<int32_t>;

// Counts the key bytes built for a segment, reading them from the list's
// loaded line.
class CountingKeys : public KeySource {
public:
    explicit CountingKeys(ListObject& list) : m_keys(list) {}
    int32_t ColumnKeyBytes(int16_t column, int32_t type, bool noLead, uint8_t* out, int32_t length) override {
        ++builds;
        return m_keys.ColumnKeyBytes(column, type, noLead, out, length);
    }
    int32_t builds = 0;

private:
    ListLineKeys m_keys;
};

class ListSortTest : public RowTest {
protected:
    void SetUp() override {
        RowTest::SetUp();
        // Column 1 the sort key, column 2 the line's first number, column 3
        // a text.
        m_definition.Add(TypeInteger).Add(TypeInteger).Add(TypeCharacter, 0, 40);
    }
    // A list whose line n holds keys[n - 1] and n.
    ListObject* ListOf(int32_t kind, const Ints& keys) {
        ListObject* list = NewList(kind, &m_definition);
        for (size_t n = 0; n < keys.size(); ++n) {
            int32_t line = 0;
            EXPECT_EQ(list->AddLine(line), 0);
            list->LoadLine(line, true);
            SetInteger(*list, 1, keys[n]);
            SetInteger(*list, 2, static_cast<int32_t>(n + 1));
        }
        list->LoadLine(-1, false);
        return list;
    }
    static Ints Column(ListObject& list, int16_t column) {
        Ints values;
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            list.LoadLine(line, false);
            values.push_back(list.GetColumnInteger(column));
        }
        list.LoadLine(-1, false);
        return values;
    }
    // A descriptor over column 1 (integers) or column 3 (40-byte texts).
    static void Describe(KeyDescriptor& descriptor, int16_t column, bool descending = false,
                         KeySource* source = nullptr) {
        descriptor.Init(nullptr, false);
        descriptor.SetMaximumKeyLength(KeySortMaximum);
        FieldType type;
        type.valueType = column == 3 ? TypeCharacter : TypeInteger;
        type.length = column == 3 ? 40 : 0;
        descriptor.AddField(source, column, type, 0, 0, false, descending, true);
    }
    static Ints RandomKeys(int32_t count, int32_t range, uint32_t seed) {
        std::mt19937 random(seed);
        Ints keys;
        for (int32_t n = 0; n < count; ++n)
            keys.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(range)) - range / 2);
        return keys;
    }
    static Ints Sorted(Ints keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    FakeDefinition m_definition;
};

} // namespace

TEST_F(ListSortTest, BothSortsGiveTheSameOrderOnEveryStorageKind) {
    for (int32_t kind : {0, 1, 3}) {
        SCOPED_TRACE(kind);
        // Few distinct keys, so that many lines compare equal.
        Ints keys = RandomKeys(500, 40, 7);
        ListObject* byKeys = ListOf(kind, keys);
        ListObject* byComparison = ListOf(kind, keys);
        KeyDescriptor descriptor;
        Describe(descriptor, 1);
        EXPECT_EQ(byKeys->SortByKeys(descriptor, false), 0);
        EXPECT_EQ(byComparison->SortByComparison(descriptor, false), 0);
        EXPECT_EQ(Column(*byKeys, 1), Sorted(keys));
        // Equal keys end in the same order both ways: the two sorts make the
        // same comparisons.
        EXPECT_EQ(Column(*byKeys, 2), Column(*byComparison, 2));
        EXPECT_EQ(byKeys->IsOutOfOrder(), kind == 1);
        // The line order of an unsorted copy, without moving its lines.
        ListObject* unsorted = ListOf(kind, keys);
        std::vector<int32_t> order(keys.size() + 1);
        EXPECT_EQ(unsorted->SortLineOrder(descriptor, order.data(), false), 0);
        EXPECT_EQ(Ints(order.begin() + 1, order.end()), Column(*byKeys, 2));
        EXPECT_EQ(Column(*unsorted, 1), keys);
    }
}

TEST_F(ListSortTest, DescendingSegmentsAndEmptyLists) {
    Ints keys = RandomKeys(300, 1000000, 11);
    ListObject* list = ListOf(1, keys);
    KeyDescriptor descriptor;
    Describe(descriptor, 1, true);
    EXPECT_EQ(list->SortByKeys(descriptor, false), 0);
    Ints expected = Sorted(keys);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Column(*list, 1), expected);
    ListObject* empty = ListOf(0, {});
    EXPECT_EQ(empty->SortByKeys(descriptor, false), 0);
    EXPECT_EQ(empty->SortByComparison(descriptor, false), 0);
    EXPECT_EQ(empty->LineCount(), 0);
}

// Keys of several segments, with and without lead bytes, an ordering table
// and descending parts: the sort by keys compares them as rewritten bytes,
// the sort by comparison through the descriptor, and both give one order.
TEST_F(ListSortTest, KeysOfSeveralSegmentsSortAlikeBothWays) {
    uint8_t table[256];
    for (int n = 0; n < 256; ++n)
        table[n] = static_cast<uint8_t>(n);
    // The letters in reverse, and 'b' equal to 'c'.
    for (int n = 'a'; n <= 'z'; ++n)
        table[n] = static_cast<uint8_t>('z' - (n - 'a'));
    table['b'] = table['c'];
    struct Case {
        const char* name;
        bool textDescending;
        bool integerDescending;
        bool noLeadByte;
        bool withTable;
    };
    const Case cases[] = {
        {"ascending, lead bytes", false, false, false, false},
        {"text descending through the table", true, false, false, true},
        {"integer descending, no lead bytes", false, true, true, true},
        {"both descending", true, true, true, false},
    };
    Ints keys = RandomKeys(600, 9, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListObject* byKeys = ListOf(1, keys);
        ListObject* byComparison = ListOf(1, keys);
        std::mt19937 random(4);
        for (ListObject* list : {byKeys, byComparison}) {
            random.seed(4);
            for (int32_t line = 1; line <= list->LineCount(); ++line) {
                std::string text(1, static_cast<char>('a' + random() % 4));
                list->LoadLine(line, true);
                SetText(*list, 3, text);
            }
            list->LoadLine(-1, false);
        }
        KeyDescriptor descriptor;
        descriptor.Init(c.withTable ? table : nullptr, false);
        descriptor.SetMaximumKeyLength(KeySortMaximum);
        FieldType text;
        text.valueType = TypeCharacter;
        text.length = 40;
        FieldType integer;
        integer.valueType = TypeInteger;
        descriptor.AddField(nullptr, 3, text, 0, 0, false, c.textDescending, c.noLeadByte);
        descriptor.AddField(nullptr, 1, integer, 0, 0, false, c.integerDescending, c.noLeadByte);
        EXPECT_EQ(byKeys->SortByKeys(descriptor, false), 0);
        EXPECT_EQ(byComparison->SortByComparison(descriptor, false), 0);
        EXPECT_EQ(Column(*byKeys, 2), Column(*byComparison, 2));
        Ints integers = Column(*byKeys, 1);
        EXPECT_NE(integers, keys);
    }
}

// Lines whose key columns hold no stored value of their own (a column never
// set, an empty text) sit among lines that do, texts folded to one case: the
// keys the sort by keys reads from the lines are those the sort by
// comparison builds, line for line, on every storage kind.
TEST_F(ListSortTest, UnsetAndEmptyColumnsSortAlikeBothWays) {
    struct Segment {
        int16_t column;
        bool fold;
        bool descending;
    };
    struct Case {
        const char* name;
        std::vector<Segment> segments;
    };
    const Case cases[] = {
        {"integer descending, then the line number", {{1, false, true}, {2, false, false}}},
        {"the line number past the integer", {{2, false, true}}},
        {"integer, then folded text", {{1, false, false}, {3, true, false}}},
        {"folded text, then integer descending", {{3, true, false}, {1, false, true}}},
    };
    for (const Case& c : cases) {
        for (int32_t kind : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            std::mt19937 random(9);
            ListObject* byKeys = NewList(kind, &m_definition);
            ListObject* byComparison = NewList(kind, &m_definition);
            for (int32_t n = 1; n <= 400; ++n) {
                // Large numbers are stored at full width, zero and small ones shorter.
                int32_t key = (static_cast<int32_t>(random() % 7) - 3) * 300000000;
                std::string text = n % 5 == 0 ? std::string() : std::string(1, "aAbB"[random() % 4]);
                for (ListObject* list : {byKeys, byComparison}) {
                    int32_t line = 0;
                    EXPECT_EQ(list->AddLine(line), 0);
                    list->LoadLine(line, true);
                    if (n % 4 != 0)
                        SetInteger(*list, 1, key);
                    SetInteger(*list, 2, (n * 37) % 401 * 1000000 + 100000000);
                    if (n % 3 != 0)
                        SetText(*list, 3, text);
                }
            }
            byKeys->LoadLine(-1, false);
            byComparison->LoadLine(-1, false);
            Ints unmoved = Column(*byKeys, 2);
            KeyDescriptor descriptor;
            descriptor.Init(nullptr, false);
            descriptor.SetMaximumKeyLength(KeySortMaximum);
            for (const Segment& segment : c.segments) {
                FieldType type;
                type.valueType = segment.column == 3 ? TypeCharacter : TypeInteger;
                type.length = segment.column == 3 ? 40 : 0;
                descriptor.AddField(nullptr, segment.column, type, 0, 0, segment.fold, segment.descending,
                                    false);
            }
            EXPECT_EQ(byKeys->SortByKeys(descriptor, false), 0);
            EXPECT_EQ(byComparison->SortByComparison(descriptor, false), 0);
            EXPECT_EQ(Column(*byKeys, 2), Column(*byComparison, 2));
            EXPECT_NE(Column(*byKeys, 2), unmoved);
        }
    }
}

// Sorting the line order compares lines directly, two key builds a
// comparison: ten sorted lines take the insertion pass's 9 comparisons;
// eleven take 3 for the median, 5 and 7 for the scans of one partition,
// then 10 for the insertion pass.
TEST_F(ListSortTest, TenLinesUseOnlyInsertionAndElevenOnePartition) {
    struct Case {
        Ints keys;
        int32_t comparisons;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 45},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        ListObject* list = ListOf(1, c.keys);
        CountingKeys counting(*list);
        KeyDescriptor descriptor;
        Describe(descriptor, 1, false, &counting);
        std::vector<int32_t> order(c.keys.size() + 1);
        EXPECT_EQ(list->SortLineOrder(descriptor, order.data(), false), 0);
        EXPECT_EQ(counting.builds, 2 * c.comparisons);
        Ints sorted;
        for (size_t n = 1; n < order.size(); ++n)
            sorted.push_back(c.keys[order[n] - 1]);
        EXPECT_EQ(sorted, Sorted(c.keys));
    }
}

// 2000 lines with 40-byte keys need (40 + 4) x 2002 = 88088 bytes of key
// block: past a limit of 65520 the sort by keys refuses before anything
// moves, and the sort by comparison gives the order the keys give.
TEST_F(ListSortTest, AListPastTheKeyBlockLimitSortsAlikeByComparison) {
    std::mt19937 random(5);
    auto fill = [&](ListObject& list, uint32_t seed) {
        random.seed(seed);
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            std::string text;
            for (int i = 0; i < 6; ++i)
                text += static_cast<char>('a' + random() % 4);
            list.LoadLine(line, true);
            SetText(list, 3, text);
        }
        list.LoadLine(-1, false);
    };
    ListObject* byKeys = ListOf(1, Ints(2000, 0));
    ListObject* byComparison = ListOf(1, Ints(2000, 0));
    fill(*byKeys, 9);
    fill(*byComparison, 9);
    KeyDescriptor descriptor;
    Describe(descriptor, 3);
    ASSERT_EQ(descriptor.KeyLength(), 40);
    int32_t previous = SetSortKeyBlockLimit(65520);
    EXPECT_EQ(byKeys->SortByKeys(descriptor, false), ErrorOutOfMemory);
    EXPECT_EQ(Column(*byKeys, 2)[0], 1);
    SetSortKeyBlockLimit(88088);
    EXPECT_EQ(byKeys->SortByKeys(descriptor, false), 0);
    SetSortKeyBlockLimit(previous);
    EXPECT_EQ(byComparison->SortByComparison(descriptor, false), 0);
    EXPECT_EQ(Column(*byKeys, 2), Column(*byComparison, 2));
    std::vector<std::string> texts;
    for (int32_t line = 1; line <= byComparison->LineCount(); ++line) {
        FullValueCell cell;
        byComparison->GetCellValue(line, 3, TypeAsStored, 0, cell, false);
        texts.push_back(TextOf(cell));
    }
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
}

namespace {

struct PollCounter {
    static int32_t& Polls() {
        static int32_t polls = 0;
        return polls;
    }
    static int32_t& StopAt() {
        static int32_t stopAt = 0;
        return stopAt;
    }
};

const TestClock CountingPolls = {
    []() -> int64_t { return 0; },
    []() -> uint32_t { return 500; },
    []() {},
    // A method ran since the last pump: every idle wait polls.
    []() { return true; },
    [](bool) { return ++PollCounter::Polls() == PollCounter::StopAt(); },
};

} // namespace

TEST_F(ListSortTest, TheSortPollsEvery64ComparisonsAndStopsWithThree) {
    TimeSourceServices previous = InstallTestClock(CountingPolls);
    Ints keys = RandomKeys(400, 100000, 3);
    KeyDescriptor descriptor;
    Describe(descriptor, 1);
    PollCounter::Polls() = 0;
    PollCounter::StopAt() = 0;
    ShowWorkingMessage(nullptr, true, true, true, true, 9101, nullptr);
    ListObject* list = ListOf(0, keys);
    EXPECT_EQ(list->SortByComparison(descriptor, true), 0);
    int32_t polls = PollCounter::Polls();
    EXPECT_GT(polls, 10);
    // The working message counts 5 at every eighth poll: at 512
    // comparisons, after which 12 are left over.
    EXPECT_EQ(CurrentWorkingMessage()->count, 5 * (polls / 8));
    CloseWorkingMessage();
    // Stopped at the third poll: after 192 comparisons, the lines are only
    // partly sorted.
    PollCounter::Polls() = 0;
    PollCounter::StopAt() = 3;
    ListObject* stopped = ListOf(0, keys);
    EXPECT_EQ(stopped->SortByKeys(descriptor, true), 3);
    EXPECT_EQ(PollCounter::Polls(), 3);
    EXPECT_NE(Column(*stopped, 1), Sorted(keys));
    SystemSources().time = previous;
}

// ---------------------------------------------------------------------------
// Attached lists

namespace {

class AttachedListTest : public ListSortTest {
protected:
    // An attached list whose column 1 holds the list's column 2 (the line's
    // first number), so that each line can be checked against its list.
    AttachedList* Attach(ListObject& list, AttachedListOwner& owner) {
        int16_t error = 0;
        AttachedList* attached = AttachedList::Create(&owner, error);
        EXPECT_EQ(error, 0);
        attached->InitListWithDefinition(1, m_attachedDefinition.AsDefinition(), true, false, error);
        EXPECT_EQ(list.AttachList(*attached), 0);
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            list.LoadLine(line, false);
            int32_t first = list.GetColumnInteger(2);
            attached->LoadLine(line, true);
            SetInteger(*attached, 1, first);
        }
        attached->LoadLine(-1, false);
        list.LoadLine(-1, false);
        return attached;
    }
    void ExpectInStep(ListObject& list, AttachedList& attached) {
        EXPECT_EQ(attached.LineCount(), list.LineCount());
        EXPECT_EQ(attached.MaximumLineCount(), list.MaximumLineCount());
        EXPECT_EQ(Column(attached, 1), Column(list, 2));
    }
    void SetUp() override {
        ListSortTest::SetUp();
        m_attachedDefinition.Add(TypeInteger);
    }
    FakeDefinition m_attachedDefinition;
};

} // namespace

TEST_F(AttachedListTest, AttachingGivesTheListsLinesAndMaximum) {
    ListObject* list = ListOf(1, {5, 4, 3, 2, 1});
    list->SetMaximumLineCount(50);
    AttachedListOwner owner;
    int16_t error = 0;
    AttachedList* attached = AttachedList::Create(&owner, error);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(owner.attachedList, attached);
    EXPECT_EQ(list->AttachList(*attached), 0);
    EXPECT_EQ(attached->LineCount(), 5);
    EXPECT_EQ(attached->MaximumLineCount(), 50);
    EXPECT_TRUE(attached->IsLineEmpty(3));
    EXPECT_EQ(list->FirstAttached(), attached);
    // New attached lists go at the head; detaching takes one out.
    AttachedListOwner second;
    AttachedList* head = AttachedList::Create(&second, error);
    list->AttachList(*head);
    EXPECT_EQ(list->FirstAttached(), head);
    EXPECT_EQ(head->NextAttached(), attached);
    EXPECT_EQ(attached->PreviousAttached(), head);
    list->DetachList(*head);
    EXPECT_EQ(list->FirstAttached(), attached);
    EXPECT_EQ(attached->PreviousAttached(), nullptr);
    ListObject::DestroyAttached(head);
    EXPECT_EQ(second.attachedList, nullptr);
}

TEST_F(AttachedListTest, AnAttachedListDestroyedThroughAHandleLeavesItsChainAndOwner) {
    ListObject* list = ListOf(1, {3, 2, 1});
    AttachedListOwner first, second;
    AttachedList* tail = Attach(*list, first);
    AttachedList* head = Attach(*list, second);
    ListHandle handle;
    handle.Set(head);
    handle.DestroyList();
    EXPECT_EQ(second.attachedList, nullptr);
    EXPECT_EQ(list->FirstAttached(), tail);
    EXPECT_EQ(tail->PreviousAttached(), nullptr);
    int32_t line = 0;
    list->InsertLine(1, nullptr, 0, line); // walks the chain: the destroyed list is not in it
    EXPECT_EQ(tail->LineCount(), 4);
}

TEST_F(AttachedListTest, AttachedListsStayInStepThroughLineOperationsAndSorting) {
    for (int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        ListObject* list = ListOf(kind, RandomKeys(30, 1000, 2));
        AttachedListOwner first, second;
        AttachedList* a = Attach(*list, first);
        AttachedList* b = Attach(*list, second);
        int32_t line = 0;
        ASSERT_EQ(list->InsertLine(3, nullptr, 0, line), 0);
        list->LoadLine(3, true);
        SetInteger(*list, 2, 100);
        a->LoadLine(3, true);
        SetInteger(*a, 1, 100);
        b->LoadLine(3, true);
        SetInteger(*b, 1, 100);
        ASSERT_EQ(list->AddLine(line), 0);
        EXPECT_EQ(list->DeleteLine(7), 0);
        list->SwapLines(1, 20);
        list->MoveLine(2, 9, true);
        list->MoveLine(4, 12, false);
        EXPECT_EQ(list->SetLineCount(25), 0);
        EXPECT_EQ(list->SetMaximumLineCount(40), 0);
        ExpectInStep(*list, *a);
        ExpectInStep(*list, *b);
        KeyDescriptor descriptor;
        Describe(descriptor, 1);
        EXPECT_EQ(list->SortByKeys(descriptor, false), 0);
        ExpectInStep(*list, *a);
        EXPECT_EQ(list->SortByComparison(descriptor, false), 0);
        ExpectInStep(*list, *b);
        EXPECT_EQ(list->SetLineCount(0), 0);
        EXPECT_EQ(a->LineCount(), 0);
        // Clearing the lines deletes the attached lists; their owners forget
        // them.
        EXPECT_EQ(list->ClearLines(), 0);
        EXPECT_EQ(list->FirstAttached(), nullptr);
        EXPECT_EQ(first.attachedList, nullptr);
        EXPECT_EQ(second.attachedList, nullptr);
    }
}

TEST_F(AttachedListTest, CopyingDestroyingAndExchangingTakeCareOfAttachedLists) {
    ListObject* list = ListOf(1, {1, 2, 3});
    ListObject* other = ListOf(1, {1, 2, 3, 4, 5, 6});
    AttachedListOwner owner;
    AttachedList* attached = Attach(*list, owner);
    // Each list keeps its attached lists, brought to its new line count.
    EXPECT_EQ(list->SwapContents(*other), 0);
    EXPECT_EQ(list->FirstAttached(), attached);
    EXPECT_EQ(attached->LineCount(), 6);
    EXPECT_EQ(other->FirstAttached(), nullptr);
    EXPECT_EQ(list->AssignFrom(*other), 0);
    EXPECT_EQ(owner.attachedList, nullptr);
    EXPECT_EQ(list->FirstAttached(), nullptr);
    // Destroying a list deletes its attached lists.
    auto* owned = new ListObject();
    int16_t error = 0;
    owned->InitList(1, error);
    AttachedListOwner last;
    owned->AttachList(*AttachedList::Create(&last, error));
    EXPECT_NE(last.attachedList, nullptr);
    delete owned;
    EXPECT_EQ(last.attachedList, nullptr);
}

// ---------------------------------------------------------------------------
// The line walker

namespace {

ListObject* g_conditionList = nullptr;

// Lines whose key is even meet the condition; a key of 99 is an error.
int16_t EvenKeys(DataSession*, const MemoryBlock&) {
    ListObject& list = *g_conditionList;
    list.LoadLine(list.CurrentLine(), false);
    int32_t key = list.GetColumnInteger(1);
    list.LoadLine(-1, false);
    return key == 99 ? 1001 : (key % 2 == 0 ? 0 : 1);
}

Ints Walk(ListLineWalker& walker, ListObject& list, int32_t first, int32_t then) {
    Ints lines;
    int32_t line = 0;
    for (int16_t result = walker.Next(list, first, line); result == 0; result = walker.Next(list, then, line))
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(ListSortTest, TheWalkerAnswers22AtBothEnds) {
    ListObject* list = ListOf(1, {4, 1, 3});
    int16_t error = -1;
    ListLineWalker walker(*list, nullptr, nullptr, false, error);
    EXPECT_EQ(error, 0);
    int32_t line = 0;
    EXPECT_EQ(walker.Next(*list, WalkPrevious, line), ErrorEndOfWalk);
    EXPECT_EQ(walker.Next(*list, WalkNext, line), 0);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(Walk(walker, *list, WalkFirst, WalkNext), (Ints{1, 2, 3}));
    EXPECT_EQ(walker.Position(), 0);
    EXPECT_EQ(Walk(walker, *list, WalkLast, WalkPrevious), (Ints{3, 2, 1}));
    EXPECT_EQ(walker.Next(*list, 7, line), ErrorEndOfWalk);
    // Unsorted, the walker follows the list's line count.
    list->DeleteLine(3);
    EXPECT_EQ(Walk(walker, *list, WalkFirst, WalkNext), (Ints{1, 2}));
    list->SetLineCount(0);
    EXPECT_EQ(walker.Next(*list, WalkFirst, line), ErrorEndOfWalk);
}

TEST_F(ListSortTest, TheWalkerPassesOverLinesThatFailTheCondition) {
    ListObject* list = ListOf(1, {4, 1, 3, 8, 6, 7});
    g_conditionList = list;
    RowServices().search.testCondition = EvenKeys;
    MemoryBlock condition;
    condition.Resize(8);
    int16_t error = -1;
    ListLineWalker walker(*list, &condition, nullptr, false, error);
    EXPECT_TRUE(walker.HasCondition());
    EXPECT_EQ(condition.Header(), nullptr); // taken over
    EXPECT_EQ(Walk(walker, *list, WalkFirst, WalkNext), (Ints{1, 4, 5}));
    EXPECT_EQ(Walk(walker, *list, WalkLast, WalkPrevious), (Ints{5, 4, 1}));
    // The current line is the walker's only while the condition is tested.
    EXPECT_EQ(list->CurrentLine(), 0);
    list->LoadLine(2, true);
    SetInteger(*list, 1, 99);
    list->LoadLine(-1, false);
    int32_t line = 0;
    EXPECT_EQ(walker.Next(*list, WalkFirst, line), 0);
    EXPECT_EQ(walker.Next(*list, WalkNext, line), 1001);
}

// ---------------------------------------------------------------------------
// Sort fields

namespace {

class SortFieldsTest : public ListSortTest {
protected:
    void SetUp() override {
        ListSortTest::SetUp();
        // Column sources are plain references here, equal when they name the
        // same group and field.
        VariableReferenceOperations& r = RowServices().references;
        r.make = []() { return new VariableReference(); };
        r.destroy = [](VariableReference* reference) { delete reference; };
        r.assign = [](VariableReference* to, const VariableReference* from) {
            to->m_group = from->m_group;
            to->m_field = from->m_field;
        };
        r.clear = [](VariableReference* reference) { reference->m_group = 0; };
        r.equals = [](const VariableReference* a, const VariableReference* b) {
            return a->m_group == b->m_group && a->m_field == b->m_field;
        };
    }
    static VariableReference Names(int32_t group, int16_t field) {
        VariableReference reference;
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    // Lines of keys and texts; columns 1 and 3 come from group 5.
    ListObject* ListOfTexts(const Ints& keys, const std::vector<std::string>& texts) {
        ListObject* list = ListOf(1, keys);
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            list->LoadLine(line, true);
            SetText(*list, 3, texts[line - 1]);
        }
        list->LoadLine(-1, false);
        VariableReference key = Names(5, 1);
        VariableReference text = Names(5, 3);
        list->SetColumnSource(1, &key);
        list->SetColumnSource(3, &text);
        return list;
    }
    static void AddField(SortFieldList& fields, const VariableReference& reference, bool descending,
                         bool fold) {
        SortField& field = fields.fields[++fields.count];
        field.reference.m_group = reference.m_group;
        field.reference.m_field = reference.m_field;
        field.descending = descending ? 1 : 0;
        field.foldCase = fold ? 1 : 0;
    }
};

} // namespace

TEST_F(SortFieldsTest, ListsSortByTheColumnsTheirFieldsName) {
    Ints keys = {1, 2, 3, 4, 5, 6};
    std::vector<std::string> texts = {"beta", "Alpha", "alpha", "BETA", "gamma", "alpha"};
    SortFieldList fields;
    AddField(fields, Names(9, 9), false, false); // names no column: passed over
    // Sorts by a calculation, whose value is the same on every line while
    // calculations evaluate empty.
    AddField(fields, Names(5, 1), false, false);
    std::unique_ptr<StoredCalculation, void (*)(StoredCalculation*)> calculation(NewSortTestCalculation(),
                                                                                 DeleteSortTestCalculation);
    fields.fields[fields.count].calculation = calculation.get();
    AddField(fields, Names(5, 3), false, true);
    AddField(fields, Names(5, 1), true, false);
    for (int32_t limit : {std::numeric_limits<int32_t>::max() - 16, 0}) {
        SCOPED_TRACE(limit);
        int32_t previous = SetSortKeyBlockLimit(limit);
        ListObject* list = ListOfTexts(keys, texts);
        EXPECT_EQ(list->Sort(&fields, false), 0);
        SetSortKeyBlockLimit(previous);
        EXPECT_EQ(Column(*list, 1), (Ints{6, 3, 2, 4, 1, 5}));
    }
    // A field that names no column is dereferenced once: group 8 refers
    // to group 5.
    RowServices().references.dereference = [](DataSession*, const VariableReference* reference,
                                              VariableReference* out, bool followChains) {
        EXPECT_FALSE(followChains);
        out->m_group = reference->m_group == 8 ? 5 : reference->m_group;
        out->m_field = reference->m_field;
        return true;
    };
    SortFieldList target;
    AddField(target, Names(8, 1), true, false);
    ListObject* byTarget = ListOfTexts(keys, texts);
    EXPECT_EQ(byTarget->Sort(&target, false), 0);
    EXPECT_EQ(Column(*byTarget, 1), (Ints{6, 5, 4, 3, 2, 1}));
    // Text lines are not sorted; sort fields without a column of the
    // list leaves the lines, but marks the list changed.
    EXPECT_EQ(NewList(2)->Sort(&fields, false), 1);
    SortFieldList none;
    AddField(none, Names(7, 1), false, false);
    ListObject* list = ListOfTexts(keys, texts);
    list->SetListChanged(false);
    EXPECT_EQ(list->Sort(&none, false), 0);
    EXPECT_TRUE(list->IsListChanged());
    EXPECT_EQ(Column(*list, 1), keys);
}

TEST_F(SortFieldsTest, ASortedWalkFollowsTheOrderItWasBuiltWith) {
    ListObject* list = ListOfTexts({1, 2, 3, 4}, {"d", "b", "c", "a"});
    SortFieldList fields;
    AddField(fields, Names(5, 3), false, false);
    int16_t error = -1;
    ListLineWalker walker(*list, nullptr, &fields, false, error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(walker.IsSorted());
    EXPECT_FALSE(IsWorkingMessageShown());
    EXPECT_EQ(Walk(walker, *list, WalkFirst, WalkNext), (Ints{4, 2, 3, 1}));
    EXPECT_EQ(Walk(walker, *list, WalkLast, WalkPrevious), (Ints{1, 3, 2, 4}));
    // A condition passes over lines in the sorted walk too.
    g_conditionList = list;
    RowServices().search.testCondition = EvenKeys;
    MemoryBlock condition;
    ListLineWalker filtered(*list, &condition, &fields, false, error);
    EXPECT_EQ(Walk(filtered, *list, WalkFirst, WalkNext), (Ints{4, 2}));
    RowServices().search.testCondition = RowStandIns().search.testCondition;
    // The list shrank since: the walk ends at the first line that is gone.
    list->DeleteLine(4);
    int32_t line = 0;
    EXPECT_EQ(walker.Next(*list, WalkFirst, line), ErrorEndOfWalk);
    EXPECT_EQ(Walk(walker, *list, WalkLast, WalkPrevious), (Ints{1, 3, 2}));
    // Nothing to sort by: the walker walks the lines as they are.
    SortFieldList none;
    AddField(none, Names(7, 1), false, false);
    ListLineWalker plain(*list, nullptr, &none, false, error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(plain.IsSorted());
    EXPECT_EQ(Walk(plain, *list, WalkFirst, WalkNext), (Ints{1, 2, 3}));
}

// The key bytes of one column of a line: the line is made current first.
TEST_F(SortFieldsTest, KeyBytesOfAColumnOfALine) {
    ListObject* list = ListOfTexts({10, 20, 30}, {"beta", "Alpha", "gamma"});
    list->LoadLine(1, false);
    uint8_t bytes[16] = {};
    int32_t count = MakeLineColumnKeyBytes(*list, 2, 3, 1, true, false, 16, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), (std::vector<uint8_t>{1, 'A', 'L', 'P', 'H', 'A'}));
    count = MakeLineColumnKeyBytes(*list, 3, 3, 1, false, true, 3, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), (std::vector<uint8_t>{'g', 'a', 'm'}));
    count =
        MakeLineColumnKeyBytes(*list, 1, 1, ValueTypeToFieldType(TypeInteger, 0), false, false, 16, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), (std::vector<uint8_t>{1, 0, 0, 0, 10}));
}
