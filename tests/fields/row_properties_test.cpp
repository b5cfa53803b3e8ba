// Row properties of a repeating-row field built from a class in a real
// library, over a list of lines: what each property accepts and stores,
// reading back, data kept in column 2, clearing, lines inserted into the
// field's list, the row changes gathered into one event, and the overrides
// applied to a field or a class object and undone again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/memory/scoped_value.h"
#include "core/values/input_mask.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/button_fields.h"
#include "fields/entry_field.h"
#include "fields/row_properties.h"
#include "library/manage/style_value.h"
#include "shell/drawing/geometry.h"
#include "shell/native_windows/event_object.h"
#include "tests/fields/repeating_row_fixture.h"

namespace {

using repeating_row_test::BothBands;
using repeating_row_test::SampleLayout;
using repeating_row_test::Show;

// The class indexes of the three row-band entry fields.
constexpr int16_t FirstCell = 4;
constexpr int16_t SecondCell = 5;
constexpr int16_t ThirdCell = 6;

class RowPropertiesTest : public repeating_row_test::RowOverridesTest {
protected:
    void SetUp() override {
        RowOverridesTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(rows->LineCount(), 5);
    }
    std::string GetText(int16_t object, int32_t line, int32_t property) {
        FullValueCell value;
        if (!rows->GetRowProperty(object, line, property, value))
            return "<none>";
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    // The stored record's value (-1 without one).
    int32_t Stored(int16_t object, int32_t line, int32_t property) {
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(line, cells);
        int32_t offset = 0;
        int32_t at =
            cells.FindRowPropertyRecord(1000 + object, property, IsDataRowProperty(property), offset);
        return at < 0 ? -1 : RowPropertyRecord::Read(cells.records.data() + at).value;
    }
};

TEST_F(RowPropertiesTest, EachPropertyAcceptsItsRangeAndStoresItsForm) {
    struct Case {
        int32_t property;
        int32_t value;
        bool accepted;
        int32_t stored, read;
    };
    const Case cases[] = {
        // Palette colours are stored less 1, colour constants as they are.
        {464, 12, true, 11, 12},
        {464, 2005, true, 2005, 2005},
        {464, 1, true, 0, 1},
        {464, 273, true, 272, 273},
        {464, 0, false, -1, -1},
        {464, 274, false, -1, -1},
        {464, 2017, false, -1, -1},
        {416, 2016, true, 2016, 2016},
        {720, 5, true, 4, 5},
        {721, 1999, false, -1, -1},
        // Fill patterns and fonts 1 to 16, stored less 1.
        {417, 16, true, 15, 16},
        {417, 17, false, -1, -1},
        {417, 0, false, -1, -1},
        {465, 1, true, 0, 1},
        {465, 17, false, -1, -1},
        // Font sizes 2 to 500; styles 0 to 31.
        {466, 2, true, 2, 2},
        {466, 501, false, -1, -1},
        {467, 31, true, 31, 31},
        {467, 32, false, -1, -1},
        // 1 to 50, as the field's own property; anything else becomes 5.
        {511, 50, true, 50, 50},
        {511, 51, true, 5, 5},
        {511, 0, true, 5, 5},
        // Anything else as it is.
        {450, -7, true, -7, -7},
    };
    for (const Case& c : cases) {
        rows->ClearRowProperties(0, 0);
        std::string name = std::to_string(c.property) + "=" + std::to_string(c.value);
        EXPECT_EQ(SetN(FirstCell, 2, c.property, c.value), c.accepted) << name;
        EXPECT_EQ(Stored(FirstCell, 2, c.property), c.stored) << name;
        EXPECT_EQ(Get(FirstCell, 2, c.property), c.read) << name;
        // Other lines and objects have none.
        EXPECT_EQ(Get(FirstCell, 3, c.property), -1) << name;
        EXPECT_EQ(Get(SecondCell, 2, c.property), -1) << name;
    }
}

TEST_F(RowPropertiesTest, AssignmentsOutsideTheListOrInAPaneAreRefused) {
    EXPECT_FALSE(SetN(FirstCell, 0, 464, 3));
    EXPECT_FALSE(SetN(FirstCell, 6, 464, 3));
    EXPECT_FALSE(rows->HasRowProperties());
    EXPECT_TRUE(SetN(FirstCell, 5, 464, 3));
    FullValueCell value;
    EXPECT_FALSE(rows->GetRowProperty(FirstCell, 6, 464, value));
    EXPECT_TRUE(value.IsEmpty());

    builder->Iterator().DeleteAllObjects();
    RepeatingRowField* pane = BuildOverList(0, BothBands | RowOptionPane, SampleLayout());
    ASSERT_NE(pane, nullptr);
    int16_t error = 0;
    FullValueCell three;
    three.SetInteger(3);
    EXPECT_FALSE(pane->SetRowProperty(FirstCell, 1, 464, three, error));
}

TEST_F(RowPropertiesTest, TextsLieInColumnTwoAndAReplacedTextMovesTheDataBehindIt) {
    ASSERT_TRUE(SetS(FirstCell, 1, 500, "abc"));
    ASSERT_TRUE(SetN(SecondCell, 1, 464, 3));
    ASSERT_TRUE(SetS(ThirdCell, 1, 500, "xy"));
    RowPropertyCells cells;
    rows->RowPropertiesOfLine(1, cells);
    EXPECT_EQ(cells.RecordCount(), 3);
    EXPECT_EQ(std::string(cells.data.begin(), cells.data.end()), "abcxy");
    // The first text replaced by a longer one: the second moves behind it.
    ASSERT_TRUE(SetS(FirstCell, 1, 500, "12345"));
    rows->RowPropertiesOfLine(1, cells);
    EXPECT_EQ(cells.RecordCount(), 3);
    EXPECT_EQ(std::string(cells.data.begin(), cells.data.end()), "12345xy");
    EXPECT_EQ(GetText(FirstCell, 1, 500), "12345");
    EXPECT_EQ(GetText(ThirdCell, 1, 500), "xy");
    EXPECT_TRUE(cells.IsConsistent());
    // An empty text takes no data.
    ASSERT_TRUE(SetS(FirstCell, 1, 500, ""));
    EXPECT_EQ(GetText(FirstCell, 1, 500), "");
    EXPECT_EQ(GetText(ThirdCell, 1, 500), "xy");
}

TEST_F(RowPropertiesTest, ClearingAnObjectKeepsTheOthersAndLinesFollowTheList) {
    for (int32_t line = 1; line <= 5; ++line) {
        ASSERT_TRUE(SetN(FirstCell, line, 464, line));
        ASSERT_TRUE(SetS(SecondCell, line, 500, "t" + std::to_string(line)));
    }
    rows->ClearRowProperties(SecondCell, 0);
    for (int32_t line = 1; line <= 5; ++line) {
        EXPECT_EQ(Get(FirstCell, line, 464), line);
        EXPECT_EQ(GetText(SecondCell, line, 500), "<none>");
    }
    // A line inserted into the field's list gets an empty line of
    // overrides: line 3's move to line 4.
    ListHandle lines(&rows->Binding().DataName());
    ASSERT_GT(lines.InsertLine(3, nullptr, 0), 0);
    EXPECT_EQ(Get(FirstCell, 3, 464), -1);
    EXPECT_EQ(Get(FirstCell, 4, 464), 3);
    EXPECT_EQ(Get(FirstCell, 6, 464), 5);
    // One line emptied, then everything.
    rows->ClearRowProperties(0, 4);
    EXPECT_EQ(Get(FirstCell, 4, 464), -1);
    EXPECT_EQ(Get(FirstCell, 5, 464), 4);
    rows->ClearRowProperties(0, 0);
    EXPECT_FALSE(rows->HasRowProperties());
}

EntryField& Entry(VisualObject& object) {
    return dynamic_cast<EntryField&>(object);
}
PushButtonField& Push(VisualObject& object) {
    return dynamic_cast<PushButtonField&>(object);
}

TEST_F(RowPropertiesTest, AppliedOverridesChangeTheFieldAndUndoPutsItBack) {
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* cell = children[2];
    ASSERT_EQ(cell->m_fieldId, 1000 + FirstCell);
    // Row children keep their list's line; the heading's button is no row
    // child.
    EXPECT_EQ(cell->m_storedKeepsLine, 1);
    EXPECT_EQ(children[1]->m_storedKeepsLine, 0);
    struct Case {
        int32_t property;
        int32_t value;
        std::function<int64_t(VisualObject&)> read;
        size_t child = 2; // among the field's children
    };
    const Case cases[] = {
        {464, 3, [](VisualObject& o) { return static_cast<int64_t>(o.m_port.m_foreColour); }},
        {416, 4, [](VisualObject& o) { return static_cast<int64_t>(o.m_port.m_backColour); }},
        {720, 100, [](VisualObject& o) { return static_cast<int64_t>(o.m_port.m_frameColour); }},
        {721, 100, [](VisualObject& o) { return static_cast<int64_t>(o.m_port.m_textColour); }},
        {417, 9, [](VisualObject& o) { return static_cast<int64_t>(o.m_port.m_fillPattern); }},
        {446, 0, [](VisualObject& o) { return static_cast<int64_t>(o.m_visible); }},
        {506, 0, [](VisualObject& o) { return static_cast<int64_t>(o.m_disabled); }},
        {519, 7,
         [](VisualObject& o) { return static_cast<int64_t>(dynamic_cast<EntryField&>(o).AutoTabLength()); }},
        {451, 1, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).Options().unique); }},
        {452, 1, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).Options().lookUp); }},
        {454, 0, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).Options().negativeNumbers); }},
        {455, 1, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).Options().zeroAsEmpty); }},
        {471, 1, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).Options().nullText); }},
        {453, 1, [](VisualObject& o) { return static_cast<int64_t>(Entry(o).IsUpperCase()); }},
        // A row child keeps its list's line unless a line says otherwise.
        {450, 0, [](VisualObject& o) { return static_cast<int64_t>(o.m_storedKeepsLine); }},
        {508, 2, [](VisualObject& o) { return static_cast<int64_t>(o.m_stateByte); }},
        {509, -77, [](VisualObject& o) { return static_cast<int64_t>(o.m_valueWord); }},
        // The heading band's push button.
        {456, 0, [](VisualObject& o) { return static_cast<int64_t>(Push(o).IsActiveWhileEntering()); }, 1},
        {457, 1, [](VisualObject& o) { return static_cast<int64_t>(Push(o).IsActiveWhenNotEntering()); }, 1},
        {458, 1, [](VisualObject& o) { return static_cast<int64_t>(Push(o).NeedsCurrentRecord()); }, 1},
        {461, 1, [](VisualObject& o) { return static_cast<int64_t>(DrawsGreyed(Push(o))); }, 1},
    };
    // Colours no palette entry of the test library gives.
    cell->m_port.m_frameColour = 0x123456;
    cell->m_port.m_textColour = 0x123456;
    for (const Case& c : cases) {
        VisualObject* object = children[c.child];
        rows->ClearRowProperties(0, 0);
        const int64_t before = c.read(*object);
        ASSERT_TRUE(SetN(static_cast<int16_t>(object->m_fieldId - 1000), 2, c.property, c.value))
            << c.property;
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(2, cells);
        PropertyApplier applier(m_library, object);
        applier.Apply(cells, true, true);
        EXPECT_NE(c.read(*object), before) << c.property;
        EXPECT_TRUE(applier.HasApplied()) << c.property;
        applier.Undo();
        EXPECT_EQ(c.read(*object), before) << c.property;
        // Another line's overrides leave the field alone.
        rows->RowPropertiesOfLine(3, cells);
        PropertyApplier none(m_library, object);
        none.Apply(cells, true, true);
        EXPECT_FALSE(none.HasApplied()) << c.property;
    }
    // A frame style, given as its constant, while applied; a push button
    // takes none.
    FullValueCell style;
    style.SetConstant(477);
    int16_t error = 0;
    ASSERT_NE(dynamic_cast<PushButtonField*>(children[1]), nullptr);
    for (VisualObject* object : {children[2], children[1]}) {
        rows->ClearRowProperties(0, 0);
        ASSERT_TRUE(
            rows->SetRowProperty(static_cast<int16_t>(object->m_fieldId - 1000), 2, 494, style, error));
        const uint8_t before = object->m_threeDFrame;
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(2, cells);
        PropertyApplier applier(m_library, object);
        applier.Apply(cells, true, true);
        EXPECT_EQ(object->m_threeDFrame != before, object == cell);
        applier.Undo();
        EXPECT_EQ(object->m_threeDFrame, before);
    }
    // No press feedback belongs to press areas: an ordinary push button
    // of the line's object takes none.
    PushButtonField pressArea(TextButtonPressArea, FirstCell, nullptr, Rect::Make(0, 0, 20, 40));
    pressArea.m_fieldId = 1000 + FirstCell;
    auto* push = dynamic_cast<PushButtonField*>(children[1]);
    for (PushButtonField* button : {&pressArea, push}) {
        rows->ClearRowProperties(0, 0);
        ASSERT_TRUE(SetN(static_cast<int16_t>(button->m_fieldId - 1000), 2, 459, 1));
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(2, cells);
        PropertyApplier applier(m_library, button);
        applier.Apply(cells, true, true);
        EXPECT_EQ(button->HasNoPressFeedback(), button == &pressArea);
        EXPECT_EQ(applier.HasApplied(), button == &pressArea);
        applier.Undo();
        EXPECT_FALSE(button->HasNoPressFeedback());
    }
    // A text: shown while applied (with the text flag), the field's own
    // afterwards.
    rows->ClearRowProperties(0, 0);
    ASSERT_TRUE(SetS(FirstCell, 2, 500, "over"));
    String255 own;
    cell->GetText(own);
    RowPropertyCells cells;
    rows->RowPropertiesOfLine(2, cells);
    PropertyApplier applier(m_library, cell);
    applier.Apply(cells, true, true);
    String255 shown;
    cell->GetText(shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()), "over");
    applier.Undo();
    cell->GetText(shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()),
              std::string(reinterpret_cast<const char*>(own.Text()), own.Length()));
}

// A row child's override on a line is found for it; the current cell, which
// shows the applied line's overrides, answers a property another line leaves
// alone with its own value (the undo record's); a child outside the row band
// has none.
TEST_F(RowPropertiesTest, AChildsOverrideIsFoundOnItsLineAndTheCurrentCellsOwnValueBesideIt) {
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* cell = children[2];
    VisualObject* button = children[1];
    const int32_t own = static_cast<int32_t>(cell->m_port.m_foreColour);
    ASSERT_TRUE(SetN(FirstCell, 2, 464, 3));
    ASSERT_TRUE(SetN(FirstCell, 4, 446, 0));
    ASSERT_TRUE(SetN(FirstCell, 5, 506, 0));
    FullValueCell colour;
    colour.SetInteger(3);
    int16_t error = 0;
    rows->SetRowProperty(static_cast<int16_t>(button->m_fieldId - 1000), 2, 464, colour, error);
    RowPropertyRecord found;
    ASSERT_TRUE(rows->FindRowPropertyForChild(2, cell, 464, found));
    EXPECT_EQ(found.value, Stored(FirstCell, 2, 464));
    EXPECT_FALSE(rows->FindRowPropertyForChild(3, cell, 464, found));
    EXPECT_FALSE(rows->FindRowPropertyForChild(2, button, 464, found));
    // The cell current on line 2: line 3 gives its own colour.
    rows->SetCurrentLine(2, true);
    rows->SelectCellChild(cell, true);
    ASSERT_TRUE(rows->FindRowPropertyForChild(3, cell, 464, found));
    EXPECT_EQ(found.value, own);
    EXPECT_FALSE(rows->FindRowPropertyForChild(3, cell, 446, found));

    // Its states on a line: hidden on line 4, it takes no focus there; its
    // flags are its own again afterwards.
    EXPECT_TRUE(rows->ChildStateOnLine(RepeatingRowField::ChildTakesFocus, 3, cell));
    EXPECT_FALSE(rows->ChildStateOnLine(RepeatingRowField::ChildTakesFocus, 4, cell));
    EXPECT_TRUE(cell->IsVisible());
    // Disabled on line 5, it takes neither keys nor clicks there.
    const std::pair<RepeatingRowField::ChildState, int32_t> states[] = {{RepeatingRowField::ChildNoKeys, 3},
                                                                        {RepeatingRowField::ChildNoClick, 3},
                                                                        {RepeatingRowField::ChildNoKeys, 4},
                                                                        {RepeatingRowField::ChildNoClick, 4}};
    for (const auto& [state, line] : states)
        EXPECT_EQ(rows->ChildStateOnLine(state, line, cell), line == 5) << state << " " << line;
    EXPECT_EQ(cell->m_noKeys, 0);
    EXPECT_EQ(cell->m_noClick, 0);
}

// A background object painted again: a row-band text on every row shown,
// a heading text in the heading band only; an index without an entry asks
// for nothing.
TEST_F(RowPropertiesTest, ABackgroundObjectIsRedrawnWhereItShows) {
    ActionQueue methods;
    ScopedValue<ActionQueue*> queue(Queues().entries[QueueEntryMethods], &methods);
    window->Realise();
    struct Case {
        int16_t objectIndex;
        bool pending;
        Rect within;
        int32_t rows; // of the row band the bounds span
    };
    const Case cases[] = {
        {10, true, rows->RowsRect(), 5},
        {9, true, rows->HeadingRect(), 0},
        {99, false, Rect{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectIndex);
        methods.DeleteAll();
        rows->FlushPendingRows();
        rows->RedrawBackgroundObjectByIndex(c.objectIndex);
        ASSERT_EQ(rows->HasPendingRows(), c.pending);
        if (!c.pending)
            continue;
        const Rect bounds = rows->PendingRowsBounds();
        Rect inside = bounds;
        inside.Intersect(c.within);
        EXPECT_TRUE(inside.Equals(bounds)) << Show(bounds) << " in " << Show(c.within);
        if (c.rows > 0) {
            EXPECT_GT(bounds.Height(), (c.rows - 1) * rows->RowHeight()) << Show(bounds);
        }
        EXPECT_EQ(methods.Count(), 1u);
    }
    // An override of the row-band text, a text kept among the fields,
    // redraws its cell on the line.
    methods.DeleteAll();
    rows->FlushPendingRows();
    ASSERT_TRUE(SetN(10, 2, 464, 3));
    EXPECT_TRUE(rows->HasPendingRows());
    const Rect bounds = rows->PendingRowsBounds();
    EXPECT_LE(bounds.Height(), rows->RowHeight() + 2) << Show(bounds);
    methods.DeleteAll();
}

TEST_F(RowPropertiesTest, InClassModeTheAppearanceOfTheClassObjectChangesAndComesBack) {
    ClassObjectIterator& it = builder->Iterator();
    const int16_t text = 10; // the text in the row band
    const struct {
        int32_t property;
        int16_t code;
        int32_t value, expected;
    } cases[] = {
        {464, StyleForeColour, 7, 6}, {416, StyleBackColour, 8, 7}, {465, StyleFont, 3, 2},
        {466, StyleFontSize, 14, 14}, {467, StyleByte8, 2, 2},      {720, StyleColour12, 9, 8},
        {721, StyleColour13, 10, 9},
    };
    for (const auto& c : cases) {
        rows->ClearRowProperties(0, 0);
        ASSERT_TRUE(SetN(text, 1, c.property, c.value)) << c.property;
        ASSERT_TRUE(it.SeekIndex(text));
        StyleValue before;
        it.GetAppearance(c.code, before);
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(1, cells);
        PropertyApplier applier(m_library, &it, text);
        applier.Apply(cells, true, false);
        ASSERT_TRUE(it.SeekIndex(text));
        StyleValue applied;
        it.GetAppearance(c.code, applied);
        EXPECT_EQ(applied.a, c.expected) << c.property;
        applier.Undo();
        ASSERT_TRUE(it.SeekIndex(text));
        StyleValue after;
        it.GetAppearance(c.code, after);
        EXPECT_EQ(after.a, before.a) << c.property;
    }
}

} // namespace

namespace {

TEST_F(RowPropertiesTest, ChangesOfManyRowsBecomeOneEventAndOneInvalidation) {
    ActionQueue methods;
    ScopedValue<ActionQueue*> queue(Queues().entries[QueueEntryMethods], &methods);
    window->Realise();
    for (int32_t line = 1; line <= 3; ++line)
        ASSERT_TRUE(SetN(FirstCell, line, 464, 3));
    ASSERT_TRUE(SetS(SecondCell, 2, 500, "x"));
    EXPECT_EQ(methods.Count(), 1u);
    EXPECT_TRUE(rows->HasPendingRows());
    auto* event = dynamic_cast<EventObject*>(methods.Front());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventRowsInvalidated);
    ActionResult result;
    rows->HandleEvent(*event, result);
    EXPECT_TRUE(result.IsHandled());
    EXPECT_FALSE(rows->HasPendingRows());
    // The next change posts a new event.
    methods.DeleteAll();
    rows->ClearRowProperties(FirstCell, 0);
    EXPECT_EQ(methods.Count(), 1u);
    methods.DeleteAll();
}

} // namespace

namespace {

// The font, selection and format overrides of a row text field: each one
// changes the field while applied, and undo puts the field back.
TEST_F(RowPropertiesTest, FontSelectionAndFormatOverridesAreAppliedAndUndone) {
    auto* cell = dynamic_cast<EntryField*>(Children(*rows)[2]);
    ASSERT_NE(cell, nullptr);
    const std::string text = "a longer text";
    ASSERT_TRUE(cell->SetTextBytes(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), false));
    cell->SetSelection(0, 0);
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> numbers; // property, value
        const char* format;                               // 724, when given
        std::function<std::string(EntryField&)> read;
        const char* mask = nullptr; // 725, when given
    };
    auto font = [](EntryField& f) {
        return std::string(f.m_port.m_font.face) + "/" + std::to_string(f.m_port.m_font.size) + "/" +
               std::to_string(f.m_port.m_style);
    };
    auto selection = [](EntryField& f) {
        int32_t anchor = 0, caret = 0;
        f.GetSelection(anchor, caret);
        return std::to_string(std::min(anchor, caret)) + "-" + std::to_string(std::max(anchor, caret));
    };
    const Case cases[] = {
        {{{466, 14}}, nullptr, font},
        {{{467, 1}}, nullptr, font},
        {{{465, 2}, {466, 18}}, nullptr, font},
        {{{501, 2}, {502, 6}}, nullptr, selection},
        {{{726, TypeDateTime}}, nullptr, [](EntryField& f) { return std::to_string(f.DisplayFormatKind()); }},
        {{},
         "0.00",
         [](EntryField& f) {
             const CountedString& format = f.DisplayFormat();
             return std::string(reinterpret_cast<const char*>(format.Text()),
                                static_cast<size_t>(format.Length()));
         }},
        {{},
         nullptr,
         [](EntryField& f) {
             uint8_t picture[FormatPicture::MaxPictureLength];
             int32_t length = 0;
             if (f.InputMask() != nullptr)
                 f.InputMask()->GetPictureText(picture, FormatPicture::MaxPictureLength, length);
             return std::string(reinterpret_cast<const char*>(picture), static_cast<size_t>(length));
         },
         "AA-AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read(*cell));
        rows->ClearRowProperties(0, 0);
        for (const auto& [property, value] : c.numbers) {
            ASSERT_TRUE(SetN(FirstCell, 2, property, value)) << property;
        }
        if (c.format != nullptr) {
            ASSERT_TRUE(SetS(FirstCell, 2, 724, c.format));
        }
        if (c.mask != nullptr) {
            ASSERT_TRUE(SetS(FirstCell, 2, 725, c.mask));
        }
        const std::string before = c.read(*cell);
        RowPropertyCells cells;
        rows->RowPropertiesOfLine(2, cells);
        PropertyApplier applier(m_library, cell);
        applier.Apply(cells, true, true);
        EXPECT_NE(c.read(*cell), before);
        EXPECT_TRUE(cell->m_visible);
        applier.Undo();
        EXPECT_EQ(c.read(*cell), before);
    }
    // The selection asked for is the one shown.
    rows->ClearRowProperties(0, 0);
    ASSERT_TRUE(SetN(FirstCell, 2, 501, 2));
    ASSERT_TRUE(SetN(FirstCell, 2, 502, 6));
    RowPropertyCells cells;
    rows->RowPropertiesOfLine(2, cells);
    PropertyApplier applier(m_library, cell);
    applier.Apply(cells, true, true);
    EXPECT_EQ(selection(*cell), "2-6");
    applier.Undo();
}

} // namespace

namespace {

// Lines painted again from a line on: a row cell's column only, or whole
// rows for the field itself (or an object outside the row band); nothing
// before the line.
TEST_F(RowPropertiesTest, RedisplayedLinesArePaintedAgainFromTheirLineOn) {
    ActionQueue methods;
    ScopedValue<ActionQueue*> queue(Queues().entries[QueueEntryMethods], &methods);
    window->Realise();
    const int16_t height = rows->RowHeight();
    const Rect rowsRect = rows->RowsRect();
    const int16_t ownIndex = static_cast<int16_t>(rows->m_fieldId - 1000);
    struct Case {
        int16_t member;
        int32_t from;
        bool wholeRows;
        int32_t firstLine; // the first line asked for again
    };
    const Case cases[] = {
        {FirstCell, 3, false, 3},
        {SecondCell, 0, false, 1},
        {0, 4, true, 4},
        {ownIndex, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        methods.DeleteAll();
        rows->FlushPendingRows();
        rows->RedisplayLines(c.member, c.from);
        ASSERT_TRUE(rows->HasPendingRows());
        const Rect bounds = rows->PendingRowsBounds();
        EXPECT_GE(bounds.top, rowsRect.top + (c.firstLine - 1) * height - 1) << Show(bounds);
        EXPECT_LT(bounds.top, rowsRect.top + c.firstLine * height) << Show(bounds);
        // Down into the last line.
        EXPECT_GT(bounds.bottom, rowsRect.top + 4 * height) << Show(bounds);
        if (c.wholeRows) {
            EXPECT_EQ(bounds.left, rowsRect.left) << Show(bounds);
            EXPECT_EQ(bounds.right, rowsRect.right) << Show(bounds);
        } else {
            EXPECT_LT(bounds.Width(), rowsRect.Width() / 2) << Show(bounds);
        }
        EXPECT_EQ(methods.Count(), 1u);
    }
    methods.DeleteAll();
}

} // namespace

namespace {

// A row child marked for a redraw is drawn on the current line's row, by the
// field, and not at all where that line hides it; a heading child marks
// itself as any object does.
TEST_F(RowPropertiesTest, ARowChildsRedrawIsTheCurrentLinesCell) {
    ActionQueue methods;
    ScopedValue<ActionQueue*> queue(Queues().entries[QueueEntryMethods], &methods);
    window->Realise();
    rows->SetCurrentLine(2, true);
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* cell = children[2];
    VisualObject* button = children[1];
    ASSERT_EQ(cell->m_fieldId, 1000 + FirstCell);
    ASSERT_TRUE(cell->IsShowing());
    const int16_t height = rows->RowHeight();
    const Rect line2 =
        Rect::Make(rows->RowsRect().left, static_cast<int16_t>(rows->RowsRect().top + height - 1),
                   rows->RowsRect().right, static_cast<int16_t>(rows->RowsRect().top + 2 * height + 1));
    rows->FlushPendingRows();
    methods.DeleteAll();
    cell->InvalidateOrMark(true, false);
    EXPECT_EQ(cell->m_contentsPending, 0);
    ASSERT_TRUE(rows->HasPendingRows());
    Rect bounds = rows->PendingRowsBounds();
    Rect inside = bounds;
    inside.Intersect(line2);
    EXPECT_TRUE(inside.Equals(bounds)) << Show(bounds) << " in " << Show(line2);
    EXPECT_LT(bounds.Width(), rows->RowsRect().Width() / 2) << Show(bounds);
    // Hidden on the current line: nothing to draw.
    rows->FlushPendingRows();
    methods.DeleteAll();
    ASSERT_TRUE(SetN(FirstCell, 2, 446, 0));
    rows->FlushPendingRows();
    methods.DeleteAll();
    cell->InvalidateOrMark(true, false);
    EXPECT_FALSE(rows->HasPendingRows());
    EXPECT_EQ(cell->m_contentsPending, 0);
    // A heading child is its own.
    button->InvalidateOrMark(true, false);
    EXPECT_EQ(button->m_contentsPending, 1);
    EXPECT_FALSE(rows->HasPendingRows());
    button->FlushPendingRedraw();
    methods.DeleteAll();
}

} // namespace

namespace {

// A child's clip region lies where the field shows it: a row child on the
// current line's row, a heading child in the heading band, both moved by
// the horizontal position.
TEST_F(RowPropertiesTest, AChildsClipRegionLiesInItsBandOnTheCurrentRow) {
    window->Realise();
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* cell = children[3];
    VisualObject* button = children[1];
    ASSERT_EQ(cell->m_fieldId, 1000 + SecondCell);
    const int16_t height = rows->RowHeight();
    for (int32_t line : {1, 3}) {
        for (int16_t scrolled : {0, 12}) {
            SCOPED_TRACE(std::to_string(line) + " " + std::to_string(scrolled));
            rows->SetCurrentLine(line, true);
            rows->SetHorizontalPosition(scrolled);
            ASSERT_EQ(rows->RowOffset(), 1 - line);
            Region region;
            cell->BuildClipRegion(region, 0);
            Rect expected = cell->m_rect;
            expected.Offset(static_cast<int16_t>(rows->RowsRect().left - scrolled),
                            static_cast<int16_t>(rows->RowsRect().top + (line - 1) * height));
            EXPECT_TRUE(region.Equals(Region::FromRect(expected))) << Show(expected);
            button->BuildClipRegion(region, 0);
            expected = button->m_rect;
            expected.Offset(static_cast<int16_t>(rows->HeadingRect().left - scrolled),
                            rows->HeadingRect().top);
            EXPECT_TRUE(region.Equals(Region::FromRect(expected))) << Show(expected);
        }
    }
    rows->SetHorizontalPosition(0);
}

} // namespace
