#pragma once
// The base of every tab of the "Autopilot Config" window (TForm3). The
// window routes each configuration block (type 27) and camera mount piece
// (type 28) the link receives to every tab; a tab takes the ones it shows.
// When the window opens it sends each tab's opening requests, in the
// window's order, and lets the replies in after each one.
//
// Letting replies in ("draining" the event queue) runs the link's receive
// path, so it must never happen while the link is inside a dispatch: a
// nested event loop there would read the next chunk over the one being
// framed. Tabs drain only through Drain(), which does nothing while the
// link is feeding bytes (and so while a block is handed to the tabs).

#include <QString>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

#include "config/config_packets.h"
#include "link/link.h"

namespace sky::console {

// What the window gives each tab.
struct ConfigTabContext {
    TLink& link;  // packet builder, flags (echo guard, tick flag), kept blocks
    // Processes the pending window events once; a no-op while the link feeds.
    std::function<void()> drain;
    // The standard error box for an edit box that holds no number.
    std::function<void(const QString&)> show_error;
};

class ConfigTab : public QWidget {
    Q_OBJECT
public:
    // name: the tab's objectName; the caption on the page control is the window's.
    ConfigTab(ConfigTabContext& context, const char* name, QWidget* parent = nullptr);

    // The packets this tab sends when the window opens, in order.
    virtual std::vector<ConfigPacket> OpeningRequests() const { return {}; }
    // The window is being shown: resets that happen at every show.
    virtual void WindowShown() {}
    // A configuration block: its id and its own bytes q, at least the
    // block's layout size (the link has already stored the blocks it keeps).
    virtual void OnConfigBlock(uint8_t block_id, Payload q) {}
    // A camera mount piece 0..4 and its bytes, at least the piece's size.
    virtual void OnCameraPiece(uint8_t piece, Payload bytes) {}
    // The take-off and landing block (message 43), already stored by the link.
    virtual void OnAtolBlock(Payload block) {}

protected:
    TLink& link() { return context_.link; }
    void Send(std::span<const uint8_t> packet);
    // Sends each packet and lets the replies in after each one.
    void SendAndDrain(std::span<const ConfigPacket> packets);
    void Drain() { context_.drain(); }
    void ShowError(const QString& text) { context_.show_error(text); }

private:
    ConfigTabContext& context_;
};

}  // namespace sky::console
