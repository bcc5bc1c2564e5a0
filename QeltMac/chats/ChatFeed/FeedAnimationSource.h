#pragma once
// Where the feed's GIF and sticker tiles get their animations: the admission of a shown
// message (the database, its owner and session generation, none while signed out) and one
// decoded animation per lease, held until released. The application's is over its GIF
// media; tests give their own.

#include "ChatFeed/MessageAdmissionSource.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

struct FeedAnimation {
    QList<QImage> frames;
    QList<double> delays; // seconds, one per frame
    std::optional<int> repetitions; // none: without end
};

class FeedAnimationSource : public QObject, public MessageAdmissionSource {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws when it cannot be had; none when it came for a sign-in that is over (no
    // failure: it is simply not shown). `wanted` may be asked from any thread.
    virtual QCoro::Task<std::optional<FeedAnimation>> load(Attachment attachment, QUuid lease,
                                                           std::function<bool()> wanted) = 0;
    virtual void release(const QUuid& lease) = 0;

Q_SIGNALS:
    // What was loaded is void (the account signed out).
    void invalidated();
};

} // namespace qelt
