#pragma once
// The channel views' ports over the channel stores: an open channel over its store, a
// post's video over the window's public media loader, the catalog over the catalog store.
// Each owns the coroutines it starts and ends them with itself, so a view that goes ends
// what it asked; a store's own write still runs to its end, holding the store.

#include "Channels/ChannelPorts.h"
#include "Api/TaskOwner.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qelt {

class ChannelMediaFile;
class ChannelMediaLoader;
class ChannelStore;
class ChannelsStore;
class SerialQueue;

// A post fetched for a link: the post, or why there is none.
struct LinkedPostAnswer {
    std::optional<Post> post;
    // The fetch failed while the sign-in still held: the toast says so.
    bool unavailable = false;
};

class StoreChannelRoom final : public ChannelRoom {
    Q_OBJECT
public:
    static inline const QString unavailablePostText = QStringLiteral("Публикация недоступна");
    static inline const QString videoLimitText = QStringLiteral("Видео не подготовлено: предел 25 МБ");

    struct Links {
        // GET /posts/<id> under the sign-in taken before the request.
        std::function<QCoro::Task<LinkedPostAnswer>(QString postId)> fetchPost;
        // Saving a post's photos and videos; answers the toast.
        // `stillWanted`: the room is there and the pane still shows the post.
        std::function<QCoro::Task<std::optional<QString>>(Post post, QWidget* over, std::function<bool()> stillWanted)>
            saveMedia;
        // The window's public media loader of the posts' videos; none plays no video.
        ChannelMediaLoader* media = nullptr;
    };

    StoreChannelRoom(std::shared_ptr<ChannelStore> store, Links links, QObject* parent = nullptr);
    ~StoreChannelRoom() override;

    const std::shared_ptr<ChannelStore>& store() const { return m_store; }

    QString id() const override;
    std::optional<VamoChannel> channel() const override;
    std::optional<QString> error() const override;
    bool loading() const override;
    bool busy() const override;
    bool loadingMore() const override;
    bool reachedEnd() const override;
    std::vector<Post> posts() const override;
    bool weatherWidgetOnly() const override;
    std::optional<ChannelWeather> weather() const override;
    std::vector<ChannelBot> bots() const override;
    std::optional<QString> botSecret() const override;
    bool canDeletePost(const Post& post) const override;
    bool isVisible() const override;
    bool uploading() const override { return m_uploading; }

    void setVisible(bool visible) override;
    void forgetSecret() override;
    void refresh() override;
    void setWeatherRefresh(bool on) override;
    void showAt(std::optional<QString> postId) override;
    void loadMore() override;
    void subscribe() override;
    void toggleMute() override;
    void saveSettings(QString name, QString description, bool likesEnabled, bool commentsEnabled) override;
    void deleteChannel() override;
    void deletePost(const Post& post) override;
    void react(const Post& post, FeedReaction type) override;
    std::shared_ptr<FeedThread> openComments(const Post& post) override;
    void publish(QString text, std::vector<ChannelMedia> media) override;
    void upload(QStringList files) override;
    void loadBots() override;
    void createBot(QString name) override;
    void revokeBot(QString botId) override;
    void saveBotToken(QString path) override;
    void saveMedia(const Post& post, QWidget* over, std::function<bool()> shown) override;
    std::unique_ptr<ChannelVideoLoad> loadVideo(const QUrl& url) override;

private:
    // Runs the store's change and tells how it ended, while the room is there.
    void change(ChannelChange kind, std::function<QCoro::Task<bool>(std::shared_ptr<ChannelStore>)> step);
    QCoro::Task<void> uploadFiles(QStringList files, CancelToken cancel);
    void setUploading(bool uploading);

    std::shared_ptr<ChannelStore> m_store;
    Links m_links;
    std::unique_ptr<SerialQueue> m_files;
    bool m_uploading = false;
    quint64 m_showRun = 0;
    TaskOwner m_tasks;
    // The weather screen's timed refresh, while it runs.
    TaskOwner m_weatherRefresh;
    bool m_weatherRefreshOn = false;
};

// A video's copy over the public media loader, which is asked before the first await only.
class LoaderVideoLoad final : public ChannelVideoLoad {
    Q_OBJECT
public:
    LoaderVideoLoad(QUrl url, ChannelMediaLoader& loader, QObject* parent = nullptr);
    ~LoaderVideoLoad() override;

    void start() override;
    std::optional<QString> path() const override;
    bool failed() const override { return m_failed; }
    void release() override;

private:
    QUrl m_url;
    ChannelMediaLoader& m_loader;
    std::shared_ptr<ChannelMediaFile> m_file;
    bool m_started = false;
    bool m_failed = false;
    TaskOwner m_tasks;
};

class StoreChannelCatalog final : public ChannelCatalog {
    Q_OBJECT
public:
    explicit StoreChannelCatalog(ChannelsStore& store, QObject* parent = nullptr);
    ~StoreChannelCatalog() override;

    std::vector<VamoChannel> channels() const override;
    bool loadingMore() const override;
    bool reachedEnd() const override;
    std::optional<QString> error() const override;

    void search(QString text) override;
    void loadMore() override;
    void create(QString name, QString slug, QString description) override;

private:
    QPointer<ChannelsStore> m_store;
    TaskOwner m_tasks;
};

} // namespace qelt
