#pragma once
// Installs the feed section: its pane over the signed-in account's feed stores, the
// safety centre's hiding, and the sheets it opens (person card, report, recipients
// picker, the folder for saving a post's media).

#include "Feed/Post.h"
#include "Feed/PostChannel.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace qelt {

class AppServices;
class ChannelMediaLoader;
class MainState;
class MainView;

namespace FeedWiring {
void install(AppServices& services, MainState& state, MainView& main);
// Asks for a folder and saves a post's photos and videos there (the channel pane's too),
// for the session signed in when the folder was chosen and while `stillWanted` (when given) says so.
QCoro::Task<std::optional<QString>> saveMedia(Post post, QWidget* over, QPointer<AppServices> services,
                                              std::function<bool()> stillWanted = {});
// The same for the feed's views: `told` gets the notice (none when cancelled).
void saveMediaTold(Post post, QWidget* over, QPointer<AppServices> services,
                   std::function<void(std::optional<QString>)> told);

// How the items are had and whether the saving still goes on, asked before each item and
// after each download.
struct MediaSaving {
    std::function<QCoro::Task<QByteArray>(QUrl url, bool video)> fetch;
    std::function<bool()> stillWanted;
};
// Writes each item into `folder` as "VAMO-<UUID>.<extension>": a photo's extension from its
// bytes, a video's "mp4". Stops at the first failure; the notice says how many were saved.
QCoro::Task<QString> saveMediaItems(std::vector<std::pair<ChannelMedia, QUrl>> media, QString folder,
                                    MediaSaving saving);
// A video's bytes for saving: the public media's own copy (its cache, else a download
// checked as a video), read and let go.
QCoro::Task<QByteArray> savedVideoBytes(QUrl url, ChannelMediaLoader& media);
} // namespace FeedWiring

} // namespace qelt
