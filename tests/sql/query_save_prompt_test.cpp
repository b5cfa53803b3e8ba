// The question before a changed query window closes, and the nudge of the
// query panes' controls for the 3-D look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/resource_text.h"
#include "platform/gui/message_box.h"
#include "shell/drawing/drawing_settings.h"
#include "tests/sql/query_window_fixture.h"

namespace {

using namespace query_window_test;

// Gives each test an open window on a query over ITEMS. The query is made before the window opens,
// and messages recorded during the opening are dropped, so a test sees only what it caused itself.
class QuerySavePromptTest : public QueryWindowTest {
protected:
    void SetUp() override {
        QueryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeItemsQuery();
        OpenWindow();
        Seen().messages.clear();
    }
    // Builds the question as the box records it: the resource text with the document's title put
    // in for its dollar sign, then a bar and a blank. The title is read at the call, so a window
    // that has been given a title is asked about under that one.
    std::string ExpectedText() {
        String255 title;
        m_window->Document().GetTitle(title);
        String255 text;
        LoadResourceText(TextQuerySaveChanges, text);
        text.SubstituteDollar(title);
        return Text(text) + "| ";
    }
};

} // namespace

TEST_F(QuerySavePromptTest, AnUnchangedWindowClosesWithoutAQuestion) {
    EXPECT_TRUE(ConfirmSaveQuery(*m_window, false));
    EXPECT_TRUE(ConfirmSaveQuery(*m_window, true));
    EXPECT_TRUE(Seen().boxTexts.empty());
    // The window is marked as asked to close even though no question was needed.
    EXPECT_TRUE(m_window->AskedToClose());
}

TEST_F(QuerySavePromptTest, TheAnswersOfAChangedWindow) {
    using namespace platform;
    // One answer and what must follow from it. The first fields set up the window, the way of
    // closing and the replies of the two dialogs; type and the fields after it are the expected
    // outcome.
    struct Case {
        const char* name;
        bool titled;
        bool quitting;
        int32_t answer;
        int16_t saveAs; // what the save-as dialog answers
        uint32_t type;  // the box asked
        bool mayClose;
        bool changedAfter;
        int32_t saveAsCalls;
        bool askedAfter;
    };
    // Answering no lets the window close but leaves it marked as changed. Cancel in the box leaves
    // askedAfter false, while a cancelled save-as leaves it true, though both keep the window
    // open. When quitting, the box has no cancel button and no question icon.
    const Case cases[] = {
        {"cancel keeps the window", false, false, IDCANCEL, 0,
         MB_TASKMODAL | MB_YESNOCANCEL | MB_ICONQUESTION, false, true, 0, false},
        {"no closes without saving", false, false, IDNO, 0, MB_TASKMODAL | MB_YESNOCANCEL | MB_ICONQUESTION,
         true, true, 0, true},
        {"quitting offers yes and no", false, true, IDNO, 0, MB_TASKMODAL | MB_YESNO, true, true, 0, true},
        {"yes saves an untitled query as", false, false, IDYES, 0,
         MB_TASKMODAL | MB_YESNOCANCEL | MB_ICONQUESTION, true, false, 1, true},
        {"a cancelled save as keeps it open", false, false, IDYES, 1,
         MB_TASKMODAL | MB_YESNOCANCEL | MB_ICONQUESTION, false, true, 1, true},
        {"yes saves a titled query to its file", true, true, IDYES, 0, MB_TASKMODAL | MB_YESNO, true, false,
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title stays with the window for later passes, so the titled case has to come last in
        // the table.
        if (c.titled) {
            ASSERT_NO_FATAL_FAILURE(MakeTitled());
        }
        // All passes share one window, and each changes these flags and records, so they are set
        // again before every question.
        m_window->SetChanged(true);
        m_window->SetAskedToClose(false);
        Seen().boxTexts.clear();
        Seen().boxTypes.clear();
        Seen().saveAsCalls = 0;
        Seen().boxAnswer = c.answer;
        Seen().saveAsResult = c.saveAs;
        EXPECT_EQ(ConfirmSaveQuery(*m_window, c.quitting), c.mayClose);
        // Compared as a whole list, so a second question would fail as well as a wrong text.
        EXPECT_EQ(Seen().boxTexts, std::vector<std::string>{ExpectedText()});
        EXPECT_EQ(Seen().boxTypes, std::vector<uint32_t>{c.type});
        EXPECT_EQ(m_window->IsChanged(), c.changedAfter);
        EXPECT_EQ(Seen().saveAsCalls, c.saveAsCalls);
        EXPECT_EQ(m_window->AskedToClose(), c.askedAfter);
        EXPECT_TRUE(Seen().messages.empty());
    }
}

TEST_F(QuerySavePromptTest, CloseAsksAndCancelKeepsTheWindowOpen) {
    m_window->SetChanged(true);
    Seen().boxAnswer = platform::IDYES;
    // The question is answered with yes, and the cancel comes from the save-as dialog, whose 1
    // means that nothing was saved. The close command must then leave the window open and still
    // changed.
    Seen().saveAsResult = 1;
    m_window->ExecuteCommand(QueryCommandClose, 0, 0);
    Pump();
    EXPECT_FALSE(m_window->m_nativeWindow->m_closed);
    EXPECT_EQ(Seen().saveAsCalls, 1);
    EXPECT_TRUE(m_window->IsChanged());
}

namespace {

// A pane of the controls of the nudge table (and one it does not name),
// each 10 pixels wide at x 100.
struct Moved {
    // Keeps both edges, because some controls are shifted whole and others also change their
    // width.
    int32_t control;
    int16_t left, right;
};

class QuerySavePromptNudge : public ::testing::Test {
protected:
    // The drawing settings are global and the tests switch the 3-D look, so they are saved here
    // and put back in TearDown.
    void SetUp() override { m_saved = GraphicsSettings(); }
    void TearDown() override { GraphicsSettings() = m_saved; }
    // Builds a pane with the given controls, all at 100 to 110, lets AdjustQueryDialogLayout work
    // on it and reads the edges back. An edge of 103 therefore means a move of 3. The results come
    // in the order of the controls passed in, so the expected lists must use the same order.
    std::vector<Moved> Nudged(int32_t templateNumber, const std::vector<int32_t>& controls) {
        ContainerObject pane(QueryLayoutPaneKind);
        for (int32_t control : controls)
            pane.LinkChild(new VisualObject(1, control, &pane, Rect::Make(100, 10, 110, 20)), nullptr);
        AdjustQueryDialogLayout(pane, templateNumber);
        std::vector<Moved> out;
        for (int32_t control : controls) {
            VisualObject* child = pane.FindChild(control, true);
            out.push_back({control, child->m_rect.left, child->m_rect.right});
        }
        return out;
    }
    DrawingSettings m_saved;
};

// EXPECT_EQ on the vectors needs this comparison and finds it through the namespace of Moved, so
// it has to stay in the same one.
bool operator==(const Moved& a, const Moved& b) {
    return a.control == b.control && a.left == b.left && a.right == b.right;
}
// Lets a failed comparison print a control as 31:103-110 and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Moved& m) {
    return out << m.control << ":" << m.left << "-" << m.right;
}

} // namespace

TEST_F(QuerySavePromptNudge, TheThreeDLookMovesTheControlsOfEachTemplate) {
    GraphicsSettings().threeDLook = true;
    // Controls 31, 32 and 33 also shrink: 31 moves only its left edge and goes from 10 to 7 wide,
    // while 32 and 33 move both edges by different amounts and end 8 wide. The other moved
    // controls keep their width, and 99 isn't in the table and stays put.
    EXPECT_EQ(Nudged(2210, {31,  32,  33,  161, 162, 163, 12,  13,  14, 22, 23,
                            102, 103, 104, 109, 107, 108, 105, 110, 2,  99}),
              (std::vector<Moved>{{31, 103, 110},  {32, 106, 114},  {33, 109, 117},  {161, 104, 114},
                                  {162, 105, 115}, {163, 106, 116}, {12, 101, 111},  {13, 102, 112},
                                  {14, 103, 113},  {22, 104, 114},  {23, 105, 115},  {102, 101, 111},
                                  {103, 102, 112}, {104, 103, 113}, {109, 104, 114}, {107, 101, 111},
                                  {108, 102, 112}, {105, 103, 113}, {110, 104, 114}, {2, 104, 114},
                                  {99, 100, 110}}));
    // Controls 12, 13, 14, 22 and 23 move by 1 to 5 as in the other two templates, but 31 stays
    // here: the same number is moved in one template and left alone in another.
    EXPECT_EQ(Nudged(2211, {302, 304, 300, 301, 303, 12, 13, 14, 22, 23, 31}),
              (std::vector<Moved>{{302, 101, 111},
                                  {304, 102, 112},
                                  {300, 103, 113},
                                  {301, 104, 114},
                                  {303, 105, 115},
                                  {12, 101, 111},
                                  {13, 102, 112},
                                  {14, 103, 113},
                                  {22, 104, 114},
                                  {23, 105, 115},
                                  {31, 100, 110}}));
    // Control 300 shows the same the other way round: it moves by 3 in template 2211 and stays
    // here.
    EXPECT_EQ(Nudged(2212, {12, 13, 14, 22, 23, 300}), (std::vector<Moved>{{12, 101, 111},
                                                                           {13, 102, 112},
                                                                           {14, 103, 113},
                                                                           {22, 104, 114},
                                                                           {23, 105, 115},
                                                                           {300, 100, 110}}));
    // Another template, and missing controls, change nothing.
    EXPECT_EQ(Nudged(2200, {12, 31}), (std::vector<Moved>{{12, 100, 110}, {31, 100, 110}}));
    EXPECT_TRUE(Nudged(2210, {}).empty());
}

TEST_F(QuerySavePromptNudge, TheFlatLookLeavesTheTemplatesAsTheyAre) {
    GraphicsSettings().threeDLook = false;
    // These controls all move in the test above, so their unchanged edges come from the look and
    // not from a missing entry.
    EXPECT_EQ(Nudged(2210, {31, 32, 12}),
              (std::vector<Moved>{{31, 100, 110}, {32, 100, 110}, {12, 100, 110}}));
    EXPECT_EQ(Nudged(2211, {302}), (std::vector<Moved>{{302, 100, 110}}));
}
