// The setup and cleanup of the ctest fixture that runs one PostgreSQL server
// for the tests that need it: "start FILE" makes the server and writes its
// folder into FILE, "stop FILE" stops the server named there, removes its
// folder and FILE.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/postgres_server.h"

using namespace postgres_test;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::string action = argv[1], name = argv[2];
    if (action == "start") {
        std::string folder = MakeFolder();
        if (folder.empty())
            return 1;
        if (!StartServer(folder)) {
            std::fprintf(stderr, "The PostgreSQL server could not be started in %s.\n", folder.c_str());
            StopServer(folder);
            RemoveFolder(folder);
            return 1;
        }
        std::ofstream(name) << folder << "\n";
        return 0;
    }
    if (action == "stop") {
        std::string folder;
        std::ifstream file(name);
        std::getline(file, folder);
        if (!folder.empty()) {
            StopServer(folder);
            RemoveFolder(folder);
        }
        std::remove(name.c_str());
        return 0;
    }
    return 2;
}
