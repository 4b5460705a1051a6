/*
 * Holds the outstanding requests in a plain list searched by key; since Asked looks the key up
 * before adding it, a key has at most one entry.
 */
#include "link/answer_wait.h"

namespace sky {

size_t AnswerWait::IndexOf(uint32_t key) const {
    size_t i = 0;
    while (i < waiting_.size() && waiting_[i].key != key) ++i;
    return i;
}

void AnswerWait::Asked(uint32_t key, uint64_t now) {
    const size_t i = IndexOf(key);
    if (i < waiting_.size()) {
        // Starting over resets the tries to 1 as well as the time, while the entry keeps its place
        // in the list.
        waiting_[i] = Request{key, now, 1};
    } else {
        waiting_.push_back(Request{key, now, 1});
    }
}

bool AnswerWait::Answered(uint32_t key) {
    const size_t i = IndexOf(key);
    if (i == waiting_.size()) return false;
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool AnswerWait::Waiting(uint32_t key) const { return IndexOf(key) < waiting_.size(); }

int AnswerWait::Tries(uint32_t key) const {
    const size_t i = IndexOf(key);
    return i < waiting_.size() ? waiting_[i].tries : 0;
}

void AnswerWait::Clear() {
    waiting_.clear();
    lost_.clear();
}

}  // namespace sky
