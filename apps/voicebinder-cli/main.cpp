// Builds and inspects voice packs from scripts and firmware builds; never
// touches the audio device.
#include <iostream>
#include <string>
#include <vector>

#include "voicebinder/voice_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return sky::voice::RunVoiceBinderCli(args, std::cout, std::cerr);
}
