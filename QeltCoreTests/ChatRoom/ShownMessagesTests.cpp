// The shown messages' index and order flag against a walk of the list: after every
// change, each id is found where the first message of that id stands, a missing one is
// not found, and the list is called ordered exactly when it is.

#include "ChatRoom/ShownMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace qelt::test {
namespace {

ChatMessage message(const QString& id, qint64 ms)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("u2");
    m.createdAt = Date::fromMilliseconds(ms);
    return m;
}

// What the list answers, checked against a walk of it for every id it holds and more.
void expectAnswersOfAWalk(const ShownMessages& shown, const QStringList& asked)
{
    const std::vector<ChatMessage>& rows = shown.rows();
    for (const QString& id : asked) {
        const auto walked = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.id == id; });
        const std::optional<size_t> expected =
            walked == rows.end() ? std::nullopt : std::optional<size_t>(size_t(walked - rows.begin()));
        ASSERT_EQ(shown.indexOf(id), expected) << id.toStdString();
        ASSERT_EQ(shown.contains(id), expected.has_value()) << id.toStdString();
    }
    ASSERT_EQ(shown.isSorted(), std::is_sorted(rows.begin(), rows.end(), &ShownMessages::before));
}

TEST(ShownMessages, InsertsRemovalsEditsAReloadAndAReorderKeepEveryIdFoundWhereItStands)
{
    ShownMessages shown;
    shown.assign({message("a", 10), message("b", 20), message("c", 30), message("d", 40)}, true);
    const QStringList ids{"a", "b", "c", "d", "e", "f", "x", "local_1"};
    expectAnswersOfAWalk(shown, ids);

    shown.push_back(message("e", 50));                 // a live message at the end
    expectAnswersOfAWalk(shown, ids);
    shown.insert(1, message("x", 15));                 // one placed among them: the later ones move
    expectAnswersOfAWalk(shown, ids);
    EXPECT_EQ(shown.indexOf("b"), 2u);
    shown.replace(3, message("c", 31));                // an edit in place
    expectAnswersOfAWalk(shown, ids);
    shown.replace(3, message("c", 5));                 // an edit that moves it out of order
    expectAnswersOfAWalk(shown, ids);
    EXPECT_FALSE(shown.isSorted());
    shown.replace(3, message("c", 30));                // and back
    expectAnswersOfAWalk(shown, ids);
    EXPECT_TRUE(shown.isSorted());
    shown.remove({0, 3});                              // rows gone: a, c
    expectAnswersOfAWalk(shown, ids);
    EXPECT_EQ(shown.indexOf("e"), 3u);
    shown.push_back(message("local_1", 1));            // a pending copy goes after every server row
    expectAnswersOfAWalk(shown, ids);
    EXPECT_TRUE(shown.isSorted());
    shown.assign({message("f", 1), message("a", 2)}, true); // a window reload
    expectAnswersOfAWalk(shown, ids);
    EXPECT_FALSE(shown.contains("e"));
    shown.assign({message("a", 2), message("f", 1)}, false); // a reorder the caller did not sort
    expectAnswersOfAWalk(shown, ids);
    EXPECT_FALSE(shown.isSorted());
}

TEST(ShownMessages, ARepeatedIdIsFoundAtItsFirstPlaceAndAtTheOtherOnceTheFirstGoes)
{
    ShownMessages shown;
    shown.assign({message("a", 10), message("b", 20), message("a", 30)}, true);
    EXPECT_EQ(shown.indexOf("a"), 0u);
    shown.replace(0, message("z", 10));
    EXPECT_EQ(shown.indexOf("a"), 2u);
    shown.insert(0, message("a", 1));
    EXPECT_EQ(shown.indexOf("a"), 0u);
    shown.remove({0});
    EXPECT_EQ(shown.indexOf("a"), 2u);
    expectAnswersOfAWalk(shown, {"a", "b", "z"});
}

// The journal names each id put in, replaced (the id that went and the one that came) or
// taken out since it started, and stops at a reassignment of the whole list or once more
// are touched than the list holds.
TEST(ShownMessages, TheJournalNamesEveryIdTouchedSinceItStarted)
{
    ShownMessages shown;
    shown.assign({message("a", 10), message("b", 20), message("c", 30)}, true);
    EXPECT_FALSE(shown.touched()) << "not started";
    shown.startJournal();
    EXPECT_EQ(shown.touched(), QSet<QString>());
    shown.push_back(message("d", 40));
    shown.insert(1, message("x", 15));
    shown.replace(2, message("b", 21)); // an edit: the same id
    shown.replace(3, message("y", 30)); // c went, y came
    shown.remove({0});
    EXPECT_EQ(shown.touched(), (QSet<QString>{"d", "x", "b", "c", "y", "a"}));
    expectAnswersOfAWalk(shown, {"a", "b", "c", "d", "x", "y"});
    shown.startJournal();
    EXPECT_EQ(shown.touched(), QSet<QString>());
    shown.assign({message("a", 10)}, true);
    EXPECT_FALSE(shown.touched()) << "a reassignment touches everything";

    shown.startJournal();
    for (int i = 0; i < 100; ++i) {
        shown.push_back(message(QStringLiteral("n%1").arg(i), 100 + i));
        shown.remove({1});
    }
    EXPECT_FALSE(shown.touched()) << "more touched than the list holds";
}

// The oldest rows leaving, as a full window's old end does after a burst: every other row
// is found at its new place whether the index was whole, half made or not begun, and a
// repeated id whose first copy left is found at the copy that stays.
TEST(ShownMessages, WhenTheOldestLeaveEveryOtherIdIsFoundWhereItStands)
{
    ShownMessages shown;
    std::vector<ChatMessage> rows;
    QStringList ids;
    for (int i = 0; i < 1000; ++i) {
        rows.push_back(message(QStringLiteral("m%1").arg(i), 10 * i));
        ids.push_back(rows.back().id);
    }
    shown.assign(rows, true);
    EXPECT_EQ(shown.indexOf("m500"), 500u); // the index made up to here
    std::vector<size_t> oldest(85);
    std::iota(oldest.begin(), oldest.end(), size_t(0));
    shown.remove(oldest);
    EXPECT_EQ(shown.size(), 915u);
    EXPECT_EQ(shown.indexOf("m85"), 0u);
    EXPECT_FALSE(shown.contains("m84"));
    expectAnswersOfAWalk(shown, ids);

    // Live ones added after it, not looked up before the next oldest leave.
    for (int i = 1000; i < 1085; ++i) {
        shown.push_back(message(QStringLiteral("m%1").arg(i), 10 * i));
        ids.push_back(shown.back().id);
    }
    shown.remove(oldest);
    EXPECT_EQ(shown.indexOf("m1084"), 914u);
    expectAnswersOfAWalk(shown, ids);
    EXPECT_TRUE(shown.isSorted());

    // An id there twice: its first copy among the leaving ones.
    shown.assign({message("a", 1), message("b", 2), message("a", 3), message("c", 4)}, false);
    EXPECT_EQ(shown.indexOf("c"), 3u);
    shown.remove({0, 1});
    EXPECT_EQ(shown.indexOf("a"), 0u);
    expectAnswersOfAWalk(shown, {"a", "b", "c"});
    // Everything leaving leaves nothing to find.
    shown.remove({0, 1});
    EXPECT_TRUE(shown.empty());
    expectAnswersOfAWalk(shown, {"a", "b", "c"});
}

// Every kind of change in random turns, looked up between them (often, so that a
// half-made index is what the next change meets): ids repeat, times tie and go back.
TEST(ShownMessages, RandomChangesLeaveTheAnswersOfAWalk)
{
    std::mt19937 random(55);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(QStringLiteral("m%1").arg(i));
    ids.push_back(QStringLiteral("local_9"));
    const auto any = [&] { return message(ids[pick(int(ids.size()))], pick(30)); };
    ShownMessages shown;
    for (int step = 0; step < 4000; ++step) {
        const size_t size = shown.size();
        switch (pick(6)) {
        case 0:
            shown.push_back(any());
            break;
        case 1:
            shown.insert(size_t(pick(int(size) + 1)), any());
            break;
        case 2:
            if (size > 0) {
                const size_t at = size_t(pick(int(size)));
                ChatMessage edited = pick(2) ? shown[at] : any();
                edited.createdAt = Date::fromMilliseconds(pick(30));
                shown.replace(at, edited);
            }
            break;
        case 3:
            if (size > 0) {
                std::vector<size_t> places;
                // Now and then the oldest ones alone.
                const bool oldest = pick(3) == 0;
                const size_t leaving = size_t(pick(int(size)) + 1);
                for (size_t i = 0; i < size; ++i)
                    if (oldest ? i < leaving : pick(4) == 0)
                        places.push_back(i);
                shown.remove(places);
            }
            break;
        case 4: {
            std::vector<ChatMessage> rows;
            for (int i = pick(12); i > 0; --i)
                rows.push_back(any());
            const bool sort = pick(2);
            if (sort)
                std::stable_sort(rows.begin(), rows.end(), &ShownMessages::before);
            shown.assign(std::move(rows), sort);
            break;
        }
        default:
            break; // a look-up only
        }
        if (size > 30)
            shown.assign({}, true);
        if (pick(3) == 0)
            expectAnswersOfAWalk(shown, ids);
        else
            ASSERT_EQ(shown.isSorted(), std::is_sorted(shown.begin(), shown.end(), &ShownMessages::before));
    }
    expectAnswersOfAWalk(shown, ids);
}

} // namespace
} // namespace qelt::test
