#pragma once
// The member roster of one open chat, for the composer's mention suggestions. It loads
// the roster through a function its creator gives and keeps only the load of the latest
// refresh: every invalidation draws a new ticket, and a load whose ticket is no longer
// current, or that ends while the source is not valid, leaves the roster empty.
//
// The creator supplies the rules (validity, the request, the block list) as functions,
// so the source knows nothing of the server or the sign-in. Main thread only.

#include "Api/CancelToken.h"
#include "ChatCompanions/ChatMentions089.h"
#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatMentionSource089 : public QObject {
    Q_OBJECT

public:
    using Valid = std::function<bool()>;
    // May throw or answer none; both count as no roster. The token is cancelled when
    // the load is overtaken, so that the request can stop.
    using Load = std::function<QCoro::Task<std::optional<ChatMembers>>(CancelToken)>;
    using Excluded = std::function<QSet<QString>()>;

    ChatMentionSource089(QString chatID, QString viewerID, Valid valid, Load load, Excluded excluded,
                         QObject* parent = nullptr);
    // Cancels a load still running.
    ~ChatMentionSource089() override;

    const QString& chatID() const { return m_chatID; }
    const QString& viewerID() const { return m_viewerID; }
    QUuid ticket() const { return m_ticket; }
    // The last accepted roster, as stored (no exclusions).
    const std::optional<ChatMentionContext089>& roster() const { return m_roster; }
    // A load of the latest refresh has been started and not yet accepted.
    bool hasTask() const { return m_task != nullptr; }

    // None while not valid or while no roster is held; the exclusions are asked afresh.
    std::optional<ChatMentionContext089> currentContext() const;

    // Drops the roster and any load in flight; emits `changed`.
    void invalidate();
    // Invalidates, then starts a new load when the source is valid.
    void refresh();

Q_SIGNALS:
    // The roster was emptied or filled.
    void changed();

private:
    struct Run {
        CancelToken cancel;
    };

    static QCoro::Task<void> runLoad(QPointer<ChatMentionSource089> self, QUuid ticket, std::shared_ptr<Run> run,
                                     Load load);
    void cancelTask();

    QString m_chatID;
    QString m_viewerID;
    Valid m_valid;
    Load m_load;
    Excluded m_excluded;
    QUuid m_ticket;
    std::shared_ptr<Run> m_task;
    std::optional<ChatMentionContext089> m_roster;
};

} // namespace qelt
