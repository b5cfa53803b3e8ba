// Record sorts: when an index gives the order, the list sized from the
// record count and grown when the count is low, keys given up when memory
// is short, and the cap that the 28-bit list offsets need.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/search/file_class_selection.h"
#include "data/search/record_sort.h"
#include "data/search/sort_fields.h"
#include "shell/app/program_message_box.h"
#include "tests/data/search_fixture.h"

namespace {

// Checks sorted selections over one file class: the order the records come back in, whether a list
// or an index supplies it, and what happens when memory runs short. The fixture adds records,
// turns a field into a SortFieldList, has CreateSelection build the selection and steps through
// it; some tests ask SortContext directly for key lengths, buffer sizes and key bytes. The sort is
// steered through state that outlives one call: the record count in the slot, the memory limits in
// force and the message box responder. A test that changes these puts them back, and selections
// are deleted before the next one is made.
class SearchSortTest : public SearchTest {
protected:
    // Set in the constructor, which gtest runs before SetUp.
    SearchSortTest() { m_cacheFigure = 64000000; }

    // People numbered 0 to count - 1 with notes in a scrambled order and
    // ages 1.
    void AddNumbered(int32_t from, int32_t count) {
        // Runs from `from` to from + count - 1, so a later call can add to an earlier one:
        // AddNumbered(5000, 1) adds only p5000.
        for (int32_t n = from; n < from + count; ++n) {
            AddPerson("p" + std::to_string(n), 1, NoteOf(n));
            if (n % 2000 == 1999)
                Commit();
        }
        // Commits what the last full batch left: of 5000 people from 0, the loop commits after
        // p1999 and p3999, and this takes the other 1000.
        Commit();
    }
    static std::string NoteOf(int32_t n) {
        // The product wraps at 32 bits by design. Numbers 0, 1, 2 and 3 give 0, 427799, 901187 and
        // 328983, so the order of adding is not the order of the notes.
        uint32_t scrambled = static_cast<uint32_t>(n) * 2654435761u % 1000003u;
        // The number is not padded, so notes compare as text: "note 10" comes before "note 9".
        return "note " + std::to_string(scrambled);
    }
    SortFieldList SortBy(int16_t field) {
        SortFieldList sort;
        sort.count = 1;
        // The fields count from 1, so with a count of 1 the only field is fields[1].
        sort.fields[1].reference = Field(People, field);
        return sort;
    }
    // The caller owns the selection and passes it to DeleteSelection. It is null when the sort is
    // expected to fail.
    FileClassSelection* Sorted(const SortFieldList& sort, MemoryBlock* search = nullptr,
                               int16_t expected = 0) {
        Selection* selection = nullptr;
        VariableReference people = Field(People, 0);
        // An EXPECT does not stop the test, so callers check for null before they use the result.
        EXPECT_EQ(CreateSelection(m_session, people, nullptr, false, search, &sort, selection), expected);
        return static_cast<FileClassSelection*>(selection);
    }
    // Steps through the selection and checks the notes ascend; the count.
    int32_t CheckAscendingNotes(Selection* selection) {
        int32_t count = 0;
        std::string previous;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0;
             code = StepSelection(m_session, selection, StepNext)) {
            std::string note = Text(People, Note);
            // Equal neighbours are allowed, since the remainder may give two people the same note.
            EXPECT_LE(previous, note) << count;
            // Stops at the first record out of order, so a bad sort of 100000 records reports
            // once; the count returned then falls short as well.
            if (previous > note)
                break;
            previous = note;
            ++count;
        }
        return count;
    }
    int32_t KeyLengthOf(const SortFieldList& sort) {
        // Made only to learn the key length, with the same entry and address sizes a test then
        // uses to work out its memory limit.
        SortContext probe(m_session, sort, SortEntrySize, SortAddressSize, nullptr);
        return probe.m_keyLength;
    }
    DataFileSlot* Slot() { return Buffer(People)->Slot(); }
};

TEST_F(SearchSortTest, SortsOfNoRecordAndOneRecord) {
    // People has indexes on name, age and record number but none on the note, so a sort by note
    // has to build a list.
    SortFieldList sort = SortBy(Note);
    FileClassSelection* selection = Sorted(sort);
    ASSERT_NE(selection, nullptr);
    // An empty result is still a listed selection and not a null one; only the first step reports
    // that nothing is there.
    EXPECT_TRUE(selection->IsListed());
    EXPECT_EQ(selection->RecordCount(), 0);
    EXPECT_EQ(StepSelection(m_session, selection, StepFirst), DataNotFound);
    DeleteSelection(selection);

    AddPerson("ann", 3, "only");
    Commit();
    selection = Sorted(sort);
    EXPECT_EQ(selection->RecordCount(), 1);
    EXPECT_EQ(selection->RecordList().Length(), 8); // one address and the zero word
    ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
    EXPECT_EQ(Text(People, Note), "only");
    EXPECT_EQ(StepSelection(m_session, selection, StepNext), DataNotFound);
    DeleteSelection(selection);
}

TEST_F(SearchSortTest, AnIndexThatGivesTheOrderIsWalkedInstead) {
    AddPerson("dan", 3, "b");
    AddPerson("ann", 1, "c");
    AddPerson("cat", 2, "a");
    Commit();
    SortFieldList sort = SortBy(Name);
    FileClassSelection* selection = Sorted(sort);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->IsListed());
    EXPECT_EQ(selection->Index()->FirstFieldNumber(), Name);
    std::vector<std::string> names;
    for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0;
         code = StepSelection(m_session, selection, StepNext))
        names.push_back(Text(People, Name));
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "cat", "dan"}));
    DeleteSelection(selection);
}

TEST_F(SearchSortTest, ASearchKeepsItsIndexUpTo5000RecordsAndGivesWayAt5001) {
    AddNumbered(0, 5000);
    MemoryBlock search;
    auto equalAgeOne = [&] {
        // The same block is filled twice, so each filling begins with a reset.
        Token(search, SearchReset);
        // Everyone is aged 1, so the condition holds for all records. The search favours the age
        // index and the sort the name index, and the record count decides between them.
        IntegerLeaf(search, SearchEqual, People, Age, 1);
        Token(search, SearchFinish);
    };
    equalAgeOne();
    SortFieldList sort = SortBy(Name);
    FileClassSelection* selection = Sorted(sort, &search);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->IsListed());
    EXPECT_EQ(selection->RecordCount(), 5000);
    DeleteSelection(selection);

    // One more person makes 5001, and the name index is walked instead of a list being built.
    AddNumbered(5000, 1);
    equalAgeOne();
    selection = Sorted(sort, &search);
    EXPECT_FALSE(selection->IsListed());
    EXPECT_EQ(selection->Index()->FirstFieldNumber(), Name);
    ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
    EXPECT_EQ(Text(People, Name), "p0");
    ASSERT_EQ(StepSelection(m_session, selection, StepNext), 0);
    EXPECT_EQ(Text(People, Name), "p1");
    DeleteSelection(selection);
}

TEST_F(SearchSortTest, AHundredThousandRecordsSortWithRoomForAThousandKeysAndWithACountTooLow) {
    constexpr int32_t Count = 100000;
    AddNumbered(0, Count);
    SortFieldList sort = SortBy(Note);
    int32_t keyLength = KeyLengthOf(sort);
    ASSERT_GT(keyLength, 0);
    {
        SortMemoryLimits limits;
        // Room for the entries of all 100000 records, with two to spare, but for only 1000 keys
        // and their addresses. The other keys cannot all stay in memory, so some must be given up.
        limits.available = SortEntrySize * (Count + 2) + 8 + 1000 * (keyLength + SortAddressSize);
        SortMemoryLimitsOverride room(limits);
        FileClassSelection* selection = Sorted(sort);
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->RecordCount(), Count);
        EXPECT_GT(selection->KeysGivenUp(), 0);
        // Giving up keys may cost time but not order: all records still come back, ascending.
        EXPECT_EQ(CheckAscendingNotes(selection), Count);
        DeleteSelection(selection);
    }
    // The stored count is 10 too low: the list grows instead of giving up
    // keys.
    Slot()->m_recordCount = Count - 10;
    FileClassSelection* selection = Sorted(sort);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->RecordCount(), Count);
    EXPECT_EQ(selection->KeysGivenUp(), 0);
    EXPECT_EQ(CheckAscendingNotes(selection), Count);
    DeleteSelection(selection);
    // Matches the slot to the records stored again.
    Slot()->m_recordCount = Count;
}

TEST_F(SearchSortTest, ACountOfNoneGrowsTheListAndTheCapEndsInMessage9110) {
    AddNumbered(0, 3000);
    SortFieldList sort = SortBy(Note);
    Slot()->m_recordCount = 0;
    FileClassSelection* selection = Sorted(sort);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->KeysGivenUp(), 0);
    EXPECT_EQ(CheckAscendingNotes(selection), 3000);
    DeleteSelection(selection);
    // The capped sorts below must start from the true count, not from a list that had to grow.
    Slot()->m_recordCount = 3000;

    // Within the cap the addresses fit and some keys are given up; below
    // what the addresses need the sort stops with 9110.
    std::vector<int32_t> shown;
    // Records each message number and answers false, so the test can tell which sort complained.
    SetMessageBoxResponder([&](int32_t number, const CountedString&) {
        shown.push_back(number);
        return false;
    });
    {
        SortMemoryLimits limits;
        // A list of one record takes 8 bytes with its zero word, so an address takes four. 3000
        // addresses need 12000 bytes, and the 8000 left are under three a record, too few for
        // every key.
        limits.cap = 20000;
        SortMemoryLimitsOverride capped(limits);
        selection = Sorted(sort);
        ASSERT_NE(selection, nullptr);
        EXPECT_GT(selection->KeysGivenUp(), 0);
        EXPECT_EQ(CheckAscendingNotes(selection), 3000);
        DeleteSelection(selection);
        // 8000 is less than the 12000 bytes the addresses alone need, so giving up keys cannot
        // help.
        limits.cap = 8000;
        SortMemoryLimitsOverride tighter(limits);
        EXPECT_EQ(Sorted(sort, nullptr, ErrorCancelled), nullptr);
    }
    // The responder refers to the local `shown`, so it is removed before the test returns.
    SetMessageBoxResponder(nullptr);
    // One entry in all: the sort capped at 20000 showed no message, and the one capped at 8000
    // showed it once.
    EXPECT_EQ(shown, std::vector<int32_t>{MessageSortListFull});
    // The cancelled sort leaves no half-made selection in the session.
    EXPECT_EQ(FirstSelection(m_session), nullptr);

    // The cap is what the 28 bits of a front entry can address: however many
    // records are counted, the list is never sized past it.
    EXPECT_EQ(CurrentSortMemoryLimits().cap, SortListCap);
    EXPECT_EQ(SortListCap, 1 << 28);
    {
        SortContext context(m_session, sort, SortEntrySize, SortAddressSize, nullptr);
        MemoryBlock unused;
        int32_t size = 0;
        // The count is 64 bits wide because a list for 2^40 records could not be sized in an
        // int32_t; the size comes back as the cap instead of wrapping.
        EXPECT_EQ(context.SizeBuffer(int64_t{1} << 40, unused, size, false), 0);
        EXPECT_EQ(size, SortListCap);
        SortMemoryLimits limits;
        limits.cap = int32_t{1} << 30; // more than the entries can address
        SortMemoryLimitsOverride tooLarge(limits);
        // A larger limit is cut back to the cap when it is read.
        EXPECT_EQ(CurrentSortMemoryLimits().cap, SortListCap);
    }
    for (bool layout : {false, true})
        for (int32_t offset : {1, 4096, (1 << 19) + 7, SortListCap - 1}) {
            // Packs and unpacks in both layouts. The offsets run from 1 to 268435455, the largest
            // that 28 bits hold, and 524295 sets bits at both ends of its range.
            uint8_t entry[4];
            PackListOffset(layout, offset, entry);
            EXPECT_EQ(ListOffsetOf(layout, entry), offset);
        }
}

TEST_F(SearchSortTest, ATextSortFieldIsCutAt120CharactersUnlessItIsTheLast) {
    SetFileClassName(m_address, 9, String255("Memos"), false);
    RecordDefinition* memos = NewDefinition({{"Long", 21, 200}, {"Short", 21, 10}});
    m_context->FindFileClassEntry(m_address, 9)->SetDefinitions(memos);
    ASSERT_TRUE(SetFileClassDataFile(m_address, 9, m_link, 0));
    // The texts differ only at character 151, well past the cut.
    std::string common(150, 'm');
    auto add = [&](const std::string& tail, const char* second) {
        SetText(9, 1, common + tail);
        SetText(9, 2, second);
        Write(9);
    };
    // The second fields run against the tails: the cut text puts "1" first, the whole text puts
    // "2" first, so the first record shows which rule applied.
    add("b", "1");
    add("a", "2");
    Commit();
    SortFieldList sort;
    sort.count = 2;
    sort.fields[1].reference = Field(9, 1);
    sort.fields[2].reference = Field(9, 2);
    Selection* selection = nullptr;
    VariableReference memo = Field(9, 0);
    ASSERT_EQ(CreateSelection(m_session, memo, nullptr, false, nullptr, &sort, selection), 0);
    // The long texts are equal in their first 120 characters: the second
    // field decides.
    ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
    EXPECT_EQ(Text(9, 2), "1");
    DeleteSelection(selection);
    // As the last field the whole text counts.
    sort.count = 1;
    // fields[2] still holds its reference, but with a count of 1 the long text is the last field
    // and is no longer cut.
    ASSERT_EQ(CreateSelection(m_session, memo, nullptr, false, nullptr, &sort, selection), 0);
    ASSERT_EQ(StepSelection(m_session, selection, StepFirst), 0);
    EXPECT_EQ(Text(9, 2), "2");
    DeleteSelection(selection);
}

// A sort key is built straight from the row where every segment reads a
// field of one record buffer from its first byte; either way it holds the
// bytes its segments build through their sources, record after record.
TEST_F(SearchSortTest, ASortKeyHoldsTheBytesItsSegmentsBuildFromTheirRows) {
    // The values cover mixed case for folding, a zero and a negative age, an empty note and long
    // texts.
    AddPerson("ann", 30, "Zeta");
    AddPerson("Bob", 0, "");
    AddPerson("carl", 2000000, "alpha beta");
    AddPerson(std::string(30, 'x'), -5, std::string(40, 'n'));
    SetText(Parents, Name, "Zed");
    Write(Parents);
    Commit();
    // This local type hides the fixture's Field method, which is why the calls below are written
    // this->Field.
    struct Field {
        int32_t group;
        int16_t field;
        bool descending;
        bool fold;
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        bool fromRow;
    };
    constexpr int16_t Number = 4;
    const std::vector<Case> cases = {
        {"a text", {{People, Note, false, false}}, true},
        {"a descending integer, then folded text",
         {{People, Age, true, false}, {People, Name, false, true}},
         true},
        {"the record number, then text",
         {{People, Number, false, false}, {People, Note, false, false}},
         true},
        {"fields of two classes", {{Parents, Name, false, false}, {People, Age, false, false}}, false},
    };
    for (const Case& c : cases) {
        SortFieldList sort;
        sort.count = static_cast<int16_t>(c.fields.size());
        for (size_t n = 0; n < c.fields.size(); ++n) {
            sort.fields[n + 1].reference = this->Field(c.fields[n].group, c.fields[n].field);
            sort.fields[n + 1].descending = c.fields[n].descending ? 1 : 0;
            sort.fields[n + 1].foldCase = c.fields[n].fold ? 1 : 0;
        }
        // Made before any record is stepped to, so BuildKey must read whatever the record buffers
        // hold at the time of the call.
        SortContext context(m_session, sort, SortEntrySize, SortAddressSize, nullptr);
        ASSERT_EQ(context.m_key.SegmentCount(), static_cast<int>(c.fields.size())) << c.name;
        // m_keyRow is set when the key can be built straight from one row; fields from two classes
        // leave it null.
        EXPECT_EQ(context.m_keyRow != nullptr, c.fromRow) << c.name;
        Selection* selection = nullptr;
        VariableReference people = this->Field(People, 0);
        ASSERT_EQ(CreateSelection(m_session, people, nullptr, false, nullptr, nullptr, selection), 0);
        int32_t records = 0;
        for (int16_t code = StepSelection(m_session, selection, StepFirst); code == 0;
             code = StepSelection(m_session, selection, StepNext), ++records) {
            // The two buffers start with different fill bytes, so a byte that both builds leave
            // unwritten shows up as a difference too.
            std::vector<uint8_t> built(static_cast<size_t>(context.m_keyLength), 0xAA);
            std::vector<uint8_t> expected(built.size(), 0x55);
            context.BuildKey(built.data());
            // Builds the same key segment by segment, as the reference for the direct build.
            context.m_key.BuildKey(nullptr, expected.data(), false, false);
            EXPECT_EQ(built, expected) << c.name << ", record " << records;
        }
        // Makes sure all four people were compared, since a walk that ended early would otherwise
        // pass.
        EXPECT_EQ(records, 4) << c.name;
        DeleteSelection(selection);
    }
}

} // namespace
