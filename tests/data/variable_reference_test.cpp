// References to variables and fields: equality, owner objects, the token
// form and reading references from text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/named_constants.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/reference_operations.h"
#include "data/context/variable_reference.h"
#include "data/files/storage_manager.h"
#include "method/execution_context.h"
#include "method/name_resolution.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Invented addresses stand in for two libraries. The tests tell them apart by pointer value; no
// Library object lies behind either, so a code path that read through one would fail here.
Library* LibraryA() {
    return reinterpret_cast<Library*>(0x1000);
}
Library* LibraryB() {
    return reinterpret_cast<Library*>(0x2000);
}
// Links are identities as well. Plain defaults to a null link, which the equality table treats as
// the default data file and as different from any explicit link.
OpenDataFile* LinkA() {
    return reinterpret_cast<OpenDataFile*>(0x3000);
}
OpenDataFile* LinkB() {
    return reinterpret_cast<OpenDataFile*>(0x4000);
}

// Writes the parts straight into the members, past SetGroup and the other methods, so a case can
// begin from any state. Library, words and link come after group and field because most cases need
// just the two numbers. No owner object is attached here; tests that want one call
// AttachOwnerObject on the result.
VariableReference Plain(int32_t group, int16_t field, Library* library = nullptr, uint32_t word1 = 0,
                        uint32_t word2 = 0, OpenDataFile* link = nullptr) {
    VariableReference reference;
    reference.m_library = library;
    reference.m_word1 = word1;
    reference.m_word2 = word2;
    reference.m_group = group;
    reference.m_field = field;
    reference.m_dataFile = link;
    return reference;
}

// The two words carry the context of a name: in these tests word 1 holds the id of a running
// method's context and word 2 the class, as 0x40000000 plus its item number. Zero means that there
// is none.
ItemAddress Scope(Library* library, uint32_t word1, uint32_t word2) {
    ItemAddress scope;
    scope.m_library = library;
    scope.m_word1 = word1;
    scope.m_word2 = word2;
    return scope;
}

// A refused encoding comes back as an empty vector, which differs from every expected token, so
// callers need no separate check. The length starts at -1, so an encoder that reported success
// without setting it would make the resize throw instead of passing unnoticed.
Bytes Encode(const VariableReference& reference, int32_t room = 64) {
    Bytes out(static_cast<size_t>(room));
    int32_t length = -1;
    if (!reference.EncodeToken(room, out.data(), length))
        return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

} // namespace

// Which address parts count depends on the group. # variables (100 and up, 124) ignore the library
// and, in the loose test, the number format: 103/5 equals 100/5. File classes compare library,
// field and link. Library variables compare the library but not word 1, class variables need the
// same word 2, and method locals the same word 1. Two unset references are equal whatever else
// they hold.
TEST(VariableReferenceEquality, TableOfCases) {
    struct Case {
        const char* what;
        VariableReference first;
        VariableReference second;
        bool equal;
        // Expected answer of the strict test, which also compares the format of # variables. In
        // this table it differs from the loose answer in the first two rows, 103 against 100 and
        // 124 against 117.
        bool strictEqual;
    } cases[] = {
        {"a # variable with decimals and without", Plain(103, 5), Plain(100, 5), true, false},
        {"floating and 16 decimals", Plain(124, 7), Plain(117, 7), true, false},
        {"two # variables of other numbers", Plain(103, 5), Plain(100, 6), false, false},
        {"# variables of two libraries", Plain(100, 5, LibraryA()), Plain(100, 5, LibraryB()), true, true},
        {"# variable and a file class", Plain(100, 5), Plain(1, 5), false, false},
        {"unset with different addresses", Plain(0, 0, LibraryA(), 1, 2), Plain(0, 0, LibraryB(), 3, 4), true,
         true},
        {"unset with different fields", Plain(0, 1), Plain(0, 2), true, true},
        {"file class, other fields", Plain(5, 1, LibraryA()), Plain(5, 2, LibraryA()), false, false},
        {"file class, same link", Plain(5, 2, LibraryA(), 0, 0, LinkA()),
         Plain(5, 2, LibraryA(), 0, 0, LinkA()), true, true},
        {"file class, other links", Plain(5, 2, LibraryA(), 0, 0, LinkA()),
         Plain(5, 2, LibraryA(), 0, 0, LinkB()), false, false},
        {"file class, default and a link", Plain(5, 2, LibraryA()), Plain(5, 2, LibraryA(), 0, 0, LinkA()),
         false, false},
        {"file class of two libraries", Plain(5, 2, LibraryA()), Plain(5, 2, LibraryB()), false, false},
        {"file class above 255, other links", Plain(300, 2, LibraryA(), 0, 0, LinkA()),
         Plain(300, 2, LibraryA(), 0, 0, LinkB()), false, false},
        {"constants of two libraries", Plain(123, 9, LibraryA()), Plain(123, 9, LibraryB()), true, true},
        {"library variables", Plain(125, 3, LibraryA(), 1), Plain(125, 3, LibraryA(), 2), true, true},
        {"library variables of two libraries", Plain(125, 3, LibraryA()), Plain(125, 3, LibraryB()), false,
         false},
        {"class variables of one class", Plain(126, 3, LibraryA(), 7, 0x40000101),
         Plain(126, 3, LibraryA(), 8, 0x40000101), true, true},
        {"class variables of two classes", Plain(126, 3, LibraryA(), 0, 0x40000101),
         Plain(126, 3, LibraryA(), 0, 0x40000102), false, false},
        {"locals of one method", Plain(127, 3, LibraryA(), 55, 1), Plain(127, 3, LibraryA(), 55, 2), true,
         true},
        {"locals of two methods", Plain(127, 3, LibraryA(), 55), Plain(127, 3, LibraryA(), 56), false, false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.first.Equals(c.second, false), c.equal) << c.what;
        // The loose test must not depend on which side is asked. The strict one is tried one way
        // here, because with an owner object it does depend on the side, as the next test shows.
        EXPECT_EQ(c.second.Equals(c.first, false), c.equal) << c.what << " (turned round)";
        EXPECT_EQ(c.first.Equals(c.second, true), c.strictEqual) << c.what << " (strict)";
    }
}

// The stored parts of the owning reference are 0/0, so any match has to come from its chain, which
// names 100/5. Against the plain 103/5 the strict test fails on the format and the loose test
// passes.
TEST(VariableReferenceEquality, AnOwnerObjectIsResolvedAndTheStrictTestDropsWhenItIsOnTheLeft) {
    VariableReference plain = Plain(103, 5);
    VariableReferenceItem item(plain, 100, 5);
    VariableReference owning = Plain(0, 0);
    // The third argument says whether the reference owns the object, the fourth whether it takes a
    // private clone. The item lives on the stack, so ownership must stay false or clearing the
    // reference would delete a local variable.
    owning.AttachOwnerObject(plain, &item, false, false);
    EXPECT_FALSE(plain.Equals(owning, true));
    EXPECT_TRUE(plain.Equals(owning, false));
    // Swapped so that the object is on the other side: strict no longer.
    EXPECT_TRUE(owning.Equals(plain, true));

    // Two chains are compared by the chains.
    VariableReferenceItem same(plain, 100, 5);
    // Field 6 instead of 5 makes the chains differ even loosely. The item called same is a
    // separate object with equal parts, so its match below rests on what the chains name and not
    // on the pointer.
    VariableReferenceItem other(plain, 100, 6);
    VariableReference second;
    second.AttachOwnerObject(plain, &same, false, false);
    EXPECT_TRUE(owning.Equals(second, true));
    second.AttachOwnerObject(plain, &other, false, false);
    EXPECT_FALSE(owning.Equals(second, false));
}

// A plain item names no variable, so the reference counts as unset although an object is attached.
// It therefore equals 0/0 and nothing that has a group. A chain with a root of its own behaves
// differently; see AChainThatDoesNotResolveStaysAsTheOwnerObject.
TEST(VariableReferenceEquality, AChainWithoutTargetEqualsOnlyAnUnsetReference) {
    NotationItem plainItem(NotationPlainItem, 640);
    VariableReference chain;
    chain.AttachOwnerObject(Plain(0, 0), &plainItem, false, false);
    EXPECT_TRUE(chain.IsUnset());
    EXPECT_TRUE(Plain(0, 0).Equals(chain, false));
    EXPECT_FALSE(Plain(100, 1).Equals(chain, false));
}

TEST(VariableReferenceOwner, ACopyOfAnOwningReferenceHasItsOwnCloneAndASharedOneDiesWithItsMaker) {
    // The count of live objects is taken first and compared at the end. A clone that nobody
    // deletes leaves it too high, which is how these tests notice a leak.
    int32_t before = LiveObjectCount();
    VariableReference owner;
    owner.Init();
    owner.AttachOwnerObject(Plain(0, 0, LibraryA()), new VariableReferenceItem(Plain(0, 0), 100, 9), true,
                            false);
    ASSERT_TRUE(owner.HasLiveOwnerObject());
    // The object's id is remembered as a serial when it is attached. Later checks look that serial
    // up instead of trusting the pointer, which may point to freed memory by then.
    EXPECT_EQ(owner.m_ownerSerial, owner.GetOwnerObject()->Id());

    VariableReference copy;
    copy.Init();
    // An owned chain has to be cloned: if both references held the same object, clearing one would
    // delete it under the other. The library comes along from the source's address.
    copy.Assign(owner);
    ASSERT_TRUE(copy.HasLiveOwnerObject());
    EXPECT_NE(copy.GetOwnerObject(), owner.GetOwnerObject());
    EXPECT_TRUE(copy.m_owned);
    EXPECT_EQ(copy.m_library, LibraryA());

    owner.Clear();
    EXPECT_FALSE(owner.HasLiveOwnerObject());
    EXPECT_TRUE(copy.HasLiveOwnerObject());
    // The values come from the clone, 100/9. The stored parts were attached as 0/0 and could not
    // give this answer.
    EXPECT_EQ(copy.GetGroup(), 100);
    EXPECT_EQ(copy.GetFieldNumber(), 9);

    // A reference that only shares a chain hands the sharing on; when the
    // maker deletes the chain, both see it dead by its serial.
    VariableReferenceItem* shared = new VariableReferenceItem(Plain(0, 0), 100, 4);
    VariableReference sharer;
    sharer.Init();
    // The stored parts, 100/1, differ on purpose from the chain's 100/4, so the checks after the
    // delete can tell which of the two answered.
    sharer.m_group = 100;
    sharer.m_field = 1;
    sharer.AttachOwnerObject(sharer, shared, false, false);
    VariableReference second;
    second.Init();
    second.Assign(sharer);
    EXPECT_EQ(second.GetOwnerObject(), shared);
    EXPECT_FALSE(second.m_owned);
    delete shared;
    EXPECT_FALSE(sharer.HasLiveOwnerObject());
    EXPECT_EQ(second.GetOwnerObject(), nullptr);
    // With the chain dead the reference no longer stands for 100/4. It falls back to its stored
    // 100/1, so the comparison fails.
    EXPECT_FALSE(second.Equals(Plain(100, 4), false));
    // The stored parts are used again; clearing deletes nothing.
    EXPECT_EQ(second.GetGroup(), 100);
    EXPECT_EQ(second.GetFieldNumber(), 1);
    // A dead chain is not copied.
    VariableReference stale;
    stale.Assign(sharer);
    EXPECT_EQ(stale.m_ownerObject, nullptr);
    second.Clear();
    sharer.Clear();

    copy.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(VariableReferenceOwner, SettingAPartOrResolvingDropsTheOwnerObject) {
    int32_t before = LiveObjectCount();
    VariableReference reference;
    reference.Init();
    reference.AttachOwnerObject(Plain(0, 0), new VariableReferenceItem(Plain(0, 0), 105, 2), true, false);
    EXPECT_TRUE(reference.IsHashVariable());
    // The field 2 exists just in the chain, as the stored field is 0. Setting one part must
    // therefore first take over the chain's other parts, then drop the chain and delete it, since
    // it is owned. Without the first step the field would read 0 below.
    reference.SetGroup(5);
    EXPECT_EQ(reference.m_ownerObject, nullptr);
    EXPECT_EQ(reference.m_group, 5);
    EXPECT_EQ(reference.m_field, 2);
    EXPECT_EQ(LiveObjectCount(), before);

    reference.AttachOwnerObject(Plain(0, 0), new VariableReferenceItem(Plain(0, 0), 1, 3), true, false);
    // A successful Resolve turns the chain into plain parts, 1/3, and deletes the owned object, so
    // the count is back at its start without a Clear.
    EXPECT_TRUE(reference.Resolve(false, false, false));
    EXPECT_EQ(reference.m_ownerObject, nullptr);
    EXPECT_EQ(reference.m_group, 1);
    EXPECT_EQ(reference.m_field, 3);
    EXPECT_EQ(LiveObjectCount(), before);

    // A chain that does not resolve stays, and CopyResolved gives group 0.
    reference.AttachOwnerObject(Plain(0, 0), new NotationItem(NotationPlainItem, 7), true, false);
    EXPECT_FALSE(reference.Resolve(false, false, true));
    // The target starts with a group and a link so that the checks prove both are overwritten even
    // though CopyResolved reports failure. A caller that ignores the result gets an unset
    // reference and not the old one.
    VariableReference target = Plain(9, 9, nullptr, 0, 0, LinkA());
    EXPECT_FALSE(reference.CopyResolved(target, false, false));
    EXPECT_EQ(target.m_group, 0);
    EXPECT_EQ(target.m_dataFile, nullptr);
    // The failed Resolve left the chain attached and owned, so it takes this Clear to delete it.
    reference.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

// The short form is two bytes, 0x80 plus the group and then the field, for groups up to 127 and
// fields up to 255: 100/255 gives E4 FF. Otherwise 0x7F is followed by the group in four bytes and
// the field in two, high byte first: 5/256 gives 7F 00000005 0100. One part out of range is enough
// for the long form.
TEST(VariableReferenceToken, EncodesAndDecodesTheTwoPlainForms) {
    struct Case {
        int32_t group;
        int16_t field;
        Bytes bytes;
    } cases[] = {
        {127, 200, {0xFF, 0xC8}},
        {1, 1, {0x81, 0x01}},
        {100, 255, {0xE4, 0xFF}},
        {0, 0, {0x80, 0x00}},
        {128, 3, {0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x03}},
        {5, 256, {0x7F, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00}},
        {0x40000105, 2, {0x7F, 0x40, 0x00, 0x01, 0x05, 0x00, 0x02}},
        {0x3FFFFFFF, 1000, {0x7F, 0x3F, 0xFF, 0xFF, 0xFF, 0x03, 0xE8}},
    };
    ItemAddress scope = Scope(LibraryA(), 11, 22);
    for (const Case& c : cases) {
        // Library, words and link are filled in to show that they leave no trace in the token. The
        // reader has to supply them from its own scope.
        VariableReference reference = Plain(c.group, c.field, LibraryB(), 1, 2, LinkA());
        EXPECT_EQ(Encode(reference), c.bytes) << c.group << "/" << c.field;
        // One byte before the token and one after it check the bounds: decoding starts at offset
        // 1, and the 0x55 must be left alone.
        Bytes stream = {0x01};
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        stream.push_back(0x55);
        VariableReference read = Plain(9, 9, LibraryB(), 0, 0, LinkB());
        // Passed in as the limit of the readable bytes and handed back as the position just after
        // the token, so a caller can go on reading from there. A two-byte token at offset 1 leaves
        // 3.
        int32_t end = static_cast<int32_t>(stream.size());
        ASSERT_TRUE(read.DecodeToken(scope, stream.data(), 1, end)) << c.group;
        EXPECT_EQ(end, 1 + static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(read.m_group, c.group);
        EXPECT_EQ(read.m_field, c.field);
        EXPECT_EQ(read.m_library, LibraryA());
        EXPECT_EQ(read.m_word1, 11u);
        EXPECT_EQ(read.m_word2, 22u);
        // A token carries no link, so a link left from earlier use has to be cleared. Otherwise
        // the decoded reference would point at the wrong data file.
        EXPECT_EQ(read.m_dataFile, nullptr);
    }
}

// Group 1 needs two bytes and gets one; group 128 needs seven and gets six, then exactly seven.
// The length must drop from 99 to 0 on refusal, so that a caller who adds it up regardless does
// not move on.
TEST(VariableReferenceToken, TooLittleRoomWritesNothing) {
    uint8_t out[8] = {};
    int32_t length = 99;
    EXPECT_FALSE(Plain(1, 1).EncodeToken(1, out, length));
    EXPECT_EQ(length, 0);
    length = 99;
    EXPECT_FALSE(Plain(128, 1).EncodeToken(6, out, length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(Plain(128, 1).EncodeToken(7, out, length));
    EXPECT_EQ(length, 7);
}

// The first case lacks the field byte of the short form, the second the last byte of the long
// form. Both give a fixed substitute, 100/255, which lies beyond the # variables that can be
// named, 1 to 60. The end position stays where it was.
TEST(VariableReferenceToken, ATruncatedTokenReadsAsGroup100Field255) {
    ItemAddress scope = Scope(LibraryA(), 11, 22);
    struct Case {
        Bytes bytes;
    } cases[] = {{{0x85}}, {{0x7F, 0x00, 0x00, 0x00, 0x80, 0x00}}};
    for (const Case& c : cases) {
        VariableReference read = Plain(3, 4, LibraryB(), 5, 6, LinkA());
        int32_t end = static_cast<int32_t>(c.bytes.size());
        EXPECT_FALSE(read.DecodeToken(scope, c.bytes.data(), 0, end));
        EXPECT_EQ(read.m_group, 100);
        EXPECT_EQ(read.m_field, 255);
        EXPECT_EQ(read.m_dataFile, nullptr);
        // The address words are not taken from the scope.
        EXPECT_EQ(read.m_library, LibraryB());
        EXPECT_EQ(read.m_word1, 5u);
        EXPECT_EQ(end, static_cast<int32_t>(c.bytes.size()));
    }
    // A token asked for at the end of the bytes is cut off before its
    // first byte; the byte beyond the end is not read.
    {
        Bytes past = {0x85, 0x20};
        VariableReference read = Plain(3, 4);
        // Start and limit are both 1. Had the byte 0x20 beyond the limit been read, it would have
        // counted as no reference token and left 3/4 in place; 100/255 shows that the limit was
        // tested first.
        int32_t end = 1;
        EXPECT_FALSE(read.DecodeToken(scope, past.data(), 1, end));
        EXPECT_EQ(read.m_group, 100);
        EXPECT_EQ(read.m_field, 255);
        EXPECT_EQ(end, 1);
    }
    // Any other first byte is no reference token: nothing changes.
    Bytes other = {0x20, 0x01};
    VariableReference read = Plain(3, 4);
    int32_t end = 2;
    // 0x20 has its high bit clear and is neither 0x7F, the long form, nor 0x7E, which opens a
    // chain. False therefore covers two outcomes, cut off and not a token, and the caller can tell
    // them apart by the changed parts.
    EXPECT_FALSE(read.DecodeToken(scope, other.data(), 0, end));
    EXPECT_EQ(read.m_group, 3);
    EXPECT_EQ(read.m_field, 4);
}

namespace {

// Tokens and texts of paths, with the resource library that names the
// properties and constants.
class NotationTokens : public test_support::ResourceLibraryFixture {
protected:
    // The base fixture goes first, since the steps after it build on its set-up. The separators
    // have to be loaded before Parse in ReferenceText puts the path separator into its texts. A
    // derived fixture with a SetUp of its own must call this one.
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        InstallNotationObjectOperations();
        LoadNotationSeparators();
    }
};

// The number of a constant by its name.
int16_t ConstantNumber(const char* text) {
    CountedText<255> name;
    name.SetText(text);
    int16_t n = 0;
    // An ASSERT macro returns without a value and so cannot be used in a function that returns a
    // number. A failed lookup is recorded here and the function still returns, which is why a
    // caller checks the range itself.
    EXPECT_TRUE(FindNamedConstant(name, n)) << text;
    return n;
}

} // namespace

// After 0x7E the token gives the number of elements in two bytes, here 2, and then the elements.
// The bytes 02 80 at the end are the code 640, 2 * 256 + 128. The chain names no variable, so
// DecodeToken succeeds and keeps it as an owned object.
TEST_F(NotationTokens, AChainThatDoesNotResolveStaysAsTheOwnerObject) {
    int32_t before = LiveObjectCount();
    // A hidden root of code 60, then a plain item of code 640.
    Bytes token = {0x7E, 0x00, 0x02, 0x48, 60, 0x10, 0x02, 0x80};
    VariableReference read;
    read.Init();
    int32_t end = static_cast<int32_t>(token.size());
    ASSERT_TRUE(read.DecodeToken(Scope(LibraryA(), 1, 2), token.data(), 0, end));
    EXPECT_EQ(end, 8);
    ASSERT_TRUE(read.HasLiveOwnerObject());
    EXPECT_TRUE(read.m_owned);
    EXPECT_EQ(read.m_ownerSerial, read.GetOwnerObject()->Id());
    EXPECT_EQ(read.m_library, LibraryA());
    // The root is an object of its own, so the reference is set.
    EXPECT_FALSE(read.IsUnset());
    // Group 0 alone does not mean unset: the chain names no group, yet IsUnset above is false.
    // Code that asks whether a reference is empty has to use IsUnset.
    EXPECT_EQ(read.GetGroup(), 0);
    // Encoding must rebuild the chain byte for byte, the hidden root included, or a stored path
    // would change each time it is read and written.
    EXPECT_EQ(Encode(read), token);
    read.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(NotationTokens, AChainThatResolvesIsDeletedAtOnce) {
    int32_t before = LiveObjectCount();
    int16_t constant = ConstantNumber("kCharacter");
    ASSERT_GT(constant, 0);
    // The token has one byte for the constant's number, and the cast below would silently cut off
    // a larger one. ConstantNumber starts from 0, so the check above also stops the test when the
    // name was not found.
    ASSERT_LT(constant, 256);
    // A hidden root, the constants group (code 71), constant n by number.
    Bytes token = {0x7E, 0x00, 0x03, 0x48, 60, 0x08, 71, 0x0B, static_cast<uint8_t>(constant)};
    VariableReference read;
    read.Init();
    int32_t end = static_cast<int32_t>(token.size());
    ASSERT_TRUE(read.DecodeToken(Scope(LibraryA(), 1, 2), token.data(), 0, end));
    EXPECT_EQ(read.m_ownerObject, nullptr);
    EXPECT_EQ(read.m_group, GroupConstants);
    EXPECT_EQ(read.m_field, constant);
    EXPECT_EQ(LiveObjectCount(), before);
    // A chain that stands for a plain variable is written as a plain token.
    NotationItem* chain = nullptr;
    // DecodeToken has taken this variable by reference, so the limit is set afresh before the same
    // bytes are read again. Building the chain directly keeps it as a chain, where DecodeToken
    // would have resolved it.
    end = static_cast<int32_t>(token.size());
    ASSERT_TRUE(BuildNotationChainFromTokens(chain, Scope(LibraryA(), 1, 2), token.data(), 0, end));
    VariableReference holder;
    holder.Init();
    holder.AttachOwnerObject(holder, chain, true, false);
    VariableReference plain = Plain(GroupConstants, constant);
    EXPECT_EQ(Encode(holder), Encode(plain));
    holder.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

// Unlike a cut-off plain token, which gives 100/255, a broken chain gives 0/0. The first element
// is complete and may already be built when the second fails, so the count at the end checks that
// no part of the chain is left behind.
TEST_F(NotationTokens, AMalformedChainGivesFalseAndAPlainEmptyReference) {
    int32_t before = LiveObjectCount();
    // The second element says it has two data bytes but only one is there.
    Bytes token = {0x7E, 0x00, 0x02, 0x08, 60, 0x10, 0x02};
    VariableReference read = Plain(5, 5, nullptr, 0, 0, LinkA());
    int32_t end = static_cast<int32_t>(token.size());
    EXPECT_FALSE(read.DecodeToken(Scope(LibraryA(), 1, 2), token.data(), 0, end));
    EXPECT_EQ(read.m_group, 0);
    EXPECT_EQ(read.m_field, 0);
    EXPECT_EQ(read.m_dataFile, nullptr);
    EXPECT_EQ(read.m_ownerObject, nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
}

namespace {

class ReferenceText : public NotationTokens {
protected:
    // The paths in the tests are written with full stops, and the copy gets the separator that is
    // loaded at the moment. One byte replaces one byte, so error positions still fit the text as
    // written. Both positions are set back to -1 first, so that a value from an earlier call
    // cannot pass for a new one.
    int16_t Parse(VariableReference& reference, const std::string& text, bool pathOnly = false) {
        m_errorStart = m_errorEnd = -1;
        std::string path = text;
        for (char& c : path)
            if (c == '.')
                c = static_cast<char>(Notation().pathSeparator);
        return reference.ParseText(Scope(LibraryA(), 1, 2), reinterpret_cast<const uint8_t*>(path.data()),
                                   static_cast<int32_t>(path.size()), m_errorStart, m_errorEnd, pathOnly, 0);
    }
    // The range of the text that an error refers to, with the end just past the last byte: for the
    // refused "#12" it is 0 to 3. The value -1 means that nothing was reported.
    int32_t m_errorStart = -1;
    int32_t m_errorEnd = -1;
};

} // namespace

TEST_F(ReferenceText, APlainNameIsFoundFirst) {
    VariableReference reference;
    reference.Init();
    EXPECT_EQ(Parse(reference, "#12"), 0);
    EXPECT_EQ(reference.m_group, 100);
    EXPECT_EQ(reference.m_field, 12);
    EXPECT_EQ(reference.m_library, LibraryA());
    // Path-only skips the names, and the path refuses a single bare name.
    EXPECT_EQ(Parse(reference, "#12", true), NotationErrorNoPath);
    EXPECT_EQ(m_errorStart, 0);
    EXPECT_EQ(m_errorEnd, 3);
    reference.Clear();
}

TEST_F(ReferenceText, APathThatNamesNothingLeavesNoChain) {
    int32_t before = LiveObjectCount();
    // The lengths lie just under, at and above 255, the most a CountedText<255> can hold, so a
    // name that is too long must be refused in the same way as an unknown one.
    for (int32_t length : {254, 255, 300}) {
        VariableReference reference = Plain(5, 5, nullptr, 0, 0, LinkA());
        EXPECT_EQ(Parse(reference, std::string(static_cast<size_t>(length), 'x')), NotationErrorNoPath)
            << length;
        // A failed parse does not keep the old 5/5 and its link. The reference is emptied, and
        // callers that need the former value must save it beforehand.
        EXPECT_EQ(reference.m_group, 0);
        EXPECT_EQ(reference.m_field, 0);
        EXPECT_EQ(reference.m_dataFile, nullptr);
        EXPECT_EQ(reference.m_ownerObject, nullptr);
    }
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ReferenceText, APathThatDoesNotResolveIsTheOwnerObject) {
    int32_t before = LiveObjectCount();
    VariableReference reference;
    reference.Init();
    // Success means that the path was understood, not that it names a variable. This one resolves
    // to none, so the reference owns the chain and has to be cleared.
    EXPECT_EQ(Parse(reference, "$root.$libs"), 0);
    EXPECT_TRUE(reference.HasLiveOwnerObject());
    EXPECT_EQ(reference.GetOwnerObject()->Code(), 68);
    reference.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ReferenceText, AResolvingPathBecomesAPlainReference) {
    int32_t before = LiveObjectCount();
    VariableReference reference = Plain(5, 5, nullptr, 0, 0, LinkA());
    EXPECT_EQ(Parse(reference, "$constants.kCharacter"), 0);
    // The chain built while parsing is deleted as soon as it resolves, so this reference needs no
    // Clear. The text gives the same group and field as the constant's token does in
    // AChainThatResolvesIsDeletedAtOnce.
    EXPECT_EQ(reference.m_ownerObject, nullptr);
    EXPECT_EQ(reference.m_group, GroupConstants);
    EXPECT_EQ(reference.m_field, ConstantNumber("kCharacter"));
    EXPECT_EQ(reference.m_dataFile, nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(ReferenceTextWithoutNotation, AnUnknownNameIsNoPath) {
    VariableReference reference;
    reference.Init();
    int32_t start = -1;
    int32_t end = -1;
    const uint8_t text[] = "NOWHERE";
    // The length 7 leaves out the closing zero of the array. With no fixture to load notation, an
    // unknown name must still end in the ordinary error covering the whole text, 0 to 7.
    EXPECT_EQ(reference.ParseText(Scope(nullptr, 0, 0), text, 7, start, end, false, 0), NotationErrorNoPath);
    EXPECT_EQ(reference.m_group, 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
}

// Each reference is matched against one address, library A with words 55 and 0x40000101. #
// variables match across formats and libraries, 103 with 124. Locals need the same word 1, class
// variables the same word 2, and file classes the same group and library. Group 0 matches without
// regard to the library.
TEST(ReferenceGroups, GroupCodesMatchAndTheLibraryItem) {
    ItemAddress address = Scope(LibraryA(), 55, 0x40000101);
    struct Case {
        VariableReference reference;
        int32_t addressGroup;
        bool match;
    } cases[] = {
        {Plain(103, 1, LibraryB()), 124, true},
        {Plain(127, 1, LibraryA(), 55), 127, true},
        {Plain(127, 1, LibraryA(), 56), 127, false},
        {Plain(126, 1, LibraryA(), 0, 0x40000101), 126, true},
        {Plain(126, 1, LibraryA(), 0, 0x40000102), 126, false},
        {Plain(5, 1, LibraryA()), 5, true},
        {Plain(5, 1, LibraryB()), 5, false},
        {Plain(5, 1, LibraryA()), 6, false},
        {Plain(0, 0, LibraryB()), 0, true},
    };
    for (Case& c : cases)
        EXPECT_EQ(GroupCodesMatch(c.reference, c.reference.m_group, address, c.addressGroup), c.match)
            << c.reference.m_group << " " << c.addressGroup;

    VariableReference item;
    item.SetFromLibraryItem(LibraryA(), 257);
    EXPECT_EQ(item.m_word1, 0u);
    // Item 257 is 0x101 and is stored with 0x40000000 added, giving 0x40000101. GetLibraryItem
    // takes that off again.
    EXPECT_EQ(item.m_word2, 0x40000101u);
    Library* library = nullptr;
    int32_t number = -1;
    item.GetLibraryItem(library, number);
    EXPECT_EQ(library, LibraryA());
    EXPECT_EQ(number, 257);
    // Without an item number the library is reported as null as well, although m_library still
    // holds library A. The number comes back as 0.
    item.m_word2 = 0;
    item.GetLibraryItem(library, number);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(number, 0);
}

TEST(ReferenceOperations, TheCoreReachesReferencesThroughItsTables) {
    InstallReferenceOperations();
    // Held by reference, not copied: MethodNameScope changes the table further down, and a copy
    // would go on showing the old entries.
    VariableReferenceOperations& r = RowServices().references;
    VariableReference* first = r.make();
    VariableReference* second = r.make();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(r.isUnset(first));
    *first = Plain(103, 104);
    *second = Plain(100, 104);
    // The table's comparison is the loose one, since 103/104 and 100/104 differ in format alone.
    EXPECT_TRUE(r.equals(first, second));
    EXPECT_EQ(r.hashVariableField(first), 104);
    second->m_group = 5;
    // Zero is the answer for a reference that is no # variable. The field is still 104, so the
    // group decides.
    EXPECT_EQ(r.hashVariableField(second), 0);
    // Resolution of names only while a method runs: outside the scope the
    // stand-in is in place and resolves no name.
    const auto& standIn = RowStandIns().references.resolveName;
    CountedText<15> name;
    name.SetText("#33");
    EXPECT_FALSE(InstalledByItsPart(r.resolveName, standIn));
    EXPECT_FALSE(r.resolveName(name, first));
    {
        MethodNameScope scope(Scope(LibraryB(), 7, 0));
        ASSERT_TRUE(InstalledByItsPart(r.resolveName, standIn));
        EXPECT_TRUE(r.resolveName(name, first));
        EXPECT_EQ(first->m_group, 100);
        EXPECT_EQ(first->m_field, 33);
        EXPECT_EQ(first->m_library, LibraryB());
    }
    EXPECT_FALSE(InstalledByItsPart(r.resolveName, standIn));
    // Both references go back through the table that made them, so this has to happen before the
    // operations are removed.
    r.destroy(first);
    r.destroy(second);
    RemoveReferenceOperations();
}

// Both contexts are built from the same library, item and third argument, as in a method that
// calls itself. The id in word 1 alone keeps their locals apart.
TEST(ReferenceGroups, LocalsOfAMethodNameItsContextByLiveObjectId) {
    auto* first = new ExecutionContext(LibraryA(), 257, 1);
    auto* second = new ExecutionContext(LibraryA(), 257, 1);
    // Word 1 is 0 where no method is running, so a context with id 0 could not be told from none
    // at all.
    ASSERT_NE(first->Id(), 0u);
    VariableReference ofFirst = Plain(GroupMethodLocals, 2, nullptr, first->Id());
    VariableReference ofSecond = Plain(GroupMethodLocals, 2, nullptr, second->Id());
    EXPECT_FALSE(ofFirst.Equals(ofSecond, false));
    EXPECT_TRUE(ExecutionContext::IsExecutionContext(ofFirst.m_word1));
    EXPECT_EQ(ExecutionContext::FromId(ofSecond.m_word1), second);
    // The id must be read before the delete; afterwards the object may not be touched, and the id
    // is what identifies it.
    uint32_t gone = first->Id();
    delete first;
    // A context that has gone is told by its id, even when a new one takes
    // its memory.
    auto* third = new ExecutionContext(LibraryA(), 257, 2);
    EXPECT_FALSE(ExecutionContext::IsExecutionContext(gone));
    EXPECT_NE(third->Id(), gone);
    delete second;
    delete third;
}

TEST(VariableReferenceOwner, AssigningOrAttachingTheOwnedObjectAgainKeepsItOwned) {
    int32_t before = LiveObjectCount();
    VariableReference owner;
    owner.Init();
    NotationItem* chain = new VariableReferenceItem(Plain(0, 0), 100, 3);
    owner.AttachOwnerObject(owner, chain, true, false);
    VariableReference sharer;
    sharer.Init();
    sharer.AttachOwnerObject(owner, chain, false, false);
    // The owner takes the value of a reference that shares its own chain.
    owner.Assign(sharer);
    // The source shares the very chain that the target owns. Clearing the target before taking the
    // value would delete the object about to be taken, so the chain must survive and still be
    // owned.
    EXPECT_EQ(owner.GetOwnerObject(), chain);
    EXPECT_TRUE(owner.m_owned);
    // Attaching the object it already owns with the owned argument false must not give up
    // ownership, or nobody would delete the chain.
    owner.AttachOwnerObject(owner, chain, false, false);
    EXPECT_TRUE(owner.m_owned);
    // Attached as a private copy: the clone is owned, the first chain goes.
    owner.AttachOwnerObject(owner, chain, false, true);
    // The clone has to be made before the old chain is deleted, because the old chain is its
    // source. The sharer then finds its object gone by the serial.
    EXPECT_NE(owner.GetOwnerObject(), chain);
    EXPECT_TRUE(owner.m_owned);
    EXPECT_FALSE(sharer.HasLiveOwnerObject());
    owner.Clear();
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(VariableReferenceLifeCycle, ResetCopyAndEndLeaveOwnedObjectsToTheirOwners) {
    int32_t before = LiveObjectCount();

    // The address copy answers its destination.
    ItemAddress address;
    EXPECT_EQ(&address.Copy(Scope(LibraryA(), 4, 5)), &address);
    EXPECT_EQ(address.m_library, LibraryA());
    EXPECT_EQ(address.m_word1, 4u);
    EXPECT_EQ(address.m_word2, 5u);

    // Ending a reference without an owner object changes no word.
    VariableReference plain = Plain(7, 3, LibraryA(), 1, 2, LinkA());
    // Serial and flag are left over with no object attached. ClearIfSet goes by the object
    // pointer, so it must neither act on them nor tidy them away.
    plain.m_ownerSerial = 99;
    plain.m_owned = true;
    plain.ClearIfSet();
    EXPECT_EQ(plain.m_library, LibraryA());
    EXPECT_EQ(plain.m_word1, 1u);
    EXPECT_EQ(plain.m_word2, 2u);
    EXPECT_EQ(plain.m_group, 7);
    EXPECT_EQ(plain.m_field, 3);
    EXPECT_EQ(plain.m_dataFile, LinkA());
    EXPECT_EQ(plain.m_ownerSerial, 99u);
    EXPECT_TRUE(plain.m_owned);

    // Reset lets go of an owned object without deleting it; serial and
    // owned flag stay.
    NotationItem* chain = new VariableReferenceItem(Plain(0, 0), 100, 9);
    VariableReference owner = Plain(5, 6, LibraryA(), 1, 2, LinkA());
    owner.AttachOwnerObject(owner, chain, true, false);
    uint32_t serial = owner.m_ownerSerial;
    // Reset hands the responsibility for the object back to whoever still has a pointer to it.
    // Here that is chain, which the test uses again below and deletes itself.
    EXPECT_EQ(&owner.Reset(), &owner);
    EXPECT_EQ(owner.m_library, nullptr);
    EXPECT_EQ(owner.m_word1, 0u);
    EXPECT_EQ(owner.m_word2, 0u);
    EXPECT_EQ(owner.m_group, 0);
    EXPECT_EQ(owner.m_field, 0);
    EXPECT_EQ(owner.m_dataFile, nullptr);
    EXPECT_EQ(owner.m_ownerObject, nullptr);
    EXPECT_EQ(owner.m_ownerSerial, serial);
    EXPECT_TRUE(owner.m_owned);
    // Searching by serial shows that the object is still registered as alive, without relying on
    // the reference that has let go of it.
    EXPECT_EQ(FindLiveObject(serial, LiveObjectKind::OwnerObject), chain);
    owner.ClearIfSet(); // holds no object now: nothing is deleted
    EXPECT_EQ(FindLiveObject(serial, LiveObjectKind::OwnerObject), chain);

    // A source that owns its object gives the copy a private copy; ending
    // either leaves the other's object alive.
    for (bool endSourceFirst : {true, false}) {
        VariableReference source = Plain(5, 6, LibraryB(), 1, 2, LinkB());
        source.AttachOwnerObject(source, new VariableReferenceItem(Plain(0, 0), 100, 9), true, false);
        VariableReference copy;
        EXPECT_EQ(&copy.CopyFrom(source), &copy);
        ASSERT_TRUE(copy.HasLiveOwnerObject());
        EXPECT_NE(copy.GetOwnerObject(), source.GetOwnerObject());
        EXPECT_TRUE(copy.m_owned);
        EXPECT_EQ(copy.m_ownerSerial, copy.GetOwnerObject()->Id());
        EXPECT_EQ(copy.m_library, LibraryB());
        EXPECT_EQ(copy.m_dataFile, LinkB());
        VariableReference& first = endSourceFirst ? source : copy;
        VariableReference& second = endSourceFirst ? copy : source;
        first.ClearIfSet();
        ASSERT_TRUE(second.HasLiveOwnerObject());
        EXPECT_EQ(second.GetGroup(), 100);
        EXPECT_EQ(second.GetFieldNumber(), 9);
        second.ClearIfSet();
    }

    // A source that only shares the object gives the copy the same object,
    // not owned; once the object is gone a copy has the parts and no owner
    // object, its serial and owned flag as they were.
    VariableReference sharer = Plain(5, 6, LibraryA(), 1, 2, LinkA());
    sharer.AttachOwnerObject(sharer, chain, false, false);
    VariableReference shared;
    shared.CopyFrom(sharer);
    EXPECT_EQ(shared.GetOwnerObject(), chain);
    EXPECT_FALSE(shared.m_owned);
    shared.ClearIfSet();
    EXPECT_EQ(FindLiveObject(serial, LiveObjectKind::OwnerObject), chain);
    delete chain;
    VariableReference late;
    // Marker values show that CopyFrom leaves the two members untouched when the source's object
    // is dead. They carry no meaning while m_ownerObject is null.
    late.m_ownerSerial = 1234;
    late.m_owned = true;
    late.CopyFrom(sharer);
    EXPECT_EQ(late.m_ownerObject, nullptr);
    EXPECT_EQ(late.m_library, LibraryA());
    EXPECT_EQ(late.m_word1, 1u);
    EXPECT_EQ(late.m_word2, 2u);
    EXPECT_EQ(late.m_group, 5);
    EXPECT_EQ(late.m_field, 6);
    EXPECT_EQ(late.m_dataFile, LinkA());
    EXPECT_EQ(late.m_ownerSerial, 1234u);
    EXPECT_TRUE(late.m_owned);
    sharer.Clear();

    // Copying into a reference that owns an object deletes that object.
    VariableReference reused;
    // The object belongs to this reference alone, so overwriting it without a delete would lose
    // the last pointer to it. The count below would then be one too high.
    reused.AttachOwnerObject(reused, new VariableReferenceItem(Plain(0, 0), 100, 2), true, false);
    reused.CopyFrom(Plain(8, 1));
    EXPECT_EQ(reused.m_ownerObject, nullptr);
    EXPECT_EQ(reused.m_group, 8);
    EXPECT_EQ(LiveObjectCount(), before);
}

// No suffix gives group 100, f gives 124, and D with n decimal places gives 101 + n in either case
// of the letter: "#12D2" is 103, "#7D15" is 116. Numbers run from 1 to 60 and decimals stop at 15.
// Spaces around the name are ignored, while any other rest makes the whole name unknown and leaves
// 0/0.
TEST(ReferenceNames, NumberedHashVariablesWithTheirDecimalPlaces) {
    struct Case {
        const char* name;
        int32_t group;
        int16_t field;
    } cases[] = {
        {"#5", 100, 5},    {"#60", 100, 60}, {"#5f", 124, 5}, {"#12D2", 103, 12}, {"#1d0", 101, 1},
        {"#7D15", 116, 7}, {" #9 ", 100, 9}, {"#61", 0, 0},   {"#0", 0, 0},       {"#7D16", 0, 0},
        {"#5X", 0, 0},     {"#5DD", 0, 0},   {"#123", 0, 0},  {"", 0, 0},
    };
    for (const Case& c : cases) {
        VariableReference reference;
        reference.Init();
        std::string name = c.name;
        bool found =
            ResolveNameInContext(Scope(LibraryA(), 1, 2), reinterpret_cast<const uint8_t*>(name.data()),
                                 static_cast<int32_t>(name.size()), reference, 0);
        // Group 0 in the table doubles as the mark for names that must not be found, so no
        // separate column is needed.
        EXPECT_EQ(found, c.group != 0) << c.name;
        EXPECT_EQ(reference.m_group, c.group) << c.name;
        EXPECT_EQ(reference.m_field, c.field) << c.name;
        if (found) {
            EXPECT_EQ(reference.m_library, LibraryA()) << c.name;
        }
    }
}

namespace {

// A data context with a file class "Orders" (7: NAME, CITY), the library's
// variables (TOTAL) and the locals of one running method (COUNT).
class NamesInContext : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's name over
        // the six X characters.
        char pattern[] = "/tmp/zerva-names-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        SetCacheMemoryFigure(2000000);
        // If the start fails, the fatal check keeps the test body from running without a data
        // context. GoogleTest still calls TearDown.
        ASSERT_EQ(StartDataManagement(), 0);
        DataContext* context = CurrentDataContext();
        // The names overlap on purpose: CITY is both a field of Orders and a library variable,
        // TOTAL both a library variable and a local. A lookup then shows which scope was searched
        // first.
        context->SetFileClassName(Scope(LibraryA(), 0, 0), 7, String255("Orders"));
        context->FindFileClassEntry(Scope(LibraryA(), 0, 0), 7)->SetDefinitions(Fields({"NAME", "CITY"}));
        context->FindFileClassEntry(Scope(LibraryA(), 0, 0), 125)->SetDefinitions(Fields({"TOTAL", "CITY"}));
        // Locals are filed under the id of the method's context in word 1, so they are found just
        // by a scope that carries the same id.
        context->FindFileClassEntry(Scope(LibraryA(), m_method.Id(), 0), 127)
            ->SetDefinitions(Fields({"COUNT", "TOTAL"}));
    }
    void TearDown() override {
        // Data management stops while its folder and the variable pointing there still exist; the
        // folder goes last.
        StopDataManagement();
        SetCacheMemoryFigure(0);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    // Builds a definition whose fields are numbered from 1 in the order of the names, so {"COUNT",
    // "TOTAL"} makes TOTAL field 2. The caller gets a new object and passes it to SetDefinitions;
    // nothing in this fixture deletes it.
    static RecordDefinition* Fields(std::initializer_list<const char*> names) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        int16_t field = 0;
        for (const char* name : names) {
            FieldType type;
            type.valueType = 21;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(name));
        }
        return definition;
    }

    std::string m_folder;
    // A member, so it exists before SetUp files the locals under its id and outlives TearDown.
    ExecutionContext m_method{LibraryA(), 257, 1};
};

} // namespace

// Bare names are searched in the locals, then the library variables, then the file classes: TOTAL
// is 127/2 inside the method and 125/1 outside, and CITY is 125/2 although Orders has it too. A
// class name before the stop limits the search to that class, so "Orders.TOTAL" fails. Upper and
// lower case are equal, and an empty half on either side of the stop is refused.
TEST_F(NamesInContext, ScopesFirstThenFileClassFields) {
    struct Case {
        const char* name;
        bool inMethod;
        int32_t group;
        int16_t field;
    } cases[] = {
        {"COUNT", true, 127, 1},     {"TOTAL", true, 127, 2},      {"TOTAL", false, 125, 1},
        {"COUNT", false, 0, 0},      {"CITY", false, 125, 2},      {"NAME", false, 7, 1},
        {"Orders.CITY", true, 7, 2}, {"ORDERS.name", false, 7, 1}, {"Orders.TOTAL", false, 0, 0},
        {".NAME", false, 0, 0},      {"Orders.", false, 0, 0},     {"Nobody.NAME", false, 0, 0},
        {"#7", true, 100, 7},
    };
    for (const Case& c : cases) {
        VariableReference reference;
        reference.Init();
        std::string name = c.name;
        // Word 1 set to 0 stands for a lookup while no method runs, which hides the locals: COUNT
        // is then unknown.
        ItemAddress scope = Scope(LibraryA(), c.inMethod ? m_method.Id() : 0, 0);
        bool found = ResolveNameInContext(scope, reinterpret_cast<const uint8_t*>(name.data()),
                                          static_cast<int32_t>(name.size()), reference, 0);
        EXPECT_EQ(found, c.group != 0) << c.name;
        EXPECT_EQ(reference.m_group, c.group) << c.name;
        EXPECT_EQ(reference.m_field, c.field) << c.name;
    }
}
