#pragma once
// One GSM 06.10 encoder and one decoder (libgsm), created once and kept for
// the program's life, so consecutive slots continue from the codec's state.

#include <cstdint>
#include <span>
#include <vector>

struct gsm_state;

namespace sky::voice {

class TGsmCodec {
public:
    TGsmCodec();
    ~TGsmCodec();
    TGsmCodec(const TGsmCodec&) = delete;
    TGsmCodec& operator=(const TGsmCodec&) = delete;

    // Encodes unsigned 8-bit samples, 160 to a 33-byte frame, the last block
    // completed with silence; appends the frames to out and returns their count.
    size_t Encode(std::span<const uint8_t> samples, std::vector<uint8_t>& out);

    // Decodes whole 33-byte frames into unsigned 8-bit samples (0..254).
    std::vector<uint8_t> Decode(std::span<const uint8_t> frames);

private:
    gsm_state* encoder_;
    gsm_state* decoder_;
};

}  // namespace sky::voice
