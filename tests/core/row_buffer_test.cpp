// Row buffers: construction, columns, copies, presence, packing and the
// packed data they hold.
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "shell/app/program_message_box.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class RowBufferTest : public RowTest {};

} // namespace

// A free row has no definition, so its columns come into being on demand. In both steps here the
// count becomes the wanted column plus nine: reading column 3 gives 12 and setting column 14 gives
// 23.
TEST_F(RowBufferTest, AFreeRowGrowsItsColumnsWhenRead) {
    ListObject* row = NewFreeRow();
    EXPECT_TRUE(row->IsConstructed());
    EXPECT_EQ(row->RowColumnCount(), 0);
    EXPECT_EQ(Hex(Data(*row)), "00 E0");
    FullValueCell value;
    row->GetColumnValue(3, TypeAsStored, 0, value, false);
    EXPECT_EQ(row->RowColumnCount(), 12);
    for (int16_t c = 1; c <= 12; ++c)
        EXPECT_EQ(row->ColumnDefinitionOf(c).valueType, TypeBinary) << c;
    SetInteger(*row, 14, 2);
    EXPECT_EQ(row->RowColumnCount(), 23);
    // The 0D is 13, the number of untouched columns before column 14. Columns 15 to 23 exist in
    // the row but leave nothing in the packed bytes.
    EXPECT_EQ(Hex(Packed(*row)), "00 00 0D 67 02 E0");
    row->DestroyRow();
    EXPECT_FALSE(row->IsConstructed());
}

TEST_F(RowBufferTest, AnAbsentRowHoldsEachColumnsDefault) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 0, ColumnOptionDefaultNull);
    // Both columns get values and the row is packed first, so anything that survives
    // SetRowPresent(false) would show up in the checks below. Afterwards column 1 is empty and
    // column 2 is null, as its ColumnOptionDefaultNull asks, and both keep their declared types.
    ListObject* row = NewRow(definition);
    SetInteger(*row, 1, 5);
    SetText(*row, 2, "abc");
    row->PackRow(false, false);
    row->SetRowPresent(false);
    EXPECT_FALSE(row->IsPresent());
    EXPECT_FALSE(row->IsChanged());
    EXPECT_EQ(Hex(Data(*row)), "00 E0");
    EXPECT_EQ(row->RawCell(1).Kind(), KindEmpty);
    EXPECT_EQ(row->RawCell(1).Type(), TypeInteger);
    EXPECT_TRUE(row->RawCell(2).IsNull());
    EXPECT_EQ(row->RawCell(2).Type(), TypeCharacter);
}

TEST_F(RowBufferTest, CopiesShareOrCopyTheDefinitionAndTheValues) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter);
    ListObject* shared = NewRow(definition);
    SetInteger(*shared, 1, 300);
    SetText(*shared, 2, "text");
    int16_t error = 0;
    std::unique_ptr<ListObject, Deleter> copy(ListObject::CopyRow(*shared, error));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Definition(), shared->Definition());
    EXPECT_EQ(copy->GetColumnInteger(1), 300);
    // Changing the source after the copy was made shows that the copy holds its own text, even
    // though both rows use the same definition.
    SetText(*shared, 2, "changed");
    FullValueCell value;
    copy->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "text");
    // 01 2C is 300 with the high byte first, 1 * 256 + 44. The 04 before the last four characters
    // is the length of "text".
    EXPECT_EQ(Hex(Packed(*copy)), "00 71 01 2C 81 04 74 65 78 74 E0");

    auto* owning = new ListObject();
    m_rows.emplace_back(owning);
    // The third argument makes the row take its own copy of the definition, hence the different
    // pointer. A copy of such a row gets yet another definition instead of pointing at one that
    // belongs to the first row.
    owning->InitRowWithDefinition(definition.AsDefinition(), false, true, error);
    ASSERT_EQ(error, 0);
    EXPECT_NE(owning->Definition(), definition.AsDefinition());
    std::unique_ptr<ListObject, Deleter> second(ListObject::CopyRow(*owning, error));
    EXPECT_NE(second->Definition(), owning->Definition());
    EXPECT_EQ(FakeDefinition::Of(second->Definition())->fields.size(), 2u);
    EXPECT_EQ(FakeDefinition::Of(second->Definition())->fields[1].type.valueType, TypeCharacter);

    // A source whose data lie elsewhere is packed and its bytes copied.
    MemoryBlock line;
    const Bytes bytes = {0x00, 0x67, 0x05, 0x81, 0x01, 0x61, 0xE0};
    line.Resize(static_cast<int32_t>(bytes.size()));
    std::memcpy(line.Data(), bytes.data(), bytes.size());
    ListObject* lineRow = NewRow(definition);
    // With false as the last argument the row only points into the given block. CopyRow still has
    // to produce a row with its data in a block of its own, and that row counts as changed.
    lineRow->SetRowData({line.Header(), 0}, static_cast<int32_t>(bytes.size()), false);
    lineRow->SetRowPresent(true);
    std::unique_ptr<ListObject, Deleter> third(ListObject::CopyRow(*lineRow, error));
    EXPECT_TRUE(third->DataInOwnBlock());
    EXPECT_EQ(Data(*third), bytes);
    EXPECT_TRUE(third->IsChanged());
}

TEST_F(RowBufferTest, ACopyOfAFreeRowHoldsEveryColumnItGrew) {
    ListObject* row = NewFreeRow();
    SetInteger(*row, 2, 7);
    SetInteger(*row, 14, 2);
    // Packed before the copy is made, so the last check compares the copy with the source as it
    // was at that moment.
    Bytes packed = Packed(*row);
    int16_t error = 0;
    std::unique_ptr<ListObject, Deleter> copy(ListObject::CopyRow(*row, error));
    ASSERT_NE(copy, nullptr);
    // The packed bytes end with the last column that was set, so they cannot tell how many columns
    // the row had grown. The copy has to match the source's count as well as its values.
    EXPECT_EQ(copy->RowColumnCount(), row->RowColumnCount());
    EXPECT_EQ(copy->GetColumnInteger(2), 7);
    EXPECT_EQ(copy->GetColumnInteger(14), 2);
    EXPECT_EQ(Hex(Packed(*copy)), Hex(packed));
}

TEST_F(RowBufferTest, PackingNeedsTheRowsOwnData) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    MemoryBlock line;
    line.Resize(8);
    ListObject* row = NewRow(definition);
    BlockPosition at{line.Header(), 0};
    // Writes an empty row at the given position and returns its length. That length, 2, is what
    // SetRowData is told next.
    EXPECT_EQ(row->InitEmptyRowData(0, &at), 2);
    row->SetRowData(at, 2, false);
    SetInteger(*row, 1, 3);
    // The row's data lie in a foreign block, so packing is refused. With false as the second
    // argument the refusal is a quiet 0; with true, as below, it is a fatal error.
    EXPECT_EQ(row->PackRow(false, false), 0);

    std::vector<int32_t> shown;
    SetMessageBoxResponder([&shown](int32_t number, const CountedString&) {
        shown.push_back(number);
        return false;
    });
    RecoveryPoint recovery;
    // Run returns -1 when the work inside it ends in a fatal error, so the test goes on. The
    // message box responder has recorded the error number by then.
    EXPECT_EQ(recovery.Run([row] { row->PackRow(false, true); }), -1);
    // The responder refers to the local vector, so it must be taken out before the vector goes out
    // of scope.
    SetMessageBoxResponder(nullptr);
    EXPECT_EQ(shown, std::vector<int32_t>{ErrorRowNotInOwnBlock});
}

TEST_F(RowBufferTest, ANestedRowThatChangedIsRepacked) {
    FakeDefinition inner;
    inner.Add(TypeInteger);
    FakeDefinition outer;
    outer.Add(TypeRow);
    ListObject* row = NewRow(outer);
    auto* nested = new ListObject();
    int16_t error = 0;
    nested->InitRowWithDefinition(inner.AsDefinition(), false, false, error);
    row->ColumnCell(1, true)->SetRow(nested, true);
    // A nested row is stored as its length followed by its own packed bytes: 02, then 00 E0. The
    // last E0 ends the outer row.
    EXPECT_EQ(Hex(Packed(*row)), "00 90 02 00 E0 E0");
    row->ClearChangeMarks();
    EXPECT_FALSE(row->AnyColumnChanged());

    // The nested row is changed directly, without going through the outer row, so the outer column
    // is not flagged for packing. AnyColumnChanged has to ask the nested row itself, or the change
    // would be lost when the outer row is packed.
    SetInteger(*nested, 1, 4);
    EXPECT_EQ(row->ColumnDefinitionOf(1).state & ColumnNeedsPacking, 0);
    EXPECT_TRUE(row->AnyColumnChanged());
    EXPECT_EQ(Hex(Packed(*row)), "00 90 04 00 67 04 E0 E0");
    // Packing moves the change outwards: the nested row's mark is cleared once its bytes are
    // stored, and the outer row now counts as changed.
    EXPECT_TRUE(row->IsChanged());
    EXPECT_FALSE(nested->IsChanged());
}

TEST_F(RowBufferTest, ChangedListsAndDefinitionsInCellsAreWrittenBack) {
    FakeDefinition outer;
    outer.Add(TypeList);
    ListObject* row = NewRow(outer);
    auto* list = new FakeList{{0x81}, false};
    row->ColumnCell(1, true)->SetList(list, true);
    EXPECT_EQ(Hex(Packed(*row)), "00 8E 01 81 E0");
    row->ClearChangeMarks();
    // The stored bytes differ now but the list does not report a change, so the row keeps the
    // bytes it packed before. A container has to set its changed flag for its new contents to be
    // written.
    list->stored = {0x81, 0x01};
    EXPECT_EQ(Hex(Packed(*row)), "00 8E 01 81 E0");
    list->changed = true;
    EXPECT_TRUE(row->AnyColumnChanged());
    EXPECT_EQ(Hex(Packed(*row)), "00 8E 02 81 01 E0");
    // Packing clears the list's flag, so the same change is not written a second time.
    EXPECT_FALSE(list->changed);
    EXPECT_TRUE(row->IsChanged());
}

TEST_F(RowBufferTest, RequiredColumnsRefuseNulls) {
    // Column 1 is required and has an empty default, column 2 is required but has a null default,
    // and column 3 may be null.
    FakeDefinition definition;
    definition.Add(TypeInteger, 0, 0, ColumnOptionRequired)
        .Add(TypeInteger, 0, 0, ColumnOptionRequired | ColumnOptionDefaultNull)
        .Add(TypeInteger);
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    // Empty values are accepted in required columns; only nulls are refused. A null can also come
    // from the default: in "end before a null default" the data stop after column 1, so column 2
    // takes its null default and the row is refused.
    const Case cases[] = {
        {"values", {0x00, 0xC7, 0xC7, 0xE0}, true},
        {"null entry", {0x00, 0x44, 0xC7, 0xE0}, false},
        {"null run", {0x00, 0x40, 0x02, 0xE0}, false},
        {"empty run", {0x00, 0x20, 0x02, 0xE0}, true},
        {"default of a null default", {0x00, 0xC7, 0x04, 0xE0}, false},
        {"end before a null default", {0x00, 0xC7, 0xE0}, false},
        {"empty entry", {0x00, 0xC7, 0x24, 0xE0}, true},
        {"third column null", {0x00, 0xC7, 0xC7, 0x44, 0xE0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowWithBytes(definition, c.bytes)->HasNoForbiddenNulls(), c.accepted);
    }
    ListObject* row = RowWithBytes(definition, {0x00, 0xC7, 0xC7, 0xE0});
    // The packed bytes are still the accepted ones here, so the check must also look at cells that
    // were changed since and not yet packed.
    row->ColumnCell(1, true)->SetNullOfType(TypeInteger, 0);
    EXPECT_FALSE(row->HasNoForbiddenNulls());

    FakeDefinition optional;
    optional.Add(TypeInteger);
    EXPECT_TRUE(RowWithBytes(optional, {0x00, 0x44, 0xE0})->HasNoForbiddenNulls());
}

TEST_F(RowBufferTest, PackedDataIsHandedAround) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* row = NewRow(definition);
    SetInteger(*row, 1, 5);
    row->PackRow(false, false);

    MemoryBlock* copy = nullptr;
    // The pointer goes in as null and comes back with a new block, which the caller has to delete.
    ASSERT_TRUE(row->CopyRowData(copy, true));
    std::unique_ptr<MemoryBlock> owned(copy);
    EXPECT_EQ(Hex(Bytes(copy->Data(), copy->Data() + copy->Length())), "00 67 05 E0");

    ListObject* other = NewRow(definition);
    EXPECT_TRUE(other->CopyPackedRowFrom(*row));
    EXPECT_TRUE(other->IsChanged());
    EXPECT_EQ(other->GetColumnInteger(1), 5);

    // Swapping hands the row's block out and takes the given one.
    MemoryBlock* given = nullptr;
    // A null pointer goes in, so the row is left with no block to take over and reads as an empty
    // row, while its old block now belongs to the caller.
    other->SwapRowData(given);
    ASSERT_NE(given, nullptr);
    std::unique_ptr<MemoryBlock> handedOut(given);
    EXPECT_EQ(Hex(Bytes(given->Data(), given->Data() + given->Length())), "00 67 05 E0");
    EXPECT_EQ(Hex(Data(*other)), "00 E0");

    // The length is 3 at once, before a byte has been written. The next call, with no bytes and
    // not appending, sets it back to nothing.
    ASSERT_TRUE(other->ReserveRowData(3));
    EXPECT_EQ(other->RowDataLength(), 3);
    ASSERT_TRUE(other->AppendRowData(nullptr, 0, false));
    const uint8_t entry[] = {0x00, 0xC7};
    // False as the last argument replaces what is there and true adds to it, so the two calls
    // together give 00 C7 E0.
    ASSERT_TRUE(other->AppendRowData(entry, 2, false));
    const uint8_t end[] = {0xE0};
    ASSERT_TRUE(other->AppendRowData(end, 1, true));
    // The row's bytes were replaced underneath its columns. Marking it present comes before
    // reading, and column 1 then gives 1 from the new bytes and not the earlier 5.
    other->SetRowPresent(true);
    EXPECT_EQ(other->GetColumnInteger(1), 1);

    auto* block = new MemoryBlock();
    block->Resize(4);
    std::memcpy(block->Data(), "\x00\x67\x09\xE0", 4);
    block->SetLength(4);
    // The row takes over the block itself, so the test does not delete it.
    ASSERT_TRUE(other->AttachRowData(block, true, false));
    other->SetRowPresent(true);
    EXPECT_EQ(other->GetColumnInteger(1), 9);
}

// Bytes copied in as the row's data, from another block or from the row's
// own block (its start, a later part, a part reaching its end), longer or
// shorter than the block holds, are the row's data afterwards.
TEST_F(RowBufferTest, BytesCopiedInFromAnywhereBecomeTheRowsData) {
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger);
    const Bytes start = {0x00, 0x67, 0x05, 0x67, 0x06, 0xE0};
    // Twice as long as the starting row, so the row's block may have to grow. The bytes are only
    // copied and compared, never read as columns, so it does not matter that they do not fit the
    // definition.
    const Bytes longer = {0x00, 0x67, 0x07, 0x67, 0x08, 0x81, 0x03, 0x61, 0x62, 0x63, 0xE0, 0x00};
    struct Case {
        const char* name;
        bool fromOwn; // else from a block of its own
        int32_t offset;
        int32_t length;
        bool append; // AppendRowData (not appending) in place of SetRowData
    };
    // Where the source is a later part of the row's own block, source and target overlap: offset 1
    // with length 4 moves 67 05 67 06 one byte towards the start. A length of zero must leave an
    // empty row that still has its own block.
    const Case cases[] = {
        {"another block", false, 0, 12, false},
        {"another block, appended", false, 0, 12, true},
        {"another block, shorter", false, 1, 4, false},
        {"its own start", true, 0, 6, false},
        {"its own start, appended", true, 0, 6, true},
        {"a later part of its own", true, 1, 4, false},
        {"a part to its own end", true, 3, 3, true},
        {"nothing", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListObject* row = RowWithBytes(definition, start);
        MemoryBlock other;
        ASSERT_TRUE(other.Resize(static_cast<int32_t>(longer.size())));
        std::memcpy(other.Data(), longer.data(), longer.size());
        const uint8_t* from = c.fromOwn ? row->RowData() : other.Data();
        // Taken before the call, because the source may be the row's own block, which the call
        // overwrites or moves.
        const Bytes expected(from + c.offset, from + c.offset + c.length);
        if (c.append) {
            ASSERT_TRUE(row->AppendRowData(from + c.offset, c.length, false));
        } else {
            // SetRowData takes a block and an offset where AppendRowData takes a plain address, so
            // the same source is expressed in both ways.
            BlockPosition position =
                BlockPosition::Advance(c.fromOwn ? BlockPosition{row->OwnedDataBlock()->Header(), 0}
                                                 : BlockPosition{other.Header(), 0},
                                       c.offset);
            ASSERT_TRUE(row->SetRowData(position, c.length, true));
        }
        EXPECT_EQ(Hex(Data(*row)), Hex(expected));
        EXPECT_TRUE(row->DataInOwnBlock());
        EXPECT_GE(row->OwnedDataBlock()->Capacity(), c.length);
    }
}

TEST_F(RowBufferTest, RowsInValueCells) {
    FakeDefinition definition;
    definition.Add(TypeInteger);
    auto* row = new ListObject();
    int16_t error = 0;
    row->InitRowWithDefinition(definition.AsDefinition(), false, false, error);
    SetInteger(*row, 1, 300);
    FullValueCell cell;
    cell.SetRow(row, true);
    // The length is that of the packed row: 300 needs three bytes, 71 01 2C, between the leading
    // 00 and the closing E0.
    EXPECT_EQ(cell.DataLength(), 5);
    EXPECT_FALSE(cell.IsEmpty());
    FullValueCell copy;
    copy.AssignShared(cell);
    // Before this call the two cells share one row. Afterwards the copy has a row of its own with
    // the same value, so a change to one no longer reaches the other.
    copy.MakeIndependent();
    ASSERT_EQ(copy.Kind(), KindRow);
    EXPECT_NE(copy.Pointer(), cell.Pointer());
    EXPECT_EQ(static_cast<ListObject*>(copy.Pointer())->GetColumnInteger(1), 300);

    // A row's packed bytes held as a binary value become a row again.
    FullValueCell bytes;
    bytes.SetData(TypeRow, "\x00\x67\x07\xE0", 4, 0);
    auto* built =
        static_cast<ListObject*>(bytes.GetRowWithDefinition(false, definition.AsDefinition(), true, false));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetColumnInteger(1), 7);
    // The built row uses the definition it was given, not a copy, so that definition has to
    // outlive it.
    EXPECT_EQ(built->Definition(), definition.AsDefinition());
}

// A record read in an older layout: its columns come from the legacy bytes
// until the row is packed, which converts the whole row.
TEST_F(RowBufferTest, AlternateModeConvertsTheWholeRowWhenPacked) {
    // Only its address matters, as the mark by which the layout is recognised. It is static
    // because a lambda without captures can reach it only that way.
    static int layout = 0;
    DataFileOperations& files = RowServices().dataFiles;
    files.legacyHeaderLength = [](const void* l) { return l == &layout ? 4 : 0; };
    files.legacyFieldCount = [](const void*) { return 2; };
    // The 5 has no meaning for the reads below. It is checked later to show that the offsets were
    // computed for this row.
    files.computeLegacyOffsets = [](ListObject* row) { row->LegacyLayout()[1] = 5; };
    // The older layout holds column n as the byte at offset 4 + n.
    files.loadLegacyColumn = [](ListObject* row, int16_t column) {
        const uint8_t* legacy = row->LegacyPosition().Address();
        row->RawCell(column).SetInteger(legacy[4 + column]);
    };
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger);
    // With the reader above, column 1 is the byte at offset 5, which is 07, and column 2 the one
    // at offset 6, which is 08. The 2A before them is the 42 that GetRowHeaderWord returns.
    ListObject* row = RowWithBytes(definition, {0x04, 0x00, 0x00, 0x00, 0x2A, 0x07, 0x08, 0x00});
    row->EnterAlternateMode(&layout);
    row->SetRowPresent(true);
    EXPECT_TRUE(row->InAlternateMode());
    EXPECT_EQ(row->LegacyLayout()[1], 5);
    EXPECT_EQ(row->GetRowHeaderWord(-1), 42);
    // Column 2 is read before the row is packed, column 1 is not.
    EXPECT_EQ(row->GetColumnInteger(2), 8);
    // Packing has to fetch column 1 from the old bytes first, since they are gone afterwards. The
    // first five bytes stay as they were, and the columns follow in the current form.
    row->PackRow(false, false);
    EXPECT_FALSE(row->InAlternateMode());
    EXPECT_EQ(Hex(Data(*row)), "04 00 00 00 2A 67 07 67 08 E0");
}

// A bound record whose bytes are too short for their header is replaced by
// an empty row when it is made present.
TEST_F(RowBufferTest, ABoundRecordTooShortForItsHeaderBecomesEmpty) {
    RowServices().dataFiles.fileStamp = [](const DataFileSlot*) { return 77; };
    FakeDefinition definition;
    definition.Add(TypeInteger);
    ListObject* row = NewRow(definition);
    Bind(*row);
    // The record opens with 08 but only four more bytes follow. In the test above, a record
    // opening with 04 needs those four for its header alone.
    const uint8_t damaged[] = {0x08, 0x00, 0x00, 0x00, 0x05};
    row->AppendRowData(damaged, sizeof damaged, false);
    row->SetRowPresent(true);
    EXPECT_EQ(Hex(Data(*row)), "00 E0");
    // The replacement row still takes its stamp from the file service, but it has no address, so
    // it does not pass for the stored record.
    EXPECT_EQ(row->FileStamp(), 77);
    EXPECT_FALSE(row->HasAddress());
}

// A list or definition held in a column that its reader cannot build from
// the stored bytes ends the work with the reader's own error; only a failure
// that says no more than "not built" (below 100) is told as memory run out.
TEST_F(RowBufferTest, AStoredContainerThatCannotBeBuiltIsFatalWithTheReadersError) {
    FakeDefinition definition;
    definition.Add(TypeList);
    ListObject* row = NewRow(definition);
    row->ColumnCell(1, true)->SetList(new FakeList{{0x81}, false}, true);
    // Packed while the list can still be written, so the bytes themselves are good and the failure
    // below comes from the reader alone.
    Bytes bytes = Packed(*row);

    struct Case {
        int16_t readerError;
        int32_t told;
    };
    for (Case c : {Case{1234, 1234}, Case{12, ErrorOutOfMemory}}) {
        // Static so that the reader, a lambda without captures, can see the error chosen for this
        // round.
        static int16_t s_error;
        s_error = c.readerError;
        ValueContainers().lists.readStored = [](const uint8_t*, int32_t, int16_t* error) -> void* {
            *error = s_error;
            return nullptr;
        };
        ListObject* stored = RowWithBytes(definition, bytes);
        std::vector<int32_t> shown;
        SetMessageBoxResponder([&shown](int32_t number, const CountedString&) {
            shown.push_back(number);
            return false;
        });
        RecoveryPoint recovery;
        // The container is built only when its cell is asked for, so the failure happens here and
        // not when the row is given its bytes. Reader error 1234 is told unchanged, while 12 is
        // below 100 and becomes ErrorOutOfMemory.
        EXPECT_EQ(recovery.Run([stored] { stored->ColumnCell(1, false); }), -1) << c.readerError;
        SetMessageBoxResponder(nullptr);
        EXPECT_EQ(shown, std::vector<int32_t>{c.told}) << c.readerError;
    }
}

// A reader that finds the stored bytes damaged (ErrorFailed) is told as the
// damage of the row's owner, which names itself; a row that no owner knows
// is told as a damaged stored part. Neither is told as memory run out.
TEST_F(RowBufferTest, AStoredContainerWithDamagedBytesIsToldAsTheDamageOfItsOwner) {
    FakeDefinition definition;
    definition.Add(TypeList);
    ListObject* row = NewRow(definition);
    row->ColumnCell(1, true)->SetList(new FakeList{{0x81}, false}, true);
    Bytes bytes = Packed(*row);
    ValueContainers().lists.readStored = [](const uint8_t*, int32_t, int16_t* error) -> void* {
        *error = ErrorFailed;
        return nullptr;
    };
    // The report function is shared by all rows, so it is kept here and put back at the end of the
    // test.
    auto saved = RowServices().owners.damageReport;
    static const ListObject* s_owned;
    for (bool owned : {false, true}) {
        ListObject* stored = RowWithBytes(definition, bytes);
        s_owned = owned ? stored : nullptr;
        RowServices().owners.damageReport = [](const ListObject* of, CountedString& message) -> int32_t {
            // Zero means that no owner knows the row. Without the null check, a null row would
            // match s_owned in the round where that is null too.
            if (of == nullptr || of != s_owned)
                return 0;
            message.AssignCText("The class ORDERS is damaged.");
            return 1295;
        };
        std::vector<int32_t> shown;
        std::string text;
        SetMessageBoxResponder([&](int32_t number, const CountedString& message) {
            shown.push_back(number);
            text.assign(reinterpret_cast<const char*>(message.Text()), message.Length());
            return false;
        });
        RecoveryPoint recovery;
        EXPECT_EQ(recovery.Run([stored] { stored->ColumnCell(1, false); }), -1);
        SetMessageBoxResponder(nullptr);
        EXPECT_EQ(shown, std::vector<int32_t>{owned ? 1295 : ErrorStoredPartDamaged}) << owned;
        if (owned) {
            EXPECT_EQ(text, "The class ORDERS is damaged.");
        }
    }
    RowServices().owners.damageReport = saved;
}

TEST_F(RowBufferTest, ResetToRowDataReadsEveryColumnAgainFromBytesItDoesNotOwn) {
    MemoryBlock code;
    const uint8_t bytes[] = {0x00, 0x67, 0x05, 0xC7, 0x27, 0xE0};
    ASSERT_TRUE(code.Resize(sizeof bytes));
    std::memcpy(code.Data(), bytes, sizeof bytes);
    code.SetLength(sizeof bytes);
    BlockPosition data{code.Header(), 0};

    // A row with columns that were changed and whose offsets were found.
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeInteger).Add(TypeInteger);
    ListObject* row = NewRow(definition);
    // Gives the row everything the reset has to undo: changed values, packed data, known offsets
    // from reading column 3, and a cleared current flag.
    SetInteger(*row, 1, 40);
    SetInteger(*row, 3, 41);
    row->PackRow(false, false);
    EXPECT_EQ(row->GetColumnInteger(3), 41);
    row->SetCurrent(false);
    ASSERT_TRUE(row->IsChanged());

    row->ResetToRowData(data, static_cast<int32_t>(sizeof bytes));
    EXPECT_TRUE(row->IsPresent());
    EXPECT_TRUE(row->IsCurrent());
    EXPECT_FALSE(row->IsChanged());
    // The offsets belonged to the old bytes. If they or the cells were kept, column 3 could still
    // give 41 or be read from the wrong place.
    EXPECT_EQ(row->OffsetsKnown(), 0);
    for (int16_t c = 1; c <= row->RowColumnCount(); ++c)
        EXPECT_EQ(row->ColumnDefinitionOf(c).reload, 1) << c;
    EXPECT_EQ(row->RowData(), code.Data()); // not copied
    EXPECT_EQ(row->RowDataLength(), 6);
    // The new bytes give 5, 1 and 0, so none of the three columns can be mistaken for the 40 and
    // 41 set before.
    EXPECT_EQ(row->GetColumnInteger(1), 5);
    EXPECT_EQ(row->GetColumnInteger(2), 1);
    EXPECT_EQ(row->GetColumnInteger(3), 0);

    // A row without columns takes only the position, the length and the
    // flags.
    ListObject* bare = NewFreeRow();
    ASSERT_EQ(bare->RowColumnCount(), 0);
    bare->SetCurrent(false);
    // The length of 4 cuts the data off before its end. That does no harm here, as a row without
    // columns reads nothing from it.
    bare->ResetToRowData(BlockPosition::Advance(data, 0), 4);
    EXPECT_TRUE(bare->IsPresent());
    EXPECT_TRUE(bare->IsCurrent());
    EXPECT_FALSE(bare->IsChanged());
    EXPECT_EQ(bare->OffsetsKnown(), 0);
    EXPECT_EQ(bare->RowColumnCount(), 0);
    EXPECT_EQ(bare->RowData(), code.Data());
    EXPECT_EQ(bare->RowDataLength(), 4);
    // The rows point into the block: they let go of it before it goes.
    row->ResetToRowData({}, 0);
    bare->ResetToRowData({}, 0);
}

TEST_F(RowBufferTest, ACopyOfAFreeRowHoldsEveryColumnOfIt) {
    // A row without a definition has the columns its data gives; its copy
    // has them all, whether the row was read before or not.
    ListObject* row = NewFreeRow();
    SetInteger(*row, 2, 5);
    SetInteger(*row, 8, 30);
    // Packing comes first, so the first round copies the row as packing left it and the second
    // copies it after column 8 has been read again. Both copies must pack to these same bytes.
    std::string packed = Hex(Packed(*row));
    for (bool read : {false, true}) {
        if (read) {
            EXPECT_EQ(row->GetColumnInteger(8), 30);
        }
        int16_t error = 0;
        std::unique_ptr<ListObject, Deleter> copy(ListObject::CopyRow(*row, error));
        ASSERT_EQ(error, 0);
        EXPECT_EQ(copy->GetColumnInteger(2), 5) << read;
        EXPECT_EQ(copy->GetColumnInteger(8), 30) << read;
        EXPECT_EQ(Hex(Packed(*copy)), packed) << read;
    }
    row->DestroyRow();
}
