/*
 * Drives the cursor shape state through SetCursorShape and checks both the current code and the
 * requests sent for display. The fixture installs a display callback that adds each request to a
 * shared list, and answers the help mode and document questions from two flags that the tests set.
 * State, list and flags are reset before each test, and the earlier services are put back after
 * it.
 */
#include "core/host/system_sources.h"
#include "core/text/cursor_shape.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<CursorRequest>& Shown() {
    static std::vector<CursorRequest> shown;
    return shown;
}

void Record(const CursorRequest& request) {
    Shown().push_back(request);
}

bool g_document = false;
bool g_helpMode = false;
bool Document() {
    return g_document;
}
bool HelpMode() {
    return g_helpMode;
}
bool Always() {
    return true;
}

class CursorShapes : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCursorShapeState();
        Shown().clear();
        g_document = false;
        g_helpMode = false;
        // A reference, so the assignments below change the shared services themselves. m_previous
        // was copied when the fixture was constructed and still holds the earlier ones.
        CursorSourceServices& cursor = SystemSources().cursor;
        cursor.display = Record;
        cursor.contextHelpMode = HelpMode;
        cursor.frontWindowIsDocument = Document;
        cursor.windowsVersion4Style = Always;
    }
    void TearDown() override {
        SystemSources().cursor = m_previous;
        ResetCursorShapeState();
    }

    // The core's own answers, put back after each test.
    const CursorSourceServices m_previous = SystemSources().cursor;
};

TEST_F(CursorShapes, WaitDoesNotReplaceTheBusyShape) {
    SetCursorShape(CursorCode::Busy);
    SetCursorShape(CursorCode::Wait);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Busy);
    // The refused Wait must not reach the display either, so only the request for Busy is listed.
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(Shown()[0].fromLibrary);
    EXPECT_EQ(Shown()[0].id, 3u);
}

TEST_F(CursorShapes, HoldKeepsTheHourglassUntilReleased) {
    SetCursorShape(CursorCode::Wait);
    SetCursorShape(CursorCode::ToggleHold);
    SetCursorShape(CursorCode::Arrow);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Wait);
    // The same code holds and releases. The arrow asked for during the hold was not taken, so the
    // test asks for it again.
    SetCursorShape(CursorCode::ToggleHold);
    SetCursorShape(CursorCode::Arrow);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
}

TEST_F(CursorShapes, SaveAndRestore) {
    SetCursorShape(CursorCode::Cross);
    SetCursorShape(CursorCode::Save);
    SetCursorShape(CursorCode::Wait);
    SetCursorShape(CursorCode::Restore);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Cross);
    // Cross, Wait and Restore each show a shape; Save only remembers one.
    ASSERT_EQ(Shown().size(), 3u);
    EXPECT_FALSE(Shown()[2].fromLibrary);
    EXPECT_EQ(Shown()[2].id, 32515u); // the cross
}

// The lock works only while a document window is in front, and even then Busy gets through.
TEST_F(CursorShapes, LockHoldsRequestsBackOverDocuments) {
    SetCursorLock(true);
    SetCursorShape(CursorCode::TextBeam); // not over a document
    EXPECT_EQ(CurrentCursorShape(), CursorCode::TextBeam);
    g_document = true;
    SetCursorShape(CursorCode::Cross);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::TextBeam);
    SetCursorShape(CursorCode::Busy); // always taken
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Busy);
    SetCursorLock(false);
    SetCursorShape(CursorCode::Cross);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Cross);
}

TEST_F(CursorShapes, ContextHelpAndTheShapeTable) {
    g_helpMode = true;
    SetCursorShape(CursorCode::Arrow);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Help);
    EXPECT_EQ(Shown().back().id, 32651u);

    CursorRequest request;
    ASSERT_TRUE(CursorRequestForCode(13, request));
    EXPECT_TRUE(request.fromLibrary);
    EXPECT_EQ(request.id, 8u);
    ASSERT_TRUE(CursorRequestForCode(20, request));
    EXPECT_EQ(request.id, 15u);
    EXPECT_FALSE(CursorRequestForCode(99, request));
    // Brings back the core's own answer for this one question, and help then comes from the
    // library instead of the system.
    SystemSources().cursor.windowsVersion4Style = m_previous.windowsVersion4Style;
    ASSERT_TRUE(CursorRequestForCode(CursorCode::Help, request));
    EXPECT_TRUE(request.fromLibrary);
    EXPECT_EQ(request.id, 7u);

    g_helpMode = false;
    // The earlier arrow request is cleared away, so an empty list proves that code 99 showed
    // nothing.
    Shown().clear();
    SetCursorShape(99); // recorded, nothing shown
    EXPECT_EQ(CurrentCursorShape(), 99);
    EXPECT_TRUE(Shown().empty());
}

} // namespace
