#pragma once
// The station's flash path as the station wires it (the board's messages and
// the tick go through the upload check to the transfer, whose texts come back
// through the check) against the in-process simulated board. The clock moves
// only when a tick steps it by 100 ms, so lossy runs are fast and repeatable.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/flash_transfer.h"
#include "link/flash_upload_check.h"
#include "link/link.h"

namespace sky::test {

class FlashConversation : private LinkEvents, private FlashTransferEvents {
public:
    using Bytes = std::vector<uint8_t>;

    explicit FlashConversation(sim::BoardOptions options = {}) : board(std::move(options)) {
        link.builder.SetPort(&port);
        link.SetEvents(this);
        check.Attach(transfer);
    }

    // 100 ms: the tick, then the board reads and answers until the
    // conversation rests.
    void Tick() {
        now += 100;
        check.Tick();
        for (int round = 0; round < 100000; ++round) {
            const Bytes sent = port.Take();
            board.Receive(sent);
            const Bytes answer = board.TakeOutput();
            if (sent.empty() && answer.empty()) break;
            link.Feed(answer);
        }
        board.Advance(100);
    }
    // Ticks until the transfer and its check have ended; false when they
    // have not after `most` ticks.
    bool RunToEnd(int most = 100000) {
        for (int i = 0; i < most; ++i) {
            if (!check.busy() && !transfer.busy()) return true;
            Tick();
        }
        return false;
    }
    bool Upload(FlashArea area, const Bytes& bytes) {
        return transfer.StartAreaUpload(area, bytes) && RunToEnd();
    }

    uint64_t now = 0;
    CapturePort port;
    TLink link;
    TFlashUploadCheck check{*this};
    TFlashTransfer transfer{link.builder, check, [this] { return now; }};
    sim::SimulatedBoard board;

    std::vector<std::string> progress, stops, notes;
    std::vector<FlashArea> empty;
    bool read = false;
    uint8_t flags = 0;
    Bytes image;  // a read-back, a voice pack without a file, or a script's text

private:
    void OnFlashArea(uint8_t type, Payload p) override { check.OnFlashArea(type, p); }
    void OnProgressText(FlashArea, const std::string& text) override { progress.push_back(text); }
    void OnTransferStopped(FlashArea, const std::string& message) override {
        stops.push_back(message);
    }
    void OnNote(FlashArea, const std::string& text) override { notes.push_back(text); }
    void OnAreaEmpty(FlashArea area) override { empty.push_back(area); }
    void OnAreaImage(FlashArea, std::span<const uint8_t> bytes) override {
        image.assign(bytes.begin(), bytes.end());
        read = true;
    }
    void OnScriptRead(uint8_t script_flags, std::span<const uint8_t> text) override {
        flags = script_flags;
        image.assign(text.begin(), text.end());
        read = true;
    }
};

}  // namespace sky::test
