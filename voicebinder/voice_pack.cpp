/*
 * Builds a voice pack image from a name, a slot table and frame data, and reads one back with a
 * verdict on each entry. ReadVoicePack checks the header, then each entry alone, and last compares
 * the entries with each other, since the overlap test relies on the earlier verdicts. The results
 * are kept as problem texts in the view, and an empty text means no defect. VoiceSlotFrames gives
 * out data only for filled slots without a problem.
 */
#include "voicebinder/voice_pack.h"

#include <algorithm>

#include "base/byte_io.h"
#include "base/file_io.h"
#include "link/flash_transfer.h"

namespace sky::voice {

namespace {

constexpr const char* kUnplayable = " - it cannot be played";

std::string EntryLabel(int k) {
    if (k >= kVoiceSlotCount) return "table entry " + std::to_string(k + 1);
    return "slot " + std::to_string(k + 1) + " " + std::string(VoiceSlotName(k));
}

// The sum needs 64 bits: offset 4294967295 plus size 33 would wrap to 32 in 32 bits and pass the
// bounds check.
uint64_t EndOf(const TVoiceSlotEntry& e) { return uint64_t{e.offset} + e.size; }

bool Filled(const TVoiceSlotView& slot) { return slot.in_table && slot.entry.size > 0; }

// The first defect of one entry taken on its own, or empty.
std::string EntryProblem(const TVoiceSlotView& slot, int k, size_t image_size) {
    const TVoiceSlotEntry& e = slot.entry;
    if (!slot.in_table) return EntryLabel(k) + " is missing from the slot table" + kUnplayable;
    if (e.size == 0) return {};
    // The table has one entry more than there are sound slots, and that last entry must have size
    // 0.
    if (k >= kVoiceSlotCount) {
        return EntryLabel(k) + " holds " + std::to_string(e.size) + " bytes, but it must be empty";
    }
    if (e.offset < kVoiceHeaderSize)
        return EntryLabel(k) + " starts inside the header" + kUnplayable;
    if (EndOf(e) > image_size) return EntryLabel(k) + " points outside the voicepack" + kUnplayable;
    if (e.size % kGsmFrameBytes != 0) {
        return EntryLabel(k) + " holds " + std::to_string(e.size) +
               " bytes, not whole 33-byte frames" + kUnplayable;
    }
    return {};
}

// Slots whose data overlap cannot both be right, and which one is cannot be
// told, so each of them is marked.
void MarkSharedData(TVoicePackView& view) {
    // The verdicts are copied before any slot is marked. Otherwise marking the first slot of an
    // overlapping pair would make the second one look free of conflict.
    std::array<bool, kVoiceSlotCount> sound{};
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        const TVoiceSlotView& s = view.entries[static_cast<size_t>(k)];
        sound[static_cast<size_t>(k)] = Filled(s) && s.problem.empty();
    }
    for (int a = 0; a < kVoiceSlotCount; ++a) {
        if (!sound[static_cast<size_t>(a)]) continue;
        TVoiceSlotView& slot = view.entries[static_cast<size_t>(a)];
        for (int b = 0; b < kVoiceSlotCount; ++b) {
            const TVoiceSlotEntry& other = view.entries[static_cast<size_t>(b)].entry;
            // Ranges include their start but not their end. Data at 548 with 66 bytes ends at 614,
            // so a slot starting at 614 only adjoins it, while one starting at 581 overlaps.
            if (b != a && sound[static_cast<size_t>(b)] && slot.entry.offset < EndOf(other) &&
                other.offset < EndOf(slot.entry)) {
                slot.problem = EntryLabel(a) + " shares data with " + EntryLabel(b) + kUnplayable;
                break;
            }
        }
    }
}

void CheckHeader(std::span<const uint8_t> image, TVoicePackView& view) {
    if (!image.empty() && image[0] != kVoicePackFormat) {
        view.header_problems.push_back("format byte is " + std::to_string(image[0]) +
                                       " instead of 1 - the layout is unknown");
    }
    if (image.size() > 1 && image[1] != kVoiceEntryCount) {
        view.header_problems.push_back("entry count is " + std::to_string(image[1]) +
                                       " instead of 66");
    }
    if (!view.table_complete) {
        view.header_problems.push_back(
            "voicepack is shorter than 548 bytes - its slot table is incomplete");
    }
}

}  // namespace

std::vector<uint8_t> BuildVoicePackImage(std::string_view name, const VoiceSlotTable& table,
                                         std::span<const uint8_t> data) {
    std::vector<uint8_t> image(kVoiceHeaderSize + data.size());
    ByteWriter w(image);
    w.U8(kVoicePackFormat);
    w.U8(kVoiceEntryCount);
    // The field starts zeroed, so a short name is padded with zeros, while a name that fills all
    // 16 bytes has no terminator.
    std::array<uint8_t, kVoiceNameBytes> name_field{};
    std::copy_n(name.begin(), std::min(name.size(), kVoiceNameBytes), name_field.begin());
    w.Bytes(name_field);
    // These two bytes bring the table to offset 20: 1 + 1 + 16 + 2.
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
    // The length limit is needed as well as the zero test, because a full name has no zero byte
    // and the loop would run on into the bytes behind it.
    for (size_t i = 2; i < 2 + kVoiceNameBytes && i < image.size() && image[i] != 0; ++i) {
        view.name.push_back(static_cast<char>(image[i]));
    }
    CheckHeader(image, view);
    for (int k = 0; k < kVoiceEntryCount; ++k) {
        // Entries are 8 bytes each, so the last one, k = 65, starts at 20 + 520 = 540 and ends at
        // 548, where the header ends.
        ByteReader r(image, kVoiceTableOffset + 8 * static_cast<size_t>(k));
        TVoiceSlotView& slot = view.entries[static_cast<size_t>(k)];
        slot.entry.offset = r.U32LE();
        slot.entry.size = r.U32LE();
        slot.in_table = r.ok();
        // An entry cut off by the end of the image is zeroed, so no partly read offset or size is
        // used later.
        if (!slot.in_table) slot.entry = {};
        slot.problem = EntryProblem(slot, k, image.size());
    }
    MarkSharedData(view);
    return view;
}

std::optional<std::vector<uint8_t>> ReadVoicePackFile(const std::string& path, std::string* error) {
    return ReadRegularFile(path, kVoiceAreaBytes, error);
}

std::string VoiceSlotProblem(const TVoicePackView& view, int slot) {
    if (slot < 0 || slot >= kVoiceSlotCount) return "no such slot";
    return view.entries[static_cast<size_t>(slot)].problem;
}

std::vector<std::string> DescribeVoicePackProblems(const TVoicePackView& view) {
    std::vector<std::string> problems = view.header_problems;
    for (const TVoiceSlotView& slot : view.entries) {
        // A cut-short table is named once among the header's problems.
        if (slot.in_table && !slot.problem.empty()) problems.push_back(slot.problem);
    }
    return problems;
}

std::span<const uint8_t> VoiceSlotFrames(std::span<const uint8_t> image,
                                         const TVoiceSlotView& slot) {
    // The end is checked again because the image is a separate argument and may be shorter than
    // the one the view was read from; subspan does no such check itself.
    if (!Filled(slot) || !slot.problem.empty() || EndOf(slot.entry) > image.size()) return {};
    return image.subspan(slot.entry.offset, slot.entry.size);
}

}  // namespace sky::voice
