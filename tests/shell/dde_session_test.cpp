// The DDE session of the current library: its data conversions, the server
// transactions it answers, its client channels and the DDE commands of the
// method language. The library file is a real one, opened in the test's
// folder; the methods run as lines in the scope of the method fixture.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "library/manage/open_libraries.h"
#include "method/command_numbers.h"
#include "method/name_resolution.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "platform/ipc/dde.h"
#include "platform/ipc/socket_folder.h"
#include "shell/commands/dde_commands.h"
#include "shell/dde/dde_data.h"
#include "shell/dde/dde_session.h"
#include "tests/method/method_lines_fixture.h"
#include "tests/support/named_variable.h"

using namespace method_lines_test;
using namespace platform;

namespace {

// Builds the string with the size the data reports, so zeros inside it count in a comparison. A
// null pointer gives "(none)", which lets a refused request be compared like an answer. The handle
// stays the caller's to free.
std::string Bytes(HDDEDATA data) {
    uint32_t size = 0;
    uint8_t* bytes = DdeAccessData(data, &size);
    return bytes ? std::string(reinterpret_cast<char*>(bytes), size) : "(none)";
}

// Tests reach the session in two ways: Serve calls HandleTransaction directly, as if a peer had
// sent the transaction, and Run executes method lines that change the session through its
// commands. Both work on the one session SetUp takes from the open library, so option and channel
// settings last from one step of a test to the next.
class DdeSessionTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        if (HasFatalFailure())
            return;
        // The folder and XDG_RUNTIME_DIR must be in place before OpenLibrary, because the service
        // is already registered when SetUp ends. Its socket then lies inside the test's own
        // folder.
        std::filesystem::create_directories(m_folder + "/runtime");
        // Owner-only rights, mode 0700, are a condition of registering: StartServer refuses a
        // runtime folder that is open to other users.
        std::filesystem::permissions(m_folder + "/runtime", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (m_folder + "/runtime").c_str(), 1);
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(::OpenLibrary(nullptr, m_library, String255("SALES.DATA.LBS"), &folder, true, false, false,
                                nullptr, nullptr, false, false),
                  0);
        ASSERT_EQ(LibraryState().Current(), m_library);
        ItemAddress scope;
        scope.m_library = m_library;
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(Variables());
        m_session = GetCurrentDdeSession();
        ASSERT_NE(m_session, nullptr);
    }
    void TearDown() override {
        // Runs before the library closes, while the session can still tell its instance. When
        // SetUp stopped early m_session is null, but then m_handles is empty too, since Handle
        // needs the session.
        for (HSZ handle : m_handles)
            DdeFreeStringHandle(m_session ? m_session->Instance() : 0, handle);
        CloseLibrary(nullptr, nullptr, true);
        // The environment belongs to the whole process, so a path into this test's folder must not
        // stay behind for the next test.
        unsetenv("XDG_RUNTIME_DIR");
        MethodLinesTest::TearDown();
    }

    // Creates a handle at each call, also for a text used before, and records it for TearDown. A
    // test can therefore pass the result straight into a transaction and forget it.
    HSZ Handle(const char* text) {
        HSZ handle = DdeCreateStringHandle(m_session->Instance(), text, CP_WINANSI);
        m_handles.push_back(handle);
        return handle;
    }
    // The library's own variable of the name.
    VariableReference Own(const char* name) { return test_support::NamedVariable(m_library, name); }
    // Assigns at once, without the queue of pending DDE assignments that a poke goes through. The
    // size comes from the string, so line ends count as they stand and no closing zero is stored.
    void SetOwn(const char* name, const std::string& text) {
        VariableReference reference = Own(name);
        FullValueCell cell;
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), SubtypeNotGiven);
        SetVariableValue(reference, cell, false);
        reference.Clear();
    }
    std::string OwnValue(const char* name) { return test_support::NamedVariableText(m_library, name); }
    // Plays one transaction with the arguments a DDE callback gets; a null topic or item goes as a
    // null handle. The answer is the caller's: data from a request must be freed, while a poke
    // answers with a flag value that is no data handle.
    HDDEDATA Serve(uint32_t type, uint32_t format, const char* topic, const char* item,
                   const std::string& data = {}, HCONV conversation = nullptr) {
        HDDEDATA handle = nullptr;
        // Pokes and executes get a data handle even for an empty text, so the session sees data of
        // size 0 and not a missing handle.
        if (!data.empty() || type == XTYP_POKE || type == XTYP_EXECUTE)
            handle = DdeCreateDataHandle(m_session->Instance(), data.data(),
                                         static_cast<uint32_t>(data.size()), 0, nullptr, format, 0);
        HDDEDATA answer =
            m_session->HandleTransaction(type, format, conversation, topic ? Handle(topic) : nullptr,
                                         item ? Handle(item) : nullptr, handle);
        // The data is gone as soon as the transaction returns, so a poke has to convert its value
        // inside the callback even though the assignment comes later.
        if (handle)
            DdeFreeDataHandle(handle);
        return answer;
    }
    // Stores the lines as method 1, queues it and runs the queue. The result is 0 whatever the
    // lines did; tests read the outcome from the session, the command flag, the notes or the
    // variables.
    int16_t Run(const std::vector<Line>& lines) {
        Store(1, lines);
        Queue(1);
        // The limit of 20 rounds keeps a method that goes on queueing work from hanging the test.
        for (int i = 0; i < 20 && !m_queue.IsEmpty(); ++i)
            m_queue.RunReady();
        return 0;
    }

    Library* m_library = nullptr;
    // Borrowed from GetCurrentDdeSession and not deleted here. It is null until SetUp has
    // succeeded.
    DdeSession* m_session = nullptr;
    // The string handles made by Handle, freed in TearDown.
    std::vector<HSZ> m_handles;
};

// ---- DDE data ----

TEST_F(DdeSessionTest, TheTopicIsTheFileNameUpToItsLastDot) {
    EXPECT_EQ(m_session->TopicName(), "SALES.DATA");
    struct Case {
        const char* file;
        const char* topic;
    } cases[] = {{"SALES.DATA.LBS", "SALES.DATA"}, {"/home/a.b/ORDERS.LBS", "ORDERS"}, {"PLAIN", "PLAIN"}};
    // These sessions have a file name and no library. In "/home/a.b/ORDERS.LBS" the folder part
    // goes first, so the dot in "a.b" cuts nothing; "PLAIN" has no dot and stays whole.
    for (const Case& c : cases) {
        DdeSession session(nullptr, String255(c.file));
        EXPECT_EQ(session.TopicName(), c.topic) << c.file;
    }
}

TEST_F(DdeSessionTest, TextTravelsWithOneZeroAndAnLfOnlyAfterALoneCr) {
    uint32_t instance = m_session->Instance();
    // The sizes are given because a literal with a zero inside would otherwise be cut there.
    // "a\rb" becomes a, CR, LF, b and the zero, 5 bytes. In "a\n\rb" the LF stands before the CR
    // and does not count as its partner, so another LF is added, which makes 6.
    struct Case {
        std::string text;
        std::string sent;
    } cases[] = {
        {"", std::string("\0", 1)},
        {"a\rb", std::string("a\r\nb\0", 5)},
        {"a\r\nb", std::string("a\r\nb\0", 5)},
        {"a\r", std::string("a\r\n\0", 4)},
        {"a\n\rb", std::string("a\n\r\nb\0", 6)},
    };
    for (const Case& c : cases) {
        MemoryBlock block;
        block.Resize(static_cast<int32_t>(c.text.size()));
        block.SetLength(static_cast<int32_t>(c.text.size()));
        // Nothing is copied for the empty text; its block has length 0 and must still be sent as a
        // single zero byte.
        if (!c.text.empty())
            std::memcpy(block.Data(), c.text.data(), c.text.size());
        HDDEDATA data = TextToDdeData(block, CF_TEXT, nullptr, instance);
        EXPECT_EQ(Bytes(data), c.sent) << c.text;
        DdeFreeDataHandle(data);
        // A plain text is not turned into CF_DIF. The answer is null, so there is nothing to free.
        EXPECT_EQ(TextToDdeData(block, CF_DIF, nullptr, instance), nullptr);
    }
    // A value with line ends keeps its size through a poke and a request.
    SetOwn("T", "one\r\ntwo\rthree");
    VariableReference reference = Own("T");
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, reference);
    // The first round adds an LF after the lone CR, from 14 to 15 bytes; the next two must leave
    // the text alone. If the closing zero came back as part of the value, or an LF were added to a
    // full CR LF, the text would grow with each round.
    for (int round = 0; round < 3; ++round) {
        FullValueCell value;
        GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, value, false);
        HDDEDATA data = ValueToDdeData(value, CF_TEXT, nullptr, instance);
        FullValueCell back;
        ASSERT_TRUE(DdeDataToValue(data, formats, back));
        DdeFreeDataHandle(data);
        SetVariableValue(reference, back, false);
    }
    reference.Clear();
    EXPECT_EQ(OwnValue("T"), "one\r\ntwo\r\nthree");
}

TEST_F(DdeSessionTest, FormatsAndEmptyData) {
    VariableReference text = Own("T");
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, text);
    EXPECT_EQ(formats.count, 1);
    EXPECT_EQ(formats.Current(), static_cast<int16_t>(CF_TEXT));
    // Text is the one format of a character variable, so there is no next one to move to, and
    // Select refuses a format that is not in the list.
    EXPECT_FALSE(formats.NextFormat());
    EXPECT_FALSE(formats.Select(CF_DIF));
    // Empty data is an empty text whatever the variable.
    VariableReference number = Own("I");
    DdeItemFormats numberFormats;
    DdeItemFormats::Build(numberFormats, number);
    HDDEDATA empty = DdeCreateDataHandle(m_session->Instance(), nullptr, 0, 0, nullptr, CF_TEXT, 0);
    FullValueCell value;
    // The value starts as the number 4, so the checks below see that the conversion replaced both
    // its type and its content and did not merely leave it untouched.
    value.SetNumber(4, 0);
    ASSERT_TRUE(DdeDataToValue(empty, numberFormats, value));
    EXPECT_EQ(value.Type(), TypeCharacter);
    EXPECT_TRUE(value.IsEmpty());
    DdeFreeDataHandle(empty);
    // Maps the format code of a channel to a clipboard format. Codes 5, 6 and 7 all mean CF_TEXT
    // here, and 3 and 8 give 0, which is no clipboard format.
    struct Case {
        int16_t code;
        int32_t format;
    } cases[] = {{1, CF_DIF}, {2, CF_SYLK}, {3, 0}, {5, CF_TEXT}, {6, CF_TEXT}, {7, CF_TEXT}, {8, 0}};
    for (const Case& c : cases) {
        WordHolder code;
        code.Set(c.code);
        EXPECT_EQ(ChannelFormat(code), c.format) << c.code;
    }
    text.Clear();
    number.Clear();
}

TEST_F(DdeSessionTest, ListsTravelAsTablesAndComeBackLineByLine) {
    // A list of two columns: a TAB, CR or LF inside a cell goes as a space.
    int16_t error = 0;
    // The list is not deleted in this test; it is handed to a value by SetList further down, after
    // it has been sent as text.
    auto* list = new ListObject();
    list->InitList(1, error);
    FieldType type;
    type.valueType = TypeCharacter;
    type.length = 100;
    int16_t column = 0;
    list->DefineColumn(column, nullptr, type);
    column = 0;
    list->DefineColumn(column, nullptr, type);
    const char* cells[2][2] = {{"a\tb", "c"}, {"d\re", "f\ng"}};
    for (auto& row : cells) {
        int32_t line = 0;
        ASSERT_EQ(list->AddLine(line), 0);
        // Columns count from 1 and the array from 0, hence the c - 1.
        for (int16_t c = 1; c <= 2; ++c) {
            FullValueCell cell;
            cell.SetData(TypeCharacter, row[c - 1], static_cast<int32_t>(std::strlen(row[c - 1])), 255);
            list->SetCellValue(line, c, cell, false);
        }
    }
    HDDEDATA data = ListToDdeText(*list, nullptr, m_session->Instance());
    // Each line ends with CR LF, the last one too, and one zero closes the text: 7 bytes for the
    // first line, 9 for the second and 1 for the zero make 17.
    EXPECT_EQ(Bytes(data), std::string("a b\tc\r\nd e\tf g\r\n\0", 17));
    DdeFreeDataHandle(data);
    FullValueCell value;
    value.SetList(list, true);
    VariableReference reference = Own("L");
    SetVariableValue(reference, value, false);

    // Every kind of line end cuts a line; missing cells are empty.
    DdeItemFormats formats;
    // The formats are built from the variable while it holds the two-column list; the conversion
    // takes the type to build, and with it the number of columns, from there.
    DdeItemFormats::Build(formats, reference);
    // CR LF and LF CR are each one line end, while LF LF is two and leaves an empty line between 6
    // and 7. The last line needs no end. Its third cell, 9, is dropped because the list has two
    // columns, so 6 lines result.
    std::string table = "1\t2\r\n3\n\r4\t5\r6\n\n7\t8\t9";
    FullValueCell back;
    HDDEDATA tableData = DdeCreateDataHandle(m_session->Instance(), table.data(),
                                             static_cast<uint32_t>(table.size()), 0, nullptr, CF_TEXT, 0);
    ASSERT_TRUE(DdeDataToValue(tableData, formats, back));
    DdeFreeDataHandle(tableData);
    auto* got = static_cast<ListObject*>(back.GetList(false));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->ColumnCount(), 2);
    const char* expected[][2] = {{"1", "2"}, {"3", ""}, {"4", "5"}, {"6", ""}, {"", ""}, {"7", "8"}};
    // Stops the test on a wrong count, before the loop reads lines that are not there.
    ASSERT_EQ(got->LineCount(), 6);
    for (int32_t line = 1; line <= 6; ++line)
        for (int16_t c = 1; c <= 2; ++c) {
            FullValueCell cell;
            got->GetCellValue(line, c, TypeCharacter, 255, cell, false);
            String255 text;
            cell.FormatText(text, false);
            EXPECT_EQ(Text(text), expected[line - 1][c - 1]) << line << "," << c;
        }
    reference.Clear();
}

// ---- Server transactions ----

TEST_F(DdeSessionTest, ConnectsAreAcceptedForTheTopicAndSystemWhileAnOptionIsOn) {
    EXPECT_TRUE(m_session->IsRegistered());
    // The second name of a connect is the service. The topic is given in small letters to show
    // that case does not matter.
    EXPECT_NE(Serve(XTYP_CONNECT, 0, "sales.data", "Zerva7"), nullptr);
    EXPECT_NE(Serve(XTYP_CONNECT, 0, "SYSTEM", "Zerva7"), nullptr);
    EXPECT_EQ(Serve(XTYP_CONNECT, 0, "Other", "Zerva7"), nullptr);
    // 308 with no options: every accept option off, the service is gone.
    Run({{CommandDdeServerOptions}});
    EXPECT_FALSE(m_session->IsRegistered());
    // The options are unsigned, so a sum of 0 proves that each of them is off.
    EXPECT_EQ(m_session->acceptRequests + m_session->acceptPokes + m_session->acceptAdvise +
                  m_session->acceptExecutes,
              0);
    EXPECT_EQ(Serve(XTYP_CONNECT, 0, "System", "Zerva7"), nullptr);
}

// Item names match without regard to case, as "topics" shows. Answers are separated by TABs and
// end with a zero, which is appended as a character because a literal would lose it. An unknown
// item gets a null answer, which Bytes shows as "(none)".
TEST_F(DdeSessionTest, TheSystemTopicAnswersItsItems) {
    // Status answers "Paused" in this mode; with mode 0, set after the loop, the same item is
    // refused.
    RunState().interactionMode = 2;
    struct Case {
        const char* item;
        std::string answer;
    } cases[] = {
        {"SysItems", std::string("SysItems\tTopics\tFormats\tStatus") + '\0'},
        {"topics", std::string("SALES.DATA") + '\0'},
        {"Formats", std::string("TEXT\tMETAFILEPICT\tDIB\tSYLK\tDIF") + '\0'},
        {"Status", std::string("Paused") + '\0'},
        {"Other", "(none)"},
    };
    for (const Case& c : cases) {
        HDDEDATA data = Serve(XTYP_REQUEST, CF_TEXT, "System", c.item);
        EXPECT_EQ(Bytes(data), c.answer) << c.item;
        DdeFreeDataHandle(data);
    }
    RunState().interactionMode = 0;
    EXPECT_EQ(Serve(XTYP_REQUEST, CF_TEXT, "System", "Status"), nullptr);
}

TEST_F(DdeSessionTest, RequestsAndPokesReachVariablesAndNothingIsAssignedInsideTheCallback) {
    SetOwn("T", "kept");
    HDDEDATA data = Serve(XTYP_REQUEST, CF_TEXT, "SALES.DATA", "T");
    EXPECT_EQ(Bytes(data), std::string("kept\0", 5));
    DdeFreeDataHandle(data);
    EXPECT_EQ(Serve(XTYP_REQUEST, CF_TEXT, "SALES.DATA", "NOSUCH"), nullptr);
    EXPECT_EQ(Serve(XTYP_REQUEST, CF_DIF, "SALES.DATA", "T"), nullptr);
    // An item name of 255 letters is refused and not shortened to the variable T.
    EXPECT_EQ(Serve(XTYP_REQUEST, CF_TEXT, "SALES.DATA", std::string(255, 'T').c_str()), nullptr);

    // A poke in a format the variable does not offer changes nothing.
    EXPECT_EQ(Serve(XTYP_POKE, CF_DIF, "SALES.DATA", "T", std::string("x\0", 2)), nullptr);
    EXPECT_FALSE(AnyPending(CurrentPendingDdeAssignments()));
    // The answer to a poke is the flag DDE_FACK in place of a handle, so it is compared as a
    // number and not freed.
    EXPECT_EQ(
        reinterpret_cast<uintptr_t>(Serve(XTYP_POKE, CF_TEXT, "SALES.DATA", "T", std::string("new\0", 4))),
        DDE_FACK);
    // The acknowledged poke is only queued: T keeps its value and one assignment id is in use
    // until PostNextVariableChange stores it.
    EXPECT_EQ(OwnValue("T"), "kept");
    EXPECT_TRUE(AnyPending(CurrentPendingDdeAssignments()));
    EXPECT_EQ(AssignmentIds::Count(), 1u);
    EXPECT_TRUE(PostNextVariableChange());
    EXPECT_EQ(OwnValue("T"), "new");
    EXPECT_FALSE(AnyPending(CurrentPendingDdeAssignments()));
    EXPECT_EQ(AssignmentIds::Count(), 0u);
    // False tells that no assignment was waiting, which lets a caller repeat the call until the
    // queue is empty.
    EXPECT_FALSE(PostNextVariableChange());

    // The same request that was answered above is refused once the option is off.
    m_session->acceptRequests = 0;
    EXPECT_EQ(Serve(XTYP_REQUEST, CF_TEXT, "SALES.DATA", "T"), nullptr);
}

TEST_F(DdeSessionTest, ExecuteTextEndsAtItsFirstZeroAndAtItsSize) {
    // The compile service is shared by the whole program, so the installed one is kept and put
    // back at the end. The checks in between are EXPECTs, which do not leave the test early and
    // skip that step.
    auto compiler = ExecuteServices().compileMethodText.Installation();
    ExecuteServices().compileMethodText = [](Library*, const MemoryBlock& text, int32_t& item,
                                             int16_t& method, String255& failing) {
        // The block holds the text and zeroed spare bytes after it.
        std::string got(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
        if (text.Data()[text.Length()] != 0)
            got += "(not ended)";
        Notes().push_back(got);
        item = MethodClass;
        method = 1;
        failing.SetLength(0);
        if (got == "bad")
            failing.SetText("bad");
        return true;
    };
    // 12 bytes are "first", a zero and "second" without a closing zero. Only "first" may reach the
    // compiler.
    HDDEDATA data = DdeCreateDataHandle(m_session->Instance(), "first\0second", 12, 0, nullptr, CF_TEXT, 0);
    EXPECT_NE(m_session->HandleTransaction(XTYP_EXECUTE, 0, nullptr, Handle("SALES.DATA"), nullptr, data),
              nullptr);
    DdeFreeDataHandle(data);
    // 7 bytes hold the word without its zero, so the size alone has to end the text.
    data = DdeCreateDataHandle(m_session->Instance(), "unended", 7, 0, nullptr, CF_TEXT, 0);
    EXPECT_NE(m_session->HandleTransaction(XTYP_EXECUTE, 0, nullptr, Handle("SALES.DATA"), nullptr, data),
              nullptr);
    DdeFreeDataHandle(data);
    data = DdeCreateDataHandle(m_session->Instance(), "bad", 4, 0, nullptr, CF_TEXT, 0);
    EXPECT_EQ(m_session->HandleTransaction(XTYP_EXECUTE, 0, nullptr, Handle("SALES.DATA"), nullptr, data),
              nullptr);
    DdeFreeDataHandle(data);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"first", "unended", "bad"}));
    // Both good executes queued their method; the failed one was unloaded.
    EXPECT_EQ(m_queue.Count(), 2u);
    m_queue.DeleteAll();
    ExecuteServices().compileMethodText = compiler;
}

TEST_F(DdeSessionTest, ExecuteTextIsCompiledAndRunAsAMethodOfTheLibrary) {
    // The command names the program loads at its start.
    CommandGroupList::Load();
    // Frees the command names in its destructor, so they also go when the ASSERT below leaves the
    // test.
    struct CommandNames {
        ~CommandNames() {
            FreeCommandNameTables();
            CommandGroupList::Release();
        }
    } names;
    SetOwn("T", "before");
    EXPECT_NE(
        Serve(XTYP_EXECUTE, CF_TEXT, "SALES.DATA", nullptr, std::string("Calculate T as {'ran'}\0", 23)),
        nullptr);
    // The transaction itself only compiles and queues the method; T changes when the loop below
    // runs the queue.
    ASSERT_EQ(m_queue.Count(), 1u);
    for (int i = 0; i < 20 && !m_queue.IsEmpty(); ++i)
        m_queue.RunReady();
    EXPECT_EQ(OwnValue("T"), "ran");
    // A line that does not compile: nothing queued, the value kept.
    EXPECT_EQ(Serve(XTYP_EXECUTE, CF_TEXT, "SALES.DATA", nullptr, std::string("Calculate T as {'no'\0", 21)),
              nullptr);
    EXPECT_EQ(m_queue.Count(), 0u);
    EXPECT_EQ(OwnValue("T"), "ran");
}

TEST_F(DdeSessionTest, AdviseStopWithFormatZeroRemovesEveryLinkOfTheItem) {
    // The transactions are called directly and no real conversation exists; 77 serves only to mark
    // the links as belonging together.
    auto conversation = reinterpret_cast<HCONV>(77);
    EXPECT_NE(Serve(XTYP_ADVSTART, CF_TEXT, "SALES.DATA", "T", {}, conversation), nullptr);
    EXPECT_NE(Serve(XTYP_ADVSTART, CF_TEXT, "SALES.DATA", "U", {}, conversation), nullptr);
    // T is not offered as a picture, so this start is refused and adds no link; the count below
    // stays at 2.
    EXPECT_EQ(Serve(XTYP_ADVSTART, CF_DIB, "SALES.DATA", "T", {}, conversation), nullptr);
    EXPECT_EQ(m_session->serverLinks.Entries().size(), 2u);
    // The item is matched without regard to case: "t" removes the link of T and leaves that of U,
    // so the advise request for T is refused and the one for U answered.
    Serve(XTYP_ADVSTOP, 0, "SALES.DATA", "t", {}, conversation);
    ASSERT_EQ(m_session->serverLinks.Entries().size(), 1u);
    EXPECT_EQ(Serve(XTYP_ADVREQ, CF_TEXT, "SALES.DATA", "T", {}, conversation), nullptr);
    SetOwn("U", "u");
    HDDEDATA data = Serve(XTYP_ADVREQ, CF_TEXT, "SALES.DATA", "U", {}, conversation);
    EXPECT_EQ(Bytes(data), std::string("u\0", 2));
    DdeFreeDataHandle(data);
    // The end of a conversation removes the links it still has, here the one of U.
    m_session->HandleTransaction(XTYP_DISCONNECT, 0, conversation, nullptr, nullptr, nullptr);
    EXPECT_TRUE(m_session->serverLinks.IsEmpty());
}

// ---- Client channels and commands ----

TEST_F(DdeSessionTest, ChannelNumbersAndTheirReversal) {
    // The numbers 0 and 9 lie outside the channels: the current channel stays 1 and the flag is
    // cleared. 1 and 8 are accepted. The flag is set before each run so that a refusal shows.
    struct Case {
        const char* channel;
        int16_t after;
        uint8_t flag;
    } cases[] = {{"9", 1, 0}, {"0", 1, 0}, {"1", 1, 1}, {"8", 8, 1}};
    for (const Case& c : cases) {
        m_session->SetChannelNumber(1);
        RunState().commandFlag = 1;
        Run({{CommandDdeSetChannel, c.channel}});
        EXPECT_EQ(m_session->ChannelNumber(), c.after) << c.channel;
        EXPECT_EQ(RunState().commandFlag, c.flag) << c.channel;
    }
    m_session->SetChannelNumber(2);
    // The note proves that the block ran; at its end channel 2 is current again in place of 5.
    Run({{CommandBeginReversal}, {CommandDdeSetChannel, "5"}, {NoteCommand, "'in'"}, {CommandEndReversal}});
    EXPECT_EQ(Notes(), std::vector<std::string>{"in"});
    EXPECT_EQ(m_session->ChannelNumber(), 2);
}

TEST_F(DdeSessionTest, OptionCommandsAndTheirReversals) {
    // Pairs each command with the session field it sets, as a pointer to member, so one loop
    // checks them all.
    struct Case {
        uint16_t command;
        uint8_t DdeSession::*option;
    } cases[] = {
        {CommandDdeAcceptPokes, &DdeSession::acceptPokes},
        {CommandDdeAcceptRequests, &DdeSession::acceptRequests},
        {CommandDdeAcceptAdvise, &DdeSession::acceptAdvise},
        {CommandDdeAcceptExecutes, &DdeSession::acceptExecutes},
        {CommandDdeAdviseOnWindowUpdate, &DdeSession::adviseAfterWindowUpdate},
        {CommandDdeAdviseOnRecordChange, &DdeSession::adviseAfterRecordChange},
        {CommandDdeAdviseOnVariableChange, &DdeSession::adviseAfterVariableChange},
    };
    for (const Case& c : cases) {
        Run({{c.command}});
        EXPECT_EQ(m_session->*c.option, 0) << c.command;
        Run({{c.command, "", Calculation, "", {1}}});
        EXPECT_EQ(m_session->*c.option, 1) << c.command;
        // Without options the command would leave a 0, as the first run showed. The 1 must come
        // from the end of the reversal block.
        Run({{CommandBeginReversal}, {c.command}, {CommandEndReversal}});
        EXPECT_EQ(m_session->*c.option, 1) << c.command << " undone";
    }
    // 308: options 1 to 4 are requests, pokes, advise loops, executes.
    Run({{CommandDdeServerOptions, "", Calculation, "", {2, 4}}});
    EXPECT_EQ(m_session->acceptRequests, 0);
    EXPECT_EQ(m_session->acceptPokes, 1);
    EXPECT_EQ(m_session->acceptAdvise, 0);
    EXPECT_EQ(m_session->acceptExecutes, 1);
    // Inside the block all four accept options are off, which takes the service away. The reversal
    // must therefore register it again as well as restore the two options.
    Run({{CommandBeginReversal}, {CommandDdeServerOptions}, {CommandEndReversal}});
    EXPECT_EQ(m_session->acceptPokes + m_session->acceptExecutes, 2);
    EXPECT_TRUE(m_session->IsRegistered());
    // 309: options 1, 2 and 4 are record change, window update, variable
    // change.
    Run({{CommandDdeAdviseOptions, "", Calculation, "", {4}}});
    EXPECT_EQ(m_session->adviseAfterRecordChange + m_session->adviseAfterWindowUpdate, 0);
    EXPECT_EQ(m_session->adviseAfterVariableChange, 1);
    // The block turns record change and window update on and variable change off; its end brings
    // back the earlier 0, 0 and 1.
    Run({{CommandBeginReversal},
         {CommandDdeAdviseOptions, "", Calculation, "", {1, 2}},
         {CommandEndReversal}});
    EXPECT_EQ(m_session->adviseAfterRecordChange + m_session->adviseAfterWindowUpdate, 0);
    EXPECT_EQ(m_session->adviseAfterVariableChange, 1);
}

TEST_F(DdeSessionTest, TheTimeOutIsSecondsSaturatedAndANegativeValueKeepsIt) {
    // The order matters, as each case starts from the time-out the last one left. 3000000 seconds
    // would be 3000000000 ms, more than an int32_t holds, and is held at INT32_MAX; -1 then keeps
    // that value, and -7 keeps the 500 set by "0.5".
    struct Case {
        const char* seconds;
        int32_t ms;
    } cases[] = {{"5", 5000}, {"3000000", INT32_MAX}, {"-1", INT32_MAX}, {"0.5", 500}, {"-7", 500}};
    for (const Case& c : cases) {
        Run({{CommandDdeSetTimeout, c.seconds}});
        EXPECT_EQ(m_session->timeout, c.ms) << c.seconds;
    }
}

TEST_F(DdeSessionTest, TheItemNameOfChannelTransfers) {
    // Each command appends to the name, so it can be put together in parts.
    Run({{CommandDdeAddToItemName, "'R1'"}, {CommandDdeAddToItemName, "'C1'"}});
    EXPECT_STREQ(m_session->ItemName(), "R1C1");
    Run({{CommandBeginReversal},
         {CommandDdeClearItemName},
         {NoteCommand, "'cleared'"},
         {CommandEndReversal}});
    EXPECT_STREQ(m_session->ItemName(), "R1C1");
    Run({{CommandDdeClearItemName}});
    // A cleared name is a null pointer and not an empty string, so code that reads it has to
    // check.
    EXPECT_EQ(m_session->ItemName(), nullptr);
}

TEST_F(DdeSessionTest, AChannelToItselfRequestsPokesAndOpensAgainAfterAReversal) {
    // Without a channel every client command fails and leaves the flag
    // clear.
    RunState().commandFlag = 1;
    Run({{CommandDdeRequest, "'T'", Calculation, "T"}});
    EXPECT_EQ(RunState().commandFlag, 0);

    // Service Zerva7, topic the library's: this program's own server.
    Run({{CommandDdeOpenChannel, "'Zerva7|SALES.DATA'"}});
    EXPECT_EQ(RunState().commandFlag, 1);
    ASSERT_TRUE(m_session->HasChannel(1));
    EXPECT_EQ(m_session->clientConversations.Entries().size(), 1u);

    // A request with an empty item uses the variable's own name.
    SetOwn("T", "served");
    // The request names no item, so the variable T also gives the item to ask for.
    Run({{CommandDdeRequest, "", Calculation, "T"}});
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(Value("T"), "served");
    // A poke is queued by the server and stored at idle.
    Run({{CommandDdePoke, "'U'", Calculation, "T"}});
    EXPECT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(OwnValue("U"), "");
    EXPECT_TRUE(PostNextVariableChange());
    EXPECT_EQ(OwnValue("U"), "served");

    // An advise loop on U: each change posted reaches T through the queue.
    Run({{CommandDdeStartAdvise, "'U'", Calculation, "T"}});
    EXPECT_EQ(RunState().commandFlag, 1);
    // Both ends lie in this one session, so the loop shows as a client link and as a server link.
    EXPECT_EQ(m_session->clientLinks.Entries().size(), 1u);
    EXPECT_EQ(m_session->serverLinks.Entries().size(), 1u);
    SetOwn("U", "advised");
    m_session->PostAdviseAll();
    // The new value travels as messages that have to be served. The loop ends once an assignment
    // is waiting, and after 50 rounds at the latest.
    for (int i = 0; i < 50 && !AnyPending(CurrentPendingDdeAssignments()); ++i)
        DdeServe(20);
    ASSERT_TRUE(PostNextVariableChange());
    EXPECT_EQ(Value("T"), "advised");
    // With no item given, the loop is found by its variable T. The client link goes at once; the
    // server end goes when the message has been served, hence the rounds below.
    Run({{CommandDdeStopAdvise, "", Calculation, "T"}});
    EXPECT_TRUE(m_session->clientLinks.IsEmpty());
    for (int i = 0; i < 5; ++i)
        DdeServe(20);
    EXPECT_TRUE(m_session->serverLinks.IsEmpty());

    // Reversal closes the channel the block opened.
    Run({{CommandDdeCloseChannel}});
    EXPECT_FALSE(m_session->HasChannel(1));
    Run({{CommandBeginReversal}, {CommandDdeOpenChannel, "'Zerva7|System'"}, {CommandEndReversal}});
    EXPECT_FALSE(m_session->HasChannel(1));
    // The server end of the closed channel also needs its messages served before its conversation
    // is gone.
    for (int i = 0; i < 5; ++i)
        DdeServe(20);
    EXPECT_TRUE(m_session->serverConversations.IsEmpty());
}

TEST_F(DdeSessionTest, APictureVariableIsOfferedOnlyInPictureFormatsAndFails) {
    VariableReference reference = Own("T");
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, reference);
    reference.Clear();
    // The formats of value types 27 and 28, in the order tried.
    DdeItemFormats picture;
    picture.valueType = TypeBinary27;
    picture.formats[0] = CF_METAFILEPICT;
    picture.formats[1] = CF_DIB;
    picture.count = 2;
    HDDEDATA data = DdeCreateDataHandle(m_session->Instance(), "x", 2, 0, nullptr, CF_TEXT, 0);
    FullValueCell value;
    // The first format is tried before NextFormat moves on, so both picture formats are tested and
    // each must fail on data that is text.
    do
        EXPECT_FALSE(DdeDataToValue(data, picture, value));
    while (picture.NextFormat());
    DdeFreeDataHandle(data);
    FullValueCell text;
    text.SetData(TypeCharacter, "x", 1, 255);
    EXPECT_EQ(ValueToDdeData(text, CF_METAFILEPICT, nullptr, m_session->Instance()), nullptr);
    EXPECT_EQ(ValueToDdeData(text, CF_DIB, nullptr, m_session->Instance()), nullptr);
}

// The parent opens a channel and an advise loop to the child, kills it, and checks that a request
// fails and that the channel, its conversation and its link are then removed.
TEST_F(DdeSessionTest, APeerThatDiesTakesItsChannelsAndLinksWithIt) {
    // The peer serves a copy of this session in a child process.
    int ready[2];
    // The child writes one byte when its service is up; without this wait the parent could try to
    // open the channel too early.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        // The child's own session, on a service of its own name.
        DdeSession* session = GetCurrentDdeSession();
        session->StopServer();
        OpenLibraryDdeSession(m_library);
        char byte = 'r';
        // Leaves with _exit so that the copied test program does not run its exit handlers in the
        // child. The parent's read then ends without a byte and its ASSERT fails.
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        // The child serves until it is killed and never returns into the test code.
        for (;;)
            DdeServe(-1);
    }
    // With the parent's own writing end closed, read returns 0 when the child ends early, where it
    // would otherwise wait forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // This side stops serving, so that the channel reaches the child.
    Run({{CommandDdeServerOptions}});
    Run({{CommandDdeOpenChannel, "'Zerva7|SALES.DATA'"}});
    ASSERT_EQ(RunState().commandFlag, 1);
    Run({{CommandDdeStartAdvise, "'U'", Calculation, "T"}});
    ASSERT_EQ(RunState().commandFlag, 1);
    EXPECT_EQ(m_session->clientLinks.Entries().size(), 1u);
    // SIGKILL cannot be caught, so the child sends no disconnect. Waiting for it makes sure the
    // process has ended before the request is made.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    RunState().commandFlag = 1;
    Run({{CommandDdeRequest, "'U'", Calculation, "T"}});
    EXPECT_EQ(RunState().commandFlag, 0);
    for (int i = 0; i < 5 && m_session->HasChannel(1); ++i)
        DdeServe(20);
    EXPECT_FALSE(m_session->HasChannel(1));
    EXPECT_TRUE(m_session->clientConversations.IsEmpty());
    EXPECT_TRUE(m_session->clientLinks.IsEmpty());
}

// ---- The folder of the services' sockets ----

TEST_F(DdeSessionTest, ARuntimeFolderOfAnotherUserOrOpenToOthersRegistersNoServiceAndIsTold) {
    const std::string runtime = m_folder + "/runtime";
    // SetUp left the service registered; it is stopped so that StartServer has to check the folder
    // again.
    m_session->StopServer();
    ASSERT_FALSE(m_session->IsRegistered());
    // Open to everybody, as the temporary folder is.
    ASSERT_EQ(chmod(runtime.c_str(), 01777), 0);
    // The capture must begin before the call and ends when the text is fetched, so the second
    // refusal needs a capture of its own.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_session->StartServer());
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(runtime + " is open to other users (mode 1777)"), std::string::npos) << told;
    EXPECT_FALSE(m_session->IsRegistered());
    // With the mode back at 0700 only the owner can be the reason for the next refusal. The folder
    // itself stays the same; the scoped user id one above the real one makes it count as somebody
    // else's until the block ends.
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    {
        // A folder another user planted there.
        ScopedSocketUser other(getuid() + 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(m_session->StartServer());
        told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(runtime + " belongs to another user"), std::string::npos) << told;
        EXPECT_FALSE(m_session->IsRegistered());
    }
    // The user's own folder serves again.
    EXPECT_TRUE(m_session->StartServer());
    EXPECT_TRUE(m_session->IsRegistered());
}

TEST_F(DdeSessionTest, TheSocketOfAKilledPeerIsRemovedWhenAServiceIsRegistered) {
    // A process that has ended, and the socket it would have left when killed.
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    // An ended child keeps its process number until it is waited for. After this call the number
    // in the socket's name no longer belongs to that child.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // The name is built from the service in capitals, the process number and a 1. The folder
    // zerva-dde exists already, because the session registered its service there in SetUp.
    const std::string left = m_folder + "/runtime/zerva-dde/dde-ZERVA7-" + std::to_string(child) + "-1.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", left.c_str());
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // what a killed process leaves. The check after the close also catches a path that was cut to
    // fit sun_path.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(left));
    // Old sockets are removed while a service is being registered, so the running one has to be
    // stopped and started again.
    m_session->StopServer();
    EXPECT_TRUE(m_session->StartServer());
    EXPECT_FALSE(std::filesystem::exists(left));
    // The session's own socket is there.
    EXPECT_TRUE(std::filesystem::exists(DdeServiceSocketPath(m_session->Instance(), "Zerva7")));
}

} // namespace
