/*
 * Checks a value that is idle, loading, loaded or failed. Its reads are optional, so asking for
 * the payload of another case gives nothing instead of a stale or default value. Equality looks at
 * both the case and the payload, and is there only when the payload can be compared.
 */
#include "Presentation/FetchState.h"

#include <gtest/gtest.h>

#include <QtCore/QList>

#include <concepts>

namespace qelt {

namespace {

using ListState = FetchState<QList<int>>;

// Has no operator== on purpose, to stand for a payload that cannot be compared.
struct NotComparable {
    int x;
};

} // namespace

// Equality exists only when the loaded value has it.
static_assert(std::equality_comparable<ListState>);
// Breaks the build if equality is offered for such a payload.
static_assert(!std::equality_comparable<FetchState<NotComparable>>);

TEST(FetchState, ReadsAnswerOnlyTheirOwnCase)
{
    struct Case {
        const char* name;
        ListState state;
        std::optional<QList<int>> value;
        bool isLoading;
        std::optional<QString> errorMessage;
    };
    const Case cases[] = {
        {"idle", ListState::idle(), std::nullopt, false, std::nullopt},
        {"loading", ListState::loading(), std::nullopt, true, std::nullopt},
        {"loaded", ListState::loaded({1, 2}), QList<int>{1, 2}, false, std::nullopt},
        // An empty value is still a value.
        {"loaded empty", ListState::loaded({}), QList<int>{}, false, std::nullopt},
        {"failed", ListState::failed(QStringLiteral("Ошибка сети. Проверьте подключение.")),
         std::nullopt, false, QStringLiteral("Ошибка сети. Проверьте подключение.")},
        // An empty message is present, not absent.
        {"failed empty", ListState::failed(QString()), std::nullopt, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.value(), c.value);
        EXPECT_EQ(c.state.isLoading(), c.isLoading);
        // Presence is compared on its own, so a failure tells a missing message from a wrong one.
        EXPECT_EQ(c.state.errorMessage().has_value(), c.errorMessage.has_value());
        EXPECT_EQ(c.state.errorMessage(), c.errorMessage);
    }
}

TEST(FetchState, DefaultIsIdle)
{
    EXPECT_EQ(ListState{}, ListState::idle());
}

TEST(FetchState, EqualWhenSameCaseAndSamePayload)
{
    const ListState states[] = {
        ListState::idle(),
        ListState::loading(),
        ListState::loaded({}),
        ListState::loaded({1}),
        ListState::loaded({1, 2}),
        ListState::failed(QString()),
        ListState::failed(QStringLiteral("a")),
        ListState::failed(QStringLiteral("b")),
    };
    const int count = int(std::size(states));
    // Compares all pairs both ways. Neighbours are chosen to be easily confused, such as loading
    // and an empty loaded list, and only the diagonal may match.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            EXPECT_EQ(states[i] == states[j], i == j) << i << " " << j;
    // The diagonal compares an object with itself; these pairs are built separately, so equality
    // has to come from the contents.
    EXPECT_EQ(ListState::loaded({1, 2}), ListState::loaded({1, 2}));
    EXPECT_EQ(ListState::failed(QStringLiteral("a")), ListState::failed(QStringLiteral("a")));
}

TEST(FetchState, HoldsValuesWithoutEquality)
{
    const auto state = FetchState<NotComparable>::loaded({7});
    // Stops the test here if the value is absent, as the next line dereferences it.
    ASSERT_TRUE(state.value().has_value());
    EXPECT_EQ(state.value()->x, 7);
}

} // namespace qelt
