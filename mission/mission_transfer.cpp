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
            return "Line " + line + " did not reach the board (after " +
                   std::to_string(TMissionTransfer::kRounds) +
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
            if (at_ > 0) return std::to_string(to_send_[at_ - 1]) + "...";
            return round_ > 1 ? "Check..." : "Write";
        case Phase::checking:
            if (!check_started_)
                return std::to_string(to_send_.empty() ? 0 : to_send_.back()) + "...";
            return "Check " + std::to_string(awaited_) + "...";
        case Phase::idle:
        case Phase::reading:
            break;
    }
    return "Write";
}

void TMissionTransfer::StartWrite(std::span<const TMissionItem> lines) {
    lines_.clear();
    for (const TMissionItem& item : lines) {
        if (lines_.size() == kMaxLines) break;
        lines_.push_back(item);
        if (IsEndMarker(item.command)) break;
    }
    to_send_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) to_send_.push_back(static_cast<uint8_t>(i));
    to_check_ = to_send_;
    failed_.clear();
    unchecked_.clear();
    at_ = 0;
    round_ = 1;
    unanswered_ = false;
    outcome_.reset();
    phase_ = Phase::writing;
    if (lines_.empty()) Finish({TTransferOutcome::Kind::written, 0, 0});
}

void TMissionTransfer::StartRead(TMissionList& list) {
    list.selected = 0;
    outcome_.reset();
    phase_ = Phase::reading;
    re_asks_ = 0;
    Ask(0);
}

void TMissionTransfer::SendLine(uint8_t line) {
    builder_.BeginPacket();
    builder_.PutByte(msg::kMissionItemWrite);
    PutMissionItem(builder_, line, lines_[line]);
    builder_.SendPacket();
}

void TMissionTransfer::Ask(uint8_t line) {
    awaited_ = line;
    asked_at_ = clock_();
    RequestMissionLine(builder_, line);
}

void TMissionTransfer::Tick() {
    switch (phase_) {
        case Phase::idle:
            return;
        case Phase::writing:
            SendLine(to_send_[at_++]);
            if (at_ == to_send_.size()) {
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
                AskNextCheck();
                return;
            }
            break;
        case Phase::reading:
            break;
    }
    if (clock_() - asked_at_ < kAnswerWaitMs) return;
    if (re_asks_ < kReAsks) {
        ++re_asks_;
        Ask(awaited_);
        return;
    }
    if (phase_ == Phase::reading) {
        Finish({TTransferOutcome::Kind::read_failed, awaited_, 0});
        return;
    }
    // The board is not answering: this line is written again, and the lines
    // not yet checked are checked in the next round.
    unanswered_ = true;
    failed_.push_back(awaited_);
    unchecked_.assign(to_check_.begin() + static_cast<std::ptrdiff_t>(at_ + 1), to_check_.end());
    EndRound();
}

void TMissionTransfer::AskNextCheck() {
    if (at_ >= to_check_.size()) {
        EndRound();
        return;
    }
    re_asks_ = 0;
    Ask(to_check_[at_]);
}

void TMissionTransfer::EndRound() {
    if (failed_.empty()) {
        Finish({TTransferOutcome::Kind::written, 0, lines_.size()});
        return;
    }
    std::sort(failed_.begin(), failed_.end());
    failed_.erase(std::unique(failed_.begin(), failed_.end()), failed_.end());
    if (round_ >= kRounds) {
        Finish({TTransferOutcome::Kind::write_failed, failed_.front(), lines_.size(), unanswered_});
        return;
    }
    ++round_;
    unanswered_ = false;
    to_send_ = failed_;
    to_check_ = failed_;
    to_check_.insert(to_check_.end(), unchecked_.begin(), unchecked_.end());
    std::sort(to_check_.begin(), to_check_.end());
    failed_.clear();
    unchecked_.clear();
    at_ = 0;
    phase_ = Phase::writing;
}

void TMissionTransfer::Finish(TTransferOutcome outcome) {
    phase_ = Phase::idle;
    outcome_ = outcome;
}

std::optional<TTransferOutcome> TMissionTransfer::TakeOutcome() {
    std::optional<TTransferOutcome> out;
    out.swap(outcome_);
    return out;
}

ItemOutcome TMissionTransfer::OnMissionItem(std::span<const uint8_t> payload, TMissionList& list) {
    const auto received = DecodeMissionItemPayload(payload);
    if (!received || received->index >= kMaxLines) return ItemOutcome::Ignored;
    const uint8_t index = received->index;
    const TMissionItem& item = received->item;
    switch (phase_) {
        case Phase::writing:
            return ItemOutcome::Ignored;  // the user's list is not the board's to change
        case Phase::checking:
            // A late answer to an earlier request, or a line sent unasked,
            // is not the line awaited.
            if (!check_started_ || index != awaited_) return ItemOutcome::Ignored;
            if (item != lines_[index]) failed_.push_back(index);
            ++at_;
            AskNextCheck();
            return ItemOutcome::Compared;
        case Phase::reading:
            if (index != awaited_) return ItemOutcome::Ignored;
            received_[index] = item;
            if (!IsEndMarker(item.command)) {
                re_asks_ = 0;
                Ask(static_cast<uint8_t>(index + 1));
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
    list.count = static_cast<uint8_t>(index + 1);
    // A line the shorter list no longer has cannot stay selected.
    if (list.selected >= list.count) list.selected = 0;
    list.edited = list.items[list.selected];
    return ItemOutcome::Completed;
}

}  // namespace sky::console
