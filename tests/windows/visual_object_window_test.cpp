// The window object in a window: what a realised object invalidates when
// its rectangle, colours, pen or font change, binding a window, deleting
// the object that owns one, and the state changes a window instance posts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "library/manage/open_libraries.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

using native_test::DocumentKind;

class VisualObjectWindow : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(20, 20, 320, 220), DocumentKind, true);
        window->BringToFront(true);
        Pump();
    }
    // A framed field of the window at 10, 10, 110, 60, realised.
    VisualObject* Field(int32_t kindCode) {
        auto* field = new VisualObject(kindCode);
        content->LinkChild(field, nullptr);
        field->m_framed = 1;
        field->SetRect(Rect::Make(10, 10, 110, 60));
        field->Realise();
        return field;
    }
    void Validate() { platform::ValidateRect(window->m_window, nullptr); }
    Region Update() const {
        Region update;
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        return update;
    }
    static Region Of(std::initializer_list<Rect> rects) {
        Region region;
        for (Rect rect : rects)
            region.Union(Region::FromRect(rect));
        return region;
    }
    static std::string Describe(const Region& region) {
        Rect bounds;
        region.GetBounds(bounds);
        return std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
               std::to_string(bounds.right) + "," + std::to_string(bounds.bottom);
    }

    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(VisualObjectWindow, BindingMakesTheObjectTheOwnerWithTheClientRectGrownByAPixel) {
    EXPECT_EQ(window->m_ownerObject, content);
    EXPECT_EQ(content->m_nativeWindow, window);
    EXPECT_EQ(content->m_port.m_window, window->m_window);
    platform::RECT client;
    platform::GetClientRect(window->m_window, &client);
    Rect rect;
    content->GetRect(rect);
    EXPECT_TRUE(rect.Equals(Rect::Make(-1, -1, client.right + 1, client.bottom + 1)));
}

TEST_F(VisualObjectWindow, ASetRectInvalidatesOldAndNewLessTheUnchangedInterior) {
    struct Case {
        const char* what;
        int32_t kindCode;
        Rect to;
        Region expected;
    };
    const Case cases[] = {
        // Wider by 20: the frame rings of both rectangles and what lies
        // between the old right edge and the new one; the interior both
        // show (11, 11, 109, 59) is left alone.
        {"wider", 0, Rect::Make(10, 10, 130, 60),
         Of({Rect::Make(10, 10, 130, 11), Rect::Make(10, 59, 130, 60), Rect::Make(10, 10, 11, 60),
             Rect::Make(109, 10, 130, 60)})},
        {"narrower", 0, Rect::Make(10, 10, 90, 60),
         Of({Rect::Make(10, 10, 110, 11), Rect::Make(10, 59, 110, 60), Rect::Make(10, 10, 11, 60),
             Rect::Make(89, 10, 110, 60)})},
        // A picture control repaints all of both.
        {"picture control", ObjectKindSubWindow, Rect::Make(10, 10, 130, 60),
         Of({Rect::Make(10, 10, 130, 60)})},
        // A moved top-left corner repaints all of both.
        {"moved", 0, Rect::Make(15, 12, 115, 62),
         Of({Rect::Make(10, 10, 110, 60), Rect::Make(15, 12, 115, 62)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisualObject* field = Field(c.kindCode);
        Validate();
        field->SetRect(c.to);
        Region update = Update();
        EXPECT_TRUE(update.Equals(c.expected)) << Describe(update);
        // The same rectangle again changes nothing.
        Validate();
        field->SetRect(c.to);
        EXPECT_TRUE(Update().IsEmpty());
        delete field;
    }
}

TEST_F(VisualObjectWindow, AnObjectThatIsNotRealisedOrNotShowingInvalidatesNothing) {
    auto* field = new VisualObject();
    content->LinkChild(field, nullptr);
    field->SetRect(Rect::Make(10, 10, 110, 60));
    Validate();
    field->SetRect(Rect::Make(10, 10, 200, 100));
    field->SetBackColour(0x123456, 0);
    EXPECT_TRUE(Update().IsEmpty());
    Rect rect;
    field->GetRect(rect);
    EXPECT_TRUE(rect.Equals(Rect::Make(10, 10, 200, 100)));
    // Realised but hidden.
    field->Realise();
    field->SetVisible(false, false);
    Validate();
    field->SetRect(Rect::Make(10, 10, 150, 60));
    EXPECT_TRUE(Update().IsEmpty());
}

TEST_F(VisualObjectWindow, AnUnchangedColourPenOrFontInvalidatesNothing) {
    VisualObject* field = Field(0);
    field->SetForeColour(0x102030, 1);
    field->SetBackColour(0x405060, 2);
    field->SetFrameColour(0x708090);
    field->SetTextColour(0x0A0B0C, true);
    PenSpec pen{};
    pen.SetSolid(1);
    field->SetFramePen(pen);
    FontSpec font{};
    FontSpec::Set(font, "Arial", 10, 0, 0, 0);
    field->SetFont(font, 1);
    Validate();
    // The same values again.
    field->SetForeColour(0x102030, 1);
    field->SetBackColour(0x405060, 2);
    field->SetFrameColour(0x708090);
    field->SetTextColour(0x0A0B0C, true);
    field->SetFramePen(pen);
    field->SetFont(font, 1);
    EXPECT_TRUE(Update().IsEmpty()) << Describe(Update());

    // A change repaints: a colour all of the object, a font its inside.
    field->SetBackColour(0x405061, 2);
    EXPECT_TRUE(Update().Equals(Of({Rect::Make(10, 10, 110, 60)}))) << Describe(Update());
    Validate();
    FontSpec larger = font;
    larger.size = 12;
    field->SetFont(larger, 1);
    EXPECT_TRUE(Update().Equals(Of({Rect::Make(11, 11, 109, 59)}))) << Describe(Update());
    Validate();
    // A text colour change repaints only when asked to.
    field->SetTextColour(0x0A0B0D, false);
    EXPECT_TRUE(Update().IsEmpty());
    // A wider pen realises the object again: its inside shrinks.
    pen.SetSolid(3);
    field->SetFramePen(pen);
    Rect inner;
    field->GetInnerRect(inner);
    EXPECT_TRUE(inner.Equals(Rect::Make(13, 13, 107, 57)));
}

TEST_F(VisualObjectWindow, DeletingTheObjectThatOwnsItsWindowDestroysTheWindow) {
    auto* own = new VisualObject();
    auto* ownWindow = new NativeWindow(own, Rect::Make(40, 40, 240, 140), DocumentKind, true);
    EXPECT_EQ(ownWindow->m_ownerObject, own);
    delete own;
    EXPECT_FALSE(NativeWindow::Exists(ownWindow));
    // A window that only shows an object it does not belong to stays.
    auto* shown = new VisualObject();
    auto* other = new NativeWindow(shown, Rect::Make(40, 40, 240, 140), DocumentKind, true);
    other->SetOwner(content, false);
    delete shown;
    EXPECT_TRUE(NativeWindow::Exists(other));
    EXPECT_EQ(other->m_content, nullptr);
    EXPECT_EQ(other->m_ownerObject, content);
}

// A window instance of a class of a library.
class FakeWindowInstance : public VisualObject {
public:
    explicit FakeWindowInstance(int32_t kindCode, Library* library)
        : VisualObject(kindCode), m_library(library) {}
    void GetClassAddress(ClassAddress& out) const override {
        out.library = m_library;
        out.item = 1;
    }

private:
    Library* m_library;
};

class VisualObjectFieldState : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        previous = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMethods, &methods);
        library = CreateLibrary();
        AppendOpenLibrary(library);
    }
    void TearDown() override {
        methods.DeleteAll();
        SetQueueEntry(QueueEntryMethods, previous);
        UnlinkOpenLibrary(library);
        LibraryTest::TearDown();
    }
    // The commands the method queue holds, in order.
    std::vector<int32_t> Commands() const {
        std::vector<int32_t> commands;
        for (PendingAction* a = methods.Front(); a != nullptr; a = a->Next())
            commands.push_back(a->Kind() == PendingActionCommand ? static_cast<CommandAction*>(a)->Command()
                                                                 : -1);
        return commands;
    }

    ActionQueue methods;
    ActionQueue* previous = nullptr;
    LibraryFile* library = nullptr;
};

TEST_F(VisualObjectFieldState, AWindowInstanceWhoseLibraryAsksForThemPostsTheStateCommand) {
    NativeWindow window; // a bare wrapper
    FakeWindowInstance instance(ObjectKindWindowInstance, library);
    window.m_ownerObject = &instance;
    VisualObject field;
    field.m_nativeWindow = &window;
    EXPECT_EQ(field.OwningLibrary(nullptr), library);

    // Setting 11 off: nothing is posted.
    library->SetCachedSettingByte(LibrarySettingFieldStateEvents, 0);
    field.SetDisabled(true);
    field.SetVisible(false, false);
    EXPECT_TRUE(Commands().empty());

    library->SetCachedSettingByte(LibrarySettingFieldStateEvents, 1);
    field.SetDisabled(false);
    EXPECT_EQ(Commands(), std::vector<int32_t>{CommandFieldStateChanged});
    field.SetVisible(true, false);
    EXPECT_EQ(Commands(), (std::vector<int32_t>{CommandFieldStateChanged, CommandFieldStateChanged}));
    EXPECT_TRUE(field.IsVisible());
    EXPECT_FALSE(field.IsDisabled());

    // An owner that is not a window instance posts nothing.
    methods.DeleteAll();
    FakeWindowInstance dialog(DialogWindowKind, library);
    window.m_ownerObject = &dialog;
    EXPECT_EQ(field.OwningLibrary(nullptr), nullptr);
    field.SetDisabled(true);
    EXPECT_TRUE(Commands().empty());
    window.m_ownerObject = nullptr;
    field.m_nativeWindow = nullptr;
}

} // namespace
