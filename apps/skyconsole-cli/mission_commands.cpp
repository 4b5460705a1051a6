// mission write and mission read: the station's own mission transfer, paced
// by a 300 ms tick as in the mission window.
#include <variant>

#include "apps/skyconsole-cli/commands.h"
#include "mission/mission_file.h"
#include "mission/mission_transfer.h"

namespace sky::cli {
namespace {

using console::TMissionList;
using console::TMissionTransfer;
using console::TTransferOutcome;

// Item messages to the transfer.
class MissionEvents : public LinkEvents {
public:
    MissionEvents(TMissionTransfer& transfer, TMissionList& list)
        : transfer_(transfer), list_(list) {}
    // Passes the list along with each item, so that a read can fill it; the transfer is handed no
    // other list once it has started.
    void OnMissionItem(Payload item) override { transfer_.OnMissionItem(item, list_); }

private:
    // Both are borrowed from the calling command, which declares them before this object so that
    // they outlive it.
    TMissionTransfer& transfer_;
    TMissionList& list_;
};

// Ticks until the transfer ends; nullopt when the port failed on the way.
std::optional<TTransferOutcome> Run(BoardSession& session, TMissionTransfer& transfer,
                                    const char* what) {
    while (transfer.busy()) {
        session.Wait(static_cast<int>(TMissionTransfer::kTickMs));
        // Tested after the wait and before the tick, so the transfer is not driven on over a
        // failed port. This is the sole way to nullopt, which is why the callers may dereference
        // session.failure() without a test.
        if (session.failure()) return std::nullopt;
        transfer.Tick();
        session.Progress(std::string(what) + (transfer.reading() ? "" : transfer.WriteCaption()));
    }
    session.EndProgress();
    return transfer.TakeOutcome();
}

}  // namespace

int MissionWrite(BoardSession& session, const std::string& file) {
    auto loaded = console::LoadMissionFile(file);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        Complain(*error);
        return kBadCommand;
    }
    const auto& contents = std::get<console::TMissionFileContents>(loaded);
    // Refused before connecting, so an incomplete file never reaches the board.
    if (!contents.had_end_marker) {
        Complain(file +
                 " holds no mission end marker in its first 200 lines; nothing was written.");
        return kBadCommand;
    }
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    TMissionList list;
    list.Assign(contents.lines);
    TMissionTransfer transfer(session.link().builder, [&session] { return session.Now(); });
    MissionEvents events(transfer, list);
    // Attached before the transfer starts, so that no item message arrives without a receiver.
    session.SetEvents(&events);
    transfer.StartWrite(list.Lines());
    const auto outcome = Run(session, transfer, "mission write: ");
    if (!outcome) {
        Complain(*session.failure());
        return kLinkError;
    }
    const std::string text = console::TransferOutcomeText(*outcome);
    if (outcome->ok()) {
        Say(text);
        return kDone;
    }
    Complain(text);
    // Silence from the board counts as a link error; an outcome that failed in another way means
    // the board was reached but the mission did not go through as asked.
    return outcome->no_answer ? kLinkError : kBoardDiffers;
}

int MissionRead(BoardSession& session, const std::string& out) {
    if (const int status = ConnectOrComplain(session); status != kDone) return status;
    TMissionList list;
    TMissionTransfer transfer(session.link().builder, [&session] { return session.Now(); });
    MissionEvents events(transfer, list);
    session.SetEvents(&events);
    transfer.StartRead(list);
    const auto outcome = Run(session, transfer, "mission read");
    if (!outcome) {
        Complain(*session.failure());
        return kLinkError;
    }
    // Unlike a write, a read that fails in whatever way is a link error. The file is saved only
    // after a complete read, so an existing mission file is not replaced by part of one.
    if (!outcome->ok()) {
        Complain(console::TransferOutcomeText(*outcome) + "; nothing was written to " + out + ".");
        return kLinkError;
    }
    if (const auto error = console::SaveMissionFile(out, list.Lines())) {
        Complain(*error);
        // The board did its part here; the output file is what failed, hence the status for a bad
        // argument.
        return kBadCommand;
    }
    Say("Mission read: " + std::to_string(list.count) + " lines written to " + out);
    return kDone;
}

}  // namespace sky::cli
