#pragma once
// The loader of one protected story's media: its thumbnail and, unless thumbnail-only,
// its photo or its video file, fetched through the context's guarded transport under the
// sign-in it was admitted with. Every load has an epoch; a revocation, a new load or the
// loader's end makes every check of the old one answer no, so nothing late is shown.
// What the context's cache holds is shown again after one server check; what is fetched
// is leased (counted while shown) and stored there. Decoding and file work run on workers;
// results are published on the main thread.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Statuses/StatusItem.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StoryMedia/StoryMediaCache115.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class StoryMediaContext114;
class StoryVideoFile114;

class ProtectedStoryLoader114 final : public StoryMediaLoader114 {
    Q_OBJECT
public:
    ProtectedStoryLoader114(StatusItem item, bool thumbnailOnly, StoryMediaContext114* context,
                            QObject* parent = nullptr);
    ~ProtectedStoryLoader114() override;

    QImage thumbnail() const override { return m_thumbnail; }
    QImage image() const override { return m_image; }
    bool failed() const override { return m_failed; }
    std::optional<bool> admitted() const override;
    QString videoPath() const override;
    const std::shared_ptr<StoryVideoFile114>& videoFile() const { return m_videoFile; }

    void resume() override;
    void revoke() override;

    const StatusItem& item() const { return m_item; }
    // The sign-in of the running or finished load; none after a revocation.
    const std::optional<APIRequestSession>& session() const { return m_session; }
    // The key of the story's thumbnail or full media in the cache under a sign-in.
    StoryCacheKey115 cacheKey(bool thumbnail, const APIRequestSession& session) const;
    // The cache dropped this story under this load's sign-in: revoked, and failed until
    // it is shown again.
    void invalidated115();
    bool thumbnailOnly() const { return m_thumbnailOnly; }
    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<void> load(quint64 epoch, APIRequestSession session, CancelToken cancel);
    // Shows the variant from the cache after the server confirmed it; false when not cached.
    QCoro::Task<bool> loadFromCache(bool thumbnail, APIRequestSession session, CancelToken cancel);
    void publishImage(const QImage& image, bool thumbnail);
    void publishVideoFile(const std::shared_ptr<StoryVideoFile114>& file);
    void letGoOfVideo();
    void loadFailed(quint64 epoch, const std::exception_ptr& failure);
    bool expired() const;
    void setFailed(bool failed);
    void armExpiry();

    StatusItem m_item;
    bool m_thumbnailOnly;
    QPointer<StoryMediaContext114> m_context;
    std::shared_ptr<std::atomic<quint64>> m_epoch = std::make_shared<std::atomic<quint64>>(0);
    std::function<bool()> m_admission;
    std::optional<APIRequestSession> m_session;
    CancelToken m_cancel;
    bool m_loading = false;
    QTimer m_expiry;
    QImage m_thumbnail;
    QImage m_image;
    std::shared_ptr<StoryVideoFile114> m_videoFile;
    bool m_failed = false;
};

} // namespace qelt
