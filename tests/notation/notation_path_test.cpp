// Paths as text: parsed into chains and written back. Paths are written with
// '.' and '"' for the separator and the quote text of the resource library.
#include <gtest/gtest.h>

#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/character_table.h"
#include "core/values/value_types.h"
#include "data/files/shared_error_text.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/root_item.h"
#include "tests/notation/notation_fixture.h"

namespace {

class NotationPathTest : public NotationTest {};

// An object whose member $count takes one or two arguments.
class BoundedItem : public NotationItem {
public:
    BoundedItem() : NotationItem(NotationValueItem + 100, nullptr, 0) {}
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override {
        // The bounds are asked as code 53 followed by the attribute, and the answers allow one or
        // two arguments. Other requests go to the base.
        if (code1 == 53 && (code2 == PropertyMinimumArguments || code2 == PropertyMaximumArguments) &&
            code3 == 0) {
            result.SetInteger(code2 == PropertyMinimumArguments ? 1 : 2);
            return 0;
        }
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
};

} // namespace

TEST_F(NotationPathTest, PathsParseAndAreWrittenBack) {
    struct Case {
        const char* text;
        // Passed on to the parser. It makes a difference for a single bare name, while "$libs"
        // still parses with it.
        bool refuse;
        int16_t error;
        const char* written; // null: as typed
    } cases[] = {
        // The root by name is visible; a hidden root leads no separator.
        {"$root", false, 0, nullptr},
        {"$root.$libs", false, 0, nullptr},
        {"$libs", false, 0, nullptr},
        {"$libs.$count", false, 0, nullptr},
        // Unknown names: one or two are no path, three are pending names.
        {"nowhere", false, NotationErrorNoPath, nullptr},
        {"no.where", false, NotationErrorNoPath, nullptr},
        {"no.where.at", false, 0, nullptr},
        {"a b.c.d", false, 0, nullptr},
        {"abc  .def.ghi", false, 0, "abc.def.ghi"},
        // The refusal flag refuses a single bare name, not a '$' name.
        {"nowhere", true, NotationErrorNoPath, nullptr},
        {"$libs", true, 0, nullptr},
        {"$nothing", false, NotationErrorUnknownPropertyName, nullptr},
        // Quoted names keep the separator; a strict quote the quote text.
        {"\"a.b\".c.d", false, 0, nullptr},
        {"\"\x1F"
         "a\"b\"\x1F.c.d",
         false, 0, "\"a\"b\".c.d"},
        {"\"open", false, NotationErrorOpenQuote, nullptr},
        // Numbers.
        {"12", false, NotationErrorNotANumber, nullptr},
        {"$libs.1x", false, NotationErrorNotANumber, nullptr},
        {"no.where.at.7", false, 0, nullptr},
        {"", false, NotationErrorNoPath, nullptr},
        // Names built by calculations.
        {"$libs.a[1+2]b", false, 0, nullptr},
        {"$libs.a[1+2", false, NotationErrorNoClosingBracket, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NotationItem* chain = nullptr;
        EXPECT_EQ(Parse(c.text, chain, c.refuse), c.error);
        // A failed parse must leave no chain behind, so there is nothing to delete. The range it
        // marks as faulty has to be in order, though it may be empty.
        if (c.error != 0) {
            EXPECT_EQ(chain, nullptr);
            EXPECT_LE(m_errorStart, m_errorEnd);
            continue;
        }
        ASSERT_NE(chain, nullptr);
        // For most cases parsing and writing cancel out. Where they do not, written holds the
        // result: "abc  .def.ghi" loses the blanks before its separator.
        EXPECT_EQ(PathOf(chain), Path(c.written != nullptr ? c.written : c.text));
        delete chain;
    }
}

TEST_F(NotationPathTest, TheRootsAndTheItemsTheParserMakes) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$root", chain), 0);
    EXPECT_EQ(chain->Kind(), NotationRootItem);
    EXPECT_FALSE(chain->m_hidden);
    delete chain;

    ASSERT_EQ(Parse("$libs", chain), 0);
    EXPECT_EQ(chain->Code(), 68);
    ASSERT_NE(chain->Parent(), nullptr);
    // "$libs" gets a root although none was typed. It is marked hidden, so the path is written
    // without it unless PathOf is told to show it, as below.
    EXPECT_TRUE(chain->Parent()->m_hidden);
    EXPECT_EQ(PathOf(chain, true), Path("$root.$libs"));
    delete chain;

    ASSERT_EQ(Parse("$cinst", chain), 0);
    EXPECT_EQ(chain->Code(), PropertyCurrentItem);
    EXPECT_FALSE(chain->IsResolvable(0));
    delete chain;

    // The number becomes the head of the chain, and the pending names before it are its parents.
    ASSERT_EQ(Parse("no.where.at.7", chain), 0);
    EXPECT_EQ(chain->Kind(), NotationNumberItem);
    EXPECT_EQ(chain->Parent()->Kind(), NotationPendingNameItem);
    delete chain;
}

TEST_F(NotationPathTest, AnArgumentListOutsideItsBoundsIsError101WithItsText) {
    auto* start = new BoundedItem();
    NotationItem* chain = nullptr;
    // Three arguments exceed the maximum of 2. The failed parse leaves start with the test, which
    // uses it again for the next one.
    EXPECT_EQ(Parse("$count(1;2;3)", chain, false, start), NotationErrorPrepared);
    EXPECT_EQ(chain, nullptr);
    CountedText<255> expected;
    LoadResourceText(TextNotationArgumentsFromTo, expected);
    std::string text(reinterpret_cast<const char*>(expected.Text()), expected.Length());
    // The placeholders are filled from left to right. Once the first '$' has become "1", the same
    // search finds the second one, which takes the upper bound.
    text.replace(text.find('$'), 1, "1");
    text.replace(text.find('$'), 1, "2");
    const CountedString& shared = SharedErrorText();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared.Text()), shared.Length()), text);

    ASSERT_EQ(Parse("$count(1;2)", chain, false, start), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Kind(), NotationCallArgumentsItem);
    // After a successful parse start is the root of the chain and goes with it, which is why a new
    // one is made below.
    EXPECT_EQ(chain->Root(), start);
    // No separator stands before the list.
    EXPECT_EQ(PathOf(chain), Path("$count(1;2)"));
    delete chain;

    start = new BoundedItem();
    // Both parses fail, so start stays with the test and is deleted here.
    EXPECT_EQ(Parse("$count(1", chain, false, start), NotationErrorNoClosingParenthesis);
    EXPECT_EQ(Parse("$count(1)x", chain, false, start), NotationErrorAfterArguments);
    delete start;
}

TEST_F(NotationPathTest, PlainNamesAreWrittenUnquoted) {
    struct Case {
        const char* text;
        // Digits alone are plain, as in "123", but a digit followed by a letter is not. Blanks are
        // accepted inside a name and refused at its ends, and the empty text counts as plain.
        bool plain;
    } cases[] = {
        {"123", true},  {"CUSTOMER", true}, {"a b", true},       {"a#_?$", true},
        {"1a", false},  {"$a", false},      {" a", false},       {"a ", false},
        {"a.b", false}, {"", true},         {"\xE9t\xE9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainName(reinterpret_cast<const uint8_t*>(c.text), static_cast<int32_t>(strlen(c.text))),
                  c.plain)
            << c.text;
    // A pending name with a blank at its end is quoted.
    auto* pending = new PendingNameItem(reinterpret_cast<const uint8_t*>("ab "), 3);
    FullValueCell text;
    pending->GetValueText(m_caller, text, true, 1, false);
    EXPECT_EQ(Text(text), Path("\"ab \""));
    text.Release();
    delete pending;
}

TEST_F(NotationPathTest, AMemberByNameOfAGroupIsFound) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$constants.kCharacter", chain), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->Kind(), NotationVariableReferenceItem);
    ItemAddress address;
    int32_t group = 0;
    int16_t field = 0;
    // The constant can be given as a reference: address, group and field are filled in, and the
    // group shows where it was found.
    EXPECT_TRUE(chain->GetAsReference(false, true, address, group, field));
    EXPECT_EQ(group, GroupConstants);
    delete chain;
    // A bare constant name is found through the searched groups.
    ASSERT_EQ(Parse("kCharacter", chain), 0);
    EXPECT_EQ(chain->Kind(), NotationVariableReferenceItem);
    delete chain;
}

TEST_F(NotationPathTest, TextsPassThroughTheCharacterTablesWhereAsked) {
    // The tables are shared by the whole program, so their contents are saved here and put back at
    // the end.
    CharacterTable savedInput, savedOutput;
    savedInput.CopyFrom(WindowsToStoredTable());
    savedOutput.CopyFrom(StoredToWindowsTable());
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i);
    // The maps change one letter each way, and differently: x becomes y on the way in, y becomes z
    // on the way out. The three forms x, y and z thus tell which conversions took place.
    map['x'] = 'y';
    WindowsToStoredTable().SetTable(1, map);
    // The same array is used again, so the first change has to be undone before the second is
    // made.
    map['x'] = 'x';
    map['y'] = 'z';
    StoredToWindowsTable().SetTable(2, map);

    std::string text = Path("a.b.x");
    int32_t end = static_cast<int32_t>(text.size());
    NotationItem* chain = nullptr;
    ASSERT_EQ(ParseNotationPath(nullptr, chain, m_caller, reinterpret_cast<const uint8_t*>(text.data()), 0,
                                end, nullptr, m_errorStart, m_errorEnd, false, true),
              0);
    // PathOf writes without conversion and so shows the stored form. FormatPath with its last flag
    // set converts and gives z.
    EXPECT_EQ(PathOf(chain), Path("a.b.y"));
    FullValueCell converted;
    chain->FormatPath(m_caller, converted, 1, false, true, true);
    EXPECT_EQ(Text(converted), Path("a.b.z"));
    converted.Release();
    delete chain;

    WindowsToStoredTable().CopyFrom(savedInput);
    StoredToWindowsTable().CopyFrom(savedOutput);
}

TEST_F(NotationPathTest, ACalculationShowsItsPathsAgain) {
    // The words are loaded before the first calculation is compiled and turned back into text.
    MethodWords::Get().Reload();
    for (const char* source : {"$root.$libs", "$libs.$count+1", "no.where.at"}) {
        std::string text = Path(source);
        MemoryBlock block;
        TokenOutput out(block);
        int32_t end = static_cast<int32_t>(text.size());
        ASSERT_EQ(CompileCalculation(m_caller, reinterpret_cast<const uint8_t*>(text.data()), 0, end, nullptr,
                                     m_errorStart, m_errorEnd, out, false),
                  0)
            << source;
        MemoryBlock shown;
        TokenOutput back(shown);
        // The length of the compiled tokens, which bounds what is read back. The text is written
        // to a second block, so the source is not overwritten.
        int32_t stored = out.Length();
        CalculationToText(ConvertMode::Text, m_caller, out.Data(), 0, stored, back);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Data()), static_cast<size_t>(back.Length())),
                  text);
    }
}

TEST_F(NotationPathTest, ABuiltNameKeepsWhatFollowsItsCalculation) {
    NotationItem* chain = nullptr;
    ASSERT_EQ(Parse("$libs.a[1+2]b", chain), 0);
    ASSERT_NE(chain, nullptr);
    NotationItem* parent = chain->Parent();
    int16_t error = 0;
    String255 name;
    // The calculation gives 3, which is set between the "a" before the brackets and the "b" after
    // them. A name cut off at the closing bracket would be reported as "a3".
    NotationItem* child = chain->ResolveChild(m_caller, parent, error, name);
    // No library is named a3b: the whole built name is the one reported.
    EXPECT_EQ(child, nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(std::string(name.CText()), "a3b");
    delete chain;
}
