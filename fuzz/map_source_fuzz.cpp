// Outside text and files of the map sources: URL templates with their server
// letters, the bounds of an export, and MBTiles files imported into a
// settings store in memory. The first byte picks which.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/mbtiles.h"
#include "store/tile_source.h"

namespace {

// SQLite opens files by name, and a memory file's /proc/self/fd name leads
// to a deleted file it cannot open: the input goes to a real file, one per
// fuzzing process, written over for each input and removed at the end.
struct InputFile {
    InputFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "map_source_fuzz-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return;
        close(fd);
        path = pattern;
    }
    ~InputFile() {
        if (!path.empty()) unlink(path.c_str());
    }
    std::string path;
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            const size_t split = text.find('\n');
            const std::string servers = split == std::string::npos ? "" : text.substr(split + 1);
            auto parsed = sky::ParseUrlTemplate(text.substr(0, split), servers);
            if (auto* url = std::get_if<sky::UrlTemplate>(&parsed)) {
                for (sky::TileAddress t : {sky::TileAddress{0, 0, 0}, sky::TileAddress{5, 3, 3},
                                           sky::TileAddress{1048575, 1048575, 20}}) {
                    volatile size_t length = sky::ExpandUrl(*url, t).size();
                    (void)length;
                }
            }
            break;
        }
        case 1:
            (void)sky::ParseBounds(text);
            break;
        default: {
            static const InputFile input;
            if (input.path.empty() || !WriteInput(input.path, data + 1, size - 1)) return 0;
            sky::SettingsStore store(":memory:");
            store.OpenStore();
            // Tighter bounds than the station's, so a hostile input costs
            // a fraction of a second rather than seconds.
            sky::ImportOptions options;
            options.limits = {.max_tiles = 100000,
                              .stall_ms = 200,
                              .max_value_bytes = 1 << 20,
                              .max_temp_bytes = 16 << 20};
            (void)sky::ImportMbtiles(store, input.path, options);
            break;
        }
    }
    return 0;
}
