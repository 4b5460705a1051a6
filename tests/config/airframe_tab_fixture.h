#pragma once
// A configuration tab on its own, wired to a link whose port is captured and,
// when a test asks, to the simulated board: what the tab sends goes to the
// board and the board's answers come back through the link to the tab.

#include <QString>
#include <QStringList>
#include <vector>

#include "boardsim/simulated_board.h"
#include "config/config_tab.h"
#include "link/capture_port.h"
#include "link/link.h"

namespace sky::console::test {

using Bytes = std::vector<uint8_t>;

// Hands the tab the messages a configuration window hands its tabs.
struct ToTab : LinkEvents {
    ConfigTab* tab = nullptr;
    void OnConfigBlock(uint8_t id, Payload q) override { tab->OnConfigBlock(id, q); }
    void OnAtolBlock(Payload block) override { tab->OnAtolBlock(block); }
};

class TabFixture {
public:
    TabFixture() : context{link, [] {}, [this](const QString& text) { errors << text; }} {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        link.SetEvents(&events);
    }
    ~TabFixture() { link.SetEvents(nullptr); }

    void Attach(ConfigTab* tab) { events.tab = tab; }

    // Everything sent so far goes to the board, and its answers to the link.
    void Converse() {
        board.Receive(port.Take());
        link.Feed(board.TakeOutput());
    }

    CapturePort port;
    TLink link;
    ToTab events;
    QStringList errors;
    ConfigTabContext context;
    sim::SimulatedBoard board;
};

}  // namespace sky::console::test
