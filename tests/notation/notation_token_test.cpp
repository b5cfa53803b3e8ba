// The notation token: fixtures written by hand from the byte table beside
// the reader, read into chains and written back.
#include <gtest/gtest.h>

#include <string>

#include "core/values/value_types.h"
#include "notation/core/notation_token.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/root_item.h"
#include "tests/notation/notation_fixture.h"

namespace {

// Feeds hand-written byte tokens to the chain reader and compares chains written back with the
// expected bytes. Read and Write wrap the two directions, Element drives the single-element
// writer, and the tests combine them into round trips. A token starts with a marker byte, a zero
// byte and an element count, then holds the elements from the root outward, while the chain
// pointer stands at the last element and reaches the root through Parent. The size limits and
// malformed input are tested too, where a failed read must give no chain.
class NotationTokenTest : public NotationTest {
protected:
    // Reads a token; the chain or null, and the end reached.
    NotationItem* Read(const Bytes& token, int32_t& end) {
        NotationItem* chain = nullptr;
        // The reader is given a start of 0 and this end, so end has to hold the token's size
        // before the call. Whatever the caller left in it, such as the 0 in the malformed cases,
        // is overwritten.
        end = static_cast<int32_t>(token.size());
        bool built = BuildNotationChainFromTokens(chain, m_caller, token.data(), 0, end);
        // The answer and the chain must agree: true comes with a chain, and false leaves the
        // pointer null.
        EXPECT_EQ(built, chain != nullptr);
        return chain;
    }
    Bytes Write(NotationItem* chain) {
        Bytes out(70000);
        int32_t length = 0;
        // A refused write becomes an empty array, which no successful token can be, since the
        // three leading bytes are there in any case.
        if (!chain->WriteChainTokens(m_caller, static_cast<int32_t>(out.size()), out.data(), length, true))
            return {};
        out.resize(static_cast<size_t>(length));
        return out;
    }
};

Bytes Element(uint8_t kind, int32_t length, bool& ok) {
    Bytes data(static_cast<size_t>(length), 'x');
    // Eight spare bytes hold what precedes the data; at 300 characters that is one head byte and
    // two length bytes, so 303 of the 308 are used.
    Bytes out(length + 8);
    int32_t position = 0;
    ok = WriteNotationElement(static_cast<int32_t>(out.size()), out.data(), position, kind, data.data(),
                              length, false, false);
    out.resize(static_cast<size_t>(position));
    return out;
}

} // namespace

TEST_F(NotationTokenTest, AHiddenRootAndAPlainItemReadAndWriteBack) {
    // The elements are 48 3C and 10 02 80. In the head 0x48 the bit 0x40 marks the hidden root and
    // 0x08 announces a one-byte number, 60; 0x10 announces two bytes, high byte first, so 02 80 is
    // 640.
    Bytes token = {0x7E, 0x00, 0x02, 0x48, 0x3C, 0x10, 0x02, 0x80};
    int32_t end = 0;
    NotationItem* chain = Read(token, end);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(chain->Kind(), NotationPlainItem);
    EXPECT_EQ(chain->Code(), 640);
    ASSERT_NE(chain->Parent(), nullptr);
    EXPECT_EQ(chain->Parent()->Kind(), NotationRootItem);
    EXPECT_TRUE(chain->Parent()->m_hidden);
    EXPECT_EQ(Write(chain), token);
    delete chain;
}

TEST_F(NotationTokenTest, NumbersTakeOneTwoOrFourBytes) {
    // The smallest width that holds the number is chosen: 255 still fits one byte, 256 needs two
    // (01 00), and 70000 is past 65535, so it takes four (00 01 11 70). Three bytes are never
    // used.
    struct Case {
        uint32_t number;
        Bytes bytes;
    } cases[] = {
        {255, {0x08, 0xFF}},
        {256, {0x10, 0x01, 0x00}},
        {70000, {0x20, 0x00, 0x01, 0x11, 0x70}},
    };
    for (const Case& c : cases) {
        Bytes out(8);
        int32_t position = 0;
        ASSERT_TRUE(
            WriteNotationCodeElement(8, out.data(), position, NotationElementCode, c.number, false, false));
        out.resize(static_cast<size_t>(position));
        EXPECT_EQ(out, c.bytes) << c.number;
    }
}

TEST_F(NotationTokenTest, TextsUseFormsFourFiveAndSix) {
    bool ok = false;
    Bytes four = Element(NotationElementText, 4, ok);
    ASSERT_TRUE(ok);
    // Four characters need no length byte, as the head 0x21 states the length itself. Five take
    // head 0x29 and a length byte, 300 take head 0x31 and two length bytes, 01 2C.
    EXPECT_EQ(four, (Bytes{0x21, 'x', 'x', 'x', 'x'}));
    Bytes five = Element(NotationElementText, 5, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Bytes(five.begin(), five.begin() + 2), (Bytes{0x29, 5}));
    EXPECT_EQ(five.size(), 7u);
    Bytes long300 = Element(NotationElementText, 300, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Bytes(long300.begin(), long300.begin() + 3), (Bytes{0x31, 0x01, 0x2C}));
    EXPECT_EQ(long300.size(), 303u);
    // The buffer is not what stops this one: 65535 + 8 bytes are on hand and 65538 would do. The
    // length itself is refused.
    Element(NotationElementText, 65535, ok);
    EXPECT_FALSE(ok);
}

TEST_F(NotationTokenTest, APlainVariableWritesAReferenceToken) {
    NotationItem* item = new VariableReferenceItem(m_caller, 100, 12);
    // The expected bytes come from the reference's own encoder with the same group and field, so
    // the test holds whatever that encoding looks like.
    VariableReference plain;
    plain.Init();
    plain.m_group = 100;
    plain.m_field = 12;
    Bytes expected(16);
    int32_t length = 0;
    ASSERT_TRUE(plain.EncodeToken(16, expected.data(), length));
    expected.resize(static_cast<size_t>(length));
    EXPECT_EQ(Write(item), expected);
    EXPECT_NE(expected[0], NotationTokenByte);
    delete item;
}

TEST_F(NotationTokenTest, MalformedTokensGiveFalseAndNoChain) {
    const Bytes cases[] = {
        {0x7E, 0x00, 0x00},                    // no elements
        {0x7E, 0x00, 0x01, 0x38},              // form 7
        {0x7E, 0x00, 0x01, 0x0A, 0x05},        // kind 2
        {0x7E, 0x00, 0x02, 0x08, 60, 0x10, 2}, // data past the end
        {0x7E, 0x00, 0x01, 0x18, 1, 2, 3},     // a number of three bytes
        {0x7E, 0x00, 0x01, 0x20, 0, 0, 0, 60}, // a code of four bytes
        {0x7E, 0x00, 0x01, 0x1B, 1, 2, 3},     // a member number of three bytes
        {0x7D, 0x00, 0x01, 0x08, 60},          // no token at all
        {0x7E, 0x00, 0x01, 0x08, 0},           // code 0, which no item writes
    };
    for (const Bytes& token : cases) {
        int32_t end = 0;
        NotationItem* chain = Read(token, end);
        // The fourth byte, the first element's head, names the failing case; the first case has
        // only three bytes and shows byte 0 instead.
        EXPECT_EQ(chain, nullptr) << static_cast<int>(token[3 < token.size() ? 3 : 0]);
        delete chain;
    }
}

TEST_F(NotationTokenTest, ValueHoldersWriteTheirOwnKinds) {
    // A visible root, a pending name, a number item and an argument list.
    NotationItem* root = MakeRootItem();
    NotationItem* pending = new PendingNameItem(reinterpret_cast<const uint8_t*>("CUSTOMER"), 8);
    // Each new item is linked in front of the chain so far, so the last one made, arguments,
    // stands for the whole chain and is the only one deleted at the end.
    pending->SetNext(root, true);
    NotationItem* number = new NumberItem(300);
    number->SetNext(pending, true);
    const uint8_t list[] = {0};
    NotationItem* arguments = new CallArgumentsItem(list, 1);
    arguments->SetNext(number, true);
    Bytes token = Write(arguments);
    // After the count of 4 come the root 08 3C, the name with head 2C, length 8 and its letters,
    // the number with head 97 and 01 2C for 300, and the list with head 0E and its single byte 0.
    Bytes expected = {0x7E, 0x00, 0x04, 0x08, 60,  0x2C, 8,    'C',  'U',  'S',
                      'T',  'O',  'M',  'E',  'R', 0x97, 0x01, 0x2C, 0x0E, 0};
    EXPECT_EQ(token, expected);
    int32_t end = 0;
    NotationItem* read = Read(token, end);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(end, static_cast<int32_t>(token.size()));
    EXPECT_EQ(read->Kind(), NotationCallArgumentsItem);
    EXPECT_TRUE(read->Equals(nullptr, arguments));
    EXPECT_EQ(Write(read), token);
    delete read;
    delete arguments;
}

TEST_F(NotationTokenTest, AChainOfMoreThan255ElementsWritesNothing) {
    NotationItem* chain = MakeRootItem();
    for (int n = 0; n < 254; ++n)
        chain = MakePlainItem(640, chain);
    Bytes token = Write(chain);
    // Three leading bytes, two for the root and three for each of the 254 items make 767.
    ASSERT_EQ(token.size(), 3u + 2 + 254 * 3);
    EXPECT_EQ(token[2], 255);
    // This makes 256 elements, one more than the count byte can hold, and the whole write is
    // refused instead of a shortened chain being written.
    chain = MakePlainItem(640, chain);
    EXPECT_TRUE(Write(chain).empty());
    delete chain;
}
