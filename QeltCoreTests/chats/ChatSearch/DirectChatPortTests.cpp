// The direct chat another section opens with a person: found, then shown just after its
// page heard of it; a failure's words instead; nothing for a cancelled search, and
// nothing once the page's port has gone.

#include "ChatSearch/DirectChatPort.h"

#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <QtCore/QObject>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelt {
namespace {

// The server's answer, given when the test says.
struct Answer : QObject {
    Q_OBJECT
public:
    void give() { Q_EMIT given(); }
Q_SIGNALS:
    void given();
};

// A port whose search waits for the answer and then throws what `failure` throws, if set.
struct Rig {
    Answer answer;
    std::function<void()> failure;
    QStringList log;
    std::unique_ptr<DirectChatPort> port;
    bool answered = false;

    explicit Rig(bool withSearch = true)
    {
        DirectChatPort::Links links;
        if (withSearch) {
            links.find = [this](QString userId, QString title) -> QCoro::Task<ChatRoute> {
                log << QStringLiteral("find ") + userId + u'|' + title;
                co_await qCoro(&answer, &Answer::given);
                // What follows the search runs on from here before the loop turns again.
                answered = true;
                if (failure)
                    failure();
                co_return ChatRoute::make(QStringLiteral("c-") + userId, title, userId, QStringLiteral("direct"));
            };
        }
        links.show = [this](const ChatRoute& route) { log << QStringLiteral("show ") + route.chatId; };
        port = std::make_unique<DirectChatPort>(std::move(links));
        QObject::connect(port.get(), &DirectChatPort::found, [this] { log << QStringLiteral("found"); });
        QObject::connect(port.get(), &DirectChatPort::failed,
                         [this](const QString& text) { log << QStringLiteral("failed ") + text; });
    }
    // Opens, lets the search answer and waits until what followed it has run.
    void openAndAnswer(bool dropPort = false)
    {
        port->open(QStringLiteral("u2"), QStringLiteral("Борис"));
        if (dropPort)
            port.reset();
        answer.give();
        EXPECT_TRUE(test::waitUntil([this] { return answered; }));
    }
};

TEST(DirectChatPort, FoundComesBeforeTheChatIsShownAndAFailureIsWorded)
{
    const QString find = QStringLiteral("find u2|Борис");
    struct Case {
        const char* name;
        std::function<void()> failure;
        QStringList log;
    };
    const Case cases[] = {
        {"found", {}, {find, QStringLiteral("found"), QStringLiteral("show c-u2")}},
        {"refused", [] { throw ValidationError(QStringLiteral("no chat")); },
         {find, QStringLiteral("failed Ошибка: ") + ValidationError::userText}},
        {"cancelled", [] { throw CancellationError(); }, {find}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.failure = c.failure;
        EXPECT_TRUE(rig.port->available());
        rig.openAndAnswer();
        EXPECT_EQ(rig.log, c.log);
    }
}

TEST(DirectChatPort, AnAnswerAfterThePortWentShowsNothing)
{
    Rig rig;
    rig.openAndAnswer(true);
    EXPECT_EQ(rig.log, QStringList{QStringLiteral("find u2|Борис")});
}

TEST(DirectChatPort, WithoutASearchNothingIsOpened)
{
    Rig rig(false);
    EXPECT_FALSE(rig.port->available());
    rig.port->open(QStringLiteral("u2"), QStringLiteral("Борис"));
    EXPECT_TRUE(rig.log.isEmpty());
}

} // namespace
} // namespace qelt

#include "DirectChatPortTests.moc"
