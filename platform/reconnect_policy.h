#pragma once
// When a TCP link port tries to connect: the first connection must be made
// within 5 s or the port gives up and says so; once it has been up, a lost
// connection is tried again 2 s after each failed attempt (each attempt
// limited to 5 s) until the user disconnects. The clock is the caller's
// (milliseconds), so the policy is stepped in tests without waiting.

#include <cstdint>

namespace sky {

class ReconnectPolicy {
public:
    static constexpr uint64_t kConnectLimitMs = 5000;
    static constexpr uint64_t kRetryMs = 2000;

    enum class State {
        idle,       // not started, or stopped by the user
        first_try,  // connecting for the first time
        up,         // connected
        waiting,    // lost; the next attempt starts at next_attempt_ms()
        retrying,   // lost; an attempt is under way
        given_up,   // the first connection failed; nothing more is tried
    };
    enum class Action {
        none,
        start_attempt,  // begin connecting now
        abort_attempt,  // the attempt took too long: abandon it (a retry follows later)
        give_up,        // the first connection failed within its limit: report it
    };

    // The user connects: the first attempt starts at once.
    Action Start(uint64_t now);
    // The user disconnects: nothing more is tried.
    void Stop() { state_ = State::idle; }

    void Connected(uint64_t now);
    // The connection went down after being up, or an attempt failed.
    Action Failed(uint64_t now);
    // Called on a timer; says what is due.
    Action Poll(uint64_t now);

    State state() const { return state_; }
    bool up() const { return state_ == State::up; }
    // The link was up once and is now down (the notice is shown).
    bool lost() const { return state_ == State::waiting || state_ == State::retrying; }
    uint64_t next_attempt_ms() const { return next_attempt_ms_; }
    int attempts() const { return attempts_; }

private:
    State state_ = State::idle;
    uint64_t attempt_started_ms_ = 0;
    uint64_t next_attempt_ms_ = 0;
    int attempts_ = 0;
};

}  // namespace sky
