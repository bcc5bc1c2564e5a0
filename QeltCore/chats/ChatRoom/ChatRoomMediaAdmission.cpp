// Every picked file is copied into the outbox folder on the persistence lane, in its
// place among the chat's writes, and described there from the copy: its size, an
// image's pixel size from the header alone, the card of a vCard. The main thread never
// touches the disk.

#include "ChatRoom/ChatRoomMediaAdmission.h"

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/ChatStoreReplySources122.h"
#include "ChatStore/ChatStore.h"
#include "Chats/ContactCard110.h"
#include "ChatsApi/ChatsAPI.h"
#include "Media/MediaProbe.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

namespace {

struct StoredFile {
    QString path;
    std::optional<qint64> size;
    std::optional<std::pair<qint64, qint64>> pixels;
    std::optional<ContactCard110> card;
};

std::optional<qint64> inPixelRange(std::optional<qint64> value)
{
    if (value && *value >= 1 && *value <= Attachment::maxDimension)
        return value;
    return std::nullopt;
}

} // namespace

ChatRoomMediaAdmission::ChatRoomMediaAdmission(ChatRoomShared& room, QObject* parent) : QObject(parent), m_room(room)
{
}

// --- picked files ---

QString ChatRoomMediaAdmission::outboxDirectory() const
{
    return m_room.dependencies().store->outbox().directory();
}

QCoro::Task<bool> ChatRoomMediaAdmission::admitFileSizes(QStringList paths, bool reportUnreadable)
{
    QPointer<ChatRoomMediaAdmission> self(this);
    auto measure = [paths]() {
        std::vector<std::optional<qint64>> sizes;
        sizes.reserve(size_t(paths.size()));
        for (const QString& path : paths)
            sizes.push_back(MediaProbe::fileSize(path));
        return sizes;
    };
    auto measuring = m_room.lane().perform(std::move(measure));
    const std::vector<std::optional<qint64>> sizes = co_await std::move(measuring);
    if (!self)
        co_return false;
    for (const std::optional<qint64>& size : sizes) {
        if (!size) {
            if (!reportUnreadable)
                continue; // measured again from the copy; sent as the copy allows
            if (!m_room.isClosed() && m_room.isCurrentSession())
                Q_EMIT effect(ChatRoomEffect::toast(unreadableFileText, false));
            co_return false;
        }
        if (*size > m_room.dependencies().attachmentLimitBytes) {
            // Raised whatever the session: the pane explains the limit.
            Q_EMIT effect(ChatRoomEffect{ChatRoomEffect::FileTooLarge{*size}});
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<Attachment> ChatRoomMediaAdmission::localAttachment(QString path, QString kind,
                                                                std::optional<QString> name,
                                                                std::optional<qint64> durationMs,
                                                                std::optional<std::vector<double>> waveform,
                                                                std::optional<qint64> width, std::optional<qint64> height)
{
    Attachment attachment;
    attachment.kind = kind;
    attachment.name = name;
    if (!m_room.canSendMessages()) {
        attachment.url = QString();
        co_return attachment;
    }
    ChatStore* store = m_room.dependencies().store;
    const bool probe = kind == u"image" && (!width || !height);
    auto work = [store, path, name, kind, probe]() {
        StoredFile out;
        out.path = ChatPersistQueue::awaitHere(store->outbox().stashOutboxFile(path, name));
        out.size = MediaProbe::fileSize(out.path);
        if (probe)
            out.pixels = MediaProbe::imageSize(out.path);
        Attachment described;
        described.kind = kind;
        described.name = name;
        described.url = Attachment::localFileURL(out.path);
        if (ContactCard110::isContact(described))
            out.card = ContactCard110::read(out.path);
        return out;
    };
    auto storing = m_room.lane().perform(std::move(work));
    const StoredFile stored = co_await std::move(storing);

    if (stored.pixels) {
        width = stored.pixels->first;
        height = stored.pixels->second;
    }
    attachment.url = Attachment::localFileURL(stored.path);
    attachment.size = stored.size;
    attachment.durationMs = durationMs;
    attachment.waveform = std::move(waveform);
    attachment.width = inPixelRange(width);
    attachment.height = inPixelRange(height);
    if (stored.card) {
        attachment.contactName = stored.card->name;
        attachment.contactPhones = stored.card->phones;
    }
    co_return attachment;
}

// --- reply sources ---

void ChatRoomMediaAdmission::setReplySourcePorts(ChatReplySourceNetwork122* network, ChatReplySourceStore122* store)
{
    m_replyNetwork = network;
    m_replyStore = store;
}

void ChatRoomMediaAdmission::updateReplySourceDemand122(const QSet<QString>& visibleReplyIds, bool includeComposer,
                                                     bool active)
{
    // The demand fetches reply sources into the message database.
    m_replyDemandActive = active && !m_room.isClosed() && m_room.isCurrentSession();
    m_replyVisibleIds.clear();
    if (m_replyDemandActive) {
        QStringList sorted(visibleReplyIds.begin(), visibleReplyIds.end());
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), ChatReplySourceLoader122::wantedLimit); ++i)
            m_replyVisibleIds.insert(sorted[i]);
    }
    m_replyComposer = includeComposer && m_replyDemandActive;
    if (m_replyDemandActive && !m_replySourceLoader) {
        const ChatRoomDependencies& deps = m_room.dependencies();
        if (!m_replyNetwork) {
            m_ownReplyNetwork = std::make_unique<APIClientReplySourceNetwork122>(deps.api->frame.api());
            m_replyNetwork = m_ownReplyNetwork.get();
        }
        if (!m_replyStore) {
            m_ownReplyStore = std::make_unique<ChatStoreReplySources122>(*deps.store);
            m_replyStore = m_ownReplyStore.get();
        }
        QPointer<ChatRoomMediaAdmission> self(this);
        m_replySourceLoader = std::make_unique<ChatReplySourceLoader122>(
            *m_replyNetwork, *m_replyStore, m_room.requestSession(), m_room.storeGeneration(), m_room.config().chatId,
            deps.chatList ? deps.chatList->pushTargetReadiness076() : std::nullopt,
            [self]() { return self ? self->replySourceDemand() : QSet<QString>(); },
            [self]() {
                if (self && self->m_replyDemandActive && !self->m_room.isClosed() && self->m_room.isCurrentSession())
                    Q_EMIT self->replySourcesChanged();
            });
    }
    // A demand that stays off changes nothing the loader holds: it let go of all at the
    // first (a chat off screen reports every new row).
    if (m_replySourceLoader && (m_replyDemandActive || m_replySourceLoader->isActive()))
        m_replySourceLoader->updateDemand(m_replyDemandActive);
}

QSet<QString> ChatRoomMediaAdmission::replySourceDemand() const
{
    QSet<QString> wanted;
    if (!m_replyDemandActive || m_room.isClosed() || !m_room.isCurrentSession())
        return wanted;
    const QString& chatId = m_room.config().chatId;
    const ShownMessages& shown = m_room.shown();
    const QSet<QString>& deleted = m_room.deletedLiveIds();
    for (const QString& id : m_replyVisibleIds) {
        const auto it = std::find_if(shown.begin(), shown.end(),
                                     [&](const ChatMessage& m) { return m.id == id && m.chatId == chatId; });
        if (it != shown.end() && !it->replyToDeleted && it->replyToId && !deleted.contains(*it->replyToId))
            wanted.insert(*it->replyToId);
    }
    const std::optional<ChatMessage>& replyTo = m_room.replyTo();
    if (m_replyComposer && replyTo && replyTo->chatId == chatId && !deleted.contains(replyTo->id))
        wanted.insert(replyTo->id);
    return wanted;
}

// --- cards and animations of a shown message ---

bool ChatRoomMediaAdmission::contactCardsCurrent110() const
{
    return !m_room.isClosed() && m_room.isCurrentSession() && m_room.ownerId().has_value();
}

bool ChatRoomMediaAdmission::admitsContactCard110(const ChatMessage& message) const
{
    if (!contactCardsCurrent110() || message.chatId != m_room.config().chatId)
        return false;
    const ShownMessages& shown = m_room.shown();
    return std::any_of(shown.begin(), shown.end(), [&](const ChatMessage& loaded) {
        return loaded.id == message.id && loaded.attachments == message.attachments;
    });
}

} // namespace qelt
