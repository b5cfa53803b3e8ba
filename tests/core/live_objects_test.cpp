#include "core/memory/live_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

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

// An object registered by number alone is found by its number, renewed and
// removed like any other, and never by its address, even while another
// registration of the same address and kind is found there.
TEST(LiveObjects, AnObjectRegisteredByNumberAloneIsNotFoundByAddress) {
    int object = 0;
    int before = LiveObjectCount();
    LiveObjectId id = RegisterLiveObject(&object, LiveObjectKind::OwnerObject, LiveObjectLookup::ByNumber);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(FindLiveObject(id, LiveObjectKind::OwnerObject), &object);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::OwnerObject), 0u);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::Any), 0u);
    LiveObjectId addressed = RegisterLiveObject(&object, LiveObjectKind::OwnerObject);
    LiveObjectId renewed = RenewLiveObject(id);
    EXPECT_FALSE(IsLiveObject(id, LiveObjectKind::Any));
    EXPECT_EQ(FindLiveObject(renewed, LiveObjectKind::OwnerObject), &object);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::OwnerObject), addressed);
    UnregisterLiveObject(renewed);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::OwnerObject), addressed);
    UnregisterLiveObject(addressed);
    EXPECT_EQ(LiveObjectIdOf(&object, LiveObjectKind::OwnerObject), 0u);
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

// Many objects registered and removed in a mixed order, through the growth
// of the tables and the shifting of entries after a removal: every one
// still registered is found by number and by address, none removed is.
TEST(LiveObjects, ManyRegistrationsAndRemovalsInAnyOrderStayFindable) {
    const int before = LiveObjectCount();
    std::vector<int> objects(5000);
    std::vector<LiveObjectId> ids(objects.size(), 0);
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (ids[i] == 0 && random() % 2 == 0)
                ids[i] = RegisterLiveObject(&objects[i], LiveObjectKind::List);
        for (size_t i = 0; i < objects.size(); ++i)
            if (ids[i] != 0 && random() % 3 == 0) {
                UnregisterLiveObject(ids[i]);
                EXPECT_FALSE(IsLiveObject(ids[i], LiveObjectKind::Any));
                ids[i] = 0;
            }
        int live = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            if (ids[i] == 0) {
                EXPECT_EQ(LiveObjectIdOf(&objects[i], LiveObjectKind::List), 0u) << i;
                continue;
            }
            ++live;
            EXPECT_EQ(FindLiveObject(ids[i], LiveObjectKind::List), &objects[i]) << i;
            EXPECT_EQ(LiveObjectIdOf(&objects[i], LiveObjectKind::List), ids[i]) << i;
        }
        EXPECT_EQ(LiveObjectCount(), before + live);
    }
    for (LiveObjectId id : ids)
        UnregisterLiveObject(id);
    EXPECT_EQ(LiveObjectCount(), before);
}

// Look-ups that take turns between objects, as a callee run inside its
// caller's line and the caller do, answer each object for its own number and
// kind only, and an object found lately and then removed is not found again,
// whichever look-ups came between. An object given a new number (as a
// callee's context kept for the next call is) answers for that number only,
// by number and by address; its earlier numbers stay stale.
TEST(LiveObjects, LookUpsInTurnAnswerEachObjectAndNoneRemoved) {
    int objects[3] = {};
    LiveObjectId ids[3] = {};
    const LiveObjectKind kinds[3] = {LiveObjectKind::ExecutionContext, LiveObjectKind::ExecutionContext,
                                     LiveObjectKind::List};
    for (int i = 0; i < 3; ++i)
        ids[i] = RegisterLiveObject(&objects[i], kinds[i]);
    enum class Step { Find, FindOtherKind, Remove, Renew };
    struct Case {
        Step step;
        int object;
    };
    const Case steps[] = {
        {Step::Find, 0}, {Step::Find, 1},          {Step::Find, 0},   {Step::Find, 1},
        {Step::Find, 2}, {Step::FindOtherKind, 0}, {Step::Find, 1},   {Step::FindOtherKind, 2},
        {Step::Find, 0}, {Step::Find, 2},          {Step::Remove, 2}, {Step::Find, 2},
        {Step::Find, 0}, {Step::Find, 1},          {Step::Remove, 0}, {Step::Find, 1},
        {Step::Find, 0}, {Step::Find, 1},          {Step::Find, 1},   {Step::Remove, 1},
        {Step::Find, 1}, {Step::Find, 0},
    };
    const Case renewals[] = {
        {Step::Renew, 0}, {Step::Find, 0},   {Step::Renew, 1}, {Step::Find, 1},  {Step::Find, 0},
        {Step::Renew, 0}, {Step::Renew, 0},  {Step::Find, 1},  {Step::Find, 0},  {Step::FindOtherKind, 0},
        {Step::Find, 2},  {Step::Renew, 2},  {Step::Find, 0},  {Step::Find, 2},  {Step::Remove, 0},
        {Step::Find, 0},  {Step::Renew, 0},  {Step::Find, 1},  {Step::Renew, 1}, {Step::Remove, 1},
        {Step::Find, 1},  {Step::Remove, 2}, {Step::Find, 2},
    };
    bool live[3] = {true, true, true};
    std::vector<LiveObjectId> stale[3];
    int index = 0;
    auto take = [&](const Case& c) {
        SCOPED_TRACE(index++);
        int i = c.object;
        switch (c.step) {
        case Step::Find:
            EXPECT_EQ(FindLiveObject(ids[i], kinds[i]), live[i] ? &objects[i] : nullptr);
            EXPECT_EQ(FindLiveObject(ids[i], LiveObjectKind::Any), live[i] ? &objects[i] : nullptr);
            break;
        case Step::FindOtherKind:
            EXPECT_EQ(FindLiveObject(ids[i], LiveObjectKind::OwnerObject), nullptr);
            break;
        case Step::Remove:
            UnregisterLiveObject(ids[i]);
            live[i] = false;
            break;
        case Step::Renew: {
            LiveObjectId renewed = RenewLiveObject(ids[i]);
            if (!live[i]) {
                EXPECT_EQ(renewed, 0u);
                break;
            }
            EXPECT_NE(renewed, ids[i]);
            stale[i].push_back(ids[i]);
            ids[i] = renewed;
            break;
        }
        }
        for (LiveObjectId id : stale[i])
            EXPECT_EQ(FindLiveObject(id, LiveObjectKind::Any), nullptr);
        EXPECT_EQ(LiveObjectIdOf(&objects[i], kinds[i]), live[i] ? ids[i] : 0u);
    };
    for (const Case& c : steps)
        take(c);
    for (int i = 0; i < 3; ++i) {
        if (!live[i])
            ids[i] = RegisterLiveObject(&objects[i], kinds[i]);
        live[i] = true;
    }
    for (const Case& c : renewals)
        take(c);
    // A new object never answers for a number found before it came.
    LiveObjectId next = RegisterLiveObject(&objects[0], kinds[0]);
    EXPECT_EQ(FindLiveObject(ids[0], LiveObjectKind::Any), nullptr);
    EXPECT_EQ(FindLiveObject(next, kinds[0]), &objects[0]);
    UnregisterLiveObject(next);
}

} // namespace
