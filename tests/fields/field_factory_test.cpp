// The field factory over window classes made in a real library file: every
// kind 0 to 16 built as its class (or nothing), radio groups, the entry
// field's lines and scroll bars, the press area, objects inside a
// repeating-row field, labels with a bracketed part, and the maxima of a
// whole window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "fields/button_fields.h"
#include "fields/combo_fields.h"
#include "fields/entry_field.h"
#include "fields/field_factory.h"
#include "fields/font_scaling.h"
#include "fields/list_fields.h"
#include "fields/picture_field.h"
#include "fields/popup_menu_field.h"
#include "fields/repeating_row_field.h"
#include "library/manage/style_value.h"
#include "platform/draw/system_metrics.h"
#include "shell/app/startup.h"
#include "tests/fields/field_test_window.h"
#include "tests/fields/window_class_fields_fixture.h"
#include "tests/library/library_fixture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_builder.h"

namespace {

using field_test::TestFieldWindow;
using test_support::WindowClassBuilder;

// Puts objects of chosen kinds into a window class and checks what the field factory makes of
// them: the class, style, lines, bars, label and font size. A test adds an object with the
// builder, whose setters act on the object added last. Build then seeks the shared iterator to one
// index and runs the factory there, while BuildAll runs it over the whole class and fills the
// three maxima. Build leaves the iterator on its object, and several checks read the record from
// there. The factory also remembers a radio group between calls, so the order of building matters.
class FieldFactoryTest : public field_test::WindowClassFieldsTest {
protected:
    FieldFactoryTest() : WindowClassFieldsTest("Form") {}
    static VariableReference Variable(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    // Builds the object at the index into the window.
    VisualObject* Build(int16_t index, bool reset = false, Rect* outRect = nullptr) {
        ClassObjectIterator& it = builder->Iterator();
        it.SetOwnerObject(static_cast<VisualObject*>(window));
        EXPECT_TRUE(it.SeekIndex(index));
        // The factory answers twice, by its result and by the object it sets, and the two must
        // agree. Starting from null lets a kind that builds nothing come back as null.
        VisualObject* object = nullptr;
        bool built = TheFieldFactory().CreateField(it, owner, object, reset, 0, 0, outRect);
        EXPECT_EQ(built, object != nullptr);
        return object;
    }
    void BuildAll() {
        TheFieldFactory().CreateAllFields(builder->Iterator(), owner, *window, maxRight, maxBottom, maxIdent);
    }
    // Null asks for the first child and each child leads to the next until null ends the walk, so
    // the vector keeps the window's own child order.
    std::vector<VisualObject*> Children() const {
        std::vector<VisualObject*> children;
        for (VisualObject* child = window->NextChild(nullptr); child != nullptr;
             child = window->NextChild(child))
            children.push_back(child);
        return children;
    }

    // Filled by BuildAll only; Build for a single object leaves them at 0.
    int16_t maxRight = 0, maxBottom = 0, maxIdent = 0;
};

// A derived class also passes and a null object fails. Is<VisualObject> therefore accepts any
// built field, and for kind 10 it is the kind code that tells the difference.
template <class T> bool Is(VisualObject* object) {
    return dynamic_cast<T*>(object) != nullptr;
}

TEST_F(FieldFactoryTest, EveryKindIsBuiltAsItsClass) {
    struct Case {
        int16_t kind;
        int32_t icon;
        bool (*is)(VisualObject*);
        int32_t kindCode; // 0: nothing built
    };
    // Class and kind code are both checked because codes are shared: 1026 covers check boxes,
    // radio buttons and push buttons, and 1038 their icon forms. Kind 4 stays a plain
    // PushButtonField with code 1026 even when it has an icon.
    const Case cases[] = {
        {0, 0, Is<EntryField>, 1025},
        {1, 0, Is<CheckBoxField>, 1026},
        {1, 7, Is<IconCheckBoxField>, 1038},
        {2, 0, Is<RadioButtonField>, 1026},
        {2, 7, Is<IconRadioButtonField>, 1038},
        {3, 0, Is<PushButtonField>, 1026},
        {3, 7, Is<IconPushButtonField>, 1038},
        {4, 0, Is<PushButtonField>, 1026},
        {4, 7, Is<PushButtonField>, 1026},
        {5, 0, Is<ListBoxField>, 1027},
        {6, 0, Is<PictureField>, 1029},
        {7, 0, Is<PopupMenuField>, 1031},
        {8, 0, Is<ComboBoxField>, 1030},
        {9, 0, Is<PopupListField>, 1033},
        {10, 0, Is<VisualObject>, 10},
        {11, 0, Is<EntryComboBoxField>, 1034},
        {12, 0, Is<RepeatingRowField>, 1035},
        {13, 0, nullptr, 0},
        {14, 0, nullptr, 0},
        {15, 0, nullptr, 0},
        {16, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.icon != 0 ? " icon" : ""));
        int16_t index = builder->Add(c.kind, 10, 10, 120, 20);
        if (c.icon != 0)
            builder->Icon(0, c.icon);
        VisualObject* object = Build(index);
        // These rows have a null check function, so the loop must move on before the call through
        // c.is below.
        if (c.kindCode == 0) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(c.is(object));
        EXPECT_EQ(object->m_kindCode, c.kindCode);
        // Build left the iterator on this object, so its ident can be compared without seeking
        // again.
        EXPECT_EQ(object->m_fieldId, builder->Iterator().CurrentFieldIdent());
        EXPECT_EQ(object->m_parent, window);
    }
    // The press area is a push button of style 4, icon or not.
    builder->Add(4, 10, 10, 120, 20);
    builder->Icon(0, 7);
    auto* press = dynamic_cast<PushButtonField*>(Build(builder->Iterator().CurrentIndex()));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->Style(), 4);
}

TEST_F(FieldFactoryTest, RadioButtonsOfOneVariableInARowFormOneGroup) {
    struct Step {
        int16_t kind;
        int16_t variable;
        bool startsGroup;
    };
    // A group starts when the variable changes or another kind comes between. The fourth step
    // starts a new group on variable 1 because the check box before it broke the run, though that
    // box has the same variable. The fifth changes to variable 2, the sixth continues it, and the
    // entry field makes the last one start again.
    const Step steps[] = {{2, 1, true}, {2, 1, false}, {1, 1, false}, {2, 1, true},
                          {2, 2, true}, {2, 2, false}, {0, 0, false}, {2, 2, true}};
    bool first = true;
    for (const Step& step : steps) {
        int16_t index = builder->Add(step.kind, 10, 10, 120, 20);
        if (step.variable != 0) {
            VariableReference variable = Variable(step.variable);
            builder->Variable(variable);
        }
        // Only the first build passes reset; the later ones depend on the group the factory
        // remembers from the step before. Steps that are not radio buttons must be built too,
        // since they end a run, but their startsGroup value is not checked.
        VisualObject* object = Build(index, first);
        first = false;
        if (auto* radio = dynamic_cast<RadioButtonField*>(object)) {
            EXPECT_EQ(radio->IsGroupStart(), step.startsGroup) << index;
        }
    }
}

TEST_F(FieldFactoryTest, AnEntryFieldsLinesAndBars) {
    // A fixed bar thickness makes the pixel heights in the table below independent of the screen.
    ScreenValuesOfObjects().scrollBar = 16;
    int16_t probe = builder->Add(0, 10, 10, 120, 30);
    builder->Column(ObjectColumnSubKind, 3);
    auto* field = static_cast<EntryField*>(Build(probe));
    ASSERT_NE(field, nullptr);
    int16_t line = window->m_port.LineHeight(field->m_port.m_font);
    // The stored height that gives a pixel height.
    Rect probeRect;
    builder->Iterator().GetRectangle(probeRect);
    // The probe was stored 30 high, so whatever its rectangle has beyond 30 is frame. Taking that
    // off a wanted pixel height gives the height to store.
    const int16_t frame = static_cast<int16_t>(probeRect.bottom - probeRect.top - 30);
    struct Case {
        int16_t height;
        int32_t subKind;
        bool multiLine, horizontalBar, verticalBar, horizontallyScrollable;
    };
    // The first two rows sit on either side of the limit. With a line of 13 pixels, a height of 41
    // leaves 25 beside the bar, too little for two lines, while 42 leaves 26 and the field becomes
    // multi-line.
    const std::vector<Case> cases = {
        // 30 pixels with a 16-pixel bar leave 14: one line unless 2 lines fit.
        {static_cast<int16_t>(16 + 2 * line - 1), 3, false, true, false, true},
        {static_cast<int16_t>(16 + 2 * line), 3, true, true, false, true},
        // A bar as thick as the field is dropped.
        {16, 3, false, false, false, false},
        // Line counts: one line scrolls sideways in place of a bar.
        {-1, 2, false, false, false, true},
        {-1, 3, false, false, false, true},
        {-3, 2, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.subKind));
        // Negative heights are line counts, not pixels, so they are stored without the frame
        // correction.
        int16_t index = builder->Add(0, 10, 10, 120, c.height > 0 ? c.height - frame : c.height);
        builder->Column(ObjectColumnSubKind, c.subKind);
        auto* entry = static_cast<EntryField*>(Build(index));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->IsMultiLine(), c.multiLine);
        EXPECT_EQ(entry->m_horizontalScrollBar != 0, c.horizontalBar);
        EXPECT_EQ(entry->m_verticalScrollBar != 0, c.verticalBar);
        EXPECT_EQ(entry->m_horizontalScrollable != 0, c.horizontallyScrollable);
        EXPECT_EQ(entry->m_verticalScrollable != 0, c.multiLine);
        EXPECT_TRUE(entry->m_framed);
    }
    // Puts the default screen values back, undoing the 16-pixel bar set at the start.
    ScreenValuesOfObjects() = ObjectScreenValues();
}

TEST_F(FieldFactoryTest, AnObjectInsideARepeatingRowFieldIsNotBuiltAtTopLevel) {
    int16_t list = builder->Add(5, 10, 10, 120, 60);
    builder->Column(ObjectColumnContainer, 7);
    int16_t rows = builder->Add(12, 10, 80, 120, 60);
    builder->Column(ObjectColumnContainer, 7);
    Rect rect;
    // Both objects carry container number 7, but with an out rectangle only the list is refused;
    // the repeating-row field itself is built.
    EXPECT_EQ(Build(list, false, &rect), nullptr);
    EXPECT_NE(Build(rows, false, &rect), nullptr);
    // A stored top of 80 is pixel 81, because the stored origin 0 is pixel 1.
    EXPECT_EQ(rect.top, 81);
    // Without an out rectangle the child is built (its container does so).
    EXPECT_NE(Build(list), nullptr);
}

TEST_F(FieldFactoryTest, ALabelWithABracketedPartKeepsItsTokenBytes) {
    int16_t plain = builder->Add(3, 10, 10, 120, 20);
    builder->TypedText(14, "OK");
    int16_t bracketed = builder->Add(3, 10, 40, 120, 20);
    builder->TypedText(14, "Total [1+2]");
    auto* first = static_cast<PushButtonField*>(Build(plain));
    // The bracketed label is built last on purpose: the iterator then stands on its record, and
    // GetObjectText below returns the stored bytes to compare with the binding.
    auto* second = static_cast<PushButtonField*>(Build(bracketed));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->Binding().Calculation().IsEmpty());
    ASSERT_FALSE(second->Binding().Calculation().IsEmpty());
    uint8_t kind = 0;
    const uint8_t* stored = nullptr;
    int32_t length = 0;
    builder->Iterator().GetObjectText(kind, stored, length);
    const MemoryBlock& bytes = second->Binding().Calculation().bytes;
    EXPECT_EQ(std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Length()),
              std::vector<uint8_t>(stored, stored + length));
    String255 label;
    first->GetText(label);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.Text()), label.Length()), "OK");
    // The binding holds the tokens, and the text is worked out from them when asked for: [1+2]
    // gives 3 and the words before it stay.
    second->GetText(label);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.Text()), label.Length()), "Total 3");
}

TEST_F(FieldFactoryTest, AWindowsChildrenComeInFieldOrderAndTheMaximaAreOfBuiltFields) {
    builder->Add(0, 10, 10, 100, 20);
    builder->Add(16, 400, 400, 100, 20); // a kind that builds nothing
    builder->Add(3, 200, 10, 60, 20);
    builder->Add(5, 10, 100, 150, 80);
    builder->Add(13, 500, 500, 10, 10);
    BuildAll();
    std::vector<VisualObject*> children = Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_TRUE(Is<EntryField>(children[0]));
    EXPECT_TRUE(Is<PushButtonField>(children[1]));
    EXPECT_TRUE(Is<ListBoxField>(children[2]));
    Rect list;
    // Object indexes count from 1, so 4 is the list box, the fourth object added. Its bottom is
    // read from the record because a list's frame can enlarge the rectangle.
    builder->Iterator().SeekIndex(4);
    builder->Iterator().GetRectangle(list);
    // The push button reaches furthest right: 200 + 60, plus 1 for the pixel origin. The objects
    // at 400 and 500 build nothing and must not count.
    EXPECT_EQ(maxRight, 261);
    EXPECT_EQ(maxBottom, list.bottom);
    EXPECT_EQ(maxIdent, children[2]->m_fieldId);
}

TEST_F(FieldFactoryTest, AnEntryFieldCarriesTheBorderSettingOfItsRecord) {
    // A single line drops a wanted bar, so its present bars no longer tell
    // the record's setting.
    struct Case {
        int16_t height;
        int32_t subKind;
    };
    // The one-line rows go through every setting from 0 to 4. With -1 and 3, for example, the
    // field has no horizontal bar, yet the setting must still read 3.
    const Case cases[] = {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}, {-1, 4}, {-3, 2}, {-3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.subKind));
        int16_t index = builder->Add(0, 10, 10, 120, c.height);
        builder->Column(ObjectColumnSubKind, c.subKind);
        auto* entry = static_cast<EntryField*>(Build(index));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ClassBorderSetting(), c.subKind);
    }
}

TEST_F(FieldFactoryTest, APictureIsDrawnAtNaturalSizeOnlyWithItsOption) {
    int16_t fitted = builder->Add(6, 10, 10, 100, 80);
    int16_t natural = builder->Add(6, 120, 10, 100, 80);
    // Applies to the object added last, so the first picture stays without the option.
    builder->Options({FieldOptionPictureNaturalSize});
    auto* first = dynamic_cast<PictureField*>(Build(fitted));
    auto* second = dynamic_cast<PictureField*>(Build(natural));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->IsNaturalSize());
    EXPECT_TRUE(second->IsNaturalSize());
}

TEST_F(FieldFactoryTest, TheProgramsEndForgetsTheRememberedRadioGroup) {
    int16_t index = builder->Add(2, 10, 10, 120, 20);
    VariableReference variable = Variable(1);
    builder->Variable(variable);
    // Building a radio button makes the factory remember its variable. The assertion after it
    // makes sure there is something to forget.
    ASSERT_NE(Build(index, true), nullptr);
    ASSERT_FALSE(TheFieldFactory().RadioGroup().IsUnset());
    // The clean-up frees the program's globals: it runs in a child.
    EXPECT_EXIT(
        {
            FinalCleanup();
            std::_Exit(TheFieldFactory().RadioGroup().IsUnset() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(FieldFactoryTest, FontsScaleToTheDesktopOnlyWhenTheLibraryAlsoScalesFonts) {
    const int32_t screen = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    ASSERT_GT(screen, 100);
    // Designed on a desktop a third as high as this one.
    FullValueCell design;
    // The division drops the remainder: a screen of 1000 stores 333, so the ratio is slightly
    // above 3. The expected size below divides by the same whole number for that reason.
    design.SetInteger(screen / 3);
    m_library->SetSetting(LibrarySettingDesignDesktopHeight, design, false);
    int16_t index = builder->Add(0, 10, 10, 120, -1);
    StyleValue font;
    // Reading the present style first keeps the members that are not set here.
    builder->Iterator().GetAppearance(StyleFontSizeStyle, font);
    font.kind = StyleFontSizeStyle;
    font.b = 10;
    builder->Iterator().SetAppearance(font);
    // Sets both switches and builds the same object again, so the two settings are all that
    // differs between calls. A field that is not built gives -1, which no expected size can equal.
    auto fontSize = [&](bool scaleClasses, bool scaleFonts) {
        m_library->SetCachedSettingByte(LibrarySettingScaleToDesktop, scaleClasses ? 1 : 0);
        m_library->SetCachedSettingByte(LibrarySettingScaleFonts, scaleFonts ? 1 : 0);
        VisualObject* field = Build(index);
        return field != nullptr ? static_cast<int32_t>(field->m_port.m_font.size) : -1;
    };
    const int32_t designed = fontSize(false, false);
    ASSERT_GT(designed, 0);
    const int32_t scaled = static_cast<int32_t>(designed * (static_cast<double>(screen) / (screen / 3)));
    // Either switch alone must leave the designed size as it is.
    EXPECT_EQ(fontSize(true, false), designed);
    EXPECT_EQ(fontSize(false, true), designed);
    EXPECT_EQ(fontSize(true, true), scaled);
    // Without this the test could pass on a size too small for the scaling to change it.
    EXPECT_GT(scaled, designed);
    m_library->SetCachedSettingByte(LibrarySettingScaleToDesktop, 0);
    m_library->SetCachedSettingByte(LibrarySettingScaleFonts, 0);
}

TEST(FontScaling, TheSizeFollowsTheDesktopsHeightRatio) {
    struct Case {
        int32_t size, desktop, design, scaled;
    };
    // Results are cut, not rounded: 10 * 768 / 600 is 12.8 and gives 12. A design height of 0
    // leaves the size alone, and the sign of the desktop height is ignored. The last two rows show
    // the limits: 0.125 is raised to 1 and 533 is held at 255.
    const Case cases[] = {{10, 1024, 0, 10},   {10, 768, 600, 12}, {12, 600, 768, 9},
                          {10, -768, 600, 12}, {1, 100, 800, 1},   {200, 1600, 600, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleFontSizeToDesktop(c.size, c.desktop, c.design), c.scaled)
            << c.size << " " << c.desktop << " " << c.design;
}

} // namespace
