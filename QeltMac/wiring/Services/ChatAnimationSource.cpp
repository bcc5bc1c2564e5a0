#include "Services/ChatAnimationSource.h"

#include "AccountScope/AccountScope.h"
#include "Api/APIClient.h"
#include "ChatAttachments/ChatGIFMedia116.h"
#include "ChatStore/ChatStore.h"
#include "Services/AppServices.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

namespace qelt {

ChatAnimationSource::ChatAnimationSource(AppServices& services, QObject* parent)
    : FeedAnimationSource(parent), m_services(services)
{
    connect(&m_services.gifMedia(), &ChatGIFMedia116::invalidations, this, &FeedAnimationSource::invalidated);
    const auto follow = [this] {
        if (const AccountScope* scope = m_services.accountScope())
            followAccount(scope->lifetime());
    };
    connect(&m_services, &AppServices::accountStarted, this, follow);
    follow();
}

QCoro::Task<std::optional<ChatMessageAdmission121>> ChatAnimationSource::admission(ChatMessage message)
{
    const APIRequestSession session = m_services.api().requestSession();
    ChatStore* store = m_services.chatStore();
    if (!session.scope.user || !store)
        co_return std::nullopt;
    QPointer<ChatAnimationSource> self(this);
    const AccountLifetime account = m_account;
    auto reading = store->sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    // The account ended meanwhile: its messages are not shown any more.
    if (!self || !account.alive() || m_services.chatStore() != store)
        co_return std::nullopt;
    co_return ChatMessageAdmission121{store, *session.scope.user, generation, std::move(message)};
}

QCoro::Task<std::optional<FeedAnimation>> ChatAnimationSource::load(Attachment attachment, QUuid lease,
                                                                   std::function<bool()> wanted)
{
    const APIRequestSession session = m_services.api().requestSession();
    if (!session.scope.user)
        throw CancellationError();
    std::optional<QUrl> url;
    if (attachment.url.startsWith(QStringLiteral("file://"))) {
        if (const std::optional<QString> path = attachment.localPath())
            url = QUrl::fromLocalFile(*path);
    } else {
        url = ChatGIFMedia116::resolveURL(attachment.url, m_services.apiBase());
    }
    if (!url)
        throw ValidationError(QStringLiteral("no address to animate"));
    ChatGIFMedia116& media = m_services.gifMedia();
    auto loading = media.media(ChatGIFMedia116::Key{session, *url, attachment.isLocalSticker116()}, lease,
                               std::move(wanted));
    const ChatGIFDecoded116 decoded = co_await std::move(loading);
    if (!media.current(session))
        co_return std::nullopt;
    co_return FeedAnimation{decoded.frames, decoded.delays, decoded.repetitions};
}

void ChatAnimationSource::release(const QUuid& lease)
{
    m_services.gifMedia().release(lease);
}

} // namespace qelt
