#include "voicebinder/voice_pack.h"

#include <algorithm>

#include "base/byte_io.h"

namespace sky::voice {

std::vector<uint8_t> BuildVoicePackImage(std::string_view name, const VoiceSlotTable& table,
                                         std::span<const uint8_t> data) {
    std::vector<uint8_t> image(kVoiceHeaderSize + data.size());
    ByteWriter w(image);
    w.U8(kVoicePackFormat);
    w.U8(kVoiceEntryCount);
    std::array<uint8_t, kVoiceNameBytes> name_field{};
    std::copy_n(name.begin(), std::min(name.size(), kVoiceNameBytes), name_field.begin());
    w.Bytes(name_field);
    w.U16LE(0);
    for (const TVoiceSlotEntry& e : table) {
        w.U32LE(e.offset);
        w.U32LE(e.size);
    }
    // ByteWriter::Bytes hands its pointer to memcpy, which must not see the
    // null pointer of an empty span.
    if (!data.empty()) w.Bytes(data);
    return image;
}

TVoicePackView ReadVoicePack(std::span<const uint8_t> image) {
    TVoicePackView view;
    view.table_complete = image.size() >= kVoiceHeaderSize;
    for (size_t i = 2; i < 2 + kVoiceNameBytes && i < image.size() && image[i] != 0; ++i) {
        view.name.push_back(static_cast<char>(image[i]));
    }
    for (int k = 0; k < kVoiceEntryCount; ++k) {
        ByteReader r(image, kVoiceTableOffset + 8 * static_cast<size_t>(k));
        TVoiceSlotView& slot = view.entries[static_cast<size_t>(k)];
        slot.entry.offset = r.U32LE();
        slot.entry.size = r.U32LE();
        slot.in_table = r.ok();
        if (!slot.in_table) slot.entry = {};
        uint64_t end = uint64_t{slot.entry.offset} + slot.entry.size;
        slot.inside = slot.in_table && (slot.entry.size == 0 || end <= image.size());
    }
    return view;
}

std::string VoiceSlotProblem(const TVoicePackView& view, int slot) {
    if (slot < 0 || slot >= kVoiceSlotCount) return "no such slot";
    const TVoiceSlotView& s = view.entries[static_cast<size_t>(slot)];
    std::string what = "slot " + std::to_string(slot + 1) + " " + std::string(VoiceSlotName(slot));
    if (!s.in_table) return what + " is missing from the slot table - it cannot be played";
    if (!s.inside) return what + " points outside the voicepack - it cannot be played";
    return {};
}

std::vector<std::string> DescribeVoicePackProblems(const TVoicePackView& view) {
    std::vector<std::string> problems;
    if (!view.table_complete) {
        problems.push_back("voicepack is shorter than 548 bytes - its slot table is incomplete");
    }
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        // A cut-short table is reported once above, not once per slot.
        if (view.entries[static_cast<size_t>(k)].in_table) {
            std::string problem = VoiceSlotProblem(view, k);
            if (!problem.empty()) problems.push_back(problem);
        }
    }
    return problems;
}

std::span<const uint8_t> VoiceSlotFrames(std::span<const uint8_t> image,
                                         const TVoiceSlotView& slot) {
    if (!slot.inside || slot.entry.size < kGsmFrameBytes) return {};
    size_t whole = slot.entry.size / kGsmFrameBytes * kGsmFrameBytes;
    return image.subspan(slot.entry.offset, whole);
}

}  // namespace sky::voice
