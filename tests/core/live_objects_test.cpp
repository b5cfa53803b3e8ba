#include "core/memory/live_objects.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LiveObjects, AnObjectIsLiveWhileRegisteredAndOnlyForItsKind) {
    int object = 0;
    int before = LiveObjectCount();
    LiveObjectId id = RegisterLiveObject(&object, LiveObjectKind::List);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(FindLiveObject(id, LiveObjectKind::List), &object);
    EXPECT_EQ(FindLiveObject(id, LiveObjectKind::Any), &object);
    EXPECT_EQ(FindLiveObject(id, LiveObjectKind::ExecutionContext), nullptr);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::List), id);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::Any), id);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::VisualObject), 0u);
    EXPECT_EQ(LiveObjectCount(), before + 1);
    UnregisterLiveObject(id);
    EXPECT_FALSE(IsLiveObject(id, LiveObjectKind::Any));
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::List), 0u);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(LiveObjects, AStaleNumberStaysStaleWhenTheAddressIsReused) {
    int object = 0;
    LiveObjectId first = RegisterLiveObject(&object, LiveObjectKind::List);
    UnregisterLiveObject(first);
    LiveObjectId second = RegisterLiveObject(&object, LiveObjectKind::List);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsLiveObject(first, LiveObjectKind::List));
    EXPECT_TRUE(IsLiveObject(second, LiveObjectKind::List));
    UnregisterLiveObject(first); // a stale number removes nothing
    EXPECT_TRUE(IsLiveObject(second, LiveObjectKind::List));
    UnregisterLiveObject(second);
}

TEST(LiveObjects, NullZeroAndUnknownNumbers) {
    EXPECT_EQ(RegisterLiveObject(nullptr, LiveObjectKind::List), 0u);
    EXPECT_FALSE(IsLiveObject(0, LiveObjectKind::Any));
    EXPECT_EQ(FindLiveObject(0xFFFFFFF0u, LiveObjectKind::Any), nullptr);
    UnregisterLiveObject(0);
    UnregisterLiveObject(0xFFFFFFF0u);
    EXPECT_EQ(LiveObjectIdOf(nullptr, LiveObjectKind::Any), 0u);
}

TEST(LiveObjects, AnEntryMemberRegistersForTheObjectsLifetime) {
    struct Tracked {
        LiveObjectEntry entry{this, LiveObjectKind::OwnerObject};
    };
    LiveObjectId id;
    {
        auto tracked = std::make_unique<Tracked>();
        id = tracked->entry.Id();
        EXPECT_EQ(FindLiveObject(id, LiveObjectKind::OwnerObject), tracked.get());
    }
    EXPECT_FALSE(IsLiveObject(id, LiveObjectKind::OwnerObject));
}

} // namespace
