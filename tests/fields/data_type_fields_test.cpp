// The data type list (its drill-down entries, exclusions kept over a
// rebuild, typed search) and the data type chooser with its companion
// fields, on the headless display with the program's resource texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "fields/combo_parts.h"
#include "fields/data_type_fields.h"
#include "fields/text_edit_control.h"
#include "library/content/definition_reader.h"
#include "platform/modules/modules.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "tests/shell/native_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/container_object.h"

namespace {

using namespace platform;

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::vector<int> Edges(const Rect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

class DataTypeFields : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        BuildCharacterSets();
        m_resources.emplace();
        ASSERT_NE(m_resources->Module(), nullptr);
        GraphicsSettings().threeDLook = true;
        content = new ContainerObject(1);
        window = new NativeWindow(content, Rect::Make(10, 10, 610, 330), native_test::DocumentKind, true);
    }
    void TearDown() override {
        NativeWindowTest::TearDown();
        m_resources.reset();
    }
    // The lines the list shows.
    static std::vector<std::string> Lines(DataTypeList& list) {
        std::vector<std::string> lines;
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            String255 text;
            list.GetLineText(line, text);
            lines.push_back(Text(text));
        }
        return lines;
    }
    static int32_t EntryOf(DataTypeList& list, int32_t valueType, uint8_t subtype) {
        for (int32_t e = 1; e <= list.EntryCount(); ++e)
            if (list.Entry(e).valueType == valueType && list.Entry(e).subtype == subtype)
                return e;
        return 0;
    }
    static int32_t LevelZeroEntries(DataTypeList& list) {
        int32_t count = 0;
        for (int32_t e = 1; e <= list.EntryCount(); ++e)
            count += list.Entry(e).level == 0;
        return count;
    }

    std::optional<test_support::ResourceLibraryScope> m_resources;
    ContainerObject* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(DataTypeFields, TheListShowsTheTypesAndOpensOneTypesSubtypes) {
    auto* list = new DataTypeList(1, content, Rect::Make(10, 10, 300, 300), nullptr);
    // Every step of the data type walk is an entry.
    int32_t walked = 0;
    DefinitionFieldType type;
    type.valueType = TypeEmpty;
    bool produced = false;
    while (DefinitionReader::NextDataType(type, nullptr, produced))
        ++walked;
    EXPECT_EQ(list->EntryCount(), std::min(walked, 100));
    content->Realise();
    // First the types alone, a type with subtypes marked.
    std::vector<std::string> lines = Lines(*list);
    ASSERT_EQ(static_cast<int32_t>(lines.size()), LevelZeroEntries(*list));
    EXPECT_EQ(lines[0], "Character...");
    int32_t number = EntryOf(*list, TypeNumber, DataTypeList::NoSubtypeNamed);
    ASSERT_NE(number, 0);
    EXPECT_EQ(lines[static_cast<size_t>(list->Entry(number).line - 1)], "Number...");

    // A subtype shows its siblings and the types around, indented.
    int32_t twoPlaces = EntryOf(*list, TypeNumber, 2);
    ASSERT_NE(twoPlaces, 0);
    list->ShowEntries(twoPlaces);
    int32_t numberSubtypes = 0;
    for (int32_t e = number + 1; e <= list->EntryCount() && list->Entry(e).level == 1; ++e)
        ++numberSubtypes;
    lines = Lines(*list);
    EXPECT_EQ(static_cast<int32_t>(lines.size()), LevelZeroEntries(*list) + numberSubtypes);
    EXPECT_EQ(list->CurrentLine(), list->Entry(twoPlaces).line);
    EXPECT_EQ(lines[static_cast<size_t>(list->Entry(twoPlaces).line - 1)], "  Number 2dp");
    FieldType current;
    list->GetCurrentType(current);
    EXPECT_EQ(current.valueType, TypeNumber);
    EXPECT_EQ(current.subtype, 2);
    // A type's own entry names no subtype: the empty type.
    list->SelectType(FieldType{TypeDateTime, DataTypeList::NoSubtypeNamed, 0, 0});
    list->GetCurrentType(current);
    EXPECT_EQ(current.valueType, TypeEmpty);

    // A click on a type with subtypes is swallowed; Return opens them.
    list->ShowEntries(number);
    EventObject click(EventField, FieldEventClick, 0, list, nullptr);
    ActionResult result;
    list->HandleEvent(click, result);
    EXPECT_EQ(click.Value(), 0);
    EventObject open(EventField, FieldEventDoubleClick, 0, list, nullptr);
    ActionResult opened;
    list->HandleEvent(open, opened);
    EXPECT_NE(list->Entry(number + 1).line, 0);
}

TEST_F(DataTypeFields, ExcludedTypesStayOutOverARebuildUpToTwentyEntries) {
    auto* list = new DataTypeList(1, content, Rect::Make(10, 10, 300, 300), nullptr);
    content->Realise();
    int32_t shown = list->LineCount();
    list->ExcludeType(TypeNumber);
    // The number type goes with its subtypes; the lines behind it move up.
    EXPECT_EQ(list->LineCount(), shown - 1);
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        String255 text;
        list->GetLineText(line, text);
        EXPECT_NE(Text(text), "Number...");
    }
    int32_t boolean = EntryOf(*list, TypeBoolean, 0);
    String255 text;
    list->GetLineText(list->Entry(boolean).line, text);
    EXPECT_EQ(Text(text), "Boolean");
    // Booleans and dates too: more than 20 entries are excluded now; the
    // first 20 are remembered over a rebuild, the rest come back.
    list->ExcludeType(TypeBoolean);
    list->ExcludeType(TypeDateTime);
    std::vector<int32_t> excluded;
    for (int32_t e = 1; e <= list->EntryCount(); ++e)
        if (list->Entry(e).excluded)
            excluded.push_back(e);
    ASSERT_GT(excluded.size(), 20u);
    list->Notify(1, 0, 0);
    for (size_t n = 0; n < excluded.size(); ++n)
        EXPECT_EQ(list->Entry(excluded[n]).excluded, n < 20) << n;
    list->IncludeType(TypeNumber);
    EXPECT_FALSE(list->Entry(EntryOf(*list, TypeNumber, 2)).excluded);
}

TEST_F(DataTypeFields, TypingFindsAnEntryBelowTheShownOnes) {
    auto* list = new DataTypeList(1, content, Rect::Make(10, 10, 300, 300), nullptr);
    content->Realise();
    String255 first("NUMBER"), second("12");
    const CountedString* parts[] = {&first, &second};
    ActionResult result;
    ASSERT_TRUE(list->FindByTyping(parts, 2, false, false, result));
    FieldType current;
    list->GetCurrentType(current);
    EXPECT_EQ(current.valueType, TypeNumber);
    EXPECT_EQ(current.subtype, 12);
    // Nothing matches: no change.
    String255 none("NOTHING LIKE IT");
    const CountedString* missing[] = {&none};
    EXPECT_FALSE(list->FindByTyping(missing, 1, false, false, result));
}

TEST_F(DataTypeFields, TheChooserShowsTheCompanionOfTheChosenType) {
    auto* label = new TextEditControl(CompanionLabelIdent, content, Rect::Make(10, 40, 100, 60));
    new TextEditControl(601, content, Rect::Make(110, 40, 300, 60));
    auto* length = new TextEditControl(602, content, Rect::Make(110, 70, 300, 90));
    auto* chooser = new DataTypeChooser(600, 601, 602, content, Rect::Make(10, 10, 300, 30), nullptr);
    ASSERT_NE(chooser->SubtypeCombo(), nullptr);
    EXPECT_EQ(chooser->LengthField(), length);
    EXPECT_EQ(content->FindChild(601, false), chooser->SubtypeCombo());
    content->Realise();
    // The first type is Character: its length, 10000000 for length 0.
    EXPECT_EQ(chooser->CurrentCode(), 1);
    EXPECT_TRUE(length->IsVisible());
    EXPECT_FALSE(chooser->SubtypeCombo()->IsVisible());
    String255 text;
    length->GetText(text);
    EXPECT_EQ(Text(text), "10000000");
    label->GetText(text);
    String255 lengthLabel;
    LoadResourceText(TextLengthLabel, lengthLabel);
    EXPECT_EQ(Text(text), Text(lengthLabel));

    // Dates: the subtype combo with the fixed date kinds.
    chooser->SetType(FieldType{TypeDateTime, 1, 0, 0});
    EXPECT_EQ(chooser->CurrentCode(), 5);
    EXPECT_TRUE(chooser->SubtypeCombo()->IsVisible());
    EXPECT_FALSE(length->IsVisible());
    ListHandle& subtypes = chooser->SubtypeCombo()->ListPart()->GetLineList();
    ASSERT_EQ(subtypes.LineCount(), 4);
    subtypes.LineText(1, text);
    EXPECT_EQ(Text(text), "Short date 1900..1999");
    EXPECT_EQ(subtypes.CurrentLine(), 2);
    // A type with neither hides both.
    chooser->SetType(FieldType{TypeBoolean, 0, 0, 0});
    EXPECT_FALSE(chooser->SubtypeCombo()->IsVisible());
    EXPECT_FALSE(length->IsVisible());
    EXPECT_FALSE(label->IsVisible());

    // Each type comes back as it was set.
    struct Case {
        int32_t valueType;
        uint8_t subtype;
        int32_t length;
        int32_t code;
    } cases[] = {{TypeCharacter, 0, 12, 1}, {TypeCharacter, 1, 40, 2}, {TypeNumber, 2, 0, 3},
                 {TypeInteger, 0, 0, 3},    {TypeDateTime, 2, 0, 5},    {TypeBoolean, 0, 0, 4},
                 {TypeInteger2, 0, 0, 6},   {TypeBinary27, 0, 0, 7},    {TypeList, 0, 0, 8},
                 {TypeBinary, 0, 0, 9},     {TypeObject, 0, 0, 10},     {TypeVariableReference, 0, 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueType * 1000 + c.subtype);
        chooser->SetType(FieldType{c.valueType, c.subtype, c.length, 0});
        EXPECT_EQ(chooser->CurrentCode(), c.code);
        FieldType back;
        chooser->GetType(back);
        EXPECT_EQ(back.valueType, c.valueType);
        EXPECT_EQ(back.subtype, c.subtype);
        if (c.code <= 2) {
            EXPECT_EQ(back.length, c.length);
        }
    }

    // A removed type has no line; an added one comes at the end.
    int32_t count = chooser->ListPart()->GetLineList().LineCount();
    chooser->RemoveType(FieldType{TypeList, 0, 0, 0});
    EXPECT_EQ(chooser->ListPart()->GetLineList().LineCount(), count - 1);
    chooser->SetType(FieldType{TypeList, 0, 0, 0});
    EXPECT_EQ(chooser->CurrentCode(), 1);
    chooser->AddType(FieldType{TypeList, 0, 0, 0});
    EXPECT_EQ(chooser->ListPart()->GetLineList().LineCount(), count);
    chooser->SetType(FieldType{TypeList, 0, 0, 0});
    EXPECT_EQ(chooser->CurrentCode(), 8);
}

// The subtype field's frame style decides how its replacement's parts sit:
// in a three-dimensional frame of style 1 the frame takes 2 pixels on every
// side, the display part loses its own frame and lies inside, and the drop
// button gives up a pixel at the top, the bottom and the right, keeping its
// left; any other style leaves the parts where the combo put them.
TEST_F(DataTypeFields, TheSubtypeComboFitsItsPartsInsideAThreeDimensionalFrame) {
    struct Case {
        uint8_t frameStyle;
        bool fitted;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.frameStyle));
        auto* box = new ContainerObject(2);
        auto* old = new TextEditControl(601, box, Rect::Make(110, 40, 300, 62));
        old->m_threeDFrame = c.frameStyle;
        // The parts of a combo of the same place that nobody fitted.
        ComboBoxField plain(700, nullptr, Rect::Make(110, 40, 300, 62));
        Rect entry = plain.EntryPart()->m_requestedRect, button = plain.DropButton()->m_requestedRect;

        auto* chooser = new DataTypeChooser(600, 601, 602, box, Rect::Make(10, 10, 300, 30), nullptr);
        ComboBoxField* combo = chooser->SubtypeCombo();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->m_threeDFrame, c.frameStyle);
        Rect entryNow = combo->EntryPart()->m_requestedRect, buttonNow = combo->DropButton()->m_requestedRect;
        if (c.fitted) {
            EXPECT_EQ(combo->m_port.m_pen.width, 2);
            EXPECT_EQ(combo->m_port.m_pen.height, 2);
            entry.Inset(2, 2);
            EXPECT_EQ(combo->EntryPart()->m_framed, 0);
            button = Rect::Make(button.left, button.top + 1, button.right - 1, button.bottom - 1);
        }
        EXPECT_EQ(Edges(entryNow), Edges(entry));
        EXPECT_EQ(Edges(buttonNow), Edges(button));
        delete box;
    }
}

} // namespace
