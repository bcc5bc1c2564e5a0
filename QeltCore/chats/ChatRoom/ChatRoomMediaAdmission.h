#pragma once
// What an open chat admits of media: picked files measured against the attachment
// limit and copied into the outbox on the persistence lane, described from the copy;
// the quoted messages the shown replies need, fetched while the feed asks for them; and
// whether a message's contact cards and animations are still the copy loaded here. A
// part of the room, made and ended with it.

#include "ChatCompanions/ChatReplySourceLoader122.h"
#include "ChatRoom/ChatRoomEffect.h"
#include "ChatRoom/ChatRoomShared.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatRoomMediaAdmission : public QObject {
    Q_OBJECT

public:
    static inline const QString unreadableFileText = QStringLiteral("Ошибка: не удалось прочитать файл");

    explicit ChatRoomMediaAdmission(ChatRoomShared& room, QObject* parent = nullptr);

    // --- picked files ---
    // The folder beside the message database where files wait until the server has them.
    QString outboxDirectory() const;
    // The picked files' sizes, read off the main thread; true when all may be sent. A
    // file over the limit raises fileTooLarge; an unreadable one, where it counts, a toast.
    QCoro::Task<bool> admitFileSizes(QStringList paths, bool reportUnreadable);
    // Copies the file into the outbox on the persistence lane and describes the copy;
    // the copy's size, an image's pixel size and a vCard are read there too.
    QCoro::Task<Attachment> localAttachment(QString path, QString kind, std::optional<QString> name = std::nullopt,
                                            std::optional<qint64> durationMs = std::nullopt,
                                            std::optional<std::vector<double>> waveform = std::nullopt,
                                            std::optional<qint64> width = std::nullopt,
                                            std::optional<qint64> height = std::nullopt);

    // --- reply sources ---
    // The replies the feed shows (and whether the composer's reply counts): their
    // sources that the window lacks are fetched while the demand is active.
    void updateReplySourceDemand122(const QSet<QString>& visibleReplyIds, bool includeComposer, bool active);
    // Tests hand ports of their own; otherwise the loader goes over the API client and
    // the room's database.
    void setReplySourcePorts(ChatReplySourceNetwork122* network, ChatReplySourceStore122* store);
    QSet<QString> replySourceDemand() const;
    ChatReplySourceLoader122* replySourceLoader() const { return m_replySourceLoader.get(); }

    // --- cards and animations of a shown message ---
    // Acted on only while the message is the copy loaded in this chat for this account.
    bool contactCardsCurrent110() const;
    bool animatedMediaCurrent116() const { return contactCardsCurrent110(); }
    bool admitsContactCard110(const ChatMessage& message) const;

    // The room closed: the demand lets go of every source.
    void close() { updateReplySourceDemand122({}, false, false); }

Q_SIGNALS:
    void effect(const qelt::ChatRoomEffect& effect);
    // New source data while the demand is active: the replies are drawn again.
    void replySourcesChanged();

private:
    ChatRoomShared& m_room;
    QSet<QString> m_replyVisibleIds;
    bool m_replyComposer = false;
    bool m_replyDemandActive = false;
    ChatReplySourceNetwork122* m_replyNetwork = nullptr;
    ChatReplySourceStore122* m_replyStore = nullptr;
    std::unique_ptr<ChatReplySourceNetwork122> m_ownReplyNetwork;
    std::unique_ptr<ChatReplySourceStore122> m_ownReplyStore;
    std::unique_ptr<ChatReplySourceLoader122> m_replySourceLoader;
};

} // namespace qelt
