/*
 * Steps a connection state machine on the caller's clock and answers events with the action to
 * take. Start enters first_try, where a failure or timeout ends in given_up. After Connected, a
 * loss leads to waiting, and Poll then alternates between waiting and retrying until Connected or
 * Stop.
 */
#include "platform/reconnect_policy.h"

namespace sky {

ReconnectPolicy::Action ReconnectPolicy::Start(uint64_t now) {
    state_ = State::first_try;
    attempt_started_ms_ = now;
    attempts_ = 1;
    return Action::start_attempt;
}

void ReconnectPolicy::Connected(uint64_t) {
    // A late report in another state, such as after Stop, changes nothing.
    if (state_ == State::first_try || state_ == State::retrying) state_ = State::up;
}

ReconnectPolicy::Action ReconnectPolicy::Failed(uint64_t now) {
    switch (state_) {
        case State::first_try:
            state_ = State::given_up;
            return Action::give_up;
        case State::up:
        case State::retrying:
            state_ = State::waiting;
            next_attempt_ms_ = now + kRetryMs;
            return Action::none;
        case State::idle:
        // A failure reported after Poll aborted the attempt lands here, and the retry time already
        // set stays.
        case State::waiting:
        case State::given_up:
            return Action::none;
    }
    return Action::none;
}

ReconnectPolicy::Action ReconnectPolicy::Poll(uint64_t now) {
    switch (state_) {
        case State::first_try:
            if (now - attempt_started_ms_ < kConnectLimitMs) return Action::none;
            state_ = State::given_up;
            return Action::give_up;
        case State::retrying:
            if (now - attempt_started_ms_ < kConnectLimitMs) return Action::none;
            // With polls at these times, an attempt begun at 10000 is aborted at 15000 and the
            // next starts at 17000.
            state_ = State::waiting;
            next_attempt_ms_ = now + kRetryMs;
            return Action::abort_attempt;
        case State::waiting:
            if (now < next_attempt_ms_) return Action::none;
            state_ = State::retrying;
            attempt_started_ms_ = now;
            ++attempts_;
            return Action::start_attempt;
        case State::idle:
        case State::up:
        case State::given_up:
            return Action::none;
    }
    return Action::none;
}

}  // namespace sky
