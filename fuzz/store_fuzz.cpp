// Arbitrary stored texts through the settings store's number rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    volatile int32_t i = sky::LeadingInt(text);
    volatile float f = sky::LeadingFloat(text);
    (void)i;
    (void)f;
    return 0;
}
