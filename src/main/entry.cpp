// main/entry.cpp: the process entry. Unix conventions (--help, --version) are
// answered here; everything else starts the viewer.
#include <cstdio>
#include <cstring>

#include "main/main.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: pelix [--] [FILE]...\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pelix 4.00A\n");
            return 0;
        }
    }
    RuntimeStart(argc, argv);
    return PelixMain();
}
