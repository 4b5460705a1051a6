// Arbitrary bytes as a configuration file, read through its path. An accepted
// file holds every block at its size and writes out to text that reads back
// the same; a refusal always names a line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "config/config_restore.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sky::console;
    const int fd = MemoryFile("config_file_fuzz", data, size);
    if (fd < 0) return 0;
    const ConfigFileResult read = ReadConfigFile("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    if (!read.config) {
        const bool readable = size <= kMaxConfigFileSize;
        if (readable && read.error.find(", line ") == std::string::npos) __builtin_trap();
        return 0;
    }
    for (const TSavedBlock& block : read.config->blocks) {
        if (block.raw.size() != BlockSize(block.key)) __builtin_trap();
    }
    const ConfigFileResult again = ParseConfigFile(FormatConfigFile(*read.config));
    if (!again.config || !(*again.config == *read.config)) __builtin_trap();
    if (!CompareConfigs(*read.config, *again.config).empty()) __builtin_trap();
    return 0;
}
