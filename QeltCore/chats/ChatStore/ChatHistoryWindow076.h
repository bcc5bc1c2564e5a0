#pragma once
// The history gaps and visible windows of the chat database: the stretch of a chat's
// history not yet fetched (its gap, with a boundary and a ticket) and the window the
// open chat claimed (its admission, floor and ceiling), written by the open chat's
// pages and the push target's sync. Its tables live in the chat store's database,
// whose account checks and worker it uses.
//
// A fetched page is saved only while nothing changed since its capture: the gap
// ticket is renewed by every gap write and the admission by every claim of the
// visible window, so a writer that compares them inside its own transaction sees
// whether somebody else wrote the chat in between. A refused save writes nothing
// and answers false (or none); errors are thrown and roll everything back.

#include "ChatStore/ChatStore.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// The capture taken before the newest page of a chat is fetched.
struct HistoryLatestTicket076 {
    QString admission;
    std::optional<QString> gap;
    qint64 generation = -1;
    // With no gap at capture time: id -> rowDigest076 of every stored server row.
    QHash<QString, QByteArray> capturedRows;
    // With a gap: the same digests, which only keep a row written since the capture
    // from the page's older copy (no sweep removes by them).
    QHash<QString, QByteArray> gapCapture;
    // One of the two is filled, by whether a gap stood at the capture.
    const QHash<QString, QByteArray>& rowsAtCapture() const
    {
        return capturedRows.isEmpty() ? gapCapture : capturedRows;
    }
};

// The newest page as fetched, oldest first, and how to store it.
struct LatestPage076 {
    LatestPage076() = default;
    explicit LatestPage076(std::vector<ChatMessage> messages)
        : messages(std::move(messages))
    {
    }
    std::vector<ChatMessage> messages;
    std::optional<Date> boundaryDate;
    bool openGap = false;
    bool keepWindow = false;
    QSet<QString> keepIds;
    std::optional<Date> scanFrom;
};

class ChatHistoryWindow076 {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatHistoryWindow076(ChatStore& store) : m_store(store) {}
    ChatHistoryWindow076(const ChatHistoryWindow076&) = delete;
    ChatHistoryWindow076& operator=(const ChatHistoryWindow076&) = delete;

    // A page this short without a scan start makes the stale sweep look at the
    // chat's whole stored server history: the server had nothing older to give.
    static constexpr int fullHistoryPage = 40;

    using Hook = std::function<void(Database&)>;
    using Expected = ChatStore::Expected;

    // Claims the chat's visible window with a new admission and captures the gap
    // ticket and, without a gap, the digests of the chat's stored server rows. None
    // under another generation. Throws when a stored row is not JSON.
    QCoro::Task<std::optional<HistoryLatestTicket076>>
    beginVisibleWindow076(QString chatId, qint64 expectedGeneration,
                          std::optional<CapturedAuthCommit084> commit = std::nullopt, Hook prelude = {},
                          Hook preCommit = {});
    // Saves the newest page while generation, admission and gap ticket are still the
    // ticket's; unless the window is kept or a gap opened, stored server rows the page
    // no longer holds are swept when they are unchanged since the capture.
    QCoro::Task<bool> saveLatestPage076(QString chatId, HistoryLatestTicket076 ticket, LatestPage076 page,
                                        std::optional<CapturedAuthCommit084> commit = std::nullopt,
                                        Hook prelude = {}, Hook preCommit = {});
    // Saves an older page into the gap while the admission and gap ticket are the given ones.
    QCoro::Task<bool> savePage076(std::vector<ChatMessage> messages, QString chatId, std::optional<QString> admission,
                                  QString ticket, qint64 expectedGeneration,
                                  std::optional<CapturedAuthCommit084> commit = std::nullopt, Hook prelude = {},
                                  Hook preCommit = {});
    // Removes the gap when its ticket is still the given one; with a generation, only
    // under that generation and admission.
    QCoro::Task<bool> closeHistoryGap076(QString chatId, QString ticket, std::optional<QString> admission,
                                         std::optional<qint64> generation,
                                         std::optional<CapturedAuthCommit084> commit = std::nullopt,
                                         Hook prelude = {}, Hook preCommit = {});
    QCoro::Task<bool> completeHistoryBoundary076(QString chatId, QString ticket, std::optional<QString> admission,
                                                 std::optional<qint64> generation);
    // Stores a verified page of sent server messages of the chat (relaxed owner
    // check), lowering the gap boundary to the given date; the window is not touched.
    QCoro::Task<bool> savePushTargetPage076(std::vector<ChatMessage> messages, QString chatId,
                                            std::optional<Date> boundaryDate, qint64 expectedGeneration,
                                            std::optional<QString> expectedOwner,
                                            std::optional<CapturedAuthCommit084> commit = std::nullopt,
                                            Hook prelude = {}, Hook preCommit = {});
    // The gap's boundary and ticket; none without a gap or on any error.
    QCoro::Task<std::optional<Date>> historyBoundary(QString chatId);
    QCoro::Task<std::optional<QString>> historyBoundaryTicket076(QString chatId);
    // The admission of the chat's last window claim; none without one or on any error.
    QCoro::Task<std::optional<QString>> visibleAdmission076(QString chatId);
    // Without account checks: no date removes the gap, a date lowers its boundary.
    QCoro::Task<void> setHistoryBoundary(QString chatId, std::optional<Date> boundary);

    // The SHA-256 of the blob's canonical JSON (keys sorted, no white space). Throws
    // JSONParseError when the blob is not JSON.
    static QByteArray rowDigest076(const QByteArray& data);
    // Inside the caller's write: the page without the messages whose stored server row
    // was written after the rows were captured (changed since, or new). A reaction, edit
    // or arrival stored while the page was on its way is newer than the page.
    static std::vector<ChatMessage> withoutRowsWrittenSince(Database& db, const QString& chatId,
                                                            const QHash<QString, QByteArray>& capturedRows,
                                                            std::vector<ChatMessage> page);
    // Inside the caller's write: stores the gap at the earlier of the date and the
    // stored boundary, under a new ticket.
    static void lowerHistoryGap(Database& db, const QString& chatId, Date boundary);

private:
    ChatStore& m_store;
};

} // namespace qelt
