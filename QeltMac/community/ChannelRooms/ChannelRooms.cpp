#include "ChannelRooms/ChannelRooms.h"

#include "Api/APIError.h"
#include "Api/CancellableSleep.h"
#include "Channels/ChannelLinks.h"
#include "Channels/ChannelRules.h"
#include "Channels/ChannelTokenFile.h"
#include "ChannelsStore/ChannelStore.h"
#include "ChannelsStore/ChannelsStore.h"
#include "ChatMedia/MediaKind.h"
#include "ChatSearch/DiscoverySearch.h"
#include "FeedStore/FeedThreadModel.h"
#include "ChannelRooms/ChannelMediaLoader.h"
#include "Media/ImageProcessor.h"
#include "Media/TempMedia.h"
#include "Media/VideoProcessor.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

#include <algorithm>

namespace qelt {

namespace {

const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

// A prepared file removed on every way out of one upload step.
struct TempFileGuard {
    std::optional<QUrl> url;
    ~TempFileGuard()
    {
        if (url)
            removeTempMedia(url);
    }
};

} // namespace

StoreChannelRoom::StoreChannelRoom(std::shared_ptr<ChannelStore> store, Links links, QObject* parent)
    : ChannelRoom(parent), m_store(std::move(store)), m_links(std::move(links))
{
    connect(m_store.get(), &ChannelStore::stateChanged, this, &ChannelRoom::stateChanged);
}

StoreChannelRoom::~StoreChannelRoom()
{
    m_tasks.end();
    m_store->setVisible(false);
    m_store->forgetSecret();
}

QString StoreChannelRoom::id() const { return m_store->id(); }
std::optional<VamoChannel> StoreChannelRoom::channel() const { return m_store->channel(); }
std::optional<QString> StoreChannelRoom::error() const { return m_store->error(); }
bool StoreChannelRoom::loading() const
{
    return m_store->state().isLoading()
        || std::holds_alternative<FetchState<std::vector<Post>>::Idle>(m_store->state().state);
}
bool StoreChannelRoom::busy() const { return m_store->busy(); }
bool StoreChannelRoom::loadingMore() const { return m_store->loadingMore(); }
bool StoreChannelRoom::reachedEnd() const { return m_store->reachedEnd(); }
std::vector<Post> StoreChannelRoom::posts() const { return m_store->posts(); }
bool StoreChannelRoom::weatherWidgetOnly() const { return m_store->weatherWidgetOnly(); }
std::optional<ChannelWeather> StoreChannelRoom::weather() const { return m_store->weather(); }
std::vector<ChannelBot> StoreChannelRoom::bots() const { return m_store->bots(); }
std::optional<QString> StoreChannelRoom::botSecret() const { return m_store->botSecret(); }
bool StoreChannelRoom::canDeletePost(const Post& post) const { return m_store->canDeletePost(post); }
bool StoreChannelRoom::isVisible() const { return m_store->isVisible(); }

void StoreChannelRoom::setVisible(bool visible)
{
    m_store->setVisible(visible);
}

void StoreChannelRoom::forgetSecret()
{
    m_store->forgetSecret();
}

void StoreChannelRoom::refresh()
{
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    m_tasks.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        co_await store->refresh();
        if (!cancel.isCancelled() && self)
            Q_EMIT self->refreshEnded();
    });
}

void StoreChannelRoom::setWeatherRefresh(bool on)
{
    if (on == m_weatherRefreshOn)
        return;
    m_weatherRefreshOn = on;
    if (!on) {
        m_weatherRefresh.end();
        return;
    }
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    m_weatherRefresh.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        WeatherScreenRefresh::Sleep sleep = [cancel](quint64 nanoseconds) {
            return cancellableSleep(std::chrono::milliseconds(nanoseconds / 1'000'000), cancel);
        };
        WeatherScreenRefresh::Refresh refresh = [self, store, cancel]() -> QCoro::Task<void> {
            co_await store->refresh();
            if (!cancel.isCancelled() && self)
                Q_EMIT self->refreshEnded();
        };
        auto running = WeatherScreenRefresh::run(true, std::move(sleep), std::move(refresh), cancel);
        co_await std::move(running);
    });
}

void StoreChannelRoom::showAt(std::optional<QString> postId)
{
    const quint64 run = ++m_showRun;
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    store->setVisible(true);
    m_tasks.start([self, store, run, postId](CancelToken cancel) -> QCoro::Task<void> {
        co_await store->refresh();
        if (cancel.isCancelled() || !self)
            co_return;
        Q_EMIT self->refreshEnded();
        if (!self || run != self->m_showRun || !postId || store->weatherWidgetOnly())
            co_return;
        // Any caller may set the destination: only an id that is one path segment is asked for.
        if (!ChannelLinks::validID(*postId) || !self->m_links.fetchPost)
            co_return;
        auto fetching = self->m_links.fetchPost(*postId);
        const LinkedPostAnswer answer = co_await std::move(fetching);
        if (cancel.isCancelled() || !self || run != self->m_showRun)
            co_return;
        if (answer.unavailable) {
            Q_EMIT self->toast(unavailablePostText);
            co_return;
        }
        if (answer.post && answer.post->id == *postId && answer.post->channelId == store->id())
            Q_EMIT self->linkedPost(*answer.post);
    });
}

void StoreChannelRoom::loadMore()
{
    std::shared_ptr<ChannelStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> { co_await store->loadMore(); });
}

void StoreChannelRoom::change(ChannelChange kind, std::function<QCoro::Task<bool>(std::shared_ptr<ChannelStore>)> step)
{
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    m_tasks.start([self, store, kind, step = std::move(step)](CancelToken cancel) -> QCoro::Task<void> {
        auto running = step(store);
        const bool done = co_await std::move(running);
        if (!cancel.isCancelled() && self)
            Q_EMIT self->ended(kind, done);
    });
}

void StoreChannelRoom::subscribe()
{
    change(ChannelChange::subscribe, [](std::shared_ptr<ChannelStore> store) { return store->subscribe(); });
}

void StoreChannelRoom::toggleMute()
{
    change(ChannelChange::mute, [](std::shared_ptr<ChannelStore> store) { return store->toggleMute(); });
}

void StoreChannelRoom::saveSettings(QString name, QString description, bool likesEnabled, bool commentsEnabled)
{
    change(ChannelChange::settings, [name, description, likesEnabled, commentsEnabled](std::shared_ptr<ChannelStore> store) {
        return store->saveSettings(name, description, likesEnabled, commentsEnabled);
    });
}

void StoreChannelRoom::deleteChannel()
{
    change(ChannelChange::deleteChannel, [](std::shared_ptr<ChannelStore> store) { return store->deleteChannel(); });
}

void StoreChannelRoom::deletePost(const Post& post)
{
    change(ChannelChange::deletePost, [post](std::shared_ptr<ChannelStore> store) { return store->deletePost(post); });
}

void StoreChannelRoom::react(const Post& post, FeedReaction type)
{
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    m_tasks.start([self, store, post, type](CancelToken cancel) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await store->react(post, type);
        if (cancel.isCancelled() || !self)
            co_return;
        Q_EMIT self->ended(ChannelChange::react, !failure);
        if (failure)
            Q_EMIT self->toast(*failure);
    });
}

std::shared_ptr<FeedThread> StoreChannelRoom::openComments(const Post& post)
{
    auto thread = std::make_shared<FeedThreadModel>(m_store->openComments(post.id));
    thread->load();
    return thread;
}

void StoreChannelRoom::publish(QString text, std::vector<ChannelMedia> media)
{
    change(ChannelChange::publish, [text, media](std::shared_ptr<ChannelStore> store) { return store->publish(text, media); });
}

void StoreChannelRoom::setUploading(bool uploading)
{
    m_uploading = uploading;
    Q_EMIT uploadingChanged();
}

void StoreChannelRoom::upload(QStringList files)
{
    QPointer<StoreChannelRoom> self(this);
    m_tasks.start([self, files](CancelToken cancel) -> QCoro::Task<void> {
        if (self)
            co_await self->uploadFiles(files, cancel);
    });
}

QCoro::Task<void> StoreChannelRoom::uploadFiles(QStringList files, CancelToken cancel)
{
    setUploading(true);
    QPointer<StoreChannelRoom> self(this);
    std::shared_ptr<ChannelStore> store = m_store;
    for (const QString& file : files) {
        const QUrl picked = QUrl::fromLocalFile(file);
        const bool video = mediaKind(picked) == MediaKind::video;
        TempFileGuard prepared;
        QString upload;
        if (video) {
            const VideoProcessor::Outcome preparation = co_await VideoProcessor::shared().prepare(
                picked, ChannelRules::videoBytesLimit, QStringLiteral("channel-media"), {});
            if (cancel.isCancelled() || !self)
                co_return;
            if (preparation.kind != VideoProcessor::Outcome::Kind::ready) {
                Q_EMIT toast(videoLimitText);
                break;
            }
            if (preparation.compressed)
                prepared.url = preparation.url;
            upload = preparation.url.toLocalFile();
            const qint64 size = QFileInfo(upload).size();
            if (!QFileInfo::exists(upload) || size > ChannelRules::videoBytesLimit) {
                Q_EMIT toast(videoLimitText);
                break;
            }
        } else {
            std::optional<ProcessedImage> image;
            try {
                // Re-encoded on the media worker: upright, at most the standard size, no location.
                auto prepare = [file]() -> std::optional<ProcessedImage> {
                    QFile source(file);
                    if (!source.open(QIODevice::ReadOnly))
                        return std::nullopt;
                    return ImageProcessor::process(source.readAll(), PhotoQuality::standard);
                };
                auto preparing = awaitOnWorker(chatMediaWorker(), std::move(prepare));
                image = co_await std::move(preparing);
            } catch (...) {
            }
            if (cancel.isCancelled() || !self)
                co_return;
            if (!image) {
                Q_EMIT toast(networkText);
                break;
            }
            prepared.url = image->url;
            upload = image->url.toLocalFile();
        }
        if (!store->isActive())
            break;
        QString mime = QMimeDatabase().mimeTypeForFile(upload).name();
        if (mime.isEmpty())
            mime = QStringLiteral("application/octet-stream");
        std::optional<ChannelMedia> media;
        std::optional<QString> failure;
        try {
            media = co_await store->upload(upload, QFileInfo(upload).fileName(), mime,
                                           video ? QStringLiteral("video") : QStringLiteral("photo"));
        } catch (const APIError& error) {
            failure = error.userMessage();
        } catch (...) {
            failure = networkText;
        }
        if (cancel.isCancelled() || !self)
            co_return;
        if (failure) {
            Q_EMIT toast(*failure);
            break;
        }
        if (!media)
            break;
        Q_EMIT mediaUploaded(*media);
    }
    if (!cancel.isCancelled() && self)
        setUploading(false);
}

void StoreChannelRoom::loadBots()
{
    std::shared_ptr<ChannelStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> { co_await store->loadBots(); });
}

void StoreChannelRoom::createBot(QString name)
{
    change(ChannelChange::createBot, [name](std::shared_ptr<ChannelStore> store) { return store->createBot(name); });
}

void StoreChannelRoom::revokeBot(QString botId)
{
    change(ChannelChange::revokeBot, [botId](std::shared_ptr<ChannelStore> store) { return store->revokeBot(botId); });
}

void StoreChannelRoom::saveBotToken(QString path)
{
    const std::optional<QString> token = m_store->botSecret();
    if (!token) {
        Q_EMIT ended(ChannelChange::saveToken, false);
        return;
    }
    if (!m_files)
        m_files = std::make_unique<SerialQueue>(QStringLiteral("channel-token"), SerialQueue::Priority::normal);
    QPointer<StoreChannelRoom> self(this);
    SerialQueue* files = m_files.get();
    const QByteArray bytes = token->toUtf8();
    m_tasks.start([self, files, path, bytes](CancelToken cancel) -> QCoro::Task<void> {
        auto write = [path, bytes] { return ChannelTokenFile::write(path, bytes); };
        auto writing = awaitOnWorker(*files, std::move(write));
        const bool saved = co_await std::move(writing);
        if (!cancel.isCancelled() && self)
            Q_EMIT self->ended(ChannelChange::saveToken, saved);
    });
}

void StoreChannelRoom::saveMedia(const Post& post, QWidget* over, std::function<bool()> shown)
{
    if (!m_links.saveMedia)
        return;
    QPointer<StoreChannelRoom> self(this);
    auto save = m_links.saveMedia;
    m_tasks.start([self, save, post, over, shown = std::move(shown)](CancelToken cancel) -> QCoro::Task<void> {
        // The pane's own check: a post a link opened outside the list counts as shown.
        auto wanted = [self, cancel, shown] { return !cancel.isCancelled() && self && (!shown || shown()); };
        auto saving = save(post, over, std::move(wanted));
        const std::optional<QString> message = co_await std::move(saving);
        if (!cancel.isCancelled() && self && message)
            Q_EMIT self->toast(*message);
    });
}

std::unique_ptr<ChannelVideoLoad> StoreChannelRoom::loadVideo(const QUrl& url)
{
    if (!m_links.media)
        return nullptr;
    return std::make_unique<LoaderVideoLoad>(url, *m_links.media);
}

LoaderVideoLoad::LoaderVideoLoad(QUrl url, ChannelMediaLoader& loader, QObject* parent)
    : ChannelVideoLoad(parent), m_url(std::move(url)), m_loader(loader)
{
}

LoaderVideoLoad::~LoaderVideoLoad()
{
    release();
}

void LoaderVideoLoad::start()
{
    if (m_started)
        return;
    m_started = true;
    QPointer<LoaderVideoLoad> self(this);
    ChannelMediaLoader* loader = &m_loader;
    const QUrl url = m_url;
    // The end of the load ends the download; the loader is asked before the first await only.
    m_tasks.start([self, loader, url](CancelToken cancel) -> QCoro::Task<void> {
        std::shared_ptr<ChannelMediaFile> file;
        try {
            auto loading = ChannelMediaFile::load(url, *loader, cancel);
            file = co_await std::move(loading);
        } catch (...) {
        }
        if (cancel.isCancelled() || !self) {
            // Ended meanwhile: the copy goes with the last holder, now.
            if (file)
                file->removeFile();
            co_return;
        }
        if (file)
            self->m_file = file;
        else
            self->m_failed = true;
        Q_EMIT self->changed();
    });
}

std::optional<QString> LoaderVideoLoad::path() const
{
    if (!m_file)
        return std::nullopt;
    return m_file->path();
}

void LoaderVideoLoad::release()
{
    m_tasks.end();
    if (m_file) {
        m_file->removeFile();
        m_file.reset();
    }
}

StoreChannelCatalog::StoreChannelCatalog(ChannelsStore& store, QObject* parent)
    : ChannelCatalog(parent), m_store(&store)
{
    connect(&store, &ChannelsStore::stateChanged, this, &ChannelCatalog::stateChanged);
}

StoreChannelCatalog::~StoreChannelCatalog() = default;

std::vector<VamoChannel> StoreChannelCatalog::channels() const
{
    return m_store ? m_store->channels() : std::vector<VamoChannel>();
}

bool StoreChannelCatalog::loadingMore() const { return m_store && m_store->loadingMore(); }
bool StoreChannelCatalog::reachedEnd() const { return !m_store || m_store->reachedEnd(); }
std::optional<QString> StoreChannelCatalog::error() const
{
    return m_store ? m_store->error() : std::nullopt;
}

void StoreChannelCatalog::search(QString text)
{
    QPointer<ChannelsStore> store = m_store;
    if (!store)
        return;
    // What the user typed is searched as every channel search is: trimmed, without one
    // leading "@", at most 100 characters.
    m_tasks.start([store, text = DiscoverySearch::normalised(text)](CancelToken) -> QCoro::Task<void> {
        co_await store->load(text);
    });
}

void StoreChannelCatalog::loadMore()
{
    QPointer<ChannelsStore> store = m_store;
    if (!store)
        return;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> { co_await store->loadMore(); });
}

void StoreChannelCatalog::create(QString name, QString slug, QString description)
{
    QPointer<StoreChannelCatalog> self(this);
    QPointer<ChannelsStore> store = m_store;
    if (!store)
        return;
    m_tasks.start([self, store, name, slug, description](CancelToken cancel) -> QCoro::Task<void> {
        const std::optional<VamoChannel> made = co_await store->create(name, slug, description);
        if (!cancel.isCancelled() && self && made)
            Q_EMIT self->created(*made);
    });
}

} // namespace qelt
