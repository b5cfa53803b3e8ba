/*
 * Measures named sections by ticks read at their opening and closing. Opening reads the clock,
 * finds or makes the entry, reads the clock again and books the difference as overhead; closing
 * subtracts the overhead that grew in between. The same overhead total is taken off the running
 * time of the current period. Clearing the entries raises the generation, by which sites and
 * guards recognise that the entry they hold is gone.
 */
#include "core/text/profiler.h"

#include <cstring>

#include "core/text/tick_count.h"

namespace {

uint32_t Now() {
    return static_cast<uint32_t>(TickCount());
}

} // namespace

ProfilerEntry* Profiler::Find(std::string_view name) {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

ProfilerEntry* Profiler::BeginSection(const char* name, uint8_t level) {
    if (!m_on)
        return nullptr;
    return BeginSection(std::string_view(name, strnlen(name, NameCapacity)), level);
}

ProfilerEntry* Profiler::BeginSection(const std::string& name, uint8_t level) {
    return BeginSection(std::string_view(name), level);
}

ProfilerEntry* Profiler::BeginSection(std::string_view name, uint8_t level) {
    if (!m_on)
        return nullptr;
    const uint32_t t0 = Now();
    return Open(FindOrMake(name, level), t0);
}

ProfilerEntry* Profiler::BeginSection(ProfilerSite& site) {
    if (!m_on)
        return nullptr;
    const uint32_t t0 = Now();
    // The entry pointer may be used only while the generations agree, since a reset destroys the
    // entries. The null test covers the first use, when both generations can still be 0.
    if (site.m_entry == nullptr || site.m_generation != m_generation) {
        site.m_entry =
            FindOrMake(std::string_view(site.m_name, strnlen(site.m_name, NameCapacity)), site.m_level);
        site.m_generation = m_generation;
    }
    return Open(site.m_entry, t0);
}

ProfilerEntry* Profiler::FindOrMake(std::string_view name, uint8_t level) {
    // Names that agree in their first 255 characters share one entry, and the level of a later
    // opening is ignored.
    const std::string_view key = name.substr(0, NameCapacity);
    if (ProfilerEntry* entry = Find(key))
        return entry;
    auto made = std::make_unique<ProfilerEntry>();
    made->name = key;
    made->level = level;
    ProfilerEntry* entry = made.get();
    // Each entry is allocated on its own, so the pointers in the map, the sites and the guards
    // stay valid when the vector grows.
    m_entries.push_back(std::move(made));
    m_byName.emplace(entry->name, entry);
    return entry;
}

ProfilerEntry* Profiler::Open(ProfilerEntry* entry, uint32_t t0) {
    ++entry->activeCount;
    // The clock is read once more: what the lookup took is the profiler's.
    const uint32_t now = Now();
    if (entry->activeCount == 1) {
        entry->startTick = now;
        // Equals the overhead total as it stands after the addition below, so this opening's own
        // cost is not charged to the section.
        entry->overheadMark = now - t0 + m_overhead;
    }
    m_overhead += now - t0;
    return entry;
}

void Profiler::EndSection(ProfilerEntry* entry) {
    if (entry == nullptr || !m_on || entry->activeCount == 0)
        return;
    // Closing takes a few operations on the entry, well within the tick read
    // at its start: that reading closes the section and no time of the
    // close itself is left to count.
    const uint32_t t1 = Now();
    if (--entry->activeCount == 0) {
        entry->calls += 1;
        // This is the elapsed time less the overhead added since the opening. With start 100, mark
        // 5, overhead now 8 and t1 150 it adds 5 - 100 - 8 + 150 = 47. The unsigned arithmetic
        // wraps, so a negative intermediate result does no harm.
        entry->ticks += entry->overheadMark - entry->startTick - m_overhead + t1;
        entry->startTick = 0;
    }
}

void Profiler::Off() {
    if (m_periodOpen) {
        m_runningTime += Now() - m_overhead - m_periodStart;
        m_periodOpen = false;
    }
    m_on = false;
}

void Profiler::On() {
    m_on = true;
    if (!m_periodOpen) {
        m_periodOpen = true;
        m_periodStart = Now();
        // Off and OverallTicks subtract the whole total from the current period, so it must start
        // at 0 with each period.
        m_overhead = 0;
    }
}

void Profiler::Reset() {
    Clear();
    m_on = true;
    m_runningTime = 0;
    m_overhead = 0;
    m_periodOpen = true;
    m_periodStart = Now();
}

void Profiler::Clear() {
    ++m_generation;
    m_byName.clear();
    m_entries.clear();
}

uint32_t Profiler::OverallTicks() const {
    uint32_t overall = m_runningTime;
    if (m_periodOpen)
        overall += Now() - m_overhead - m_periodStart;
    return overall;
}
