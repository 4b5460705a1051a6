/*
 * Runs a mission write with its check, or a read, as one state machine: Tick sends and handles
 * waits that run out, OnMissionItem takes the answers, and phase_ decides what each of them does.
 * A write passes from writing to checking, where EndRound either prepares another round or calls
 * Finish. A read alternates between AskLine and the answer until an end marker arrives. One line
 * at a time is awaited through wait_, rounds_ decides whether to go on after losses, and the
 * result stays in outcome_ until TakeOutcome fetches it.
 */
#include "mission/mission_transfer.h"

#include <algorithm>

#include "link/message_types.h"
#include "link/packet_builder.h"

namespace sky::console {

using namespace mission;

void RequestMissionLine(TPacketBuilder& builder, uint8_t index) {
    builder.BeginPacket();
    builder.PutByte(msg::kRequestMissionItem);
    builder.PutByte(index);
    builder.SendPacket();
}

std::string TransferOutcomeText(const TTransferOutcome& outcome) {
    const std::string line = std::to_string(outcome.line + 1);
    switch (outcome.kind) {
        case TTransferOutcome::Kind::written:
            return "Mission written and verified: " + std::to_string(outcome.lines) + " lines";
        case TTransferOutcome::Kind::write_failed:
            if (outcome.no_answer) {
                // The count of unconfirmed lines includes the one named, so 3 unconfirmed reads
                // "and 2 more lines". The test for 0 keeps the unsigned subtraction from wrapping.
                const size_t others = outcome.unconfirmed > 0 ? outcome.unconfirmed - 1 : 0;
                return "The board stopped answering: line " + line +
                       (others > 0 ? " and " + std::to_string(others) + " more lines were"
                                   : " was") +
                       " not read back; the board's mission may differ from yours";
            }
            return "Line " + line + " did not reach the board (after " +
                   std::to_string(outcome.tries) +
                   " tries): the board's mission differs from yours";
        case TTransferOutcome::Kind::read_failed:
            return "The board did not answer for line " + line;
        case TTransferOutcome::Kind::read:
            break;
    }
    return {};
}

std::string TMissionTransfer::WriteCaption() const {
    switch (phase_) {
        case Phase::writing:
            // By now sent_ is the line to send next, so the line sent last is one less.
            return sent_ > 0 ? std::to_string(sent_ - 1) + "..." : "Write";
        case Phase::checking:
            if (check_started_) return "Check " + std::to_string(checks_[at_].line) + "...";
            return rounds_.round() == 1 ? std::to_string(sent_ - 1) + "..." : "Check...";
        case Phase::idle:
        case Phase::reading:
            break;
    }
    return "Write";
}

// The result lists of a round and silent_lines_ are not reset here, since EndRound leaves them
// empty. A write must therefore not start while another is being checked.
void TMissionTransfer::StartWrite(std::span<const TMissionItem> lines) {
    lines_.clear();
    for (const TMissionItem& item : lines) {
        if (lines_.size() == kMaxLines) break;
        lines_.push_back(item);
        if (IsEndMarker(item.command)) break;
    }
    writes_.assign(lines_.size(), 0);
    checks_.clear();
    // This one list serves twice: as the sending order of the writing phase and as the first
    // round's check, in which no line needs writing again.
    for (size_t i = 0; i < lines_.size(); ++i) checks_.push_back({static_cast<uint8_t>(i), false});
    sent_ = 0;
    rounds_.Start(lines_.size());
    wait_.Clear();
    outcome_.reset();
    phase_ = Phase::writing;
    // Without lines the write ends at once; a tick would otherwise index an empty checks_.
    if (lines_.empty()) Finish({TTransferOutcome::Kind::written, 0, 0});
}

void TMissionTransfer::StartRead(TMissionList& list) {
    list.selected = 0;
    outcome_.reset();
    phase_ = Phase::reading;
    // The mission's length is unknown until its end marker arrives, so the full capacity counts as
    // still to come.
    rounds_.Start(kMaxLines);
    wait_.Clear();
    AskLine(0);
}

void TMissionTransfer::SendLine(uint8_t line) {
    builder_.BeginPacket();
    builder_.PutByte(msg::kMissionItemWrite);
    PutMissionItem(builder_, line, lines_[line]);
    builder_.SendPacket();
    ++writes_[line];
}

// The request follows on the next tick, when the board has had the time of
// a tick to store the line.
void TMissionTransfer::Rewrite(uint8_t line) {
    SendLine(line);
    request_due_ = line;
}

void TMissionTransfer::AskLine(uint8_t line) {
    awaited_ = line;
    wait_.Asked(line, clock_());
    RequestMissionLine(builder_, line);
}

void TMissionTransfer::Tick() {
    switch (phase_) {
        case Phase::idle:
            return;
        case Phase::writing:
            SendLine(checks_[sent_++].line);
            if (sent_ == checks_.size()) {
                // The check starts on the next tick, when the board has had
                // the time of a tick to store the last line.
                phase_ = Phase::checking;
                check_started_ = false;
            }
            return;
        case Phase::checking:
            if (!check_started_) {
                check_started_ = true;
                at_ = 0;
                AskCheck();
                return;
            }
            // The due request goes out before the wait is polled. Poll may rewrite a line and set
            // request_due_ anew; in the reverse order that request would follow its write within
            // the same tick.
            if (request_due_) {
                RequestMissionLine(builder_, *request_due_);
                request_due_.reset();
            }
            if (wait_.Poll(clock_(),
                           [this](uint32_t line) { Rewrite(static_cast<uint8_t>(line)); })) {
                CheckLost();
            }
            return;
        case Phase::reading:
            if (!wait_.Poll(clock_(), [this](uint32_t line) {
                    RequestMissionLine(builder_, static_cast<uint8_t>(line));
                })) {
                return;
            }
            // Lines came since the last loss: the read goes on from the line lost.
            if (rounds_.Another(kMaxLines - awaited_)) {
                wait_.Clear();
                AskLine(awaited_);
                return;
            }
            Finish({TTransferOutcome::Kind::read_failed, awaited_, 0});
            return;
    }
}

void TMissionTransfer::AskCheck() {
    const Check& check = checks_[at_];
    answered_ = false;
    request_due_.reset();
    // The wait starts now even for a line to be rewritten, whose request follows a tick later, so
    // that tick is taken from its time to answer.
    wait_.Asked(check.line, clock_());
    if (check.rewrite) {
        Rewrite(check.line);
    } else {
        RequestMissionLine(builder_, check.line);
    }
}

void TMissionTransfer::NextCheck() {
    if (++at_ < checks_.size()) {
        AskCheck();
    } else {
        EndRound();
    }
}

void TMissionTransfer::CheckLost() {
    const uint8_t line = checks_[at_].line;
    (answered_ ? differing_ : unanswered_).push_back(line);
    // A line that came back different still shows that the board answers, so it breaks the series
    // of silent lines.
    silent_lines_ = answered_ ? 0 : silent_lines_ + 1;
    if (silent_lines_ < kSilentLines) {
        NextCheck();
        return;
    }
    // The rest of the round was never asked for. With five checks and silence at positions 1 and
    // 2, the lines at 3 and 4 land here.
    for (size_t i = at_ + 1; i < checks_.size(); ++i) unchecked_.push_back(checks_[i].line);
    EndRound();
}

// Merges what the round left open into the next round's check. Lines that differed or stayed
// silent are written again first; unchecked ones are only asked for, since nothing speaks against
// them yet.
void TMissionTransfer::EndRound() {
    std::vector<Check> left;
    for (uint8_t line : differing_) left.push_back({line, true});
    for (uint8_t line : unanswered_) left.push_back({line, true});
    for (uint8_t line : unchecked_) left.push_back({line, false});
    std::sort(left.begin(), left.end(),
              [](const Check& a, const Check& b) { return a.line < b.line; });
    // These three are taken before the lists and the counter are cleared, because the failure
    // report below needs them.
    const bool silent = silent_lines_ >= kSilentLines;
    const bool differs = !differing_.empty();
    // Checks run in ascending line order, so the front is the lowest line that differed.
    const uint8_t first_differing = differs ? differing_.front() : 0;
    differing_.clear();
    unanswered_.clear();
    unchecked_.clear();
    silent_lines_ = 0;
    wait_.Clear();
    if (left.empty()) {
        Finish({TTransferOutcome::Kind::written, 0, lines_.size()});
        return;
    }
    if (!rounds_.Another(left.size())) {
        TTransferOutcome failed{TTransferOutcome::Kind::write_failed, left.front().line,
                                lines_.size()};
        failed.no_answer = silent || !differs;
        if (!failed.no_answer) failed.line = first_differing;
        failed.unconfirmed = left.size();
        failed.tries = writes_[failed.line];
        Finish(failed);
        return;
    }
    checks_ = std::move(left);
    // Until the next tick sets at_ to 0, it may point past the new, shorter list. OnMissionItem
    // tests this flag before it indexes checks_.
    check_started_ = false;
}

void TMissionTransfer::Finish(TTransferOutcome outcome) {
    // From here on, item messages count as lines the board sends on its own.
    phase_ = Phase::idle;
    request_due_.reset();
    wait_.Clear();
    outcome_ = outcome;
}

std::optional<TTransferOutcome> TMissionTransfer::TakeOutcome() {
    std::optional<TTransferOutcome> out;
    // The swap empties outcome_, so a second call returns nullopt.
    out.swap(outcome_);
    return out;
}

ItemOutcome TMissionTransfer::OnMissionItem(std::span<const uint8_t> payload, TMissionList& list) {
    const auto received = DecodeMissionItemPayload(payload);
    // The index is checked before any use, as it comes from the link and addresses arrays of 200
    // items.
    if (!received || received->index >= kMaxLines) return ItemOutcome::Ignored;
    const uint8_t index = received->index;
    const TMissionItem& item = received->item;
    switch (phase_) {
        case Phase::writing:
            return ItemOutcome::Ignored;  // the user's list is not the board's to change
        case Phase::checking:
            // A late answer to an earlier request, or a line sent unasked,
            // is not the line awaited.
            if (!check_started_ || index != checks_[at_].line || !wait_.Waiting(index)) {
                return ItemOutcome::Ignored;
            }
            // A line that differs is written and asked for again when its
            // wait runs out, as a line that never came back.
            answered_ = true;
            silent_lines_ = 0;
            // Only an equal line ends the wait. After a different one the wait keeps running, and
            // its end triggers the rewrite in Tick.
            if (item == lines_[index]) {
                wait_.Answered(index);
                NextCheck();
            }
            return ItemOutcome::Compared;
        case Phase::reading:
            if (index != awaited_ || !wait_.Answered(index)) return ItemOutcome::Ignored;
            // Lines gather in received_, so a read that fails halfway leaves the lines of the list
            // unchanged.
            received_[index] = item;
            if (!IsEndMarker(item.command)) {
                AskLine(static_cast<uint8_t>(index + 1));
                return ItemOutcome::Requested;
            }
            list.Assign(std::span<const TMissionItem>(received_.data(), index + 1u));
            list.edited = list.items[list.selected];
            Finish({TTransferOutcome::Kind::read, 0, list.count});
            return ItemOutcome::Completed;
        case Phase::idle:
            break;
    }
    // A line the board sends on its own is stored and answered as in a read.
    list.items[index] = item;
    if (!IsEndMarker(item.command)) {
        RequestMissionLine(builder_, static_cast<uint8_t>(index + 1));
        return ItemOutcome::Requested;
    }
    // Only the end marker settles the length: at index 4 it makes 5 lines. Until then the stored
    // lines do not change count.
    list.count = static_cast<uint8_t>(index + 1);
    // A line the shorter list no longer has cannot stay selected.
    if (list.selected >= list.count) list.selected = 0;
    list.edited = list.items[list.selected];
    return ItemOutcome::Completed;
}

}  // namespace sky::console
