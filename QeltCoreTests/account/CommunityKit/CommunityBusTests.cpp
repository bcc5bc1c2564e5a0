// The account's change channel and the words of a failure.

#include "CommunityKitFixture.h"

#include "Account/CommunityError.h"
#include "Api/APIError.h"
#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"
#include "CommunityKit/CommunityText.h"

#include <stdexcept>

namespace qelt::test {
namespace {

TEST(CommunityBusTest, ChangesCompareByCaseAndFamily)
{
    EXPECT_NE(CommunityChange::familyModeration("A"), CommunityChange::familyModeration("B"));
    EXPECT_EQ(CommunityChange::familyModeration("A"), CommunityChange::familyModeration("A"));
    EXPECT_EQ(CommunityChange::events(), CommunityChange::events());
    EXPECT_NE(CommunityChange::events(), CommunityChange::polls());
}

TEST(CommunityBusTest, DeliversOnlyToPresentSubscribersThatPassTheirTest)
{
    CommunityBus bus;
    bus.send(CommunityChange::events()); // before anyone subscribed
    QList<CommunityChange> seen;
    auto context = std::make_unique<QObject>();
    bus.subscribe(
        context.get(), [](const CommunityChange& change) { return change.is<CommunityChange::Events>(); },
        [&seen](const CommunityChange& change) { seen << change; });
    bus.send(CommunityChange::polls());
    bus.send(CommunityChange::events());
    EXPECT_EQ(seen, (QList<CommunityChange>{CommunityChange::events()}));
    context.reset();
    bus.send(CommunityChange::events());
    EXPECT_EQ(seen.size(), 1);
}

TEST(CommunityBusTest, AnEndedContextPublishesNothing)
{
    CommunityContext context(nullptr, nullptr, std::nullopt);
    int seen = 0;
    QObject holder;
    context.bus().subscribe(&holder, {}, [&seen](const CommunityChange&) { ++seen; });
    context.publish(CommunityChange::families());
    bool ended = false;
    QObject::connect(&context, &CommunityContext::ended, [&ended] { ended = true; });
    context.end();
    context.publish(CommunityChange::families());
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(context.cancel().isCancelled());
    EXPECT_FALSE(context.isCurrent());
    EXPECT_THROW(context.check(), CancellationError);
}

TEST(CommunityTextTest, WordsEachKindOfFailure)
{
    struct Case {
        std::exception_ptr failure;
        QString text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(CommunityError::notFound()), QStringLiteral("Запись не найдена")},
        {std::make_exception_ptr(CommunityError::notSignedIn()), QStringLiteral("Нет данных пользователя")},
        {std::make_exception_ptr(APIError::http(403, JSONValue::object({{"message", "Нет доступа"}}))),
         QStringLiteral("Нет доступа")},
        {std::make_exception_ptr(ValidationError("segment")),
         QStringLiteral("Ошибка: ") + ValidationError::userText},
        // Internal English never reaches the user.
        {std::make_exception_ptr(std::runtime_error("sqlite: disk I/O error at /home/x")),
         QStringLiteral("Ошибка: неизвестная ошибка")},
        {std::make_exception_ptr(42), QStringLiteral("Ошибка: неизвестная ошибка")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommunityText::error(c.failure), c.text);
}

TEST(CommunityTextTest, OnlyCancellationsAreSilent)
{
    EXPECT_TRUE(CommunityText::isCancellation(std::make_exception_ptr(CancellationError())));
    EXPECT_TRUE(CommunityText::isCancellation(
        std::make_exception_ptr(APIError::transport(URLErrorCode::cancelled, QStringLiteral("cancelled")))));
    EXPECT_FALSE(CommunityText::isCancellation(std::make_exception_ptr(APIError::transport(-1, QStringLiteral("x")))));
    EXPECT_FALSE(CommunityText::isCancellation(std::make_exception_ptr(CommunityError::notFound())));
    EXPECT_FALSE(CommunityText::isCancellation(nullptr));
}

} // namespace
} // namespace qelt::test
