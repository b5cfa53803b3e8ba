// Import and export format tests: the resource library's texts, a folder
// of its own, and a format written to the output file or read from the
// input file value by value, without a data file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "tests/output/channel_fixture.h"
#include "tests/support/resource_library_fixture.h"

namespace import_export_test {

using channel_test::Bytes;

// A value to write: a text, an integer, a number, or null.
struct Value {
    enum Kind { Text, Integer, Number, Null } kind = Text;
    std::string text = {};
    double number = 0;

    static Value T(const std::string& text) { return {Text, text, 0}; }
    static Value I(int32_t n) { return {Integer, {}, static_cast<double>(n)}; }
    static Value N(double n) { return {Number, {}, n}; }
    static Value Nul() { return {Null, {}, 0}; }

    void Into(ValueCell& cell) const {
        switch (kind) {
        case Text:
            cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            break;
        case Integer:
            cell.SetInteger(static_cast<int32_t>(number));
            break;
        case Number:
            cell.SetNumber(number, SubtypeFloating);
            break;
        case Null:
            cell.SetNullOfType(TypeCharacter, 0);
            break;
        }
    }
};
using Record = std::vector<Value>;

// What a read gave for one column: its code and, with 0, the value's text
// ("<null>" for a null value, "<empty>" for an empty one).
struct Read {
    int16_t code;
    std::string text;
    bool operator==(const Read&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Read& read) {
    return out << "{" << read.code << ", \"" << read.text << "\"}";
}

inline std::string Show(ValueCell& cell) {
    if (cell.IsNull())
        return "<null>";
    if (cell.Kind() == KindEmpty)
        return "<empty>";
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

class FormatTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        m_folder = std::make_unique<channel_test::ChannelFolder>();
    }
    void TearDown() override {
        m_folder.reset();
        ResourceLibraryFixture::TearDown();
    }

    std::unique_ptr<ImportExportFormat> Make(int32_t type, int16_t columns) {
        std::unique_ptr<ImportExportFormat> format;
        EXPECT_EQ(CreateImportExportFormat(format, type), 0);
        if (format != nullptr)
            format->Columns().columnCount = columns;
        return format;
    }

    // The bytes of the records written through a format of the type.
    Bytes Write(ImportExportFormat& format, const std::vector<Record>& records) {
        std::string path = m_folder->Path("out.txt");
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        EXPECT_EQ(format.Open(ChannelOutputFile, ChannelFile(ChannelOutputFile), false), 0);
        EXPECT_EQ(format.WriteHeader(), 0);
        for (const Record& record : records) {
            int16_t column = 0;
            for (const Value& value : record) {
                FullValueCell cell;
                value.Into(cell);
                EXPECT_EQ(format.WriteValue(++column, cell), 0);
            }
            EXPECT_EQ(format.EndRecord(), 0);
        }
        EXPECT_EQ(format.EndExport(), 0);
        EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);
        return channel_test::ReadAll(path);
    }
    Bytes Write(int32_t type, const std::vector<Record>& records) {
        auto format = Make(type, static_cast<int16_t>(records.empty() ? 0 : records[0].size()));
        return Write(*format, records);
    }

    // Opens the bytes as the input file and reads the header.
    int16_t Open(ImportExportFormat& format, const std::string& bytes) {
        std::string path = m_folder->Path("in.txt");
        channel_test::WriteAll(path, bytes);
        EXPECT_EQ(OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr), 0);
        EXPECT_EQ(format.Open(ChannelInputFile, ChannelFile(ChannelInputFile), false), 0);
        return format.ReadHeader(ItemAddress());
    }

    // Reads up to records records of the format's column count: per record
    // each column's read, then FinishRecord's code as a Read of text
    // "finish"; stops after a code other than 0 and 1.
    std::vector<std::vector<Read>> ReadRecords(ImportExportFormat& format, int records,
                                               int32_t type = TypeCharacter) {
        std::vector<std::vector<Read>> out;
        for (int r = 0; r < records; ++r) {
            std::vector<Read> reads;
            bool stop = false;
            for (int16_t column = 1; column <= format.Columns().columnCount; ++column) {
                FullValueCell cell;
                cell.SetEmptyOfType(type, 0);
                int16_t code = format.ReadValue(column, cell);
                reads.push_back({code, code == 0 ? Show(cell) : ""});
                if (code != 0) {
                    stop = code != 1;
                    break;
                }
            }
            if (!stop)
                reads.push_back({format.FinishRecord(), "finish"});
            out.push_back(reads);
            if (stop || reads.back().code != 0)
                break;
        }
        return out;
    }

    static std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    std::unique_ptr<channel_test::ChannelFolder> m_folder;
};

} // namespace import_export_test
