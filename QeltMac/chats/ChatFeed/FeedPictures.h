#pragma once
// The pictures the feed's rows wait for: the senders' photos of a group's rows and the
// attachments' pictures (bounded by their bytes), each address asked once; one that could
// not be had is asked again when its row comes back on screen. It sees the feed only
// through its Host, told when a picture arrived so that the rows are laid out again.

#include "ChatFeed/MessageAttachments.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <optional>

class QUrl;

namespace qelt {

struct Attachment;
struct ChatMessage;

class FeedPictures : public QObject {
    Q_OBJECT

public:
    class Host {
    public:
        // A picture arrived or failed: what the rows show may have changed.
        virtual void picturesArrived() = 0;

    protected:
        ~Host() = default;
    };

    // `source`: the attachments' pictures (none: tiles only), whose shapes are remembered
    // in `ratios`; the senders' photos come from the kit's image source, and only a
    // group's rows of others show them.
    FeedPictures(Host& host, FeedPictureSource* source, MediaRatios* ratios, std::optional<QString> myId,
                 bool groupLayout,
                 std::function<bool(const QString& messageId)> isReported, QObject* parent);
    ~FeedPictures() override;

    void askForPhoto(const ChatMessage& message);
    // The sender's photo at this address, once it has arrived.
    QImage photo(const QUrl& url) const;
    void askForPictures(const ChatMessage& message);
    QImage pictureFor(const Attachment& attachment) const;
    PictureLoad pictureLoad(const Attachment& attachment) const;
    // Whether some picture could not be had, to be asked again.
    bool anyFailed() const { return !m_picturesFailed.isEmpty(); }
    void retryPictures(const ChatMessage& message);
    // The feed closed: answers still coming change nothing.
    void stop() { m_stopped = true; }

private:
    // `learns`: the decoded picture's shape is remembered for its address.
    void askForPicture(const Attachment& attachment, bool learns);

    Host& m_host;
    FeedPictureSource* m_source = nullptr;
    MediaRatios* m_ratios = nullptr;
    std::optional<QString> m_myId;
    bool m_groupLayout = false;
    std::function<bool(const QString&)> m_isReported;
    bool m_stopped = false;
    // Senders' photos by address, and the addresses asked for (a failed one stays asked).
    QHash<QString, QImage> m_photos;
    QSet<QString> m_photosAsked;
    // Attachment pictures by address, bounded by their bytes; those asked and not yet
    // answered, and those that failed (asked again when their row comes back on screen).
    QCache<QString, QImage> m_pictures;
    QSet<QString> m_picturesPending;
    QSet<QString> m_picturesFailed;
};

} // namespace qelt
