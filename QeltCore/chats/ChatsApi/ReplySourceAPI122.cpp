/*
 * Reads one message by its chat and message ids with a single request and returns the body as
 * JSON. The ids are checked and the address built before anything is awaited; then the token comes
 * from the broker and the read runs on a network manager of its own. The session and the lease are
 * checked before the token is asked for and again after each wait, and the read itself can ask
 * about them through a callback.
 */
#include "ChatsApi/ReplySourceAPI122.h"

#include "Push/PushIdentifier.h"
#include "Stories/StoryEndpointURL.h"
#include "Support/Error.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

namespace qelt {

namespace {

// A fresh network manager made like the transport's default session (its proxy
// and strict transport security); the read strips the rest.
ReplyTargetTransport122::Configuration defaultSessionConfiguration(const APIClient& api)
{
    // The guarded pointer lets the factory run after the base manager is gone; the new manager
    // then keeps Qt's defaults.
    QPointer<QNetworkAccessManager> base = api.transport().session ? api.transport().session->manager() : nullptr;
    return [base] {
        auto manager = std::make_unique<QNetworkAccessManager>();
        if (base) {
            manager->setProxy(base->proxy());
            manager->setStrictTransportSecurityEnabled(base->isStrictTransportSecurityEnabled());
        }
        return manager;
    };
}

} // namespace

QCoro::Task<JSONValue> ReplySourceAPI122::fetch(QString chatId, QString messageId, APIRequestSession session,
                                                std::shared_ptr<ChatReplySourceLease122> lease, TaskContext ctx) const
{
    APIClient& api = m_api;
    // The ids are joined into the path as they stand, so this check must come before the address
    // is built.
    if (!isPushIdentifier(chatId) || !isPushIdentifier(messageId))
        throw ValidationError(QStringLiteral("reply source id"));
    const QUrl url = makeEndpointURL(api.transport().baseURL,
                                     QStringLiteral("/api/chats/") + chatId + QStringLiteral("/messages/") + messageId,
                                     {});

    const APIClient* client = &api;
    // Asked by the read whenever the response or a piece of data arrives.
    ReplyTargetTransport122::Current stillWanted = [client, session, lease] {
        return client->whenCurrent(session, [&lease] { return lease && lease->isLive(); });
    };
    // Capturing by reference holds across the waits because the lambda lives in the same coroutine
    // frame as the session, lease and context.
    const auto checkpoint = [&] {
        api.checkpoint(session, ctx);
        if (!lease || !lease->isLive())
            throw CancellationError();
    };

    if (!session.scope.user || session.scope.user->isEmpty())
        throw CancellationError();
    checkpoint();
    auto reading = api.broker().accessAsync(session.authenticationRevision);
    const QString token = co_await std::move(reading);
    checkpoint();
    const QByteArray data = co_await ReplyTargetTransport122::read(url, token, defaultSessionConfiguration(api),
                                                                   std::move(stillWanted), ctx.cancel);
    // A body that arrives after the session or lease has ended is dropped here, before it is
    // parsed.
    checkpoint();
    co_return JSONValue::fromData(data);
}

} // namespace qelt
