// Execution contexts: preparing the code (cache, class method table),
// positions, block stack, parameters, reversal records and posting.
#include <gtest/gtest.h>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "method/method_errors.h"
#include "method/run/method_cache.h"
#include "method/run/reversal_block.h"
#include "method/run/run_services.h"
#include "shell/app/application_record.h"
#include "tests/method/method_run_fixture.h"

using namespace method_run_test;

namespace {

// Drives execution contexts from preparation to their end and checks what they leave behind. A
// context gets its code either from an entry of the shared method cache or as its own copy; from
// there the tests follow the line position, the block stack, the parameters handed to an error
// handler and the reversal records that run when the context is destroyed. The exact counts
// expected of the shared cache hold only if it is empty when a test begins. The handlers, undo
// calls and block taker are plain functions, so they report through static or shared state that
// the tests reset and then compare.
class ExecutionContextTest : public MethodRunTest {};

// Runs one preparation for each outcome. A code object exists in every case, even without a
// library or with a class that will not open, so callers tell an empty method by its length and
// not by a null pointer.
TEST_F(ExecutionContextTest, PreparingAnswersByWhatThereIsToRun) {
    StoreMethod(1, {400, 400});
    TestLibrary()->DefineClass(301, "Gone");
    TestLibrary()->SetOpenError(301, ErrorClassNotOpened);
    struct Case {
        Library* library;
        int32_t classItem;
        int16_t method;
        int16_t answer;
        bool hasLines;
        int32_t recordedError;
    };
    const Case cases[] = {
        {nullptr, 0, 0, CommandStop, false, 0},                   // no method at all
        {TestLibrary(), TestClass, 1, CommandContinue, true, 0},  // a stored method
        {TestLibrary(), TestClass, 7, CommandContinue, false, 0}, // no such row: empty, unreported
        {TestLibrary(), 301, 1, CommandErrorRecorded, false,
         ErrorClassNotOpened}, // the class cannot be opened
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the code compared below was recorded by this preparation
        // and not by an earlier one.
        Interpreter().pendingErrorCode = 0;
        ExecutionContext context(c.library, c.classItem, c.method);
        EXPECT_EQ(context.PrepareMethod(), c.answer) << c.classItem << "/" << c.method;
        ASSERT_NE(context.GetMethodCode(), nullptr);
        EXPECT_EQ(context.GetMethodCode()->CodeLength() > 1, c.hasLines) << c.method;
        EXPECT_EQ(Interpreter().pendingErrorCode, c.recordedError) << c.method;
        if (c.answer != CommandStop) {
            EXPECT_TRUE(context.IsPrepared());
        }
    }
}

// The same context is run twice. The first run hands back the recorded error in place of running
// lines; the second finds an empty method already prepared and ends it, so the error is not raised
// again and the caller does not loop on it.
TEST_F(ExecutionContextTest, AnUnopenableClassIsReportedAndTheMethodThenEnds) {
    TestLibrary()->DefineClass(301, "Gone");
    TestLibrary()->SetOpenError(301, ErrorClassNotOpened);
    ExecutionContext context(TestLibrary(), 301, 1);
    EXPECT_EQ(RunMethodLines(&context, nullptr), CommandErrorRecorded);
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, ErrorClassNotOpened);
    EXPECT_EQ(RunMethodLines(&context, nullptr), CommandMethodEnds);
}

// Follows one entry through its use count: two contexts hold it, a store makes it stale, and it
// leaves the cache when the second of them lets go. Only then can a later preparation put the new
// code in the cache under the same key.
TEST_F(ExecutionContextTest, ContextsShareACacheEntryAndAStaleOneIsNotAcquired) {
    StoreMethod(2, {400, 400, 400});
    ExecutionContext first(TestLibrary(), TestClass, 2);
    ExecutionContext second(TestLibrary(), TestClass, 2);
    first.SetMayBeCached(true);
    second.SetMayBeCached(true);
    ASSERT_EQ(first.PrepareMethod(), 0);
    ASSERT_EQ(second.PrepareMethod(), 0);
    CachedMethod* entry = first.HeldCachedMethod();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(second.HeldCachedMethod(), entry);
    EXPECT_EQ(entry->UseCount(), 2);
    EXPECT_EQ(entry->LineCount(), 3);
    // The context runs the entry's code in place, without a copy, which is why a stale entry has
    // to outlive its last user.
    EXPECT_EQ(first.GetMethodCode(), &entry->Code());

    // Stored anew while in use: stale, kept for its users, not acquired.
    StoreMethod(2, {400, 400});
    EXPECT_TRUE(entry->IsStale());
    ExecutionContext third(TestLibrary(), TestClass, 2);
    third.SetMayBeCached(true);
    ASSERT_EQ(third.PrepareMethod(), 0);
    // The third context may use the cache, yet the stale entry still occupies the key, so it gets
    // the new two-line code as a copy of its own: 1 + 2 * 3 = 7 bytes.
    EXPECT_FALSE(third.HoldsCachedMethod());
    EXPECT_EQ(third.GetMethodCode()->CodeLength(), 7); // its own fresh copy

    first.ReleaseMethodCode();
    // One user is left, so the stale entry stays; the third context's private copy does not count
    // here.
    EXPECT_EQ(MethodCache::Instance(false)->Count(), 1);
    second.ReleaseMethodCode(); // the last user: the stale entry goes
    EXPECT_EQ(MethodCache::Instance(false)->Count(), 0);
    // With the stale entry gone, preparing again caches the method as now stored, with two lines
    // where the old entry had three.
    ASSERT_EQ(second.PrepareMethod(), 0);
    ASSERT_NE(second.HeldCachedMethod(), nullptr);
    EXPECT_EQ(second.HeldCachedMethod()->LineCount(), 2);
}

TEST_F(ExecutionContextTest, DuplicatesStartOverAndClosingALibraryDropsItsEntries) {
    StoreMethod(2, {400, 400, 400});
    StoreMethod(3, {400});
    ExecutionContext first(TestLibrary(), TestClass, 2);
    first.SetMayBeCached(true);
    ASSERT_EQ(first.PrepareMethod(), 0);
    first.SetNextLineOffset(4);
    std::unique_ptr<ExecutionContext> copy = first.Duplicate();
    EXPECT_EQ(copy->NextLineOffset(), 0);
    EXPECT_TRUE(copy->IsPrepared());
    EXPECT_EQ(copy->HeldCachedMethod(), first.HeldCachedMethod());
    // Acquiring and releasing at once leaves an entry for method 3 with no users, the kind that
    // closing a library can delete on the spot.
    ReleaseCachedMethod(AcquireCachedMethod(TestLibrary(), TestClass, 3, true));
    ASSERT_EQ(MethodCache::Instance(false)->Count(), 2);
    DropCachedMethodsOf(TestLibrary());
    // The unused entry went; the one in use is stale until its users let go.
    ASSERT_EQ(MethodCache::Instance(false)->Count(), 1);
    EXPECT_TRUE(first.HeldCachedMethod()->IsStale());
    copy.reset();
    // Turning caching off while an entry is held must not keep the context from giving back its
    // use; otherwise the stale entry would stay and the count below would be 1.
    first.SetMayBeCached(false); // no longer cacheable
    first.ReleaseMethodCode();
    EXPECT_EQ(MethodCache::Instance(false)->Count(), 0);
}

// A context can be recognised by address or by number, and both answers must turn false once it is
// deleted. The old address is passed purely as a value to look up.
TEST_F(ExecutionContextTest, AContextIsToldByTheRegistry) {
    auto context = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    const void* pointer = context.get();
    LiveObjectId id = context->Id();
    EXPECT_TRUE(ExecutionContext::IsExecutionContext(pointer));
    EXPECT_TRUE(ExecutionContext::IsExecutionContext(id));
    EXPECT_EQ(context->Kind(), PendingActionExecutionContext);
    context.reset();
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(pointer));
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(id));
    // The address of a plain int: the check has to look it up among the live objects, since
    // reading a context's members through it would run past the int.
    int other = 0;
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(static_cast<const void*>(&other)));
}

TEST_F(ExecutionContextTest, ANumberFoundNamesNothingOnceItsContextTakesANewOneOrGoes) {
    // The context found last is remembered by its number: the number must
    // stop naming it when the context is kept for a next call or deleted,
    // also where a new context takes its memory.
    auto context = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    LiveObjectId first = context->Id();
    EXPECT_EQ(ExecutionContext::FromId(first), context.get());
    // Ending for a next call keeps the object but gives it a new number, so a holder of the old
    // number cannot reach the reused context by mistake.
    ASSERT_TRUE(context->EndForNextCall());
    LiveObjectId second = context->Id();
    EXPECT_NE(second, first);
    EXPECT_EQ(ExecutionContext::FromId(first), nullptr);
    EXPECT_EQ(ExecutionContext::FromId(second), context.get());
    context.reset();
    EXPECT_EQ(ExecutionContext::FromId(second), nullptr);
    auto next = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    EXPECT_EQ(ExecutionContext::FromId(second), nullptr);
    EXPECT_EQ(ExecutionContext::FromId(next->Id()), next.get());
    // Two found in turn are each remembered, and each forgotten as it goes.
    auto other = std::make_unique<ExecutionContext>(TestLibrary(), TestClass, 1);
    LiveObjectId nextId = next->Id();
    LiveObjectId otherId = other->Id();
    // The lookups alternate between the two, so remembering one must not make the other's number
    // answer with the wrong context.
    EXPECT_EQ(ExecutionContext::FromId(otherId), other.get());
    EXPECT_EQ(ExecutionContext::FromId(nextId), next.get());
    EXPECT_EQ(ExecutionContext::FromId(otherId), other.get());
    next.reset();
    EXPECT_EQ(ExecutionContext::FromId(nextId), nullptr);
    EXPECT_EQ(ExecutionContext::FromId(otherId), other.get());
    other.reset();
    EXPECT_EQ(ExecutionContext::FromId(otherId), nullptr);
}

TEST_F(ExecutionContextTest, LineForOffset) {
    StoreMethod(3, {400, 401, 402});
    CachedMethod* entry = AcquireCachedMethod(TestLibrary(), TestClass, 3, true);
    ASSERT_NE(entry, nullptr);
    // Plain lines are 3 bytes: lines at 1, 4 and 7; the code is 10 long.
    struct Case {
        int32_t offset;
        int16_t line;
    };
    const Case cases[] = {{-5, 1}, {0, 1}, {1, 1}, {4, 2}, {7, 3}, {5, 4}, {2, 4}, {10, 4}, {11, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(entry->LineForOffset(c.offset), c.line) << c.offset;
    EXPECT_EQ(entry->LineOffset(4), 11);
    ReleaseCachedMethod(entry);
}

// A handler that replaces the method while it is running, which makes the running context's cache
// entry stale. It stops the run at once, so the test can look at the context before the next line
// is fetched.
int16_t StoreTheMethodAnew(CommandLine& line, const ItemAddress& address) {
    Note(line, address);
    StoreMethod(4, {400, 400, 402, 402});
    return CommandStop;
}

TEST_F(ExecutionContextTest, AContextOnAStaleEntrySwitchesToAFreshCopyAtItsNextLine) {
    StoreMethod(4, {400, 401, 400});
    CommandTableOverride note(400, Note);
    CommandTableOverride store(401, StoreTheMethodAnew);
    CommandTableOverride note402(402, Note);
    ExecutionContext* context = Queue(4);
    context->SetMayBeCached(true);
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandStop);
    ASSERT_TRUE(context->HoldsCachedMethod());
    EXPECT_TRUE(context->HeldCachedMethod()->IsStale());
    EXPECT_EQ(context->LineNumber(), 3);
    // The next run notices the stale entry, lets go of it, and the run
    // after that goes on at line 3 of the new code.
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandContinue);
    EXPECT_FALSE(context->IsPrepared());
    EXPECT_EQ(MethodCache::Instance(false)->Count(), 0);
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandMethodEnds);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"4/400", "4/401", "4/402", "4/402"}));
}

// A hundred comment lines come before one real line. The handler notes the executed line count as
// it runs, and it must be 1, not 101.
TEST_F(ExecutionContextTest, TheCachedPathPassesOverCommentLinesUncounted) {
    std::vector<uint16_t> commands(100, 498); // no handler: comment lines
    commands.push_back(400);
    StoreMethod(5, commands);
    std::vector<int32_t> counts;
    // A lambda without captures is needed to pass as a plain handler function, so it reaches the
    // local vector through this static pointer. The pointer is set in a separate statement because
    // a static initialiser would run just once, even if the test is repeated.
    static std::vector<int32_t>* seen = nullptr;
    seen = &counts;
    CommandTableOverride note(400, [](CommandLine& line, const ItemAddress& address) -> int16_t {
        seen->push_back(Interpreter().executedLineCount);
        return Note(line, address);
    });
    ExecutionContext* context = Queue(5);
    context->SetMayBeCached(true);
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandMethodEnds);
    EXPECT_TRUE(context->HoldsCachedMethod());
    EXPECT_EQ(counts, std::vector<int32_t>{1});
    EXPECT_EQ(context->LineNumber(), 102);
    EXPECT_EQ(context->CurrentLineOffset(), 1 + 100 * 3);
}

TEST_F(ExecutionContextTest, RebuildBlockStackInsideTwoNestedWhileLoops) {
    // 1 plain, 2 while, 3 plain, 4 while, 5 plain (next), 6 end while, 7 end while.
    StoreMethod(6, {400, 32, 400, 32, 400, 35, 35});
    CachedMethod* lines = AcquireCachedMethod(TestLibrary(), TestClass, 6, true);
    ASSERT_NE(lines, nullptr);
    ExecutionContext context(TestLibrary(), TestClass, 6);
    ASSERT_EQ(context.PrepareMethod(), 0);
    context.SetNextLineOffset(lines->LineOffset(5));
    context.RebuildBlockStack();
    EXPECT_EQ(context.BlockDepth(), 2);
    // An open while loop is kept as the negated offset of its while line, outermost at level 1.
    EXPECT_EQ(context.ResumeOffset(1), -lines->LineOffset(2));
    EXPECT_EQ(context.ResumeOffset(2), -lines->LineOffset(4));
    context.SetResumeLine(2, 4);
    // Touching level 3, above the current depth of 2, allocates it. The depth and the number of
    // allocated levels are separate, so a level's values can outlast the block.
    context.SwitchValue(3).SetInteger(7);
    EXPECT_EQ(context.AllocatedLevels(), 3);
    context.SetNextLineOffset(lines->LineOffset(8)); // past both loop ends
    ReleaseCachedMethod(lines);
    context.RebuildBlockStack();
    EXPECT_EQ(context.BlockDepth(), 0);
    EXPECT_EQ(context.ResumeLine(2), 4); // only depth and offsets are rebuilt
    EXPECT_EQ(context.SwitchValue(3).GetInteger(), 7);
}

// The error number goes to the parameter at position 1 and the text to position 2, whatever the
// order of the fields. The field marked 255 receives how many were passed, 2.
TEST_F(ExecutionContextTest, ErrorValuesGoToTheParametersByPosition) {
    int16_t error = 0;
    RecordDefinition locals(error);
    FieldType integer;
    integer.valueType = TypeInteger;
    FieldType text;
    text.valueType = TypeCharacter;
    text.length = 100;
    locals.SetFieldType(1, text);
    locals.SetFieldType(2, integer);
    locals.SetFieldType(3, integer);
    locals.SetFieldColumn6(1, 2, 0);   // position 2: the text
    locals.SetFieldColumn6(2, 1, 0);   // position 1: the number
    locals.SetFieldColumn6(3, 255, 0); // the count
    MethodCode code;
    ExecutionContext context(TestLibrary(), TestClass, 9);
    context.SetMethodCode(&code);
    context.SetLocalVariableDefinitions(&locals);
    // The number is larger than 65535, so a path that cut it to 16 bits would show in the value
    // read back.
    EXPECT_EQ(context.PassErrorToHandler(100150, String255("no record")), 0);
    EXPECT_TRUE(context.CallParametersAssigned());
    // Reads a local by field number, not by parameter position: field 2 holds the number and field
    // 1 the text. The context's address tells whose locals are meant.
    auto read = [&](int16_t field, FullValueCell& out) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(context.Address());
        reference.m_group = GroupMethodLocals;
        reference.m_field = field;
        GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, out, false);
    };
    FullValueCell value;
    read(2, value);
    EXPECT_EQ(value.GetInteger(), 100150);
    read(3, value);
    EXPECT_EQ(value.GetInteger(), 2);
    read(1, value);
    String255 shown;
    value.FormatText(shown, false);
    EXPECT_EQ(shown.Compare(String255("no record")), 0);
    if (DataContext* data = CurrentDataContext())
        data->RemoveFileClassEntry(context.Address(), GroupMethodLocals);
    context.SetLocalVariableDefinitions(nullptr);
}

// ---- Reversal records ----

std::vector<int32_t>& Undone() {
    static std::vector<int32_t> undone;
    return undone;
}

// The undo function stored in the records. It notes its word and returns 0.
int16_t Undo(const ItemAddress&, int32_t word1, intptr_t, const uint8_t*, int32_t) {
    Undone().push_back(word1);
    return 0;
}

TEST_F(ExecutionContextTest, ReversalRecordsRunNewestFirstAtTheEnd) {
    Undone().clear();
    {
        ExecutionContext context(TestLibrary(), TestClass, 1);
        // Adding while recording is off succeeds and keeps nothing, so callers need not ask first.
        // Word 1 is accordingly missing from the undone list at the end.
        EXPECT_EQ(context.AddReversalRecord(Undo, 1, 0, nullptr, 0, false, nullptr), 0);
        EXPECT_EQ(context.Reversals(), nullptr); // not recording: nothing kept
        context.SetReversalRecording(true);
        int32_t at = 0;
        // B carries 3 bytes and the others 2, so that one record ends on an odd offset and the
        // next needs a byte of padding.
        for (int32_t word : {'A', 'B', 'C'})
            EXPECT_EQ(context.AddReversalRecord(Undo, word, 0, "xyz", word == 'B' ? 3 : 2, false, &at), 0);
        ReversalBlock* block = context.Reversals();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->RecordCount(), 3);
        // Records at 4, 4+28+2=34, 34+28+3+1=66; each starts even.
        EXPECT_EQ(block->NewestOffset(), 66);
        // The offset handed back is that of the record's data, just behind its fixed part, and not
        // of the record itself.
        EXPECT_EQ(at, 66 + ReversalBlock::RecordSize);
        // Padding is added when a following record needs it, not after the last one: 66 + 28 + 2 =
        // 96.
        EXPECT_EQ(block->Memory().Length(), 66 + 28 + 2);
    }
    // The inner scope has ended by now, and destroying the context ran the records, last added
    // first.
    EXPECT_EQ(Undone(), (std::vector<int32_t>{'C', 'B', 'A'}));
}

// The variable is set to 9, saved, then changed to 12. It must be 9 again once the context is
// gone, which also shows that the record holds the value as it was at saving.
TEST_F(ExecutionContextTest, ASavedValueIsPutBackWhenTheContextEnds) {
    VariableReference number;
    number.Init();
    number.m_group = GroupHashVariables;
    number.m_field = 5;
    ValueCell value;
    value.SetInteger(9);
    SetVariableValue(number, value, false);
    {
        ExecutionContext context(TestLibrary(), TestClass, 1);
        EXPECT_EQ(context.SaveValueForReversal(number), 0);
        EXPECT_EQ(context.Reversals(), nullptr); // not recording
        context.SetReversalRecording(true);
        EXPECT_EQ(context.SaveValueForReversal(number), 0);
        value.SetInteger(12);
        SetVariableValue(number, value, false);
    }
    FullValueCell now;
    GetVariableValue(number, TypeAsStored, SubtypeNotGiven, now, false);
    EXPECT_EQ(now.GetInteger(), 9);
}

// A record that does not fit is refused with an error and leaves the block as it was. Records 1
// and 3 still run at the end, and the refused 2 does not.
TEST_F(ExecutionContextTest, ABlockThatCannotGrowKeepsItsRecords) {
    Undone().clear();
    {
        ExecutionContext context(TestLibrary(), TestClass, 1);
        context.SetReversalRecording(true);
        ASSERT_EQ(context.AddReversalRecord(Undo, 1, 0, nullptr, 0, false, nullptr), 0);
        // The limit is set to the memory the block already has, so 500 bytes of data cannot be met
        // by growing.
        context.Reversals()->SetCapacityLimit(context.Reversals()->Memory().Capacity());
        std::vector<uint8_t> big(500, 7);
        EXPECT_EQ(context.AddReversalRecord(Undo, 2, 0, big.data(), 500, false, nullptr),
                  ErrorReversalMemory);
        EXPECT_EQ(context.Reversals()->RecordCount(), 1);
        EXPECT_EQ(context.AddReversalRecord(Undo, 3, 0, nullptr, 0, true, nullptr), 0);
    }
    EXPECT_EQ(Undone(), (std::vector<int32_t>{3, 1}));
}

// What the block taker was last called with; static through Taken(), because the taker is a plain
// function.
struct TakenBlocks {
    LiveObjectId window = 0;
    int32_t records = 0;
};
TakenBlocks& Taken() {
    static TakenBlocks taken;
    return taken;
}

// Accepts the block for the window and deletes it without running its records. Returning true
// tells the ending context that the records are no longer its to run.
bool TakeBlock(LiveObjectId window, std::unique_ptr<ReversalBlock>& block) {
    Taken().window = window;
    Taken().records = block->RecordCount();
    block.reset();
    return true;
}

// Two contexts name the same window number. While the window is live its taker gets the block;
// once its entry is deleted, the context runs the records itself.
TEST_F(ExecutionContextTest, AnOpenWindowInstanceTakesTheRecordsAClosedOneLetsThemRun) {
    Undone().clear();
    Taken() = TakenBlocks{};
    SetReversalBlockTaker(TakeBlock);
    int window = 0;
    auto entry = std::make_unique<LiveObjectEntry>(&window, LiveObjectKind::VisualObject);
    LiveObjectId id = entry->Id();
    // The open pass must come first: the entry is deleted in the second pass, and its number then
    // names no live object.
    for (bool open : {true, false}) {
        if (!open)
            entry.reset();
        ExecutionContext context(TestLibrary(), TestClass, 1);
        context.SetWindowInstance(id);
        context.SetReversalRecording(true);
        context.AddReversalRecord(Undo, 5, 0, nullptr, 0, false, nullptr);
    }
    SetReversalBlockTaker(nullptr);
    EXPECT_EQ(Taken().window, id);
    EXPECT_EQ(Taken().records, 1);
    // Each pass added a 5, so a single one shows that the taken block was not run as well.
    EXPECT_EQ(Undone(), std::vector<int32_t>{5}); // only the closed window's ran
}

// Posting puts the action and then a wait ahead of the context in its own queue, so that the
// context goes on only after both. It also clears the command flag set just before.
TEST_F(ExecutionContextTest, PostActionRunsTheActionThenWaitsForItsWindows) {
    ExecutionContext* context = Queue(1);
    RunState().commandFlag = 1;
    EXPECT_EQ(context->PostAction(std::make_unique<CommandAction>(900, 4), false), 0);
    EXPECT_EQ(RunState().commandFlag, 0);
    ASSERT_EQ(m_queue.Count(), 3u);
    PendingAction* first = m_queue.Front();
    EXPECT_EQ(first->Kind(), PendingActionCommand);
    EXPECT_EQ(static_cast<CommandAction*>(first)->Value(), 4);
    EXPECT_EQ(first->Next()->Kind(), PendingActionWait);
    EXPECT_EQ(static_cast<WaitAction*>(first->Next())->SubKind(), WaitForNewWindows);
    EXPECT_EQ(first->Next()->Next(), context);

    // A context no queue holds posts to the main queue.
    ActionQueue main;
    // The main queue is a local here, so its entry is set back to null before the local goes out
    // of scope.
    SetQueueEntry(QueueEntryMain, &main);
    ExecutionContext loose(TestLibrary(), TestClass, 1);
    loose.PostAction(std::make_unique<CommandAction>(901), false);
    SetQueueEntry(QueueEntryMain, nullptr);
    // Just the action arrives: no wait is added for a context that is not in a queue.
    EXPECT_EQ(main.Count(), 1u);
}

// The cache finds an entry by its key, however entries were added before
// it and dropped around it since the entry found last.
TEST(MethodCacheTest, FindsEachEntryByItsKeyAsOthersComeAndGo) {
    // Two distinct addresses to build keys from. No Library object exists behind them, so the
    // cache may compare these pointers but must not follow them.
    static char libraries[2];
    Library* first = reinterpret_cast<Library*>(&libraries[0]);
    Library* second = reinterpret_cast<Library*>(&libraries[1]);
    struct Step {
        char action; // i: insert, d: drop, f: find
        Library* library;
        int16_t method;
        bool present; // for a find
    };
    // Methods 2 and 3 come and go around method 5 to shift entries after a successful find. Both
    // libraries then hold a method 5, so a match on class and method alone would return the wrong
    // entry; dropping the second's must leave the first's in place.
    const Step steps[] = {
        {'i', first, 5, false},  {'f', first, 5, true},  {'i', first, 2, false},  {'f', first, 5, true},
        {'f', first, 2, true},   {'i', first, 3, false}, {'f', first, 2, true},   {'f', first, 3, true},
        {'d', first, 2, false},  {'f', first, 2, false}, {'f', first, 3, true},   {'f', first, 5, true},
        {'i', second, 5, false}, {'f', second, 5, true}, {'d', first, 3, false},  {'f', second, 5, true},
        {'f', first, 5, true},   {'f', first, 3, false}, {'d', second, 5, false}, {'f', second, 5, false},
        {'f', first, 5, true},
    };
    MethodCache cache;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(1, step.action) + " " + std::to_string(step.method) +
                     (step.library == first ? " of the first" : " of the second"));
        MethodCache::Key key{step.library, 7, step.method};
        int32_t index = -1;
        // Every step looks its key up first, inserts and drops included, so each also changes
        // which entry was found last.
        CachedMethod* found = cache.Find(key, index);
        if (step.action == 'i') {
            ASSERT_EQ(found, nullptr);
            cache.Insert(std::make_unique<CachedMethod>(step.library, 7, step.method));
        } else if (step.action == 'd') {
            ASSERT_NE(found, nullptr);
            // The drop uses the index from the find just above; any insert or drop in between
            // could have moved the entry.
            ASSERT_TRUE(cache.DropCachedMethod(index, found));
        } else {
            ASSERT_EQ(found != nullptr, step.present);
            if (found != nullptr) {
                EXPECT_EQ(found->GetLibrary(), step.library);
                EXPECT_EQ(found->MethodNumber(), step.method);
                // The index must agree with the entry returned, since a drop relies on both.
                EXPECT_EQ(cache.EntryAt(index), found);
            }
        }
    }
}

} // namespace
