#pragma once
// What the channel views see of the channels, as ports: one open channel (the pane and its
// sheets), one video's private copy (the video sheet) and the catalog (its sheet). State is
// read by getters and announced by `stateChanged`; an operation starts its work and returns
// at once, and what came of it arrives as an outcome, a toast or the port's state. The
// container's ports do the work over the channel stores with the lifetime of their holder.

#include "Feed/VamoChannel.h"
#include "Feed/ChannelWeather.h"
#include "Feed/FeedReaction.h"
#include "Feed/Post.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qelt {

class FeedThread;

// A change the channel's owner or member asked for, told once it ended.
enum class ChannelChange {
    subscribe,
    mute,
    settings,
    deleteChannel,
    deletePost,
    react,
    publish,
    createBot,
    revokeBot,
    saveToken
};

// One video's private copy, downloaded for as long as the object lives: its end stops the
// download and removes the copy, also one that arrives after.
class ChannelVideoLoad : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChannelVideoLoad() override;

    // Starts the one download; later calls do nothing.
    virtual void start() = 0;
    // The local copy once it is there.
    virtual std::optional<QString> path() const = 0;
    virtual bool failed() const = 0;
    // Ends the download and removes the copy now.
    virtual void release() = 0;

Q_SIGNALS:
    // The copy arrived or the download failed.
    void changed();
};

class ChannelRoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChannelRoom() override;

    // --- published state ---
    virtual QString id() const = 0;
    virtual std::optional<VamoChannel> channel() const = 0;
    virtual std::optional<QString> error() const = 0;
    // The first page or the forecast is on its way, or nothing was asked yet.
    virtual bool loading() const = 0;
    virtual bool busy() const = 0;
    virtual bool loadingMore() const = 0;
    virtual bool reachedEnd() const = 0;
    // Newest first, as the server pages them.
    virtual std::vector<Post> posts() const = 0;
    virtual bool weatherWidgetOnly() const = 0;
    virtual std::optional<ChannelWeather> weather() const = 0;
    virtual std::vector<ChannelBot> bots() const = 0;
    // A new bot's token, shown once.
    virtual std::optional<QString> botSecret() const = 0;
    virtual bool canDeletePost(const Post& post) const = 0;
    // The channel is on screen: its posts may be forwarded.
    virtual bool isVisible() const = 0;
    // Picked files are being prepared and uploaded.
    virtual bool uploading() const = 0;

    // --- operations ---
    virtual void setVisible(bool visible) = 0;
    virtual void forgetSecret() = 0;
    virtual void refresh() = 0;
    // While on, the forecast is refreshed every quarter of an hour, each time one interval
    // after the last refresh ended; off ends it. Turning it on again while it runs keeps it.
    virtual void setWeatherRefresh(bool on) = 0;
    // Shows the channel: refreshes it, then fetches the post a link asks for (linkedPost,
    // or a toast when it cannot be had). A later call supersedes an earlier one.
    virtual void showAt(std::optional<QString> postId) = 0;
    virtual void loadMore() = 0;
    virtual void subscribe() = 0;
    virtual void toggleMute() = 0;
    virtual void saveSettings(QString name, QString description, bool likesEnabled, bool commentsEnabled) = 0;
    virtual void deleteChannel() = 0;
    // The post as shown: also one opened from a link outside the list.
    virtual void deletePost(const Post& post) = 0;
    // The same reaction again takes it back; a failure is told as a toast.
    virtual void react(const Post& post, FeedReaction type) = 0;
    // A post's thread, loading; its holder keeps it.
    virtual std::shared_ptr<FeedThread> openComments(const Post& post) = 0;
    virtual void publish(QString text, std::vector<ChannelMedia> media) = 0;
    // Prepares and uploads the files in order, each told as mediaUploaded; a failure is a
    // toast and stops the rest.
    virtual void upload(QStringList files) = 0;
    virtual void loadBots() = 0;
    virtual void createBot(QString name) = 0;
    virtual void revokeBot(QString botId) = 0;
    // Writes the shown token to the file.
    virtual void saveBotToken(QString path) = 0;
    // Saves the post's photos and videos, asking over `over`, while `shown` answers that
    // the pane still shows the post; what came of it is a toast.
    virtual void saveMedia(const Post& post, QWidget* over, std::function<bool()> shown) = 0;
    // A video of a post, loaded for as long as the answer lives; none without a loader.
    virtual std::unique_ptr<ChannelVideoLoad> loadVideo(const QUrl& url) = 0;

Q_SIGNALS:
    void stateChanged();
    void uploadingChanged();
    void ended(qelt::ChannelChange change, bool done);
    // Every refresh that ended, whoever asked.
    void refreshEnded();
    void linkedPost(const qelt::Post& post);
    void mediaUploaded(const qelt::ChannelMedia& media);
    void toast(const QString& text);
};

// The catalog of channels: a search, its pages, and a new channel.
class ChannelCatalog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChannelCatalog() override;

    virtual std::vector<VamoChannel> channels() const = 0;
    virtual bool loadingMore() const = 0;
    virtual bool reachedEnd() const = 0;
    virtual std::optional<QString> error() const = 0;

    virtual void search(QString text) = 0;
    virtual void loadMore() = 0;
    // Told as created once the server made it.
    virtual void create(QString name, QString slug, QString description) = 0;

Q_SIGNALS:
    void stateChanged();
    void created(const qelt::VamoChannel& channel);
};

} // namespace qelt
