// Channel tests: a temporary folder of their own, the resource library's
// texts, every channel closed before and after, and whole files read and
// written as bytes.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "output/channels.h"

namespace channel_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string AsText(const MemoryBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
}

// n bytes of a pattern that shows where a byte came from: "0123456789"
// repeated, with a letter from the seed at every hundredth place.
inline Bytes Pattern(size_t n, char seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i % 100 == 0 ? seed : '0' + static_cast<int>(i % 10));
    return bytes;
}

// Lowers the process's file-size limit (writes beyond it fail with EFBIG:
// SIGXFSZ is ignored meanwhile) and puts both back when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

// A temporary folder, removed at the end, and all channels closed.
class ChannelFolder {
public:
    ChannelFolder() {
        char pattern[] = "/tmp/zerva-channels-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        CloseAllChannels();
    }
    ~ChannelFolder() {
        CloseAllChannels();
        std::filesystem::remove_all(m_folder);
    }
    ChannelFolder(const ChannelFolder&) = delete;
    ChannelFolder& operator=(const ChannelFolder&) = delete;

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

} // namespace channel_test
