#pragma once
// One configuration tab on a link of its own: what the tab sends is kept,
// frames fed to the link reach the tab as the window would route them, and
// the simulated board can stand at the other end.

#include <gtest/gtest.h>

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

#include "boardsim/simulated_board.h"
#include "config/config_tab.h"
#include "link/capture_port.h"
#include "link/link.h"

namespace sky::console::test {

using Bytes = std::vector<uint8_t>;

// The frames of packets given as type byte and payload.
inline Bytes Frames(std::initializer_list<Bytes> packets) {
    Bytes out;
    for (const Bytes& p : packets) {
        const Bytes f = EncodeFrame(p[0], std::span<const uint8_t>(p).subspan(1));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

struct ToTab : LinkEvents {
    ConfigTab* tab = nullptr;
    void OnConfigBlock(uint8_t id, Payload q) override { tab->OnConfigBlock(id, q); }
    void OnCameraPiece(uint8_t piece, Payload bytes) override { tab->OnCameraPiece(piece, bytes); }
};

template <typename Tab>
class TabTest : public ::testing::Test {
protected:
    TabTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        tab = std::make_unique<Tab>(context);
        events.tab = tab.get();
        link.SetEvents(&events);
    }

    // A message from the board, framed and dispatched as the port would.
    void Receive(uint8_t type, const Bytes& payload) { link.Feed(EncodeFrame(type, payload)); }
    // What the tab sent to the board reaches it; its answers come back.
    void Exchange() {
        board.Receive(port.Take());
        link.Feed(board.TakeOutput());
    }

    TLink link;
    CapturePort port;
    QStringList errors;
    ConfigTabContext context{link, [] {}, [this](const QString& text) { errors << text; }};
    std::unique_ptr<Tab> tab;
    ToTab events;
    sim::SimulatedBoard board;
};

}  // namespace sky::console::test
