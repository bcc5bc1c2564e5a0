#pragma once
// The pictures of channel posts: fetched by the public channel media loader (never with
// the user's token), decoded on a worker, kept in memory for every pane. Main thread.

#include "ViewKit/DecodedImages.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>

namespace qelt {

class ChannelMediaLoader;
class SerialQueue;

class ChannelPictures final : public QObject {
    Q_OBJECT
public:
    explicit ChannelPictures(ChannelMediaLoader& loader, QObject* parent = nullptr);
    ~ChannelPictures() override;

    // The kept picture, null while it loads (the one load then starts); `arrived` runs
    // once it is there while `context` lives.
    QImage picture(const QUrl& url, QObject* context, std::function<void()> arrived);
    ChannelMediaLoader& loader() const { return m_loader; }

private:
    ChannelMediaLoader& m_loader;
    DecodedImages m_images;
    std::unique_ptr<SerialQueue> m_decoding;
    // Addresses that gave no picture are not asked again on every repaint.
    QSet<QUrl> m_failed;
};

} // namespace qelt
