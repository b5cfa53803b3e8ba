// The output file, the input file and the memory channels as the program's
// code uses them: the output file's buffer byte for byte, the pieces the
// input file is read in, what cannot be used in this build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_errors.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "tests/output/channel_fixture.h"

using namespace channel_test;

namespace {

class Channels_ : public ::testing::Test {
protected:
    int16_t OpenOutput(const std::string& name = "out.txt") {
        return OpenChannel(ChannelOutputFile, String255(m_folder.Path(name).c_str()), nullptr);
    }
    int16_t OpenInput(const std::string& content) {
        WriteAll(m_folder.Path("in.txt"), content);
        return OpenChannel(ChannelInputFile, String255(m_folder.Path("in.txt").c_str()), nullptr);
    }
    int16_t Write(const Bytes& bytes, bool lineEnd) {
        return WriteChannel(ChannelOutputFile, bytes.data(), static_cast<int32_t>(bytes.size()), lineEnd);
    }
    size_t OnDisk(const std::string& name = "out.txt") { return ReadAll(m_folder.Path(name)).size(); }

    // The pieces read until the answer is not 0; the last entry is that
    // answer's number in brackets.
    std::vector<std::string> ReadPieces(int32_t count) {
        std::vector<std::string> pieces;
        for (int i = 0; i < 100000; ++i) {
            MemoryBlock piece;
            int16_t answer = ReadChannel(ChannelInputFile, count, false, false, piece);
            if (answer != 0) {
                pieces.push_back("[" + std::to_string(answer) + "]");
                EXPECT_FALSE(piece.HasMemory());
                break;
            }
            pieces.push_back(AsText(piece));
        }
        return pieces;
    }

    ChannelFolder m_folder;
};

using Pieces = std::vector<std::string>;
const std::string End = "[1]";

TEST_F(Channels_, TheOutputFileBufferWritesThroughAtItsSize) {
    const Bytes crlf = {'\r', '\n'};
    // Each case: the writes (a length and whether a line end follows), and
    // the bytes on disk after each write, before the close.
    const struct {
        const char* name;
        std::vector<std::pair<size_t, bool>> writes;
        std::vector<size_t> onDisk;
    } cases[] = {
        {"9,999 and a line end: the data goes straight through, the line end waits", {{9999, true}}, {9999}},
        {"9,999 alone stays in the buffer", {{9999, false}}, {0}},
        {"9,998 and a line end reach the size", {{9998, true}}, {9998}},
        {"10,000 go straight through", {{10000, false}}, {10000}},
        {"10,001 go straight through", {{10001, false}}, {10001}},
        {"the buffered bytes go first when the next write would fill it",
         {{5000, true}, {4998, true}, {10, false}},
         {0, 5002, 5002}},
        {"a write that fills the buffer together with it", {{10, false}, {9990, false}}, {0, 10}},
        {"a full write after buffered bytes", {{10, true}, {10001, true}}, {0, 10013}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenOutput(), 0);
        Bytes expected;
        char seed = 'A';
        for (size_t i = 0; i < c.writes.size(); ++i) {
            Bytes data = Pattern(c.writes[i].first, seed++);
            EXPECT_EQ(Write(data, c.writes[i].second), 0);
            expected.insert(expected.end(), data.begin(), data.end());
            if (c.writes[i].second)
                expected.insert(expected.end(), crlf.begin(), crlf.end());
            EXPECT_EQ(OnDisk(), c.onDisk[i]) << "after write " << i + 1;
        }
        EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);
        EXPECT_EQ(ReadAll(m_folder.Path("out.txt")), expected);
    }
}

TEST_F(Channels_, FlushingWritesTheBufferAndFreesIt) {
    ASSERT_EQ(OpenOutput(), 0);
    EXPECT_EQ(Write(Pattern(20, 'F'), true), 0);
    EXPECT_EQ(OnDisk(), 0u);
    EXPECT_EQ(FlushChannel(ChannelOutputFile), 0);
    EXPECT_EQ(OnDisk(), 22u);
    EXPECT_EQ(FlushChannel(ChannelOutputFile), 0);
    EXPECT_EQ(Write(Pattern(3, 'G'), false), 0);
    EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);
    EXPECT_EQ(OnDisk(), 25u);
    // Only the output file has a buffer.
    EXPECT_EQ(FlushChannel(ChannelPort), 0);
}

TEST_F(Channels_, ClosingAnswersTheLastWritesError) {
    ASSERT_EQ(OpenOutput(), 0);
    EXPECT_EQ(Write(Pattern(5000, 'L'), true), 0);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        // The buffered 5,002 bytes meet the limit when the channel closes.
        EXPECT_EQ(CloseChannel(ChannelOutputFile), ErrorOutputFileWrite);
    }
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
    EXPECT_EQ(CloseChannel(ChannelOutputFile), 0);

    // A write through that fails closes the file at once.
    ASSERT_EQ(OpenOutput("second.txt"), 0);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(Write(Pattern(12000, 'M'), false), ErrorOutputFileWrite);
    }
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
    EXPECT_EQ(Write(Pattern(10, 'N'), false), ErrorOutputFileNotOpen);
}

TEST_F(Channels_, OpeningTheOutputFileReplacesAnOldOne) {
    WriteAll(m_folder.Path("old.txt"), "old contents");
    ASSERT_EQ(OpenOutput("old.txt"), 0);
    EXPECT_EQ(OnDisk("old.txt"), 0u);
    EXPECT_EQ(Write(Pattern(4, 'O'), false), 0);
    // Opening again closes the first use, writing what it held.
    ASSERT_EQ(OpenOutput("new.txt"), 0);
    EXPECT_EQ(OnDisk("old.txt"), 4u);

    // A name with a folder is used as given; a folder that does not exist
    // gives the file error.
    std::filesystem::create_directory(m_folder.Path("sub"));
    String255 path;
    ASSERT_EQ(OpenOutput("sub/inner.txt"), 0);
    GetChannelPath(ChannelOutputFile, path, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.Text()), path.Length()),
              m_folder.Path("sub/inner.txt"));
    GetChannelPath(ChannelOutputFile, path, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.Text()), path.Length()), m_folder.Path("sub/"));
    EXPECT_NE(OpenOutput("missing/inner.txt"), 0);
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
}

TEST_F(Channels_, LinesOfAnInputFile) {
    const struct {
        const char* content;
        Pieces lines;
    } cases[] = {
        {"A\r\nB", {"A", "B", End}},
        {"A\nB", {"A", "B", End}},
        {"A\rB", {"A", "B", End}},
        {"A\r\nB\r\n", {"A", "B", End}},
        {"A\r\n\r\nB", {"A", "", "B", End}},
        {"A\n\nB\n", {"A", "", "B", End}},
        {"A\r\rB", {"A", "", "B", End}},
        {"\nA", {"", "A", End}},
        {"", {End}},
        {"AB\x1a"
         "CD\r\nEF",
         {"AB", End}},
        {"\x1a"
         "A",
         {End}},
        {"A\r\n\x1a", {"A", End}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
        ASSERT_EQ(OpenInput(c.content), 0);
        EXPECT_EQ(ReadPieces(0), c.lines);
        // The end stays the end.
        MemoryBlock piece;
        EXPECT_EQ(ReadChannel(ChannelInputFile, 0, false, false, piece), ChannelNotValidOrEnded);
    }
}

TEST_F(Channels_, LinesLongerThanOneReadAndAPairSplitBetweenReads) {
    // The CR is the last byte of the first read, its LF the first of the
    // second: no empty line between.
    std::string first(InputFileReadSize - 1, 'x');
    std::string longLine(3 * InputFileReadSize + 7, 'y');
    ASSERT_EQ(OpenInput(first + "\r\n" + longLine + "\nlast"), 0);
    EXPECT_EQ(ReadPieces(0), (Pieces{first, longLine, "last", End}));
}

TEST_F(Channels_, CountsOfBytesAndReadingAgain) {
    ASSERT_EQ(OpenInput("ABCDEFG\r\n"), 0);
    MemoryBlock piece;
    ASSERT_EQ(ReadChannel(ChannelInputFile, 3, false, true, piece), 0);
    EXPECT_EQ(AsText(piece), "ABC");
    EXPECT_EQ(ReadPieces(3), (Pieces{"ABC", "DEF", "G\r\n", End}));

    ASSERT_EQ(OpenInput("one\r\ntwo"), 0);
    ASSERT_EQ(ReadChannel(ChannelInputFile, 0, false, true, piece), 0);
    EXPECT_EQ(AsText(piece), "one");
    EXPECT_EQ(ReadPieces(0), (Pieces{"one", "two", End}));
}

TEST_F(Channels_, WhatCannotBeOpenedOrUsed) {
    MemoryBlock piece;
    EXPECT_EQ(CheckChannelOpen(ChannelInputFile, true), ErrorChannelKindNotUsable);
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, true), ErrorOutputFileNotOpen);
    EXPECT_EQ(CheckChannelOpen(ChannelPort, true), ErrorPortNotOpen);
    EXPECT_EQ(CheckChannelOpen(ChannelInputFile, false), ErrorInputFileNotOpen);
    EXPECT_EQ(CheckChannelOpen(ChannelOutputFile, false), ErrorChannelKindNotUsable);
    EXPECT_EQ(CheckChannelOpen(ChannelDde, true), ErrorChannelKindNotUsable);
    EXPECT_EQ(CheckChannelOpen(9, true), ErrorChannelKindNotUsable);
    EXPECT_EQ(CheckChannelOpen(ChannelPrinter, true), 0);
    // No output job runs.
    EXPECT_EQ(WriteChannel(ChannelPrinter, reinterpret_cast<const uint8_t*>("x"), 1, true), ErrorCancelled);
    EXPECT_EQ(OpenChannel(ChannelScreen, String255("x"), nullptr), ChannelNotValidOrEnded);
    // The memory channels that nothing in this build delivers are refused.
    EXPECT_EQ(OpenChannel(ChannelClipboard, String255(""), nullptr), ErrorChannelKindNotUsable);
    EXPECT_EQ(OpenChannel(ChannelDdeServer, String255(""), nullptr), ErrorChannelKindNotUsable);
    EXPECT_EQ(WriteChannel(ChannelClipboard, reinterpret_cast<const uint8_t*>("x"), 1, true),
              ErrorMemoryChannel);
    EXPECT_EQ(OpenChannel(ChannelDde, String255(""), nullptr), ErrorNoDdeConversation);
    EXPECT_EQ(PokeDdeChannel(ChannelDde, 5), ErrorChannelKindNotUsable);
    EXPECT_EQ(ReadChannel(ChannelDde, 0, false, false, piece), ErrorChannelRead);
    // Kinds that are not read.
    EXPECT_EQ(ReadChannel(ChannelOutputFile, 0, false, false, piece), ErrorOutOfMemory);
    // A file that is not there.
    EXPECT_EQ(OpenChannel(ChannelInputFile, String255(m_folder.Path("none.txt").c_str()), nullptr),
              FileNotFound);
    EXPECT_EQ(ReadChannel(ChannelInputFile, 0, false, false, piece), ErrorChannelRead);
    EXPECT_FALSE(ChannelFile(ChannelScreen).IsOpen());
}

TEST(PortTranslation, ReplacementsOfTheTranslationTexts) {
    PortTranslation table;
    table.Build({"[C4] 41 45 [d6]", " 4f, junk"});
    std::vector<uint8_t> sent;
    for (uint8_t c : {uint8_t{0xC4}, uint8_t{0xD6}, uint8_t{0xE9}, uint8_t{'z'}, uint8_t{127}})
        table.Translate(c, sent);
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x41, 0x45, 0x4F, ' ', 'z', ' '}));

    // A source with no replacement sends nothing; replacements before any
    // source are dropped.
    table.Build({"41 [80]"});
    sent.clear();
    table.Translate(0x80, sent);
    table.Translate(0x41, sent);
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x41}));
}

} // namespace
