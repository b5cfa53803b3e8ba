#include "platform/base/global_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

TEST(GlobalMemory, LockCountsAndHandleLookup) {
    HGLOBAL handle = GlobalAlloc(GHND, 16);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GlobalSize(handle), 16u);
    void* p = GlobalLock(handle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalHandle(p), handle);
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(GlobalFree(handle), nullptr);
    EXPECT_EQ(GlobalFlags(handle), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(handle), nullptr);
    EXPECT_EQ(GlobalFree(handle), handle);
}

TEST(GlobalMemory, ReallocKeepsContentsAndZeroFillsGrowth) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(handle), "abcd", 4);
    GlobalUnlock(handle);
    ASSERT_EQ(GlobalReAlloc(handle, 100, GMEM_MOVEABLE | GMEM_ZEROINIT), handle);
    auto* p = static_cast<uint8_t*>(GlobalLock(handle));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(p[99], 0);
    ASSERT_EQ(GlobalReAlloc(handle, 0, GMEM_MODIFY | GMEM_DISCARDABLE), handle);
    EXPECT_NE(GlobalFlags(handle) & GMEM_DISCARDABLE, 0u);
    EXPECT_EQ(GlobalFlags(handle) & GMEM_DISCARDED, 0u); // nothing is ever discarded
    EXPECT_EQ(GlobalSize(handle), 100u);
    GlobalFree(handle);
}

// A large block made right after one was freed may be given the freed one's
// memory: it still starts zero-filled when asked, has its own size, and its
// address leads back to its own handle, whatever size it has beside the
// freed one.
TEST(GlobalMemory, ALargeBlockMadeAfterOneWasFreedKeepsNothingOfIt) {
    constexpr size_t Freed = size_t{16} << 20;
    const size_t sizes[] = {Freed, Freed - Freed / 16, Freed - Freed / 8, Freed / 2, Freed + 4096};
    for (size_t size : sizes) {
        HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, Freed);
        ASSERT_NE(old, nullptr);
        std::memset(GlobalLock(old), 0xAB, Freed);
        GlobalUnlock(old);
        ASSERT_EQ(GlobalFree(old), nullptr);
        HGLOBAL handle = GlobalAlloc(GHND, size);
        ASSERT_NE(handle, nullptr) << size;
        EXPECT_EQ(GlobalSize(handle), size);
        auto* p = static_cast<uint8_t*>(GlobalLock(handle));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GlobalHandle(p), handle) << size;
        size_t firstSet = 0;
        while (firstSet < size && p[firstSet] == 0)
            ++firstSet;
        EXPECT_EQ(firstSet, size) << "a block of " << size << " bytes";
        GlobalUnlock(handle);
        EXPECT_EQ(GlobalFree(handle), nullptr);
        EXPECT_EQ(GlobalFree(old), old) << "the freed handle stays unknown";
    }
}

// An object made after the program started that frees its handle when it is
// destroyed at exit: the table must still be there then. The child exits
// through exit(), as a program does when its display is lost, and has its
// static made before its first handle.
struct HandleKeeper {
    HGLOBAL handle = nullptr;
    ~HandleKeeper() {
        if (handle != nullptr && GlobalFree(handle) != nullptr)
            std::_Exit(3);
    }
};

TEST(GlobalMemory, AHandleKeptByAStaticIsFreedAtExit) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static HandleKeeper keeper;
        keeper.handle = GlobalAlloc(GMEM_MOVEABLE, 64);
        std::exit(keeper.handle != nullptr ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
