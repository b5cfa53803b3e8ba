// The main program of every test binary: the host interfaces are installed
// with the application's own parts, as the program installs them at start-up,
// before any test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/app/application_host.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    InstallApplicationHost();
    return RUN_ALL_TESTS();
}
