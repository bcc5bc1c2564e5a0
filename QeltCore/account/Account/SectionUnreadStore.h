#pragma once
// The unread counters of the community sections (events, announcements, voting),
// one store for the process. Main thread only.

#include "Account/SectionUnread.h"
#include "Api/CancelToken.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

namespace qelt {

class APIClient;
class SocketEventSource;

class SectionUnreadStore final : public QObject {
    Q_OBJECT

public:
    // The counters of the signed-in user.
    static inline const QString unreadPath = QStringLiteral("/reads/unread");

    // The client (and the socket, which may be null) must outlive the store.
    SectionUnreadStore(APIClient& api, SocketEventSource* socket, QObject* parent = nullptr);

    const SectionUnread& unread() const { return m_unread; }

    // Reloads the counters. An answer that comes after a reset, after a newer
    // refresh or for another sign-in is dropped; a failure keeps the counters.
    QCoro::Task<void> refresh();
    // Cancels the requests on their way (their answers are dropped) and clears the counters.
    void reset();
    // POST "/reads/<key>/seen" without a body; reloads the counters after a
    // successful answer. Never throws; a failure is dropped.
    QCoro::Task<void> markSeen(QString key);

Q_SIGNALS:
    void unreadChanged();

private:
    void setUnread(const SectionUnread& unread);

    APIClient& m_api;
    SocketEventSource* m_socket;
    SectionUnread m_unread;
    quint64 m_refreshes = 0;
    // Of the requests since the last reset, which cancels it and takes a new one.
    CancelToken m_cancel;
};

} // namespace qelt
