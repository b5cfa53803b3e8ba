// Geometry, colours and font descriptions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/draw/gdi_objects.h"
#include "shell/app/default_fonts.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

namespace {

// Coordinates are 16 bits wide; the casts let tests pass plain ints, which must lie within that
// range.
Point P(int x, int y) {
    Point p;
    p.Set(static_cast<int16_t>(x), static_cast<int16_t>(y));
    return p;
}

// Unlike a clip or a fill, a point test counts the right and bottom edges as inside, so (10, 10)
// belongs to a 0..10 rectangle and (11, 10) does not.
TEST(RectTest, PointTestsIncludeAllFourEdges) {
    Rect r = Rect::Make(0, 0, 10, 10);
    EXPECT_TRUE(r.ContainsPoint(P(10, 10)));
    EXPECT_TRUE(r.ContainsPoint(P(0, 0)));
    EXPECT_FALSE(r.ContainsPoint(P(11, 10)));
    EXPECT_TRUE(Rect::Make(5, 5, 5, 9).IsEmpty());
}

TEST(RectTest, IntersectUnionAndClampedOffset) {
    Rect r = Rect::Make(0, 0, 10, 10);
    // A failed Intersect returns false and also overwrites the rectangle with zeros, so a caller
    // that needs the old value must copy it first.
    EXPECT_FALSE(r.Intersect(Rect::Make(20, 20, 30, 30)));
    EXPECT_TRUE(r.Equals(Rect::Make(0, 0, 0, 0)));
    Rect a = Rect::Make(0, 0, 10, 10);
    EXPECT_TRUE(a.Intersects(Rect::Make(5, 5, 20, 20)));
    EXPECT_TRUE(a.Equals(Rect::Make(0, 0, 10, 10))); // unchanged
    a.Union(Rect::Make(20, 20, 20, 30));             // empty operand ignored
    EXPECT_TRUE(a.Equals(Rect::Make(0, 0, 10, 10)));
    // Each edge takes the outermost value: left 0, top -5, right 15, bottom 10.
    a.Union(Rect::Make(5, -5, 15, 5));
    EXPECT_TRUE(a.Equals(Rect::Make(0, -5, 15, 10)));
    Rect e1 = Rect::Make(0, 0, 0, 0);
    e1.Union(Rect::Make(3, 3, 3, 3));
    EXPECT_TRUE(e1.Equals(Rect::Make(0, 0, 0, 0)));

    // An offset that goes too far collapses the rectangle to zeros instead of stopping at a limit.
    // Moving by 10 puts left at 16000 and is accepted; moving by 11 gives 16001 and is not.
    Rect far = Rect::Make(15990, 0, 16000, 10);
    Rect copy = far;
    far.OffsetClamped(11, 0);
    EXPECT_TRUE(far.Equals(Rect::Make(0, 0, 0, 0)));
    copy.OffsetClamped(10, 0);
    EXPECT_TRUE(copy.Equals(Rect::Make(16000, 0, 16010, 10)));
}

TEST(RectTest, PackedFormsPutLeftAndXInTheLowHalf) {
    Rect r = Rect::Make(-1, 2, 300, -400);
    // Left -1 is FFFF in the low half and top 2 is 0002 in the high half.
    EXPECT_EQ(r.PackedFirst(), 0x0002FFFFu);
    EXPECT_TRUE(Rect::FromPacked(r.PackedFirst(), r.PackedSecond()).Equals(r));
    uint32_t words[2];
    // This holds only while the rectangle is four 16-bit fields in the order left, top, right,
    // bottom, without padding, on a little-endian machine.
    std::memcpy(words, &r, sizeof r); // the layout is the packed form
    EXPECT_EQ(words[0], r.PackedFirst());
    EXPECT_EQ(words[1], r.PackedSecond());
    EXPECT_EQ(P(3, -2).Packed(), 0xFFFE0003u);
    EXPECT_TRUE(NoPoint.Equals(P(-32767, -32767)));
}

TEST(PolygonTest, StoresUpToNineteenPointsAndMakesArrows) {
    Polygon polygon;
    // Positions count from 1 and end at 19, so a store at 20 is ignored and the count stays 0.
    polygon.StorePoint(20, P(1, 1));
    EXPECT_EQ(polygon.count, 0);
    polygon.StorePoint(1, P(1, 1));
    // A second store at position 1 does not overwrite the first; the count grows to 2.
    polygon.StorePoint(1, P(2, 2));
    EXPECT_EQ(polygon.count, 2);
    // The arrow replaces the stored points, so the count is 3 and not 5. Its last point lies 8
    // right of and 10 below the given position.
    polygon.SetArrow(1, 100, 200);
    ASSERT_EQ(polygon.count, 3);
    EXPECT_TRUE(polygon.points[2].Equals(P(108, 210)));
    // An arrow kind of 4 leaves the polygon empty, not with its former points.
    polygon.SetArrow(4, 0, 0);
    EXPECT_EQ(polygon.count, 0);
}

TEST(RegionTest, ShapesTestsAndCombinations) {
    Region a = Region::FromRect(Rect::Make(0, 0, 10, 10));
    Region b = Region::FromRect(Rect::Make(5, 5, 15, 15));
    EXPECT_TRUE(a.Overlaps(b));
    // Union, Xor and Subtract change the region they are called on, so each works on its own copy
    // and a stays usable for the next check.
    Region u(a);
    u.Union(b);
    Rect bounds;
    u.GetBounds(bounds);
    EXPECT_TRUE(bounds.Equals(Rect::Make(0, 0, 15, 15)));
    Region x(a);
    x.Xor(b);
    // (7, 7) lies in both squares and drops out; (12, 12) lies in b alone and stays.
    EXPECT_FALSE(x.ContainsPoint(P(7, 7)));
    EXPECT_TRUE(x.ContainsPoint(P(12, 12)));
    Region s(a);
    s.Subtract(b);
    EXPECT_TRUE(s.Differs(a));
    EXPECT_FALSE(
        Region::FromRect(Rect::Make(0, 0, 5, 5)).Intersect(Region::FromRect(Rect::Make(6, 6, 9, 9))));
    Region moved = Region::FromRect(Rect::Make(15990, 0, 16000, 10));
    moved.OffsetClamped(11, 0);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_TRUE(PointInEllipse(Rect::Make(0, 0, 20, 10), P(10, 5)));
    EXPECT_FALSE(PointInEllipse(Rect::Make(0, 0, 20, 10), P(0, 0)));

    Polygon none;
    Region kept = Region::FromRect(Rect::Make(0, 0, 3, 3));
    // A polygon without points leaves the region's former shape in place.
    kept.SetPolygon(none);
    EXPECT_TRUE(kept.ContainsPoint(P(1, 1)));
    Polygon triangle;
    triangle.SetPoint(1, 0, 0);
    triangle.SetPoint(2, 10, 0);
    triangle.SetPoint(3, 0, 10);
    kept.SetPolygon(triangle);
    // The slanted side runs where x + y is 10: (2, 2) adds up to 4 and is inside, (8, 8) to 16 and
    // is outside.
    EXPECT_TRUE(kept.ContainsPoint(P(2, 2)));
    EXPECT_FALSE(kept.ContainsPoint(P(8, 8)));
}

TEST(ColourTest, DefaultsAndSystemColours) {
    ColourValue fore = DefaultColour, back = 0x00FF00;
    // With 0 as the last argument the default foreground takes the background colour; with 2,
    // below, it becomes white. The background is unchanged both times.
    DrawingPort::ResolveDefaultColours(fore, back, 0);
    EXPECT_EQ(fore, 0x00FF00u);
    EXPECT_EQ(back, 0x00FF00u);
    fore = DefaultColour;
    back = 0x00FF00;
    DrawingPort::ResolveDefaultColours(fore, back, 2);
    EXPECT_EQ(fore, White);
    EXPECT_EQ(back, 0x00FF00u);

    ColourValue outOfRange = 0xFF000019;
    // A refused value returns false and is left as it was.
    EXPECT_FALSE(ResolveSystemColour(outOfRange));
    EXPECT_EQ(outOfRange, 0xFF000019u);
    ColourValue face = SystemButtonFaceColour;
    EXPECT_TRUE(ResolveSystemColour(face));
    EXPECT_EQ(face, 0xC0C0C0u);
    EXPECT_EQ(ResolveDefaultColour(DefaultColour), Black);
    // Each channel is halved on its own, FF to 7F, 80 to 40 and 40 to 20. Shifting the whole
    // number would give 7FC020, with a bit of one channel leaking into the next.
    EXPECT_EQ(HalveColour(0xFF8040), 0x7F4020u);
}

TEST(ColourTest, MatchPaletteColourPicksTheNearestEntry) {
    // LOGPALETTE already contains one entry, so three colours need room for two more.
    std::vector<uint8_t> storage(sizeof(platform::LOGPALETTE) + 2 * sizeof(platform::PALETTEENTRY));
    auto* lp = reinterpret_cast<platform::LOGPALETTE*>(storage.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {255, 0, 0, 0};
    lp->palPalEntry[1] = {0, 0, 250, 0};
    lp->palPalEntry[2] = {0, 128, 0, 0};
    platform::HPALETTE palette = platform::CreatePalette(lp);
    GraphicsSettings().programPalette = palette;
    ColourValue blue = 0xF00000; // RGB blue 240
    MatchPaletteColour(nullptr, blue);
    // Entry 1, with blue 250, is only 10 away from 240. The result is no longer an RGB value but a
    // palette index, marked by 01 in the top byte.
    EXPECT_EQ(blue, 0x01000001u);
    // Neither colour is in the palette, yet both stay as they are instead of moving to a nearest
    // entry.
    for (ColourValue kept : {Black, White}) {
        ColourValue c = kept;
        MatchPaletteColour(nullptr, c);
        EXPECT_EQ(c, kept);
    }
    ColourValue system = SystemWindowColour;
    MatchPaletteColour(nullptr, system);
    EXPECT_EQ(system, 0xFFFFFFu); // resolved, then left alone
    // The shared settings let go of the palette before it is deleted, so later tests find no dead
    // handle there.
    GraphicsSettings().programPalette = nullptr;
    platform::DeleteObject(palette);
}

TEST(FontSpecTest, SizeStepsAndComparison) {
    FontSpec spec;
    FontSpec::Set(spec, "Helv", 59, 34, 0, 0);
    // The steps run in order on one spec, each starting from the size the last one left: 59, 60,
    // 72, a refusal at 72, then back through 60 to 59.
    struct Step {
        bool larger;
        int expected; // 0: refused
    } steps[] = {{true, 60}, {true, 72}, {true, 0}, {false, 60}, {false, 59}};
    for (const Step& step : steps) {
        // A refused step must leave the size alone, so the old value is kept for comparison.
        uint8_t before = spec.size;
        bool ok = FontSpec::StepSize(spec, step.larger);
        EXPECT_EQ(ok, step.expected != 0);
        EXPECT_EQ(spec.size, step.expected ? step.expected : before);
    }
    FontSpec one;
    FontSpec::Set(one, "Helv", 1, 34, 0, 0);
    EXPECT_FALSE(FontSpec::StepSize(one, false));
    FontSpec a, b;
    FontSpec::Set(a, "Helv", 8, 34, 0, 0);
    // The last argument differs, 0 against 5, and does not count in the comparison; the case of
    // the face name, tested next, does.
    FontSpec::Set(b, "Helv", 8, 34, 0, 5);
    EXPECT_FALSE(FontSpec::Differs(a, b));
    FontSpec::Set(b, "helv", 8, 34, 0, 0);
    EXPECT_TRUE(FontSpec::Differs(a, b));
    FontSpec longName;
    // Longer face names are cut to 27 characters, not refused.
    FontSpec::Set(longName, "A face name much longer than twenty-seven", 8, 0, 0, 0);
    EXPECT_EQ(std::strlen(longName.face), 27u);
}

TEST(DefaultFontsTest, TableAndThreeDLook) {
    // The font table is shared by the whole program, so the test resets it before reading and
    // again at the end, after the 3D look has changed entries.
    ResetDefaultFonts();
    EXPECT_STREQ(DefaultFont(1).face, "System");
    EXPECT_EQ(DefaultFont(1).size, 10);
    EXPECT_STREQ(DefaultFontSpec().face, "Helv");
    EXPECT_EQ(DefaultFontSpec().size, 8);
    EXPECT_EQ(DefaultFont(20).pitchAndFamily, 49);
    EXPECT_EQ(DefaultFont(22).size, 0);
    ApplyThreeDLookFonts();
    EXPECT_STREQ(DefaultFont(1).face, "Helv");
    EXPECT_STREQ(DefaultFont(2).face, "MS Sans Serif");
    EXPECT_STREQ(DefaultFont(8).face, "Helv");
    EXPECT_EQ(DefaultFont(2).size, 8);
    ResetDefaultFonts();
}

TEST(FontEnumListTest, LimitsAndDuplicates) {
    // A limit of 0 still stops at 150 entries, a limit of 20 stops at 20, and ten calls with one
    // name leave a single entry when duplicates are skipped.
    struct Case {
        uint16_t limit;
        bool skip;
        int calls;
        bool sameName;
        int expected;
    } cases[] = {{0, false, 200, false, 150}, {20, false, 200, false, 20}, {0, true, 10, true, 1}};
    for (const Case& c : cases) {
        auto list = std::make_unique<FontEnumList>();
        list->limit = c.limit;
        list->skipDuplicates = c.skip;
        int stoppedAt = -1;
        for (int i = 0; i < c.calls; ++i) {
            platform::LOGFONT lf{};
            std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Face %d", c.sameName ? 0 : i);
            platform::TEXTMETRIC tm{};
            // The list travels as the callback's integer parameter, and a return of 0 ends the
            // enumeration.
            if (FontEnumerationProc(&lf, &tm, 4, reinterpret_cast<intptr_t>(list.get())) == 0) {
                stoppedAt = i;
                break;
            }
        }
        EXPECT_EQ(list->count, c.expected);
        if (!c.sameName) {
            // The call that fills the list still succeeds; the following one is refused. With a
            // limit of 20, calls 0 to 19 add entries and call 20 returns 0.
            EXPECT_EQ(stoppedAt, c.expected);
        }
    }
}

TEST(SplitMessageLinesTest, SlashesBecomeLineBreaks) {
    CountedText<20> text("a//b//c");
    // The result counts lines, not breaks: two double slashes give three lines. Each pair of
    // slashes becomes a carriage return and line feed, so the length stays 7.
    EXPECT_EQ(SplitMessageLines(text), 3);
    EXPECT_EQ(text.Length(), 7);
    EXPECT_EQ(std::memcmp(text.Text(), "a\r\nb\r\nc", 7), 0);
}

} // namespace
