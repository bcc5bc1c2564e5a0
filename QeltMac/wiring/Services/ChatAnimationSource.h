#pragma once
// The feed's GIF and sticker animations over the application's GIF media: the admission
// of a message under the signed-in account and its database generation, and animations
// only from the API's own host (or a file of this computer), loaded under the current
// sign-in. Main thread.

#include "Api/AccountLifetime.h"
#include "ChatFeed/FeedAnimationSource.h"

namespace qelt {

class AppServices;

class ChatAnimationSource final : public FeedAnimationSource {
    Q_OBJECT
public:
    // The container outlives it. It follows the signed-in account's scope, the one there
    // as it is made and each one started after.
    explicit ChatAnimationSource(AppServices& services, QObject* parent = nullptr);

    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override;
    QCoro::Task<std::optional<FeedAnimation>> load(Attachment attachment, QUuid lease,
                                                   std::function<bool()> wanted) override;
    void release(const QUuid& lease) override;
    // An admission is answered only while the account it began under lives. Until it is
    // handed one the source works under AccountLifetime::unended().
    void followAccount(AccountLifetime account) { m_account = std::move(account); }

private:
    AppServices& m_services;
    AccountLifetime m_account = AccountLifetime::unended();
};

} // namespace qelt
