// A helper process for tests of files shared between programs.
#pragma once

#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "data/files/data_file_format.h"
#include "data/files/storage_manager.h"

class DataContext;
class DataFile;

// The 512 bytes of a block as they are on the disk (zeros past the end).
inline std::vector<uint8_t> ReadFileBlock(const std::string& path, int32_t block) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(BlockSize, 0);
    in.seekg(static_cast<std::streamoff>(block) * BlockSize);
    in.read(reinterpret_cast<char*>(bytes.data()), BlockSize);
    return bytes;
}

// Opens a data file multi-user in a data environment of its own, as another
// program does; false when the open fails.
inline bool OpenAsAnotherProgram(const std::string& path, DataContext*& context, DataFile*& file) {
    OpenDataEnvironment(context);
    return TheStorageManager()->OpenDataFile(context, file, String255(path.c_str()), nullptr, true, false,
                                             false, nullptr) == 0;
}

// Makes the data file name in folder from a child process, as another
// program does, so that this process is not the file's first user; answers
// the creation's code (0 when it was made), or -1 when the child failed.
inline int CreateDataFileInChild(const std::string& folder, const char* name) {
    pid_t child = ::fork();
    if (child == 0) {
        DataContext* context = nullptr;
        OpenDataEnvironment(context);
        String255 folderText((folder + "/").c_str());
        ::_exit(TheStorageManager()->CreateDataFile(context, String255(name), &folderText, 0, false, false,
                                                    nullptr));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process that runs commands sent through a pipe and answers each
// with one byte. It is forked before the parent opens anything, so that it
// shares none of the parent's open files.
class Helper {
public:
    template <typename Run> explicit Helper(Run run) {
        int commands[2];
        int answers[2];
        if (::pipe(commands) != 0 || ::pipe(answers) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            char command = 0;
            while (::read(commands[0], &command, 1) == 1) {
                char answer = run(command);
                (void)!::write(answers[1], &answer, 1);
            }
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        m_commands = commands[1];
        m_answers = answers[0];
    }
    ~Helper() {
        Kill();
        ::close(m_commands);
        ::close(m_answers);
    }
    char Ask(char command) {
        Send(command);
        return Answer();
    }
    void Send(char command) { (void)!::write(m_commands, &command, 1); }
    char Answer() {
        char answer = 0;
        return ::read(m_answers, &answer, 1) == 1 ? answer : 0;
    }
    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
    int m_commands = -1;
    int m_answers = -1;
};
