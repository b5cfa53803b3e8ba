#include "core/values/value_cell.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/field_value_record.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "value_test_support.h"

using namespace value_test;

namespace {

// GetBytes can change the cell: a list is turned into a block of its stored form. Checks of the
// kind before that conversion must come ahead of this call.
std::string Bytes(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// A stand-in list whose stored form is its bytes; counts the live lists.
struct FakeList {
    std::string stored;
    // Counts up in all three constructors and down in the destructor, copies included, so at the
    // end of a test it has to be back at 0.
    static int live;
    FakeList() { ++live; }
    explicit FakeList(std::string s) : stored(std::move(s)) { ++live; }
    FakeList(const FakeList& other) : stored(other.stored) { ++live; }
    ~FakeList() { --live; }
};
int FakeList::live = 0;

class ValueCells : public ValueTest {
protected:
    // The table is saved before the first callback is replaced. The lambdas capture nothing and so
    // can serve as plain function pointers.
    void SetUp() override {
        ValueTest::SetUp();
        m_saved = ValueContainers();
        ContainerOperations& lists = ValueContainers().lists;
        lists.destroy = [](void* list) { delete static_cast<FakeList*>(list); };
        // Makes a separate FakeList, so the copy and its source are each to be freed by their own
        // holder.
        lists.copy = [](const void* list, int16_t*) -> void* {
            return new FakeList(*static_cast<const FakeList*>(list));
        };
        lists.storedSize = [](void* list) {
            return static_cast<int32_t>(static_cast<FakeList*>(list)->stored.size());
        };
        lists.writeStored = [](void* list, MemoryBlock& block) {
            const std::string& s = static_cast<FakeList*>(list)->stored;
            // One byte more than the text is requested, so even a list without bytes asks for a
            // block of some size. SetLength then records the exact length without the extra byte.
            if (!block.Resize(static_cast<int32_t>(s.size()) + 1))
                return false;
            std::memcpy(block.Data(), s.data(), s.size());
            block.SetLength(static_cast<int32_t>(s.size()));
            return true;
        };
        lists.readStored = [](const uint8_t* bytes, int32_t length, int16_t*) -> void* {
            return new FakeList(
                std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
        };
        lists.makeEmpty = [](int16_t*) -> void* { return new FakeList(); };
        // Reports the number of stored bytes as the number of lines, so the list made from "xy"
        // has two lines. The display check in GetListBuildsTheListFromTheBytesOnce relies on this.
        lists.lineCount = [](const void* list) {
            return static_cast<int32_t>(static_cast<const FakeList*>(list)->stored.size());
        };
        FakeList::live = 0;
    }
    // The former table goes back first, then the count is checked. A count above 0 means a leak,
    // one below 0 a list freed twice.
    void TearDown() override {
        ValueContainers() = m_saved;
        EXPECT_EQ(FakeList::live, 0) << "a list was leaked or freed twice";
        ValueTest::TearDown();
    }

    ValueContainerOperations m_saved;
};

TEST_F(ValueCells, FreshCellsAreEmpty) {
    ValueCell compact;
    EXPECT_EQ(compact.Type(), TypeEmpty);
    EXPECT_EQ(compact.Subtype(), 255);
    EXPECT_EQ(compact.Kind(), KindEmpty);
    EXPECT_FALSE(compact.IsFull());
    FullValueCell full;
    EXPECT_TRUE(full.IsFull());
    // A full cell has room for a text of 255 characters and a date format of 80. Both exist from
    // the start but count as unset until something is stored.
    EXPECT_EQ(full.InlineText().Capacity(), 255);
    EXPECT_EQ(full.OwnDateFormat().Capacity(), 80);
    EXPECT_FALSE(full.TextValid());
    EXPECT_FALSE(full.HasDateFormat());
}

TEST_F(ValueCells, SetDataIntoACompactCellReusesAHeapTextOnlyBelowItsCapacity) {
    std::string text(255, 'x');
    ValueCell cell;
    // 200 bytes in a compact cell give a heap text of its own, and its address serves to tell
    // reuse from replacement.
    cell.SetData(TypeCharacter, text.data(), 200, 255);
    ASSERT_EQ(cell.Kind(), KindHeapText);
    ASSERT_TRUE(cell.Owns());
    void* heap = cell.Pointer();

    cell.SetData(TypeCharacter, text.data(), 254, 255);
    EXPECT_EQ(cell.Kind(), KindHeapText);
    EXPECT_EQ(cell.Pointer(), heap) << "254 bytes fit the heap text";

    // The limit for reuse is strict: 254 bytes keep the address, 255 bytes get new storage, though
    // the result is still a heap text and not a block.
    cell.SetData(TypeCharacter, text.data(), 255, 255);
    EXPECT_EQ(cell.Kind(), KindHeapText);
    EXPECT_NE(cell.Pointer(), heap) << "255 bytes need a new heap text";
    EXPECT_EQ(Bytes(cell), text);

    // No bytes: the empty value of the type, not a null one.
    ValueCell null;
    // Starts from a null number to show that setting zero bytes replaces both the type and the
    // null state.
    null.SetNullOfType(TypeNumber, 255);
    null.SetData(TypeCharacter, text.data(), 0, 255);
    EXPECT_EQ(null.Kind(), KindEmpty);
    EXPECT_EQ(null.Type(), TypeCharacter);
    EXPECT_TRUE(null.IsEmpty());
}

TEST_F(ValueCells, SetDataIntoAFullCellStaysInlineUpTo255Bytes) {
    std::string text(300, 'y');
    FullValueCell cell;
    // Both lengths fit the inline buffer. Unlike the heap text of a compact cell, the buffer takes
    // the full 255 bytes without any change of storage.
    for (int length : {254, 255}) {
        cell.SetData(TypeCharacter, text.data(), length, 255);
        EXPECT_EQ(cell.Kind(), KindInlineText) << length;
        EXPECT_TRUE(cell.TextValid());
        EXPECT_EQ(cell.InlineText().Length(), length);
    }
    cell.SetData(TypeCharacter, text.data(), 256, 255);
    ASSERT_EQ(cell.Kind(), KindBlock);
    auto* block = static_cast<MemoryBlock*>(cell.Pointer());
    // The block is made with 20 bytes to spare: 256 + 20 = 276. The length counts only the bytes
    // in use.
    EXPECT_EQ(block->Capacity(), 276);
    EXPECT_EQ(block->Length(), 256);
    EXPECT_TRUE(cell.Owns());
    EXPECT_FALSE(cell.TextValid());

    // A binary value inline is not a valid text.
    cell.SetData(TypeBinary, "ab", 2, 255);
    // A short value brings the cell back from the block to its inline buffer. The buffer is used
    // for binary bytes too, so the kind alone does not say whether TextValid holds.
    EXPECT_EQ(cell.Kind(), KindInlineText);
    EXPECT_FALSE(cell.TextValid());
}

TEST_F(ValueCells, SetDataCopiesBytesTakenFromItsOwnStorage) {
    std::string text(400, 'a');
    text[300] = 'b';
    ValueCell cell;
    cell.SetData(TypeCharacter, text.data(), 400, 255);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetBytes(bytes, length);
    // The source pointer leads into the very block that this call replaces, so the new bytes have
    // to be copied before the old storage goes. Bytes 300 to 349 are the 'b' and 49 'a's.
    cell.SetData(TypeCharacter, bytes + 300, 50, 255);
    EXPECT_EQ(Bytes(cell), "b" + std::string(49, 'a'));
}

TEST_F(ValueCells, IsEmptyForEveryType) {
    ValueCell cell;
    EXPECT_TRUE(cell.IsEmpty());
    // One cell runs through all the types in turn, so each setter also has to clear what the one
    // before it left. A zero integer, number or boolean is a value and not empty.
    cell.SetInteger(0);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetNumber(0, 2);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetBoolean(0, 255);
    EXPECT_FALSE(cell.IsEmpty());
    // For constants, dates and reference tokens zero does mean empty, unlike for the numeric types
    // above.
    cell.SetConstant(0);
    EXPECT_TRUE(cell.IsEmpty());
    cell.SetConstant(5);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetDateTime(DateTime{}, 255);
    EXPECT_TRUE(cell.IsEmpty());
    cell.SetDateTime(Date(2000, 1, 1), 255);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetReferenceToken(0, 0);
    EXPECT_TRUE(cell.IsEmpty());
    cell.SetReferenceToken(3, 0);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetData(TypeCharacter, "a", 1, 255);
    EXPECT_FALSE(cell.IsEmpty());
    // Cutting a text to length 0 makes the cell empty although it keeps its character type.
    cell.SetTextLength(0);
    EXPECT_TRUE(cell.IsEmpty());
    std::string big(300, 'z');
    cell.SetData(TypeBinary, big.data(), 300, 255);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetNullOfType(TypeNumber, 255);
    EXPECT_TRUE(cell.IsEmpty());
    EXPECT_TRUE(cell.IsNull());
    // A list cell without a list is empty. The cell is told that it owns the pointer, so it has to
    // cope with owning null.
    cell.SetList(nullptr, true);
    EXPECT_TRUE(cell.IsEmpty());
    // Ownership passes to the cell, so SetEmpty has to destroy the list, and the counter is
    // expected at 0 right after it.
    cell.SetList(new FakeList("x"), true);
    EXPECT_FALSE(cell.IsEmpty());
    cell.SetEmpty();
    EXPECT_EQ(FakeList::live, 0);

    FullValueCell full;
    full.SetData(TypeCharacter, "", 0, 255);
    EXPECT_TRUE(full.IsEmpty());
    full.SetData(TypeCharacter, "q", 1, 255);
    EXPECT_FALSE(full.IsEmpty());
}

// The containers, references and row columns answer through their owners'
// operations; these stand-ins are empty when their first byte is 0.
TEST_F(ValueCells, IsEmptyOfContainersReferencesAndRowColumns) {
    ValueContainerOperations& ops = ValueContainers();
    auto firstByteZero = [](const void* object) { return *static_cast<const uint8_t*>(object) == 0; };
    ops.definitions.isEmpty = firstByteZero;
    ops.rows.isEmpty = firstByteZero;
    ops.objects.isEmpty = firstByteZero;
    ops.references.isUnset = firstByteZero;
    // Column n of the stand-in row has n - 1 bytes; column 9 is absent.
    ops.rowColumns.columnBytes = [](void* row, int16_t column, bool, const uint8_t** bytes, int32_t* length) {
        // Returning false means that the row has no such column, and the two outputs stay unset.
        // Returning true with length 0 is a column that exists without bytes, and both count as
        // empty.
        if (column == 9)
            return false;
        *bytes = static_cast<const uint8_t*>(row);
        *length = column - 1;
        return true;
    };
    uint8_t empty[4] = {0, 0, 0, 0};
    uint8_t full[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        void (*set)(ValueCell&, uint8_t*);
        bool emptyWhenZero; // with the empty stand-in
    } cases[] = {
        {"definition", [](ValueCell& c, uint8_t* o) { c.SetDefinition(o, false); }, true},
        {"row", [](ValueCell& c, uint8_t* o) { c.SetRow(o, false); }, true},
        {"object", [](ValueCell& c, uint8_t* o) { c.SetObject(o, false); }, true},
        {"reference", [](ValueCell& c, uint8_t* o) { c.SetReference(o, false); }, true},
    };
    for (const Case& c : cases) {
        ValueCell cell;
        c.set(cell, empty);
        EXPECT_TRUE(cell.IsEmpty()) << c.name;
        c.set(cell, full);
        EXPECT_FALSE(cell.IsEmpty()) << c.name;
        cell.SetEmpty();
    }
    ValueCell column;
    // The last argument picks between the two row column kinds, so columns 1 and 3 also cover one
    // kind each. Column 1 has 0 bytes and column 3 has two.
    column.SetColumnReference(TypeCharacter, 0, full, 1, false);
    EXPECT_TRUE(column.IsEmpty()) << "a column without bytes";
    column.SetColumnReference(TypeCharacter, 0, full, 3, true);
    EXPECT_FALSE(column.IsEmpty());
    column.SetColumnReference(TypeCharacter, 0, full, 9, false);
    EXPECT_TRUE(column.IsEmpty()) << "an absent column";

    // Inline values of types without an inline payload are empty; the
    // second integer form never is.
    ValueCell integer2;
    int32_t zero = 0;
    integer2.SetData(TypeInteger2, &zero, 4, 255);
    // Makes sure that the four bytes lie in a block. The integer they hold is zero, yet the cell
    // is not empty, whereas in the loop below the same type without data is.
    integer2.TakeBlock(false);
    EXPECT_FALSE(integer2.IsEmpty());
    for (int32_t type : {TypeInteger2, TypeBinary27, TypeBinary36, TypeBinary37, TypeDefinition}) {
        ValueCell cell;
        cell.SetEmptyOfType(type, 0);
        EXPECT_TRUE(cell.IsEmpty()) << type;
    }
}

TEST_F(ValueCells, EmptyAndNullOfATypeTakeItsDefaultSubtype) {
    ValueCell cell;
    // The type asked for is a general one and is stored as TypeCharacter, and the subtype 9 gives
    // way to 0.
    cell.SetEmptyOfType(TypeAnyCharacter, 9);
    EXPECT_EQ(cell.Type(), TypeCharacter);
    EXPECT_EQ(cell.Subtype(), 0);
    // Subtype 255 stands for "not given" and is replaced by the default of the type, here
    // SubtypeDefaultDate. The flag chooses null over empty.
    cell.SetEmptyOrNull(TypeDateTime, 255, EmptyOrNullMakesNull);
    EXPECT_EQ(cell.Kind(), KindNull);
    EXPECT_EQ(cell.Subtype(), SubtypeDefaultDate);
    // A subtype that is given stays: 3 is kept, and without the flag the cell is empty and not
    // null.
    cell.SetEmptyOrNull(TypeNumber, 3, 0);
    EXPECT_EQ(cell.Kind(), KindEmpty);
    EXPECT_EQ(cell.Subtype(), 3);
}

TEST_F(ValueCells, AssignMovesOwnershipAndTheSourceKeepsABorrowedPointer) {
    std::string text(300, 'k');
    ValueCell source;
    source.SetData(TypeCharacter, text.data(), 300, 255);
    void* block = source.Pointer();
    ValueCell destination;
    // Assign takes the block over without copying it. The source keeps the pointer but loses
    // ownership, so what it shows is valid only as long as the destination keeps the block.
    destination.Assign(source);
    EXPECT_EQ(destination.Pointer(), block);
    EXPECT_TRUE(destination.Owns());
    EXPECT_EQ(source.Pointer(), block);
    EXPECT_FALSE(source.Owns());
    source.Release(); // frees nothing now
    source.SetEmpty();
    EXPECT_EQ(Bytes(destination), text);

    // Assigning again the same payload from an owner: the owner keeps it.
    ValueCell other;
    // other now borrows the block that destination owns. Assigning it back must neither copy the
    // block nor free it, and must not pass the borrower's lack of ownership on to the owner.
    other.AssignShared(destination);
    destination.Assign(other);
    EXPECT_TRUE(destination.Owns());
    EXPECT_FALSE(other.Owns());
}

TEST_F(ValueCells, AssignFromABorrowingSourceMakesAnIndependentCopy) {
    String255 text("borrowed");
    ValueCell source;
    source.SetBorrowedText(&text, 255);
    ValueCell destination;
    // A source that only borrows has no ownership to give, so the destination gets its own copy.
    // Otherwise both cells would depend on the life of the String255.
    destination.Assign(source);
    EXPECT_NE(destination.Pointer(), &text);
    EXPECT_TRUE(destination.Owns());
    // Changing the original separates the two cells: the copy still reads "borrowed", while the
    // borrowing source follows the change.
    text.SetText("changed");
    EXPECT_EQ(Bytes(destination), "borrowed");
    EXPECT_EQ(Bytes(source), "changed");
}

TEST_F(ValueCells, AssignInlineValuesCarriesTheCacheOnlyFromFullCells) {
    FullValueCell source;
    source.SetNumber(2.5, 1);
    source.SetOwnDateFormat(String255("D.M.Y"));
    // The cached text differs from the plain rendering on purpose, so finding it in the
    // destination proves that it was carried over and not made again.
    source.SetCachedText(String255("2.5 cached"));
    FullValueCell destination;
    destination.Assign(source);
    EXPECT_EQ(destination.Type(), TypeNumber);
    EXPECT_EQ(destination.InlineNumber(), 2.5);
    EXPECT_TRUE(destination.TextValid());
    EXPECT_EQ(Str(destination.InlineText()), "2.5 cached");
    EXPECT_TRUE(destination.HasDateFormat());

    ValueCell compact;
    compact.SetInteger(7);
    // A compact source has no cached text or own date format, so the destination must drop its old
    // ones. Keeping them would leave "2.5 cached" as the text of the integer 7.
    destination.Assign(compact);
    EXPECT_FALSE(destination.TextValid());
    EXPECT_FALSE(destination.HasDateFormat());
    EXPECT_EQ(destination.InlineInteger(), 7);
}

TEST_F(ValueCells, AssignFigureLeavesWhatAssignOfTheWrittenFigureLeaves) {
    // Each figure into each kind of target: a fresh compact cell, a compact
    // cell owning a long text, one with an inline integer, and full cells
    // with a cached text and own date format or an inline text.
    const CellFigure figures[] = {
        {true, 5, 0, 0},
        {true, -3, 0, 3},
        {false, 0, 2.5, 1},
        {false, 0, -1e12, SubtypeFloating},
    };
    const std::string longText(300, 'q');
    // Puts the target into its starting state, with 0 meaning a fresh cell. Targets 3 and 4 need a
    // full cell, because Full() and the inline text are used there, which is why the loop calls a
    // target full from 3 on.
    auto prepare = [&](int target, ValueCell& cell) {
        switch (target) {
        case 1:
            cell.SetData(TypeCharacter, longText.data(), 300, 255);
            break;
        case 2:
            cell.SetInteger(41);
            break;
        case 3:
            cell.SetNumber(9.5, 1);
            cell.Full()->SetOwnDateFormat(String255("D.M.Y"));
            cell.SetCachedText(String255("9.5 cached"));
            break;
        case 4:
            cell.SetData(TypeCharacter, "inline", 6, 255);
            break;
        default:
            break;
        }
    };
    for (const CellFigure& figure : figures) {
        for (int target = 0; target < 5; ++target) {
            SCOPED_TRACE("figure " + std::to_string(figure.integer ? figure.whole : figure.number) + " target " +
                         std::to_string(target));
            bool full = target >= 3;
            FullValueCell fullAssigned, fullMade;
            ValueCell compactAssigned, compactMade;
            ValueCell& assigned = full ? static_cast<ValueCell&>(fullAssigned) : compactAssigned;
            ValueCell& made = full ? static_cast<ValueCell&>(fullMade) : compactMade;
            // Both cells start from the same state, so any difference found afterwards comes from
            // the way the figure was assigned.
            prepare(target, assigned);
            prepare(target, made);
            // AssignFigure takes the direct way, while the other cell goes through a written
            // temporary cell and Assign. The two results are compared property by property.
            assigned.AssignFigure(figure);
            ValueCell written;
            figure.Write(written);
            made.Assign(written);
            EXPECT_EQ(assigned.Type(), made.Type());
            EXPECT_EQ(assigned.Subtype(), made.Subtype());
            EXPECT_EQ(assigned.Kind(), made.Kind());
            EXPECT_EQ(assigned.Owns(), made.Owns());
            EXPECT_EQ(assigned.IsFull(), full);
            // Both inline readings are compared whatever the figure's type, so a leftover from the
            // earlier value in the payload is noticed too.
            EXPECT_EQ(assigned.InlineInteger(), made.InlineInteger());
            EXPECT_EQ(assigned.InlineNumber(), made.InlineNumber());
            if (full) {
                EXPECT_EQ(fullAssigned.TextValid(), fullMade.TextValid());
                EXPECT_EQ(fullAssigned.HasDateFormat(), fullMade.HasDateFormat());
            }
            CellFigure back;
            // Reading the cell back must succeed and give the same form and subtype, so an integer
            // does not return as a floating number.
            ASSERT_TRUE(back.Read(assigned));
            EXPECT_EQ(back.integer, figure.integer);
            EXPECT_EQ(back.subtype, figure.subtype);
        }
    }
}

TEST_F(ValueCells, AssignSharedOfAnInlineTextGivesACompactCellItsOwnCopy) {
    FullValueCell source;
    source.SetData(TypeCharacter, "inline", 6, 255);
    ValueCell compact;
    // An inline text lies within the source cell itself, so there is no separate storage to
    // borrow. The compact cell gets a heap text that it owns, even though the call asks for
    // sharing.
    compact.AssignShared(source);
    EXPECT_EQ(compact.Kind(), KindHeapText);
    EXPECT_TRUE(compact.Owns());
    EXPECT_EQ(Bytes(compact), "inline");

    FullValueCell full;
    // A full cell has a buffer of its own, so the text is copied into it and stays inline and
    // valid.
    full.AssignShared(source);
    EXPECT_EQ(full.Kind(), KindInlineText);
    EXPECT_EQ(Str(full.InlineText()), "inline");
    EXPECT_TRUE(full.TextValid());

    // Sharing a block borrows it; MakeIndependent copies it.
    std::string text(300, 's');
    ValueCell owner;
    owner.SetData(TypeCharacter, text.data(), 300, 255);
    ValueCell shared;
    shared.AssignShared(owner);
    EXPECT_EQ(shared.Pointer(), owner.Pointer());
    EXPECT_FALSE(shared.Owns());
    // Before this call the cell points at the owner's block and depends on its life. Afterwards it
    // has a block of its own with the same bytes.
    shared.MakeIndependent();
    EXPECT_NE(shared.Pointer(), owner.Pointer());
    EXPECT_TRUE(shared.Owns());
    EXPECT_EQ(Bytes(shared), text);
}

TEST_F(ValueCells, SentinelTypesAreLeftAlone) {
    ValueCell untouchable;
    untouchable.SetEmptyOfType(TypeUntouchable, 0);
    // SetEmpty has no effect on this type, so the cell still reports it afterwards.
    untouchable.SetEmpty();
    EXPECT_EQ(untouchable.Type(), TypeUntouchable);

    // Type 255 marks a cell whose payload belongs elsewhere: Release frees
    // nothing.
    auto* block = new MemoryBlock();
    ASSERT_TRUE(block->Resize(10));
    ValueCell marked;
    // The cell is told that it owns the block, but the type overrides that: Release leaves the
    // block, the pointer and the kind alone.
    marked.AdoptBlock(TypeNoRelease, block, true, 0);
    marked.Release();
    EXPECT_EQ(marked.Kind(), KindBlock);
    EXPECT_EQ(marked.Pointer(), block);
    // Changes the type to an ordinary one, so the type no longer protects the block. Ownership is
    // given up in the same call, and therefore SetEmpty frees nothing and the test deletes the
    // block itself.
    marked.AdoptBlock(TypeBinary, block, false, 0); // the same block: only the flag changes
    EXPECT_EQ(marked.Pointer(), block);
    EXPECT_FALSE(marked.Owns());
    marked.SetEmpty();
    // Reading the capacity shows that the block still holds its ten bytes after the cell let go of
    // it.
    EXPECT_EQ(block->Capacity(), 10);
    delete block;
}

TEST_F(ValueCells, FreeIfOwningFreesOnlyAnOwnedPayloadAndInitEmptyLeavesThePayload) {
    // Only stands in for a row. The cells take its address and do not own it.
    int rowStandIn = 0;
    auto* borrowed = new MemoryBlock();
    ASSERT_TRUE(borrowed->Resize(10));
    auto* marked = new MemoryBlock();
    ASSERT_TRUE(marked->Resize(10));

    // Cells of storage kind 5 or below, and a cell of type 255, each with a
    // payload that is not null: every word stays as it was.
    struct KeptCase {
        const char* what;
        void (*set)(ValueCell& cell, void* pointer);
        // Null marks the case with an inline value, for which the integer 77 is checked in place
        // of a pointer.
        void* pointer;
        int32_t type, kind;
    };
    const KeptCase kept[] = {
        {"an inline integer (kind 2)", [](ValueCell& cell, void*) { cell.SetInteger(77); }, nullptr,
         TypeInteger, KindInline},
        {"a row column (kind 4)",
         [](ValueCell& cell, void* row) { cell.SetColumnReference(TypeCharacter, 0, row, 3, false); },
         &rowStandIn, TypeCharacter, KindRowColumn},
        {"a row column (kind 5)",
         [](ValueCell& cell, void* row) { cell.SetColumnReference(TypeCharacter, 0, row, 3, true); },
         &rowStandIn, TypeCharacter, KindRowColumnAlternate},
        {"an owned block of type 255",
         [](ValueCell& cell, void* block) {
             cell.AdoptBlock(TypeNoRelease, static_cast<MemoryBlock*>(block), true, 0);
         },
         marked, TypeNoRelease, KindBlock},
    };
    for (const KeptCase& c : kept) {
        ValueCell cell;
        c.set(cell, c.pointer);
        uint8_t subtype = cell.Subtype();
        bool owns = cell.Owns();
        // Subtype and ownership were read just before, so the checks after this call show whether
        // it touched anything in a cell that has to stay as it is.
        cell.FreeIfOwning();
        EXPECT_EQ(cell.Type(), c.type) << c.what;
        EXPECT_EQ(cell.Kind(), c.kind) << c.what;
        EXPECT_EQ(cell.Subtype(), subtype) << c.what;
        EXPECT_EQ(cell.Owns(), owns) << c.what;
        if (c.pointer != nullptr)
            EXPECT_EQ(cell.Pointer(), c.pointer) << c.what;
        else
            EXPECT_EQ(cell.InlineInteger(), 77) << c.what;
        // The cell's own end must not free it either.
        cell.InitEmpty();
    }
    EXPECT_EQ(marked->Capacity(), 10);

    // A borrowed block is let go of, not freed.
    {
        ValueCell cell;
        cell.AdoptBlock(TypeBinary, borrowed, false, 0);
        cell.FreeIfOwning();
        // Letting go also clears the pointer, in contrast to InitEmpty further down, which leaves
        // it standing.
        EXPECT_EQ(cell.Kind(), KindEmpty);
        EXPECT_EQ(cell.Pointer(), nullptr);
        EXPECT_EQ(borrowed->Capacity(), 10);
    }

    // An owned list goes; the cell is then empty.
    {
        ValueCell cell;
        cell.SetList(new FakeList("owned"), true);
        ASSERT_EQ(FakeList::live, 1);
        // The count drops to 0 here, before the cell ends. The destructor then finds an empty cell
        // and must not destroy the list again, which TearDown would see as a count below 0.
        cell.FreeIfOwning();
        EXPECT_EQ(FakeList::live, 0);
        EXPECT_EQ(cell.Kind(), KindEmpty);
    }

    // InitEmpty makes the empty compact cell over whatever the cell held,
    // freeing nothing and leaving the payload's words.
    ValueCell cell;
    // Passes true for ownership although the test keeps the block. InitEmpty has to drop that
    // claim without freeing, or the delete at the end of the test would free the block a second
    // time.
    cell.AdoptBlock(TypeBinary, borrowed, true, 0);
    EXPECT_EQ(&cell.InitEmpty(), &cell);
    EXPECT_EQ(cell.Type(), TypeEmpty);
    EXPECT_EQ(cell.Subtype(), SubtypeNotGiven);
    EXPECT_EQ(cell.Kind(), KindEmpty);
    EXPECT_FALSE(cell.IsFull());
    EXPECT_FALSE(cell.Owns());
    // The old pointer is still there, but with the empty kind and no ownership it means nothing,
    // and IsEmpty does not consult it.
    EXPECT_EQ(cell.Pointer(), borrowed);
    EXPECT_TRUE(cell.IsEmpty());
    EXPECT_EQ(borrowed->Capacity(), 10);
    delete borrowed;
    delete marked;
}

TEST_F(ValueCells, ContainerSettersFreeOnlyWhatTheyOwn) {
    auto* list = new FakeList("lines");
    {
        ValueCell cell;
        cell.SetList(list, false);
        // Turns borrowing into owning without a copy. The list is then destroyed exactly once,
        // when the cell ends with the inner block.
        cell.SetList(list, true); // the same list: only the flag changes
        EXPECT_EQ(cell.Pointer(), list);
        EXPECT_TRUE(cell.Owns());
    }
    EXPECT_EQ(FakeList::live, 0);

    FakeList kept("kept");
    {
        ValueCell cell;
        cell.SetList(&kept, false);
    }
    // The borrowed list outlives the cell. It is a local of the test, so its own destructor brings
    // the count to 0 before TearDown checks it.
    EXPECT_EQ(FakeList::live, 1);
}

TEST_F(ValueCells, GetBytesOfAListWritesItsStoredForm) {
    ValueCell cell;
    cell.SetList(new FakeList("stored form"), true);
    // The length comes from the storedSize callback, 11 bytes for "stored form", and asking for it
    // leaves the list in place for the next call.
    EXPECT_EQ(cell.DataLength(), 11);
    EXPECT_EQ(Bytes(cell), "stored form");
    // Reading the bytes has replaced the list by a block with its stored form. The type still says
    // list, so type and kind have to be looked at together. The list itself is already destroyed.
    EXPECT_EQ(cell.Kind(), KindBlock);
    EXPECT_EQ(cell.Type(), TypeList);
    EXPECT_TRUE(cell.Owns());
    EXPECT_EQ(FakeList::live, 0);
}

TEST_F(ValueCells, GetListBuildsTheListFromTheBytesOnce) {
    ValueCell cell;
    cell.SetData(TypeBinary, "abc", 3, 255);
    // With true the caller gets a list to delete, while the cell turns its binary value into a
    // list and keeps that one. This is why two lists are alive below.
    auto* list = static_cast<FakeList*>(cell.GetList(true));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->stored, "abc");
    EXPECT_EQ(cell.Type(), TypeList);
    EXPECT_EQ(cell.Kind(), KindList);
    EXPECT_TRUE(cell.Owns());
    EXPECT_NE(cell.Pointer(), list) << "the caller's list and the cell's are separate";
    EXPECT_EQ(FakeList::live, 2);
    delete list;
    // With false the cell hands out its own list, which the caller must not delete. No further
    // list is built.
    EXPECT_EQ(cell.GetList(false), cell.Pointer());

    ValueCell converted;
    converted.SetData(TypeBinary, "xy", 2, 255);
    EXPECT_TRUE(converted.ConvertTo(TypeList, 255));
    EXPECT_EQ(converted.Kind(), KindList);
    String255 shown;
    bool changed = false;
    converted.DisplayText(40, shown, changed);
    EXPECT_TRUE(changed);
    String255 expected;
    LoadResourceText(TextListLines, expected);
    expected.SubstituteDollar(String255("2"));
    EXPECT_EQ(Str(shown), Str(expected));

    ValueCell empty;
    // Asking an empty cell for its list creates one without bytes and does not return null.
    ASSERT_NE(empty.GetList(false), nullptr);
    EXPECT_EQ(static_cast<FakeList*>(empty.Pointer())->stored, "");
}

TEST_F(ValueCells, TakeBlockHandsOverOrCopies) {
    ValueCell cell;
    cell.SetData(TypeCharacter, "short", 5, 255);
    // With false the text moves into a block that the cell goes on owning. The block has 4 bytes
    // to spare (5 + 4 = 9), fewer than the 20 that SetData adds for long values.
    MemoryBlock* block = cell.TakeBlock(false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cell.Kind(), KindBlock);
    EXPECT_EQ(block->Length(), 5);
    EXPECT_EQ(block->Capacity(), 9);

    // With true the block itself passes to the caller. The cell still points at it but no longer
    // owns it.
    MemoryBlock* handed = cell.TakeBlock(true);
    EXPECT_EQ(handed, block);
    EXPECT_FALSE(cell.Owns());
    // The cell has no ownership left to give, so a second request gets a copy, and the caller now
    // has two blocks to delete.
    MemoryBlock* copy = cell.TakeBlock(true); // borrowed: a copy
    EXPECT_NE(copy, block);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->Data()), 5), "short");
    // Must come before the deletes: the cell still borrows the first block and would otherwise
    // point at freed memory.
    cell.SetEmpty();
    delete handed;
    delete copy;

    ValueCell number;
    number.SetInteger(9);
    // The integer becomes its four raw bytes, and the cell changes its type to binary along with
    // the block.
    MemoryBlock* binary = number.TakeBinaryBlock(false);
    EXPECT_EQ(number.Type(), TypeBinary);
    EXPECT_EQ(binary->Length(), 4);
}

TEST_F(ValueCells, UnpackNumberBringsInlineTypesBack) {
    ValueCell cell;
    double value = 6.25;
    cell.SetData(TypeNumber, &value, 8, 2);
    // Puts the eight bytes of the number in a block, so that UnpackNumber has something to bring
    // back inline.
    cell.TakeBlock(false);
    cell.UnpackNumber();
    EXPECT_EQ(cell.Kind(), KindInline);
    EXPECT_EQ(cell.InlineNumber(), 6.25);

    ValueCell empty;
    empty.SetEmptyOfType(TypeInteger, 0);
    empty.SetTextLength(3); // not a character value: nothing
    // An empty integer without any bytes unpacks to an inline 0, so its kind changes from empty to
    // inline.
    empty.UnpackNumber();
    EXPECT_EQ(empty.Kind(), KindInline);
    EXPECT_EQ(empty.InlineInteger(), 0);
}

TEST_F(ValueCells, SetTextLengthShortensTheText) {
    FullValueCell full;
    full.SetData(TypeCharacter, "abcdef", 6, 255);
    // The same call has to work on both forms of storage: here on the inline buffer, below on a
    // block cut from 300 bytes to 10.
    full.SetTextLength(3);
    EXPECT_EQ(Bytes(full), "abc");
    std::string text(300, 'w');
    ValueCell compact;
    compact.SetData(TypeCharacter, text.data(), 300, 255);
    compact.SetTextLength(10);
    EXPECT_EQ(Bytes(compact), std::string(10, 'w'));
}

TEST_F(ValueCells, SetCachedTextOfACharacterCellBecomesItsValue) {
    FullValueCell cell;
    std::string text(300, 'c');
    cell.SetData(TypeCharacter, text.data(), 300, 255);
    // For a character value the text is the value, so the call replaces the 300-byte block by the
    // inline "now" and leaves no cache beside an old text.
    cell.SetCachedText(String255("now"));
    EXPECT_EQ(cell.Kind(), KindInlineText);
    EXPECT_EQ(Bytes(cell), "now");
    cell.SetInteger(1);
    // For an integer the text only accompanies the value: the kind stays inline, and
    // ClearTextCache later drops the text without touching the number.
    cell.SetCachedText(String255("one"));
    EXPECT_EQ(cell.Kind(), KindInline);
    EXPECT_TRUE(cell.TextValid());
    cell.ClearTextCache();
    EXPECT_FALSE(cell.TextValid());
}

TEST_F(ValueCells, FieldValueRecordsRoundTrip) {
    struct Case {
        const char* name;
        void (*set)(ValueCell&);
    } cases[] = {
        {"text", [](ValueCell& c) { c.SetData(TypeCharacter, "hello", 5, 255); }},
        {"boolean", [](ValueCell& c) { c.SetBoolean(2, 255); }},
        {"date", [](ValueCell& c) { c.SetDateTime(Date(1998, 4, 3), 5); }},
        {"number", [](ValueCell& c) { c.SetNumber(-12.75, 2); }},
        {"integer", [](ValueCell& c) { c.SetInteger(-77); }},
        {"constant", [](ValueCell& c) { c.SetConstant(431); }},
        {"binary", [](ValueCell& c) { c.SetData(TypeBinary, "\1\2\3", 3, 255); }},
    };
    for (const Case& c : cases) {
        // The value goes from a full cell into the record and from there into a compact cell, so
        // the record must carry enough to rebuild type, subtype and bytes without the full cell's
        // extras.
        FullValueCell original;
        c.set(original);
        FieldValueRecord record;
        record.StoreValue(original);
        ValueCell loaded;
        loaded.LoadFromFieldValue(record);
        EXPECT_EQ(loaded.Type(), original.Type()) << c.name;
        EXPECT_EQ(loaded.Subtype(), original.Subtype()) << c.name;
        // Compared before the bytes are read, since both Compare and GetBytes may convert what the
        // cells hold.
        EXPECT_EQ(loaded.Compare(original), 0) << c.name;
        EXPECT_EQ(Bytes(loaded), Bytes(original)) << c.name;
    }

    // An empty text stores no bytes and loads as the empty text.
    FullValueCell emptyText;
    emptyText.SetEmptyOfType(TypeCharacter, 0);
    FieldValueRecord empty;
    empty.StoreValue(emptyText);
    // The type alone must be enough to load the value again, as no memory is allocated for zero
    // bytes.
    EXPECT_FALSE(empty.bytes.HasMemory());
    ValueCell loadedEmpty;
    loadedEmpty.LoadFromFieldValue(empty);
    EXPECT_EQ(loadedEmpty.Type(), TypeCharacter);
    EXPECT_TRUE(loadedEmpty.IsEmpty());

    FieldValueRecord second;
    // The second integer form exists in records but loads as an ordinary inline TypeInteger, with
    // 12 taken from the four bytes.
    second.type = TypeInteger2;
    second.subtype = 0;
    int32_t value = 12;
    second.bytes.Resize(4);
    std::memcpy(second.bytes.Data(), &value, 4);
    // Resize only provides the room. The number of valid bytes is set separately and has to be 4
    // for the integer to be read.
    second.bytes.SetLength(4);
    ValueCell loaded;
    loaded.LoadFromFieldValue(second);
    EXPECT_EQ(loaded.Type(), TypeInteger);
    EXPECT_EQ(loaded.InlineInteger(), 12);
}

// Stand-ins for definitions, rows and objects: their bytes, and for a row
// the block it was given as its packed data. Counts the live ones.
struct FakeContainer {
    std::string bytes;
    MemoryBlock* attached = nullptr; // owned
    static int live;
    explicit FakeContainer(std::string b = "") : bytes(std::move(b)) { ++live; }
    // Leaves attached null on purpose: copying the pointer would make two containers delete the
    // same block.
    FakeContainer(const FakeContainer& other) : bytes(other.bytes) { ++live; }
    // Frees the packed block together with the row, so a cell that gave its block away must no
    // longer free it.
    ~FakeContainer() {
        delete attached;
        --live;
    }
};
int FakeContainer::live = 0;

class ContainerValues : public ValueCells {
protected:
    // The base saves the table before anything is changed here, so its TearDown also undoes the
    // callbacks added below. Definitions and rows share one set of callbacks.
    void SetUp() override {
        ValueCells::SetUp();
        FakeContainer::live = 0;
        ValueContainerOperations& ops = ValueContainers();
        for (ContainerOperations* c : {&ops.definitions, &ops.rows}) {
            c->destroy = [](void* o) { delete static_cast<FakeContainer*>(o); };
            c->copy = [](const void* o, int16_t*) -> void* {
                return new FakeContainer(*static_cast<const FakeContainer*>(o));
            };
            c->isEmpty = [](const void* o) { return static_cast<const FakeContainer*>(o)->bytes.empty(); };
            c->readStored = [](const uint8_t* b, int32_t n, int16_t*) -> void* {
                return new FakeContainer(
                    std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(n)));
            };
            c->makeEmpty = [](int16_t*) -> void* { return new FakeContainer(); };
        }
        ops.rows.makeRow = [](MemoryBlock* block, const uint8_t* b, int32_t n, const void*, bool,
                              int16_t*) -> void* {
            auto* row = new FakeContainer();
            // A block passed in is taken over, and its bytes are also copied so that tests can
            // compare them. Without a block the row gets only a copy of the bytes, and attached
            // stays null, which lets a test tell the two ways apart.
            if (block != nullptr) {
                row->attached = block;
                row->bytes.assign(reinterpret_cast<const char*>(block->Data()),
                                  static_cast<size_t>(block->Length()));
            } else if (n > 0) {
                row->bytes.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            }
            return row;
        };
        ops.objects.destroy = [](void* o) { delete static_cast<FakeContainer*>(o); };
        ops.objects.clone = [](const void* o, int16_t*) -> void* {
            return new FakeContainer(*static_cast<const FakeContainer*>(o));
        };
        ops.objects.buildFromTokens = [](const uint8_t* b, int32_t n, int16_t*) -> void* {
            return new FakeContainer(std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(n)));
        };
        ops.objects.makeEmpty = [](int16_t*) -> void* { return new FakeContainer(); };
    }
    // The containers are counted before the base restores the table and checks its own count of
    // lists.
    void TearDown() override {
        EXPECT_EQ(FakeContainer::live, 0) << "a container was leaked or freed twice";
        ValueCells::TearDown();
    }

    // Only valid while the cell holds a container: the pointer is cast without a check, so a cell
    // with a block or a text must not be passed.
    static const std::string& Held(ValueCell& cell) {
        return static_cast<FakeContainer*>(cell.Pointer())->bytes;
    }
};

TEST_F(ContainerValues, DefinitionsRowsAndObjectsAreBuiltFromTheBytesOnce) {
    // From a binary value: the cell keeps what it built and owns it.
    ValueCell definition;
    definition.SetData(TypeBinary, "def", 3, 255);
    // The first call builds the container from the binary bytes and changes the cell's type and
    // kind. The second call below has to return the same pointer.
    void* built = definition.GetDefinition(false, false);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(definition.Type(), TypeDefinition);
    EXPECT_EQ(definition.Kind(), KindDefinition);
    EXPECT_TRUE(definition.Owns());
    EXPECT_EQ(Held(definition), "def");
    EXPECT_EQ(definition.GetDefinition(false, false), built) << "built once";

    // With copy the caller owns the answer and the cell holds its own copy.
    ValueCell object;
    object.SetData(TypeBinary, "tokens", 6, 255);
    // The caller's object and the cell's are two separate ones with the same bytes, and each side
    // frees its own.
    auto* mine = static_cast<FakeContainer*>(object.GetObject(true));
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(object.Pointer(), mine);
    EXPECT_TRUE(object.Owns());
    EXPECT_EQ(mine->bytes, "tokens");
    EXPECT_EQ(Held(object), "tokens");
    delete mine;
    // By now the cell already holds an object, so this time the answer is cloned from it and not
    // built from bytes.
    auto* clone = static_cast<FakeContainer*>(object.GetObject(true));
    EXPECT_NE(clone, object.Pointer());
    delete clone;

    // Nothing to build from: an empty container, or none when asked so.
    ValueCell text;
    text.SetData(TypeCharacter, "abc", 3, 255);
    // With true as second argument a cell that has nothing to build from answers null and is not
    // converted, so its text survives.
    EXPECT_EQ(text.GetDefinition(false, true), nullptr);
    EXPECT_EQ(text.Type(), TypeCharacter) << "the cell stays as it was";
    ValueCell emptyBinary;
    emptyBinary.SetEmptyOfType(TypeBinary, 0);
    EXPECT_EQ(emptyBinary.GetDefinition(false, true), nullptr);
    // Without such an argument the request does convert the cell: the character value "abc" is no
    // source for an object, so it is replaced by a container without bytes.
    ASSERT_NE(text.GetObject(false), nullptr);
    EXPECT_EQ(Held(text), "");
}

TEST_F(ContainerValues, ARowTakesAnOwnedBlockAsItIsAndCopiesOtherBytes) {
    std::string packed(300, 'r');
    ValueCell owner;
    owner.SetData(TypeBinary, packed.data(), 300, 255);
    auto* block = static_cast<MemoryBlock*>(owner.Pointer());
    // The cell owns its block, so the 300 bytes need no copy: the block passes to the row, and the
    // row to the cell. From here on the row is what frees the block.
    auto* row = static_cast<FakeContainer*>(owner.GetRow(false));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->attached, block) << "the block becomes the row's packed data";
    EXPECT_EQ(owner.Kind(), KindRow);
    EXPECT_EQ(owner.Type(), TypeRow);
    EXPECT_EQ(row->bytes, packed);

    // A borrowed block is not the cell's to give: its bytes are copied.
    ValueCell borrower;
    borrower.AssignShared(owner); // shares the row
    ValueCell bytes;
    bytes.SetData(TypeBinary, packed.data(), 300, 255);
    ValueCell shared;
    // shared only borrows the block of bytes. If the row took that block, both the row and bytes
    // would free it.
    shared.AssignShared(bytes);
    auto* copied = static_cast<FakeContainer*>(shared.GetRow(false));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->attached, nullptr);
    EXPECT_EQ(copied->bytes, packed);
    EXPECT_EQ(bytes.Kind(), KindBlock) << "the owner keeps its block";
    // A borrowed row is returned as it is. No second row is made, and ownership stays with the
    // first cell.
    EXPECT_EQ(borrower.GetRow(false), row);
}

} // namespace
