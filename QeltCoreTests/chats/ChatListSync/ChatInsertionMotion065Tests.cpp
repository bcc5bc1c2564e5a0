/*
 * Checks which chat ids count as newly appended to a list, comparing the list before and after.
 * One-letter ids keep the cases short; the first test varies the lists under flags that permit a
 * result, the second varies the flags.
 */
#include "ChatListSync/ChatInsertionMotion065.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Order and repeats are kept, so "abcc" gives four ids.
std::vector<QString> list(const char* letters)
{
    std::vector<QString> ids;
    for (const char* p = letters; *p; ++p)
        ids.push_back(QString(QLatin1Char(*p)));
    return ids;
}

QSet<QString> set(const char* letters)
{
    QSet<QString> ids;
    for (const char* p = letters; *p; ++p)
        ids.insert(QString(QLatin1Char(*p)));
    return ids;
}

QSet<QString> appended(const char* previous, const char* next)
{
    return ChatInsertionMotion065::appendedIDs(list(previous), list(next), true, false, false, false, false, true);
}

} // namespace

TEST(ChatInsertionMotion065, OnlyAFewAppendedAtTheEnd)
{
    EXPECT_EQ(appended("ab", "abc"), set("c"));
    // Eight new ids are still accepted; nine, in the next case, give an empty set and not the
    // first eight.
    EXPECT_EQ(appended("ab", "abcdefghij"), set("cdefghij"));
    EXPECT_EQ(appended("ab", "abcdefghijk"), set(""));
    EXPECT_EQ(appended("ab", "xabc"), set(""));
    EXPECT_EQ(appended("", "abc"), set(""));
    EXPECT_EQ(appended("ab", "ab"), set(""));
    EXPECT_EQ(appended("abc", "ab"), set(""));
    EXPECT_EQ(appended("ab", "abcc"), set(""));
    EXPECT_EQ(appended("ab", "abca"), set(""));
    EXPECT_EQ(appended("ab", "bac"), set(""));
}

TEST(ChatInsertionMotion065, AnyFlagAgainstTheRuleStopsIt)
{
    const auto previous = list("ab");
    const auto next = list("abc");
    for (int flip = 0; flip < 6; ++flip) {
        // Rebuilt on each pass, so exactly one flag differs from the permitting set.
        bool f[6] = {true, false, false, false, false, true};
        f[flip] = !f[flip];
        EXPECT_TRUE(ChatInsertionMotion065::appendedIDs(previous, next, f[0], f[1], f[2], f[3], f[4], f[5]).isEmpty())
            << flip;
    }
}
