#pragma once
// Mission upload and read-back as two small state machines. Both send through
// the link's packet builder; the window drives the writer from its timer and
// hands every received item message to the reader.
//
// Write: one line per tick, from line 0 up to and including the first end
// marker (at most 200 lines); answers are not awaited.
// Read: request line 0; every item that arrives is stored and the next line
// requested, until an end marker arrives.

#include <cstdint>
#include <span>

#include "mission/mission_list.h"

namespace sky {
class TPacketBuilder;
}  // namespace sky

namespace sky::console {

class TMissionWriter {
public:
    bool writing() const { return writing_; }
    // The line sent at the last step.
    uint8_t last_sent() const { return last_sent_; }

    void Start();
    // Sends the next line; after the end marker or line 199 the write ends.
    void Step(const TMissionList& list, TPacketBuilder& builder);

private:
    bool writing_ = false;
    uint8_t index_ = 0;
    uint8_t last_sent_ = 0;
};

enum class ItemOutcome {
    Ignored,    // short payload or a line the list cannot hold: not stored, not answered
    Requested,  // stored, the next line requested
    Completed,  // an end marker stored: the list now ends there
};

class TMissionReader {
public:
    bool reading() const { return reading_; }

    // selected := 0 and the request for line 0.
    void Start(TMissionList& list, TPacketBuilder& builder);

    // Every item message, whether or not a read was started here: the board
    // may send lines on its own and they are answered in the same way.
    ItemOutcome OnMissionItem(std::span<const uint8_t> payload, TMissionList& list,
                              TPacketBuilder& builder);

private:
    bool reading_ = false;
};

// Write and Read may start only with the port open and no transfer running.
inline bool TransferButtonsEnabled(bool connected, const TMissionWriter& writer,
                                   const TMissionReader& reader) {
    return connected && !writer.writing() && !reader.reading();
}

// The request for one line (type 157 with the index).
void RequestMissionLine(TPacketBuilder& builder, uint8_t index);

}  // namespace sky::console
