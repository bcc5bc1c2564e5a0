#pragma once
// The application's end of sharing: while someone is signed in it keeps the chat list
// for the share program ("chats.json") up to date: the sign-in's first list at once, a
// later one a second after the list settles, and the one still waiting at quit;
// it imports the waiting share jobs when asked, one import at a time; at sign-out it
// deletes the chat list. Main thread; the file work runs on its own worker.

#include "Account/User.h"
#include "Chats/MyChatActivity.h"
#include "Chats/ChatSummary.h"
#include "Share/ShareInbox.h"
#include "Share/ShareSnapshot.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace qelt {

class ChatStore;
class SerialQueue;

class ShareBridge final : public QObject {
    Q_OBJECT
public:
    static constexpr int debounceMs = 1000;

    struct Links {
        std::function<ChatStore*()> store;
        // The signed-in user at the moment of the call.
        std::function<std::optional<User>()> me;
        // From now on hands every published chat list to the function (the one already
        // loaded too); called once, by the first start().
        std::function<void(std::function<void(std::vector<ChatSummary>)>)> watchChats;
        std::function<Date()> now;
    };

    ShareBridge(QString root, Links links, QObject* parent = nullptr);
    ~ShareBridge() override;

    const QString& root() const { return m_root; }
    const ShareInbox& inbox() const { return m_inbox; }

    void start();
    // Imports the waiting jobs; a call while an import runs waits for it, then imports
    // once more. The number of messages written.
    QCoro::Task<int> collect();
    void signedOut();
    // The program ends: a list still waiting for its second, or still being counted, is
    // written now (with the counts last known), before this returns. The application calls
    // it at its quit, before the account ends.
    void quitting();

    // Every write and delete of the chat list queued so far has run.
    void drainForTests();
    void setDebounceForTests(int ms);

Q_SIGNALS:
    void collectEnded();
    // A chat list was written (for the user named).
    void snapshotWritten(const QString& userId);

private:
    void listPublished(std::vector<ChatSummary> chats);
    QCoro::Task<void> write(std::vector<ChatSummary> chats);
    // Saves on the worker unless a later write outran it; without counts of this run the
    // counts the file holds for the same user stand.
    void queueSave(ShareSnapshot snapshot, quint64 revision, bool countsFromFile);

    QString m_root;
    Links m_links;
    std::unique_ptr<SerialQueue> m_worker;
    ShareInbox m_inbox;
    QTimer* m_debounce = nullptr;
    std::vector<ChatSummary> m_pending;
    // The latest list handed to a write, until that write has counted; what the quit writes.
    std::optional<std::vector<ChatSummary>> m_unwritten;
    // The user's counts of the latest write, for the quit's.
    std::optional<std::pair<QString, std::vector<MyChatActivity>>> m_activity;
    // This sign-in's first list went out.
    bool m_firstWritten = false;
    bool m_started = false;
    bool m_collecting = false;
    // Every write carries the revision it began in; a sign-out or a newer list makes
    // it stale, and a stale write never reaches the file.
    std::shared_ptr<std::atomic<quint64>> m_writeRevision;
};

} // namespace qelt
