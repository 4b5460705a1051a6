// Builds and inspects voice packs from scripts and firmware builds; never
// touches the audio device.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "voicebinder/voice_cli.h"

int main(int argc, char** argv) {
    // The command line itself handles its errors; this catches what escapes
    // before it runs (the argument copies) or from its own error reporting.
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return sky::voice::RunVoiceBinderCli(args, std::cout, std::cerr);
    } catch (...) {
        std::fputs("voicebinder-cli: stopped by an unexpected error\n", stderr);
        return 1;
    }
}
