/*
 * Converts a mission item between its fields and two byte layouts: a little-endian file record and
 * a message payload that starts with the line index and is read as big-endian. Nothing in the
 * bytes names a field, so the writer and reader of each layout must keep the same order and
 * widths.
 */
#include "mission/mission_item.h"

#include "base/byte_io.h"
#include "link/packet_builder.h"

namespace sky::console {

TMissionRecord EncodeMissionRecord(const TMissionItem& item) {
    TMissionRecord out{};
    ByteWriter w(out);
    w.U8(item.command);
    w.U8(item.jump_line);
    // Two zero bytes bring the record to 16: 1+1+2+4+4+2+2. The decoder skips them unread.
    w.U16LE(0);
    // The casts keep the bits: -1 is stored as FFFFFFFF and read back as -1.
    w.U32LE(static_cast<uint32_t>(item.p1));
    w.U32LE(static_cast<uint32_t>(item.p2));
    w.U16LE(static_cast<uint16_t>(item.p3));
    w.U16LE(static_cast<uint16_t>(item.p4));
    return out;
}

std::optional<TMissionItem> DecodeMissionRecord(std::span<const uint8_t> bytes) {
    if (bytes.size() < mission::kRecordSize) return std::nullopt;
    ByteReader r(bytes);
    TMissionItem item;
    item.command = r.U8();
    item.jump_line = r.U8();
    r.Skip(2);
    item.p1 = r.S32LE();
    item.p2 = r.S32LE();
    item.p3 = r.S16LE();
    item.p4 = r.S16LE();
    return item;
}

void PutMissionItem(TPacketBuilder& builder, uint8_t index, const TMissionItem& item) {
    builder.PutByte(index);
    builder.PutByte(item.command);
    builder.PutByte(item.jump_line);
    builder.PutLong(static_cast<uint32_t>(item.p1));
    builder.PutLong(static_cast<uint32_t>(item.p2));
    builder.PutWord(static_cast<uint16_t>(item.p3));
    builder.PutWord(static_cast<uint16_t>(item.p4));
}

std::optional<TIndexedItem> DecodeMissionItemPayload(std::span<const uint8_t> payload) {
    // The fields below take 15 bytes; extra bytes are ignored.
    if (payload.size() < mission::kItemPayloadSize) return std::nullopt;
    ByteReader r(payload);
    TIndexedItem out;
    out.index = r.U8();
    out.item.command = r.U8();
    out.item.jump_line = r.U8();
    out.item.p1 = r.S32BE();
    out.item.p2 = r.S32BE();
    out.item.p3 = r.S16BE();
    out.item.p4 = r.S16BE();
    return out;
}

}  // namespace sky::console
