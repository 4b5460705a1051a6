#include "link/answer_wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace sky {
namespace {

struct Asker {
    std::vector<uint32_t> again;
    bool Poll(AnswerWait& wait, uint64_t now) {
        return wait.Poll(now, [this](uint32_t key) { again.push_back(key); });
    }
};

TEST(AnswerWait, OnlyTheAnswerAskedForCounts) {
    AnswerWait wait;
    wait.Asked(7, 0);
    EXPECT_FALSE(wait.Answered(8));  // another block: not ours
    EXPECT_TRUE(wait.Waiting(7));
    EXPECT_TRUE(wait.Answered(7));
    EXPECT_FALSE(wait.Answered(7));  // a second copy of the same answer is not awaited
    EXPECT_TRUE(wait.idle());
}

TEST(AnswerWait, AsksAgainEverySecondAndGivesUpAfterTheThirdTry) {
    AnswerWait wait;
    Asker asker;
    wait.Asked(3, 100);
    EXPECT_FALSE(asker.Poll(wait, 1099));
    EXPECT_TRUE(asker.again.empty());
    EXPECT_FALSE(asker.Poll(wait, 1100));
    EXPECT_EQ(asker.again, std::vector<uint32_t>{3});
    EXPECT_EQ(wait.Tries(3), 2);
    EXPECT_FALSE(asker.Poll(wait, 2099));  // the wait starts anew at the second ask
    EXPECT_FALSE(asker.Poll(wait, 2100));
    EXPECT_EQ(wait.Tries(3), 3);
    EXPECT_TRUE(asker.Poll(wait, 3100));
    EXPECT_EQ(asker.again.size(), 2u);
    EXPECT_EQ(wait.lost(), std::vector<uint32_t>{3});
    EXPECT_TRUE(wait.idle());
}

TEST(AnswerWait, EachRequestKeepsItsOwnTriesAndTime) {
    AnswerWait wait(RetryRules{500, 2});
    Asker asker;
    wait.Asked(1, 0);
    wait.Asked(2, 300);
    asker.Poll(wait, 500);  // 1 again
    EXPECT_TRUE(wait.Answered(1));
    asker.Poll(wait, 800);  // 2 again
    EXPECT_EQ(asker.again, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(asker.Poll(wait, 1300));
    EXPECT_EQ(wait.lost(), std::vector<uint32_t>{2});
    wait.Asked(2, 1400);  // asked anew: three fresh tries' worth of waiting
    EXPECT_EQ(wait.Tries(2), 1);
    wait.Clear();
    EXPECT_TRUE(wait.idle());
    EXPECT_TRUE(wait.lost().empty());
}

}  // namespace
}  // namespace sky
