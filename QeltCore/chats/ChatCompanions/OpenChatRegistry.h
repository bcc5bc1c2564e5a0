#pragma once
// Which chats of one sign-in are open on screen now, counting several open instances of
// one chat; the account's scope owns it.
// The outbox leaves the pending messages of an open chat to that chat's model: it
// asks isOpen before sending them itself, hands the open model a drain request, and
// drains a chat again once its last instance closes. Main thread only; the signals
// reach their receivers inside the call that publishes them (direct connections), and
// a receiver that connects later sees nothing of the past.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

class OpenChatRegistry final : public QObject {
    Q_OBJECT
public:
    explicit OpenChatRegistry(QObject* parent = nullptr);

    // One more open instance of the chat.
    void open(const QString& chatId);
    // One instance fewer; the last one removes the entry and then publishes closedChats.
    // A chat that is not open is left alone.
    void close(const QString& chatId);
    bool isOpen(const QString& chatId) const { return m_counts.contains(chatId); }
    // Publishes drainRequests and answers true when the chat is open; false otherwise.
    bool requestDrain(const QString& chatId);

Q_SIGNALS:
    void drainRequests(const QString& chatId);
    void closedChats(const QString& chatId);

private:
    QHash<QString, int> m_counts; // never 0 or below
};

} // namespace qelt
