// Pictures of lists, picture controls and scroll bar controls on the
// headless display against the references in reference/, in both looks:
// a single-selection list with the focus, a multiple-selection list with
// selection marks, a list of columns (one right-aligned) with icon cells, a
// headed list;
// pictures stretched and at their natural size with scroll bars, a portable
// colour bitmap (kind 5); a horizontal and a vertical scroll bar control.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "fields/list_field_base.h"
#include "fields/picture_control.h"
#include "fields/scroll_bar_control.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "platform/modules/modules.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/picture_block.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/picture_blocks.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// A list whose lines are cells: narrow tab stops and icons.
class ColumnList : public ListFieldBase {
public:
    using ListFieldBase::ListFieldBase;
    // Sets the flag inherited from the list base. The fixture's member of the same name is
    // something else, a pointer to this list.
    void UseColumns() { m_columns = 1; }
};

// Each test builds one window with Lists or Pictures, giving the look as a flag, and then calls
// Expect with the name of the reference. The builders show the window before they set selections
// and positions, so Expect has to paint everything again.
class ListScreens : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        BuildCharacterSets();
        m_resources.emplace();
        ASSERT_NE(m_resources->Module(), nullptr);
    }
    void TearDown() override {
        // The resources go last, the reverse of SetUp, so they are still loaded while the base
        // class tears down.
        NativeWindowTest::TearDown();
        m_resources.reset();
    }
    void MakeWindow(bool threeD, Rect rect) {
        // The look is a shared setting, so every window sets it outright and does not depend on
        // what an earlier test used.
        GraphicsSettings().threeDLook = threeD;
        content = new ContainerObject(1);
        content->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        window = new NativeWindow(content, rect, native_test::DocumentKind, true);
    }
    static void Fill(ListFieldBase* list, const std::vector<std::string>& texts) {
        for (const std::string& text : texts)
            list->InsertLine(0, String255(text.c_str()), 0);
    }
    void Show() {
        content->Realise();
        // The comparison reads the screen, where a window lying in front would be part of the
        // picture.
        window->BringToFront(true);
        Pump();
    }
    void Expect(const char* name) {
        // Some state is set by plain assignment, such as the focus flag, and repaints nothing by
        // itself. Invalidating the content and pumping brings it to the screen before the
        // comparison.
        content->Invalidate(true, true);
        Pump();
        RECT frame{};
        // Gives the whole window with its frame and caption, in screen coordinates, so these are
        // compared too.
        GetWindowRect(window->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }

    void Lists(bool threeD) {
        MakeWindow(threeD, Rect::Make(10, 10, 560, 250));
        const std::vector<std::string> towns = {"Bath", "Bristol", "Carlisle", "Exeter", "Leeds", "Norwich"};
        auto* single = new ListFieldBase(1, content, Rect::Make(10, 10, 130, 100));
        Fill(single, towns);
        auto* multiple = new ListFieldBase(2, content, Rect::Make(140, 10, 260, 100));
        multiple->SetMultipleSelection(true);
        multiple->SetSelectionMarks(true);
        Fill(multiple, towns);
        auto* columns = new ColumnList(3, content, Rect::Make(270, 10, 530, 100));
        m_columns = columns;
        columns->UseColumns();
        // A hex escape takes in every hex digit that follows, so the literals are split where the
        // next text starts with one: "\x0a" before "Alder", "\x48" before "Bath", "\x01" before
        // the amounts. An octal escape ends after three digits, so "\004340" is the byte 4 and the
        // text 340. No byte may be zero, since Fill passes the text on as a C string.
        Fill(columns, {std::string("\004340\t\x0aHarbour Supplies\t\x48Leeds\t\x70\x01"
                                   "120.50"),
                       std::string("\004380\t\x0a"
                                   "Alder & Sons\t\x48"
                                   "Bath\t\x70\x01"
                                   "8.00"),
                       std::string("\t\x0aGranite Tools\t\x48York\t\x70\x01"
                                   "1,024.75")});
        auto* headed = new HeadedListField(4, content, Rect::Make(10, 110, 260, 200));
        headed->SetHeading(String255("Customer"));
        headed->SetBoldHeading(true);
        Fill(headed, {"Harbour Supplies", "Northwind Traders", "Cedar Print Works"});
        Show();
        single->ScrollToLine(3, false, true);
        multiple->SetLineSelected(2, true);
        multiple->SetLineSelected(4, true);
        columns->ScrollToLine(3, false, true);
        headed->ScrollToLine(2, false, true);
        // Only the flag is set, so the list is drawn as focused without the focus being moved to
        // it.
        single->m_focused = 1;
    }

    void Pictures(bool threeD) {
        MakeWindow(threeD, Rect::Make(10, 10, 560, 250));
        auto* stretched = new PictureControl(1, content, Rect::Make(10, 10, 130, 70));
        auto* natural = new PictureControl(2, content, Rect::Make(140, 10, 260, 100));
        // Only this control gets scroll bars. Its picture of 200 by 150 is larger than its 120 by
        // 90 rectangle, whereas the 40 by 20 picture of the stretched one is enlarged to about
        // three times its size.
        natural->m_horizontalScrollBar = natural->m_verticalScrollBar = 1;
        auto* portable = new PictureControl(3, content, Rect::Make(270, 10, 390, 70));
        std::vector<uint8_t> dib = picture_blocks::Dib(40, 20, 24);
        ASSERT_TRUE(stretched->SetTextBytes(dib.data(), static_cast<int32_t>(dib.size()), false));
        std::vector<uint8_t> large = picture_blocks::Dib(200, 150, 8);
        ASSERT_TRUE(natural->SetTextBytes(large.data(), static_cast<int32_t>(large.size()), false));
        MemoryBlock five;
        std::vector<uint8_t> one = picture_blocks::Dib(30, 12, 1);
        // The conversion takes the block without its first 16 bytes. Pointer and length move
        // together; otherwise it would read past the end of the vector.
        ASSERT_TRUE(PictureBlock::ToPortableBitmap(one.data() + 16, one.size() - 16, five));
        ASSERT_TRUE(portable->SetTextBytes(five.Data(), five.Length(), false));
        auto* horizontal = new ScrollBarControl(4, content, Rect::Make(10, 120, 260, 136));
        horizontal->SetRange(0, 50);
        auto* vertical = new ScrollBarControl(5, content, Rect::Make(270, 90, 286, 200));
        vertical->SetRange(0, 50);
        Show();
        // In a range of 0 to 50 these positions lie at two fifths and four fifths, so neither
        // thumb stands at an end.
        horizontal->SetPosition(20);
        vertical->SetPosition(40);
    }

    // Optional, so that the resources are loaded in SetUp and released in TearDown instead of
    // living as long as the fixture object.
    std::optional<test_support::ResourceLibraryScope> m_resources;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
    // Kept by Lists for the test that looks at the icon's pixels.
    ColumnList* m_columns = nullptr;
};

TEST_F(ListScreens, ListsInTheThreeDLook) {
    Lists(true);
    Expect("lists_3d");
    // The icon cell of the second line shows its icon in the list's window.
    Rect inner{};
    m_columns->GetInnerRectDirect(inner);
    HDC dc = GetDC(window->m_window);
    int dark = 0;
    int16_t top = static_cast<int16_t>(inner.top + m_columns->LineHeight());
    // Looks at 16 by 12 pixels, 192 in all, and counts the black ones. A pixel that cannot be read
    // comes back with all bits set and is white after the mask, so it never counts as dark.
    for (int16_t y = top; y < top + 12; ++y)
        for (int16_t x = inner.left; x < inner.left + 16; ++x)
            dark += (GetPixel(dc, x, y) & 0xFFFFFF) == 0;
    ReleaseDC(window->m_window, dc);
    EXPECT_GT(dark, 4);
}

TEST_F(ListScreens, ListsInTheClassicLook) {
    // The same lists and selections as in the other look, so the two references differ by the look
    // alone.
    Lists(false);
    Expect("lists_classic");
}

TEST_F(ListScreens, PicturesAndScrollBarsInTheThreeDLook) {
    Pictures(true);
    Expect("pictures_3d");
}

TEST_F(ListScreens, PicturesAndScrollBarsInTheClassicLook) {
    Pictures(false);
    Expect("pictures_classic");
}

} // namespace
