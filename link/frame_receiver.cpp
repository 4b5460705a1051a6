#include "link/frame_receiver.h"

#include <algorithm>
#include <cstring>

#include "link/packet_builder.h"

namespace sky {

// Byte-for-byte the receive state machine of the link, with its runs taken in
// bulk: the sync hunt uses memchr and body bytes are copied and checked a run
// at a time. Replay and conversion push whole logs through here.
void FeedReceiver(TFrameReceiver& rx, TLinkStats& stats, std::span<const uint8_t> bytes,
                  FrameSink& sink, ByteTap* tap) {
    if (tap != nullptr) tap->OfferBytes(bytes);
    stats.bytes_received += static_cast<uint32_t>(bytes.size());

    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    while (p < end) {
        if (rx.position >= rx.buffer.size()) rx.position = 0;
        if (rx.position == 0) {
            const void* sync = std::memchr(p, LINK_SYNC, static_cast<size_t>(end - p));
            if (sync == nullptr) break;
            p = static_cast<const uint8_t*>(sync) + 1;
            rx.buffer[0] = LINK_SYNC;
            rx.position = 1;
            rx.check = LINK_SYNC;
            continue;
        }
        if (rx.position == 1) {
            uint8_t length = *p++;
            rx.buffer[1] = length;
            if (length > TFrameReceiver::kMaxLength) {
                rx.position = 0;  // abandoned; the length byte is not re-examined
            } else {
                rx.position = 2;
                rx.check ^= length;
                rx.expected_end = static_cast<uint8_t>(length + 2);
            }
            continue;
        }
        // Body bytes are those stored while position + 1 < expected_end.
        int body_left = static_cast<int>(rx.expected_end) - 1 - rx.position;
        if (body_left > 0) {
            size_t run = std::min(static_cast<size_t>(body_left), static_cast<size_t>(end - p));
            uint8_t* dst = rx.buffer.data() + rx.position;
            uint8_t check = rx.check;
            for (size_t i = 0; i < run; ++i) {
                dst[i] = p[i];
                check ^= p[i];
            }
            rx.check = check;
            rx.position = static_cast<uint8_t>(rx.position + run);
            p += run;
            if (p == end) break;
        }
        uint8_t ch = *p++;
        rx.buffer[rx.position] = ch;
        rx.position = 0;
        if (ch == rx.check) {
            rx.type = rx.buffer[2];
            sink.OnFrame(rx);
            ++stats.good_frames;
        } else {
            ++stats.bad_frames;
        }
    }
}

}  // namespace sky
