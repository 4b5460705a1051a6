// Outside text and files of the map sources: URL templates with their server
// letters, the bounds of an export, and MBTiles files imported into a
// settings store in memory. The first byte picks which.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/memory_file.h"
#include "store/mbtiles.h"
#include "store/tile_source.h"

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
            const int fd = MemoryFile("mbtiles", data + 1, size - 1);
            if (fd < 0) return 0;
            sky::SettingsStore store(":memory:");
            store.OpenStore();
            (void)sky::ImportMbtiles(store, "/proc/self/fd/" + std::to_string(fd));
            close(fd);
            break;
        }
    }
    return 0;
}
