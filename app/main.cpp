// The program: development environment and run-time in one.
#include <cstdio>

int main() {
    std::printf("Zerva 7 version %s\n", ZERVA_VERSION);
    return 0;
}
