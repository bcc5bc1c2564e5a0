/*
 * Checks how typed text turns into directory searches and how answers, failures and late replies
 * change the model's state. FakeDirectory records each query and fixes its reply at the moment of
 * the call, so a test can prepare the next reply while an older search is still held. Text set
 * with setQuery() waits for a pause, which the tests cut short with endPauseForTesting(), while
 * queryChanged() with a delay of 0 starts at once. Both ways need settle() before the result is
 * read.
 */
#include "People/PeopleSearchModel.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qelt {
namespace {

using People = PeopleSearchModel::People;

// The id doubles as the login and there is no surname, so two people are equal when id and first
// name match.
UserBrief person(const QString& id, const QString& first)
{
    return UserBrief{id, id, first, std::nullopt, std::nullopt};
}

// The directory: what it was asked, what it answers, and a gate to hold the answer.
struct FakeDirectory {
    std::vector<QString> asked;
    People answer{person("me", "Я"), person("u2", "Сергей")};
    // Called after the gate and expected to throw; when empty, the search succeeds.
    std::function<void()> fail;
    // When set, the searches started from then on wait for it. Clearing it does not release those
    // already waiting.
    std::optional<SharedTask> gate;

    // The function returned captures this, so the directory has to outlive the model; the tests
    // declare it first.
    PeopleSearchModel::Search search()
    {
        return [this](QString query) -> QCoro::Task<People> {
            asked.push_back(query);
            // Gate, failure and answer are copied before the first suspension. A held search thus
            // keeps the reply it started with, whatever the test sets for the next one.
            std::optional<SharedTask> waiting = gate;
            const std::function<void()> failing = fail;
            const People found = answer;
            if (waiting)
                co_await *waiting;
            if (failing)
                failing();
            co_return found;
        };
    }
};

// Several rounds, because a finished search may queue more work. Real time does not pass here, so
// the typing pause does not run out by itself.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(PeopleSearchModel, WhatIsSentForWhatIsTyped)
{
    struct Case {
        const char* what;
        QString typed;
        // Nothing here means that no request is made and the model stays idle. That differs from
        // an empty text, which is sent as a request.
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"one letter", QStringLiteral("С"), std::nullopt},
        {"one letter with spaces and tabs around", QStringLiteral(" \tС  "), std::nullopt},
        {"one emoji of several code points", QStringLiteral("👍🏽"), std::nullopt},
        {"a letter with a combining accent", QStringLiteral("е\u0301"), std::nullopt},
        {"two letters, trimmed", QStringLiteral("  Се "), QStringLiteral("Се")},
        {"spaces only: the empty text", QStringLiteral("   "), QString()},
        {"line breaks are not trimmed", QStringLiteral("\nСе"), QStringLiteral("\nСе")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDirectory directory;
        // Without a signed-in id nobody is filtered out of the answer.
        PeopleSearchModel model(directory.search(), [] { return std::optional<QString>(); });
        model.setQuery(c.typed);
        // The model waits even for text too short to send: whether to ask is decided when the
        // pause ends.
        EXPECT_TRUE(model.waiting());
        model.endPauseForTesting();
        settle();
        if (c.sent) {
            ASSERT_EQ(directory.asked.size(), 1u);
            EXPECT_EQ(directory.asked[0], *c.sent);
            EXPECT_TRUE(model.state().value().has_value());
        } else {
            EXPECT_TRUE(directory.asked.empty());
            EXPECT_TRUE(std::holds_alternative<PeopleSearchModel::State::Idle>(model.state().state));
        }
    }
}

TEST(PeopleSearchModel, TypingRestartsThePauseAndSendsTheLastTextOnce)
{
    FakeDirectory directory;
    PeopleSearchModel model(directory.search(), [] { return std::optional<QString>(QStringLiteral("me")); });
    // No events run between these calls, so a request recorded before the pause ends would mean
    // that a keystroke was sent at once.
    for (const char* typed : {"С", "Се", "Сер", "Серг"})
        model.setQuery(QString::fromUtf8(typed));
    model.setQuery(QStringLiteral("Серг")); // the same text starts nothing
    EXPECT_TRUE(directory.asked.empty());
    model.endPauseForTesting();
    settle();
    EXPECT_EQ(directory.asked, std::vector<QString>{QStringLiteral("Серг")});
    // The signed-in user is left out.
    EXPECT_EQ(model.state().value(), (People{person("u2", "Сергей")}));
}

TEST(PeopleSearchModel, FailuresAreWordedAndNeverHideShownPeople)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString shown;
    };
    // The server's own message is quoted after the prefix, and other errors get the general
    // network wording. A cancellation raised by the running search counts as a failure too, so the
    // user is not left with an endless wait.
    const Case cases[] = {
        {"the server's message",
         [] { throw APIError::http(429, JSONValue::object({{"message", "Слишком много запросов"}})); },
         QStringLiteral("Ошибка: Слишком много запросов")},
        {"anything else", [] { throw std::runtime_error("boom"); },
         QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.")},
        {"a cancellation the current search raised", [] { throw CancellationError(); },
         QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDirectory directory;
        directory.fail = c.fail;
        // No source for the user's own id is given, so "me" stays in the answer and a successful
        // search yields two people.
        PeopleSearchModel model(directory.search(), {});
        // The model is still idle, so this starts the first search, which fails.
        model.retryIfIdle();
        settle();
        EXPECT_EQ(model.state().errorMessage(), c.shown);
        // Retry works from a failure; then a failure after results keeps them.
        directory.fail = {};
        // Repeats the same query. Unlike setQuery(), which ignores unchanged text, this searches
        // again.
        model.queryChanged(model.query(), 0);
        settle();
        ASSERT_TRUE(model.state().value());
        directory.fail = c.fail;
        model.queryChanged(model.query(), 0);
        settle();
        // The failed search leaves the two people of the previous one in place.
        EXPECT_EQ(model.state().value()->size(), 2u);
    }
}

TEST(PeopleSearchModel, ANewerSearchDropsTheAnswerOfAnOlderOne)
{
    FakeDirectory directory;
    PeopleSearchModel model(directory.search(), {});
    directory.gate = SharedTask();
    // A copy shares its state with the task in the gate, so the first search can be released
    // through it after the gate is cleared.
    const SharedTask held = *directory.gate;
    model.queryChanged(QStringLiteral("Ан"), 0);
    EXPECT_TRUE(model.state().isLoading());
    // Cleared before the second search, which would otherwise be held as well.
    directory.gate.reset();
    directory.answer = {person("u3", "Сергей")};
    model.queryChanged(QStringLiteral("Се"), 0);
    settle();
    ASSERT_EQ(model.state().value(), (People{person("u3", "Сергей")}));
    directory.answer = {person("u9", "Анна")};
    // Lets the first search return after the second has already delivered, so its answer comes too
    // late and must be dropped.
    held.finish();
    settle();
    EXPECT_EQ(model.state().value(), (People{person("u3", "Сергей")})) << "the older answer came last";
    // Not idle any more: showing the pane again searches nothing.
    model.retryIfIdle();
    settle();
    // The two requests are the ones for "Ан" and "Се"; a third would mean that retryIfIdle() had
    // searched again.
    EXPECT_EQ(directory.asked.size(), 2u);
}

} // namespace
} // namespace qelt
