#include "core/values/named_reference.h"

#include <gtest/gtest.h>

#include <string>

#include "core/values/container_stand_ins.h"
#include "core/values/value_containers.h"

namespace {

// A stand-in reference: a group and field number, and an owner object that
// a copy must not share with its source. Counts the live references.
struct FakeReference {
    int32_t group = 0;
    int16_t field = 0;
    int* ownerObject = nullptr; // owned
    static int live;
    FakeReference() { ++live; }
    ~FakeReference() {
        delete ownerObject;
        --live;
    }
};
int FakeReference::live = 0;

std::string Str(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

class NamedReferences : public ::testing::Test {
protected:
    void SetUp() override {
        // The table outlives the test, so the whole of it is saved here and restored in TearDown.
        m_saved = ValueContainers();
        ReferenceOperations& references = ValueContainers().references;
        references.make = [](int16_t*) -> void* { return new FakeReference(); };
        references.destroy = [](void* r) { delete static_cast<FakeReference*>(r); };
        references.assign = [](void* d, const void* s) {
            auto* destination = static_cast<FakeReference*>(d);
            const auto* source = static_cast<const FakeReference*>(s);
            destination->group = source->group;
            destination->field = source->field;
            delete destination->ownerObject;
            destination->ownerObject = source->ownerObject ? new int(*source->ownerObject) : nullptr;
        };
        // Counting starts at zero for each test, whatever ran before.
        FakeReference::live = 0;
    }
    void TearDown() override {
        ValueContainers() = m_saved;
        // Entries are locals of the test body and are gone before TearDown runs, so each reference
        // they made must have been destroyed by now.
        EXPECT_EQ(FakeReference::live, 0) << "a reference was leaked or freed twice";
    }

    // The cast holds only for entries made while the fixture's operations are in place.
    static FakeReference& Ref(const NamedReference& entry) {
        return *static_cast<FakeReference*>(entry.Reference());
    }

    ValueContainerOperations m_saved;
};

TEST_F(NamedReferences, InitGivesAnEmptyEntry) {
    NamedReference entry;
    entry.SetItemKind(12);
    entry.SetItemNumber(4);
    entry.Name().SetText("Orders");
    Ref(entry).group = 9;
    entry.Init();
    EXPECT_EQ(entry.ItemKind(), 0);
    EXPECT_EQ(entry.ItemNumber(), 0);
    EXPECT_EQ(entry.Name().Length(), 0);
    EXPECT_EQ(entry.Name().Capacity(), 255);
    ASSERT_NE(entry.Reference(), nullptr);
    EXPECT_EQ(Ref(entry).group, 0);
    // Whether Init renews or clears the reference, exactly one may be left.
    EXPECT_EQ(FakeReference::live, 1);
}

TEST_F(NamedReferences, AssignCopiesEveryFieldAndKeepsItsOwnReference) {
    NamedReference source;
    source.SetItemKind(10);
    source.SetItemNumber(3);
    source.Name().SetText("Customer name");
    Ref(source).group = 7;
    Ref(source).field = 2;
    // The reference owns this integer and deletes it in its destructor.
    Ref(source).ownerObject = new int(42);

    NamedReference copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ItemKind(), 10);
    EXPECT_EQ(copy.ItemNumber(), 3);
    EXPECT_EQ(Str(copy.Name()), "Customer name");
    // The copy must fill its own reference, since two entries holding one pointer would both
    // destroy it.
    ASSERT_NE(copy.Reference(), source.Reference());
    EXPECT_EQ(Ref(copy).group, 7);
    EXPECT_EQ(Ref(copy).field, 2);
    ASSERT_NE(Ref(copy).ownerObject, nullptr);
    EXPECT_NE(Ref(copy).ownerObject, Ref(source).ownerObject) << "the owner object is not shared";

    // Each entry frees its own reference.
    source.Init();
    // The source was reset just before, so its integer may be gone. Reading 42 shows that the copy
    // has its own.
    EXPECT_EQ(*Ref(copy).ownerObject, 42);
    copy.Assign(copy);
    EXPECT_EQ(Ref(copy).group, 7);
}

TEST(NamedReferencesWithoutReferenceCode, HoldNoReference) {
    ValueContainerOperations saved = ValueContainers();
    // With the default operations an entry gets no reference at all, and Assign must still copy
    // the kind and the name.
    ValueContainers().references = ContainerStandIns().references;
    NamedReference source;
    source.SetItemKind(2);
    source.Name().SetText("Calculation");
    NamedReference copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Reference(), nullptr);
    EXPECT_EQ(copy.ItemKind(), 2);
    EXPECT_EQ(Str(copy.Name()), "Calculation");
    ValueContainers() = saved;
}

} // namespace
