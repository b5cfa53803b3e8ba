// Pictures of the combo controls and the pop-up faces on the headless
// display against the references in reference/, in both looks: combos
// closed (showing the chosen line, focused, and typed), dropped down and
// dropped up; pop-up menu and pop-up list faces (plain, marked, dimmed) and
// a list carrying the pop-up marker.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/resource_text.h"
#include "fields/combo_control.h"
#include "fields/combo_parts.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"
#include "fields/template_fields.h"
#include "platform/modules/modules.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/popup_menu_button.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

// As many lines as a dropped list shows.
const char* const Fruit[] = {"Apples", "Bananas", "Cherries", "Dates", "Elderberries"};

class ListScreensCombo : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        m_resources.emplace();
        ASSERT_NE(m_resources->Module(), nullptr);
    }
    void TearDown() override {
        NativeWindowTest::TearDown();
        m_resources.reset();
    }
    void MakeWindow(bool threeD) {
        GraphicsSettings().threeDLook = threeD;
        content = new ContainerObject(1);
        content->m_port.m_backColour = threeD ? 0xFF00000F : 0xC0C0C0;
        window = new NativeWindow(content, Rect::Make(10, 10, 530, 330), native_test::DocumentKind, true);
    }
    ComboBoxField* Combo(Rect rect, int16_t entryKind, int32_t line) {
        auto* combo = new ComboBoxField(1, content, rect, entryKind, false);
        for (const char* text : Fruit)
            combo->ListPart()->InsertLine(0, String255(text), 0);
        if (line > 0) {
            combo->ListPart()->SetCurrentLine(line, true);
            combo->CopyChoice(true);
        }
        return combo;
    }
    PopupListControl* PopupList(Rect rect, int32_t line) {
        auto* list = new PopupListControl(2, content, rect);
        for (const char* text : Fruit) {
            String255 counted(text);
            list->GetList().InsertLine(0, &counted, 0);
        }
        list->GetList().SetCurrentLine(line);
        return list;
    }
    // Every combo and face of the look.
    void Scene() {
        // Closed: a chosen line, the same focused, a typed entry.
        Combo(Rect::Make(10, 10, 170, 10), 0, 2);
        ComboBoxField* focused = Combo(Rect::Make(10, 40, 170, 40), 0, 3);
        Combo(Rect::Make(10, 70, 170, 70), 1, 5);
        // Dropped down, and dropped up from the bottom of the window.
        ComboBoxField* down = Combo(Rect::Make(190, 10, 350, 10), 0, 2);
        ComboBoxField* up = Combo(Rect::Make(190, 270, 350, 270), 1, 4);
        // Pop-up faces: a menu's title, a list's current line, a marked
        // line of a multiple-selection list, a dimmed face.
        auto* menuFace = new PopupMenuControl(3, content, Rect::Make(370, 10, 500, 30));
        MenuRef menu;
        menu.Adopt(InstalledMenus().Create(0, 5100, String255("&Colours"), 0));
        menuFace->SetMenu(menu);
        PopupList(Rect::Make(370, 40, 500, 60), 2);
        PopupListControl* marked = PopupList(Rect::Make(370, 70, 500, 90), 3);
        marked->SetMultipleSelection(true);
        marked->GetList().SetLineFlag(3, true, 0);
        PopupListControl* dimmed = PopupList(Rect::Make(370, 100, 500, 120), 4);
        dimmed->SetDisabled(true);
        // A list with the marker on its vertical bar.
        auto* list = new ListFieldBase(4, content, Rect::Make(10, 120, 170, 170));
        for (const char* text : Fruit)
            list->InsertLine(0, String255(text), 0);
        list->SetPopupMenuButton(list, 'v');
        content->Realise();
        window->BringToFront(true);
        Pump();
        focused->OnFocusGained(false);
        down->SetDropped(true);
        up->SetDropped(true);
        ASSERT_TRUE(up->DroppedUpwards());
        ASSERT_FALSE(down->DroppedUpwards());
        content->Invalidate(true, true);
        Pump();
    }
    void Expect(const char* name) {
        RECT frame{};
        GetWindowRect(window->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }

    std::optional<test_support::ResourceLibraryScope> m_resources;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(ListScreensCombo, CombosAndPopUpFacesInTheThreeDLook) {
    MakeWindow(true);
    Scene();
    Expect("combos_popups_3d");
}

TEST_F(ListScreensCombo, CombosAndPopUpFacesInTheClassicLook) {
    MakeWindow(false);
    Scene();
    Expect("combos_popups_classic");
}

} // namespace
