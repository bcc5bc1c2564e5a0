#include "CallWindows/CallSnapshot.h"

#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/SystemAccount066.h"
#include "Media/OutgoingMedia.h"
#include "Media/TempMedia.h"
#include "Support/Error.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

// Writes the bytes atomically; false when any step fails.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QByteArray encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", 100))
        return {};
    return bytes;
}

} // namespace

CallSnapshots::CallSnapshots(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

QString CallSnapshots::fileName(Date now)
{
    const QDateTime at = now.toUTCDateTime();
    QString stamp = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
    stamp.replace(u':', u'-');
    return QStringLiteral("VAMO-") + stamp + QStringLiteral(".png");
}

QRectF CallSnapshots::badgeRect(QSizeF size)
{
    const double x = size.width() - 108 > 8 ? size.width() - 108 : 8;
    return {x, size.height() - 12 - 30, 96, 30};
}

QImage CallSnapshots::render(QWidget& window)
{
    QImage image = window.grab().toImage();
    if (image.isNull())
        return image;
    const QSizeF points(window.width(), window.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture carries the window's pixel ratio: draw in its points.
    const QRectF badge = badgeRect(points);
    QPainterPath plate;
    plate.addRoundedRect(badge, 8, 8);
    painter.fillPath(plate, QColor::fromRgbF(0, 0, 0, 0.6f));
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(badge.x() + 22, points.height() - 18), badgeText);
    return image;
}

bool CallSnapshots::maySendTo(const ChatSummary& chat)
{
    return !chat.systemKey && SystemAccount066::canSend(chat) && !SystemAccount066::isSystemPeer(chat.id);
}

bool CallSnapshots::stillOnCall(const CallScreenState& call, const QString& room,
                                 const APIRequestSession& session) const
{
    return m_ports.isCurrent && m_ports.isCurrent(session) && call.active() && call.roomId() == room;
}

QCoro::Task<void> CallSnapshots::captureCallSnapshot(std::shared_ptr<CallScreenState> call,
                                                     QList<QPointer<QWidget>> windows, bool toChat)
{
    if (m_inProgress || !call->active() || !call->roomId())
        co_return;
    const std::optional<APIRequestSession> session = m_ports.session ? m_ports.session() : std::nullopt;
    if (!session)
        co_return;
    QPointer<CallSnapshots> self(this);
    m_inProgress = true;
    const QString room = *call->roomId();
    struct Done {
        QPointer<CallSnapshots> self;
        ~Done()
        {
            if (self)
                self->m_inProgress = false;
        }
    } done{self};

    if (m_ports.settle)
        co_await m_ports.settle();
    if (!self || !stillOnCall(*call, room, *session))
        co_return;
    QWidget* window = nullptr;
    for (const QPointer<QWidget>& candidate : windows) {
        if (candidate && candidate->isVisible()) {
            window = candidate;
            break;
        }
    }
    if (!window)
        co_return;
    const QImage image = render(*window);
    if (image.isNull())
        co_return;
    // Encoding a big picture takes a while: not on the main thread.
    std::function<QByteArray()> encode = [image] { return encodePNG(image); };
    auto encoding = onChatMediaWorker<QByteArray>(std::move(encode));
    const QByteArray png = co_await std::move(encoding);
    if (!self || png.isEmpty() || !stillOnCall(*call, room, *session))
        co_return;
    if (toChat)
        co_await send(room, *session, png);
    else
        co_await save(call, room, *session, png);
}

QCoro::Task<void> CallSnapshots::save(std::shared_ptr<CallScreenState> call, QString room,
                                      APIRequestSession session, QByteArray png)
{
    QPointer<CallSnapshots> self(this);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString proposed = (folder.isEmpty() ? QString() : folder + u'/') + fileName(m_ports.now());
    if (!m_ports.askSavePath)
        co_return;
    const std::optional<QString> path = co_await m_ports.askSavePath(proposed);
    if (!self || !path || path->isEmpty() || !stillOnCall(*call, room, session))
        co_return;
    const QString target = *path;
    std::function<bool()> write = [target, png] { return writeAtomically(target, png); };
    auto writing = onChatMediaWorker<bool>(std::move(write));
    const bool written = co_await std::move(writing);
    if (self && m_ports.toast)
        m_ports.toast(written ? savedText : saveFailedText);
}

QCoro::Task<void> CallSnapshots::send(QString room, APIRequestSession session, QByteArray png)
{
    QPointer<CallSnapshots> self(this);
    const QUrl file = tempMediaURL(QStringLiteral("vamo-call"), QStringLiteral("png"));
    std::function<bool()> write = [file, png] {
        return !tempMediaDirectory().isEmpty() && writeAtomically(file.toLocalFile(), png);
    };
    auto writing = onChatMediaWorker<bool>(std::move(write));
    const bool written = co_await std::move(writing);
    if (!self)
        co_return;
    if (!written) {
        if (m_ports.toast)
            m_ports.toast(queueFailedText);
        co_return;
    }
    std::optional<ChatSummary> chat;
    for (const ChatSummary& candidate : m_ports.chats ? m_ports.chats() : std::vector<ChatSummary>()) {
        if (maySendTo(candidate) && candidate.id == room) {
            chat = candidate;
            break;
        }
    }
    if (!chat) {
        if (!m_ports.recipients) {
            if (m_ports.toast)
                m_ports.toast(queueFailedText);
            co_return;
        }
        // The picture is not lost: the user picks where it goes.
        m_ports.recipients->setRequest(CallCaptureRecipients::Request{QUuid::createUuid(), file, session});
        if (m_ports.showMainWindow)
            m_ports.showMainWindow();
        co_return;
    }
    bool sent = false;
    try {
        auto sending = sendCallSnapshotToChat(file, *chat, session);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (m_ports.toast)
        m_ports.toast(sent ? queuedText : queueFailedText);
    // The outbox took its own copy; a failed send leaves the file to the folder's clean-up.
    if (sent) {
        std::function<bool()> remove = [file] {
            removeTempMedia(file);
            return true;
        };
        auto removing = onChatMediaWorker<bool>(std::move(remove));
        co_await std::move(removing);
    }
}

QCoro::Task<void> CallSnapshots::sendCallSnapshotToChat(QUrl file, ChatSummary chat, APIRequestSession session)
{
    if (!m_ports.isCurrent || !m_ports.isCurrent(session) || !maySendTo(chat) || !m_ports.openRoom)
        throw CancellationError();
    QPointer<CallSnapshots> self(this);
    auto opening = m_ports.openRoom(chat);
    const AccountHeld<ChatPaneRoom> room = co_await std::move(opening);
    if (!room || !self || !m_ports.isCurrent(session))
        throw CancellationError();
    const QString name = QFileInfo(file.toLocalFile()).fileName();
    OutgoingMedia media;
    media.files.push_back(OutgoingMedia::File{file.toLocalFile(), name, QStringLiteral("image"), std::nullopt,
                                              std::nullopt});
    std::vector<OutgoingMedia> batch{media};
    co_await room->sendMedia(std::move(batch));
    // The room ends with its account, when the sign-out starts; another account's
    // sign-in meanwhile is no success of this one's either.
    if (!self || !room || !m_ports.isCurrent(session))
        throw CancellationError();
    // The picture counts as queued only when its own message is there: the room's first
    // page may have arrived meanwhile, and older messages are no proof of a send.
    for (const ChatMessage& message : room->messages()) {
        for (const Attachment& attachment : message.attachments)
            if (attachment.name == name)
                co_return;
    }
    throw CancellationError();
}

void CallCaptureRecipients::setRequest(std::optional<Request> request)
{
    if (m_request == request)
        return;
    m_request = std::move(request);
    Q_EMIT requestChanged();
}

} // namespace qelt
