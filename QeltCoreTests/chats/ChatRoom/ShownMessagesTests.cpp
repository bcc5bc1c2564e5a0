// The shown messages' index and order flag against a walk of the list: after every
// change, each id is found where the first message of that id stands, a missing one is
// not found, and the list is called ordered exactly when it is.

#include "ChatRoom/ShownMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <vector>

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
    const std::span<const ChatMessage> rows = shown.rows();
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

// The list against a plain vector given the same changes, the oldest leaving most often
// so that the rows stand far from the start of their store and are moved down now and
// then: the same messages in the same order, each id found where the vector has it first,
// the same order flag and repeats, and the journal names what the vector saw change.
TEST(ShownMessages, ChangesAfterTheOldestLeftMatchAPlainVector)
{
    std::mt19937 random(851);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    QStringList ids;
    for (int i = 0; i < 48; ++i)
        ids.push_back(QStringLiteral("m%1").arg(i));
    ids.push_back(QStringLiteral("local_3"));
    qint64 clock = 0;
    // Mostly later than the rest, as live messages come; now and then one from the past.
    const auto any = [&] { return message(ids[pick(int(ids.size()))], pick(8) ? (clock += pick(3)) : pick(int(clock) + 1)); };

    ShownMessages shown;
    std::vector<ChatMessage> model;
    QSet<QString> touched;
    const auto expectTheModel = [&](int step) {
        ASSERT_TRUE(std::ranges::equal(shown.rows(), model)) << "step " << step;
        ASSERT_TRUE(std::ranges::equal(std::vector<ChatMessage>(shown.rbegin(), shown.rend()),
                                       std::vector<ChatMessage>(model.rbegin(), model.rend())));
        ASSERT_EQ(shown.size(), model.size());
        if (!model.empty()) {
            ASSERT_EQ(shown.front(), model.front());
            ASSERT_EQ(shown.back(), model.back());
        }
        for (const QString& id : ids) {
            const auto first = std::find_if(model.begin(), model.end(), [&](const ChatMessage& m) { return m.id == id; });
            ASSERT_EQ(shown.indexOf(id), first == model.end() ? std::nullopt : std::optional<size_t>(size_t(first - model.begin())))
                << "step " << step << " " << id.toStdString();
        }
        ASSERT_EQ(shown.isSorted(), std::is_sorted(model.begin(), model.end(), &ShownMessages::before)) << "step " << step;
        QSet<QString> distinct;
        for (const ChatMessage& m : model)
            distinct.insert(m.id);
        ASSERT_EQ(shown.hasRepeats(), size_t(distinct.size()) != model.size()) << "step " << step;
        ASSERT_EQ(shown.touched(), std::optional<QSet<QString>>(touched)) << "step " << step;
    };

    shown.startJournal();
    for (int step = 0; step < 6000; ++step) {
        const size_t size = model.size();
        const int kind = pick(10);
        if (kind < 3 || size == 0) {
            ChatMessage m = any();
            touched.insert(m.id);
            model.push_back(m);
            shown.push_back(std::move(m));
        } else if (kind < 6) {
            // The oldest leaving: one, a few, or all but a few.
            const size_t leaving = pick(3) ? size_t(pick(int(std::min<size_t>(size, 4))) + 1) : size - size_t(pick(int(size)));
            std::vector<size_t> places(leaving);
            std::iota(places.begin(), places.end(), size_t(0));
            for (size_t i = 0; i < leaving; ++i)
                touched.insert(model[i].id);
            model.erase(model.begin(), model.begin() + std::ptrdiff_t(leaving));
            shown.remove(places);
        } else if (kind == 6) {
            const size_t at = size_t(pick(int(size) + 1));
            ChatMessage m = any();
            touched.insert(m.id);
            model.insert(model.begin() + std::ptrdiff_t(at), m);
            shown.insert(at, std::move(m));
        } else if (kind == 7) {
            const size_t at = size_t(pick(int(size)));
            ChatMessage m = pick(2) ? model[at] : any();
            m.text = QStringLiteral("edited %1").arg(step);
            touched.insert(model[at].id);
            touched.insert(m.id);
            model[at] = m;
            shown.replace(at, std::move(m));
        } else if (kind == 8) {
            std::vector<size_t> places;
            for (size_t i = 0; i < size; ++i)
                if (pick(5) == 0)
                    places.push_back(i);
            for (auto it = places.rbegin(); it != places.rend(); ++it) {
                touched.insert(model[*it].id);
                model.erase(model.begin() + std::ptrdiff_t(*it));
            }
            shown.remove(places);
        } else if (pick(20) == 0) {
            std::vector<ChatMessage> rows;
            for (int i = pick(40); i > 0; --i)
                rows.push_back(any());
            std::stable_sort(rows.begin(), rows.end(), &ShownMessages::before);
            model = rows;
            shown.assign(std::move(rows), true);
            shown.startJournal();
            touched.clear();
        }
        // Looked up now and then, so that changes meet a half-made index too.
        if (pick(4) == 0)
            expectTheModel(step);
        else
            ASSERT_TRUE(std::ranges::equal(shown.rows(), model)) << "step " << step;
        if (testing::Test::HasFatalFailure())
            return;
    }
    expectTheModel(-1);
}

// A fixed turn of the same: the rows kept after the oldest left take inserts, look-ups
// and an edit in place, then most of them leave and the rest are moved down.
TEST(ShownMessages, TheRowsKeptAfterTheOldestLeftTakeEveryChange)
{
    ShownMessages shown;
    std::vector<ChatMessage> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(message(QStringLiteral("m%1").arg(i), 10 * i));
    shown.assign(rows, true);
    const QStringList ids{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "x", "y", "z"};
    const auto expectIds = [&](const QStringList& expected) {
        QStringList now;
        for (const ChatMessage& m : shown)
            now.push_back(m.id);
        EXPECT_EQ(now, expected);
        expectAnswersOfAWalk(shown, ids);
    };

    shown.remove({0, 1, 2});
    expectIds({"m3", "m4", "m5", "m6", "m7", "m8", "m9"});
    EXPECT_EQ(shown[0].id, "m3");
    shown.insert(0, message("x", 25));
    shown.insert(3, message("y", 45));
    expectIds({"x", "m3", "m4", "y", "m5", "m6", "m7", "m8", "m9"});
    EXPECT_EQ(shown.indexOf("m5"), 4u);
    shown.replace(1, message("z", 30));
    expectIds({"x", "z", "m4", "y", "m5", "m6", "m7", "m8", "m9"});
    EXPECT_TRUE(shown.isSorted());
    shown.remove({0, 1, 2, 3, 4, 5}); // more gone from the front than stay
    expectIds({"m7", "m8", "m9"});
    shown.push_back(message("x", 100));
    shown.insert(1, message("y", 75));
    expectIds({"m7", "y", "m8", "m9", "x"});
    EXPECT_EQ(shown.rows().size(), 5u);
    EXPECT_EQ(&shown.rows().front(), &shown.front());
    EXPECT_EQ(shown.copy(), (std::vector<ChatMessage>(shown.begin(), shown.end())));
}

// A reader that looked at the list at some mark is told how many of the first messages
// stood since: all of them after appends, those before the first place any other change
// touched, none after the whole list was assigned or too many changes went by.
TEST(ShownMessages, AReaderIsToldHowManyOfTheFirstMessagesStoodSinceItLooked)
{
    struct Case {
        const char* name;
        std::function<void(ShownMessages&)> change;
        size_t kept;
    };
    const Case cases[] = {
        {"nothing", [](ShownMessages&) {}, 5},
        {"one appended", [](ShownMessages& s) { s.push_back(message("f", 60)); }, 5},
        {"a burst appended", [](ShownMessages& s) {
             for (int i = 0; i < 40; ++i)
                 s.push_back(message(QStringLiteral("n%1").arg(i), 60 + i));
         }, 5},
        {"one placed among them", [](ShownMessages& s) { s.insert(2, message("x", 25)); }, 2},
        {"the last edited", [](ShownMessages& s) { s.replace(4, message("e", 41)); }, 4},
        {"an older one edited, then one appended", [](ShownMessages& s) {
             s.replace(1, message("b", 21));
             s.push_back(message("f", 60));
         }, 1},
        {"one appended, then an older one removed", [](ShownMessages& s) {
             s.push_back(message("f", 60));
             s.remove({2});
         }, 2},
        {"the last two removed", [](ShownMessages& s) { s.remove({3, 4}); }, 3},
        {"the oldest leaving", [](ShownMessages& s) { s.remove({0, 1}); }, 0},
        {"the same messages assigned again", [](ShownMessages& s) { s.assign(s.copy(), true); }, 0},
        {"more changes than are kept", [](ShownMessages& s) {
             for (int i = 0; i < 100; ++i)
                 s.push_back(message(QStringLiteral("n%1").arg(i), 60 + i));
         }, 0},
    };
    for (const Case& c : cases) {
        ShownMessages shown;
        shown.assign({message("a", 10), message("b", 20), message("c", 30), message("d", 40), message("e", 50)}, true);
        shown.push_back(message("z", 55));
        shown.remove({5});
        const quint64 mark = shown.changes();
        c.change(shown);
        EXPECT_EQ(shown.keptSince(mark), c.kept) << c.name;
        // A reader that looked just now is told every message stood; one from a mark the
        // list never had, none.
        EXPECT_EQ(shown.keptSince(shown.changes()), shown.size()) << c.name;
        EXPECT_EQ(shown.keptSince(shown.changes() + 1), 0u) << c.name;
    }
}

// Over random changes, the messages a reader is told stood since any earlier mark are
// the ones it saw there, and after appends alone it is told all it saw.
TEST(ShownMessages, RandomChangesNeverCountAChangedMessageAsKept)
{
    std::mt19937 random(2027);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    qint64 clock = 0;
    int next = 0;
    const auto fresh = [&] { return message(QStringLiteral("m%1").arg(next++), clock += 1 + pick(3)); };
    ShownMessages shown;
    struct Seen {
        quint64 mark;
        std::vector<ChatMessage> rows;
        bool appendsSince = true;
    };
    std::vector<Seen> seen;
    for (int step = 0; step < 3000; ++step) {
        const size_t size = shown.size();
        const quint64 before = shown.changes();
        const int kind = pick(8);
        switch (kind) {
        case 0:
        case 1:
        case 2:
            shown.push_back(fresh());
            break;
        case 3:
            if (size > 0)
                shown.insert(size_t(pick(int(size))), fresh());
            break;
        case 4:
            if (size > 0) {
                const size_t at = size_t(pick(int(size)));
                ChatMessage edited = shown[at];
                edited.text = QStringLiteral("edit %1").arg(step);
                shown.replace(at, edited);
            }
            break;
        case 5:
            if (size > 0) {
                std::vector<size_t> places;
                const bool oldest = pick(2) == 0;
                for (size_t i = 0; i < size; ++i)
                    if (oldest ? i < 3 : pick(5) == 0)
                        places.push_back(i);
                shown.remove(places);
            }
            break;
        case 6:
            if (pick(10) == 0) {
                std::vector<ChatMessage> rows = shown.copy();
                rows.resize(rows.size() / 2);
                shown.assign(std::move(rows), true);
            }
            break;
        default:
            break;
        }
        const bool appended = kind <= 2 || shown.changes() == before;
        for (Seen& s : seen) {
            s.appendsSince = s.appendsSince && appended;
            const std::span<const ChatMessage> rows = shown.rows();
            const size_t kept = shown.keptSince(s.mark);
            ASSERT_LE(kept, std::min(rows.size(), s.rows.size())) << "step " << step;
            ASSERT_TRUE(std::equal(rows.begin(), rows.begin() + std::ptrdiff_t(kept), s.rows.begin())) << "step " << step;
            if (s.appendsSince && shown.changes() - s.mark <= 64) {
                ASSERT_EQ(kept, s.rows.size()) << "step " << step;
            }
        }
        if (shown.size() > 60) {
            shown.remove({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
            for (Seen& s : seen)
                s.appendsSince = false;
        }
        if (pick(4) == 0)
            seen.push_back({shown.changes(), shown.copy()});
        if (seen.size() > 40)
            seen.erase(seen.begin());
    }
}

// A long list known out of order answers its order after each change of a burst from
// what the change touched: one walk when it is first asked, none per message after.
TEST(ShownMessages, AListOutOfOrderIsNotWalkedAgainForEachChange)
{
    std::vector<ChatMessage> rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back(message(QStringLiteral("m%1").arg(i), i * 10));
    std::swap(rows[3], rows[4]);
    ShownMessages shown;
    shown.assign(rows, false);
    const quint64 walksBefore = ShownMessages::orderWalks();
    ASSERT_FALSE(shown.isSorted());
    for (int i = 0; i < 300; ++i) {
        switch (i % 4) {
        case 0:
            shown.push_back(message(QStringLiteral("n%1").arg(i), 100'000 + i));
            break;
        case 1:
            shown.replace(shown.size() - 1, message(QStringLiteral("r%1").arg(i), 100'000 + i));
            break;
        case 2:
            shown.insert(shown.size() - 1, message(QStringLiteral("i%1").arg(i), 90'000 + i));
            break;
        default:
            shown.remove({shown.size() - 2});
            break;
        }
        ASSERT_EQ(shown.isSorted(), std::is_sorted(shown.begin(), shown.end(), &ShownMessages::before)) << i;
    }
    // Mending the one step down puts it in order, still without a walk.
    ChatMessage third = shown[3];
    shown.replace(3, shown[4]);
    shown.replace(4, third);
    EXPECT_TRUE(shown.isSorted());
    EXPECT_EQ(ShownMessages::orderWalks() - walksBefore, 1u);
}

} // namespace
} // namespace qelt::test
