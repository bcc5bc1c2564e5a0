#pragma once
// The feed's GIF and sticker animations over the application's GIF media: the admission
// of a message under the signed-in account and its database generation, and animations
// only from the API's own host (or a file of this computer), loaded under the current
// sign-in. Main thread.

#include "ChatFeed/FeedAnimationSource.h"

namespace qelt {

class AppServices;

class ChatAnimationSource final : public FeedAnimationSource {
    Q_OBJECT
public:
    // The container outlives it.
    explicit ChatAnimationSource(AppServices& services, QObject* parent = nullptr);

    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override;
    QCoro::Task<std::optional<FeedAnimation>> load(Attachment attachment, QUuid lease,
                                                   std::function<bool()> wanted) override;
    void release(const QUuid& lease) override;

private:
    AppServices& m_services;
};

} // namespace qelt
