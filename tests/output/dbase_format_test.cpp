// The dBase format on a data file: descriptors, records and memos as the
// offset table of dbase_format.h gives them, and files of other writers.
#include "output/dbase_format.h"
#include "output/import_export_errors.h"
#include "tests/output/import_export_data_fixture.h"

namespace import_export_test {
namespace {

// Builds the expected bytes of dBase files by hand and compares them with what Export writes, then
// feeds Import files built from the same pieces. Header, Descriptor and Terminator make up the
// front of a file, and the tests add the records behind it. What Import has read is checked by
// exporting the copies class again as plain text. Header computes its length for a 32-byte
// terminator block, so a test with another layout must patch byte 8 afterwards.
class DbaseFormat_ : public ImportExportDataTest {
protected:
    // Leaves room for the 511-byte text of the memo test, which a shorter text field could not
    // hold.
    DbaseFormat_() { m_textLength = 600; }
    // The amount follows from the id, so the expected bytes can be worked out: id 1 gives 1.50 and
    // id 2 gives 3.00.
    void AddItem(int32_t id, const std::string& name, const std::string& text) {
        ImportExportDataTest::AddItem(id, name, text, id * 1.5);
    }
    // Makes 32 bytes: 11 for the name padded with zeros, 1 letter, 4 zeros, length, decimals and
    // 14 zeros. The name may have at most 11 characters, as the subtraction is unsigned and would
    // wrap round.
    static std::string Descriptor(const std::string& name, char letter, int length, int decimals) {
        std::string d = name + std::string(11 - name.size(), '\0');
        d += letter;
        d += std::string(4, '\0');
        d += static_cast<char>(length);
        d += static_cast<char>(decimals);
        return d + std::string(14, '\0');
    }
    // Records and record length are stored in their low byte only, so both must stay below 256.
    static std::string Header(uint8_t version, int records, int descriptors, int recordLength) {
        std::string h(32, '\0');
        h[0] = static_cast<char>(version);
        h[4] = static_cast<char>(records);
        // Counts 32 bytes for the header, 32 for each descriptor and 32 for the terminator block,
        // low byte first. Two fields give 32 * 4 = 128.
        h[8] = static_cast<char>((32 * (descriptors + 2)) & 0xFF);
        h[9] = static_cast<char>((32 * (descriptors + 2)) >> 8);
        h[10] = static_cast<char>(recordLength);
        return h;
    }
    static std::string Terminator() { return std::string("\x0D", 1) + std::string(31, '\0'); }
};

TEST_F(DbaseFormat_, ATextAndANumberFieldAndTheirRecords) {
    AddItem(1, "Ann", "");
    AddItem(2, "Bob", "");
    ASSERT_EQ(Export(FormatDbase, ItemsClass, {FieldName, FieldAmount}, "two.dbf"), 0);
    // The record length of 50 is 1 byte for the deletion mark, 30 for the name and 19 for the
    // amount. The space before "Ann" is that mark of a live record, and both values stand at the
    // left of their fields.
    std::string expected = Header(3, 2, 2, 50) + Descriptor("NAME", 'C', 30, 0) +
                           Descriptor("AMOUNT", 'N', 19, 2) + Terminator() + " Ann" + std::string(27, ' ') +
                           "1.50" + std::string(15, ' ') + " Bob" + std::string(27, ' ') + "3.00" +
                           std::string(15, ' ') + "\x1A";
    EXPECT_EQ(FileText("two.dbf"), expected);
}

TEST_F(DbaseFormat_, LongTextsGoToMemosFromBlockOneWithTheNextFreeBlockInBlockZero) {
    AddItem(1, "a", std::string(511, 'x'));
    AddItem(2, "b", std::string(510, 'y'));
    AddItem(3, "c", "");
    AddItem(4, "d", "z");
    ASSERT_EQ(Export(FormatDbase, ItemsClass, {FieldId, FieldText}, "memo.dbf"), 0);
    std::string data = FileText("memo.dbf");
    // A file with a memo field starts with 0x83, where the one without memos in the test above
    // starts with 3.
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 0x83);
    EXPECT_EQ(data.substr(32, 32), Descriptor("ID", 'N', 19, 0));
    EXPECT_EQ(data.substr(64, 32), Descriptor("TEXT", 'M', 10, 0));
    const size_t records = 32 * 4;
    // Deletion mark, ID and memo number. The memo number therefore starts 1 + 19 = 20 bytes into
    // each record.
    const size_t length = 1 + 19 + 10;
    // The 511 bytes and their two ends take blocks 1 and 2; 510 bytes take
    // block 3 alone; an empty text has no memo.
    EXPECT_EQ(data.substr(records + 20, 10), "         1");
    EXPECT_EQ(data.substr(records + length + 20, 10), "         3");
    EXPECT_EQ(data.substr(records + 2 * length + 20, 10), std::string(10, ' '));
    EXPECT_EQ(data.substr(records + 3 * length + 20, 10), "         4");
    std::string memo = FileText("memo.dbt");
    // Block 0 and the three blocks of the first two texts are full, 4 * 512 bytes. The last memo
    // is not padded and adds only "z" and its two end bytes.
    ASSERT_EQ(memo.size(), 4u * 512 + 3);
    // Blocks 1 to 4 are taken, so the next free one is 5, low byte first. The explicit length
    // keeps the zeros, at which the literal would otherwise end.
    EXPECT_EQ(memo.substr(0, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(memo.substr(512, 513), std::string(511, 'x') + "\x1A\x1A");
    EXPECT_EQ(memo.substr(3 * 512, 512), std::string(510, 'y') + "\x1A\x1A");
    EXPECT_EQ(memo.substr(4 * 512), "z\x1A\x1A");

    // Read back into the empty class, the memo file found in another case.
    std::rename((m_folder + "/memo.dbt").c_str(), (m_folder + "/memo.DBT").c_str());
    ASSERT_EQ(Import(FormatDbase, CopiesClass, {FieldId, FieldText}, "memo.dbf", OptionImportInsert, true),
              0);
    // One value a line without quoting shows the texts byte for byte. The missing memo of record 3
    // comes back as an empty line.
    ASSERT_EQ(Export(FormatLines, CopiesClass, {FieldId, FieldText}, "memo.txt"), 0);
    EXPECT_EQ(FileText("memo.txt"), "1\r\n" + std::string(511, 'x') + "\r\n2\r\n" + std::string(510, 'y') +
                                        "\r\n3\r\n\r\n4\r\nz\r\n");
}

TEST_F(DbaseFormat_, FilesOfOtherWritersDeletedRecordsAndTheirLogicalAndDateFields) {
    // One-byte terminator, a deleted record, lower-case logical letters,
    // blank and "?" as no value.
    std::string file = Header(3, 4, 3, 1 + 19 + 1 + 8) + Descriptor("ID", 'N', 19, 0) +
                       Descriptor("FLAG", 'L', 1, 0) + Descriptor("WHEN", 'D', 8, 0) + "\x0D";
    // Replaces the length set by Header, which counted 32 bytes for the terminator: 32 + 96 + 1 =
    // 129 still fits in the low byte, and the high byte stays 0.
    file[8] = static_cast<char>(32 + 3 * 32 + 1);
    // The numbers stand at the right of their fields here, unlike in the program's own files, so
    // leading blanks must be skipped.
    file += " " + std::string(18, ' ') + "1" + "t" + "20261220";
    file += "*" + std::string(18, ' ') + "2" + "T" + "20261221";
    file += " " + std::string(18, ' ') + "3" + "n" + "        ";
    file += " " + std::string(18, ' ') + "4" + "?" + "19990101";
    // This is the fifth record in a file whose header counts 4, one of the five being deleted. It
    // is expected in the result, so reading must not stop after four records.
    file += " " + std::string(18, ' ') + "5" + " " + "20000229" + "\x1A";
    channel_test::WriteAll(m_folder + "/other.dbf", file);
    ASSERT_EQ(Import(FormatDbase, CopiesClass, {FieldId, FieldFlag, FieldWhen}, "other.dbf",
                     OptionImportInsert, true),
              0);
    ASSERT_EQ(Export(FormatDelimited, CopiesClass, {FieldId, FieldFlag, FieldWhen}, "other.csv"), 0);
    // Record 2 is left out as deleted. The blank date of record 3 and the "?" and blank flags of
    // records 4 and 5 come back as empty fields, not as a date or NO.
    EXPECT_EQ(FileText("other.csv"), "1,YES,Dec 20 2026 00:00:00\r\n3,NO,\r\n4,,Jan 1 1999 00:00:00\r\n"
                                     "5,,Feb 29 2000 00:00:00\r\n");
}

TEST_F(DbaseFormat_, FilesThatAreRefused) {
    // Apart from the version byte 4 the header agrees with its contents, 64 bytes and no fields,
    // so the refusal comes from the version.
    channel_test::WriteAll(m_folder + "/four.dbf", Header(4, 0, 0, 1) + Terminator());
    EXPECT_EQ(Import(FormatDbase, CopiesClass, {FieldId}, "four.dbf"), ErrorNotDbase);
    // A header length that leaves no room for its descriptors.
    std::string shortHeader = Header(3, 0, 1, 20) + Descriptor("ID", 'N', 19, 0) + Terminator();
    // The right length is 96. With 40 only 8 bytes are left behind the 32-byte header, too few for
    // one descriptor.
    shortHeader[8] = 40;
    channel_test::WriteAll(m_folder + "/short.dbf", shortHeader);
    EXPECT_EQ(Import(FormatDbase, CopiesClass, {FieldId}, "short.dbf"), ErrorNotDbase);
}

} // namespace
} // namespace import_export_test
