// The profiler: how often named sections of the program's own work ran and
// how long they took.
//
// Code that is measured opens a section by name on entry and closes it on
// exit (ProfilerSection does both, as a scoped guard). The profiler keeps
// one entry per name, in the order the names were first used, and adds up
// for each how many outermost runs completed and their time in ticks (a
// sixtieth of a second, TickCount). Only the outermost opening of a name is
// timed: a name opened inside itself (recursion) counts once per outermost
// run. A section's time includes the sections opened inside it, less the
// time the profiler itself spent in its open and close operations since the
// section opened: the overhead total grows by that time, and each entry
// keeps the mark that makes it drop out.
//
// While profiling is off a section costs one test of the flag: its handle
// stays empty and is ignored when closed, even when profiling was switched
// on in between. Profiling starts off; Reset switches it on and forgets
// every entry, Off keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ProfilerSite;

struct ProfilerEntry {
    std::string name;  // at most 255 characters
    uint8_t level = 0; // given when the entry was made; never changed
    uint16_t activeCount = 0;
    uint32_t calls = 0;
    uint32_t ticks = 0;
    uint32_t startTick = 0; // of the current outermost run; 0 when none
    uint32_t overheadMark = 0;
};

class Profiler {
public:
    static constexpr size_t NameCapacity = 255;

    static Profiler& Instance() {
        static Profiler profiler;
        return profiler;
    }

    bool IsOn() const { return m_on; }
    // Grows with every Reset: a section opened before one is not closed
    // after it, its entry being gone.
    uint32_t Generation() const { return m_generation; }
    // Opens the section of the name: the entry it opened, or null while
    // profiling is off.
    ProfilerEntry* BeginSection(const char* name, uint8_t level);
    ProfilerEntry* BeginSection(const std::string& name, uint8_t level);
    ProfilerEntry* BeginSection(std::string_view name, uint8_t level);
    // The same for a site of a fixed name, which finds its entry once per
    // reset.
    ProfilerEntry* BeginSection(ProfilerSite& site);
    void EndSection(ProfilerEntry* entry);

    // Off: the running period's time is added to the running time.
    void Off();
    // On; a new running period begins when none is open.
    void On();
    // Every entry forgotten, the times cleared, on, a period begun now.
    void Reset();

    // The entries in the order of first use.
    const std::vector<std::unique_ptr<ProfilerEntry>>& Entries() const { return m_entries; }
    // The running time: the closed periods, and the open one until now,
    // less the profiler's own time.
    uint32_t OverallTicks() const;
    uint32_t OverheadTicks() const { return m_overhead; }

private:
    ProfilerEntry* Find(std::string_view name);
    ProfilerEntry* FindOrMake(std::string_view name, uint8_t level);
    ProfilerEntry* Open(ProfilerEntry* entry, uint32_t t0);
    void Clear();

    bool m_on = false;
    uint32_t m_generation = 0;
    std::vector<std::unique_ptr<ProfilerEntry>> m_entries;
    // Looked up by a view of the name, without making a string of it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    std::unordered_map<std::string, ProfilerEntry*, NameHash, std::equal_to<>> m_byName;
    uint32_t m_runningTime = 0;
    bool m_periodOpen = false;
    uint32_t m_periodStart = 0;
    uint32_t m_overhead = 0;
};

// A place in the code that opens sections of one fixed name: it keeps the
// entry of its name until the profiler is reset, so that opening a section
// there looks nothing up. Made once, as a static of the place.
class ProfilerSite {
public:
    // The name is kept, not copied: a text that lives as long as the site.
    ProfilerSite(const char* name, uint8_t level) : m_name(name), m_level(level) {}
    ProfilerSite(const ProfilerSite&) = delete;
    ProfilerSite& operator=(const ProfilerSite&) = delete;

private:
    friend class Profiler;
    const char* m_name;
    uint8_t m_level;
    ProfilerEntry* m_entry = nullptr;
    uint32_t m_generation = 0;
};

// Opens a section on construction and closes it when it goes.
class ProfilerSection {
public:
    ProfilerSection() = default;
    ProfilerSection(const char* name, uint8_t level) { Begin(name, level); }
    ProfilerSection(const std::string& name, uint8_t level) { Begin(name, level); }
    explicit ProfilerSection(ProfilerSite& site) {
        Profiler& profiler = Profiler::Instance();
        m_entry = profiler.BeginSection(site);
        m_generation = profiler.Generation();
    }
    ~ProfilerSection() { End(); }
    ProfilerSection(const ProfilerSection&) = delete;
    ProfilerSection& operator=(const ProfilerSection&) = delete;

    template <typename Name> void Begin(const Name& name, uint8_t level) {
        End();
        Profiler& profiler = Profiler::Instance();
        m_entry = profiler.BeginSection(name, level);
        m_generation = profiler.Generation();
    }
    void End() {
        if (m_entry != nullptr && m_generation == Profiler::Instance().Generation())
            Profiler::Instance().EndSection(m_entry);
        m_entry = nullptr;
    }
    // The entry the section opened; null when it was opened while profiling
    // was off, or is closed.
    ProfilerEntry* Entry() const { return m_entry; }

private:
    ProfilerEntry* m_entry = nullptr;
    uint32_t m_generation = 0;
};
