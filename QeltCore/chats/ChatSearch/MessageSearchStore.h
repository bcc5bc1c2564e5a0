#pragma once
// The search inside one chat: the server call and its pages (GET /chats/search), and
// the store behind the chat's search bar, which waits for a pause in typing, keeps the
// first page, appends older pages on demand and drops every answer of a search the
// user has already left.

#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "ChatSearch/MessageSearchPort.h"
#include "Chats/MessageSearchHit.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class JSONValue;

struct MessageSearchPage {
    std::vector<MessageSearchHit> items;
    // The cursor of the next older page; none when the server has no further page.
    std::optional<QString> nextBefore;

    // Never fails: what is not a page gives no items and no cursor, unusable hits are
    // skipped. An empty cursor means no further page: sent back, it would only ask for
    // the first page again.
    static MessageSearchPage fromJSON(const JSONValue& json);

    friend bool operator==(const MessageSearchPage&, const MessageSearchPage&) = default;
};

struct MessageSearchAPI {
    APIClient& api;

    // GET "/chats/search" with q as given (the caller trims it), and chatId and before
    // when given; authorised, 20 s. The server decides the page size.
    static APIRequest request(const QString& query, const std::optional<QString>& chatId,
                              const std::optional<QString>& before);
    // The request above, answered only for the expected session (CancellationError
    // otherwise). An answer that is not JSON is an empty page.
    QCoro::Task<MessageSearchPage> search(QString query, std::optional<QString> chatId, std::optional<QString> before,
                                          APIRequestSession expectedSession, TaskContext ctx = {}) const;
};

class MessageSearchStore final : public MessageSearchPort {
    Q_OBJECT
public:
    using IsCurrent = std::function<bool()>;
    using Fetch = std::function<QCoro::Task<MessageSearchPage>(QString query, std::optional<QString> chatId,
                                                               std::optional<QString> before, CancelToken cancel)>;

    static constexpr int minQueryLength = 2;
    static constexpr std::chrono::milliseconds typingPause{500};
    static inline const QString noAccessText = QStringLiteral("Нет доступа к этому чату.");
    static inline const QString failureText =
        QStringLiteral("Не удалось выполнить поиск.\nПроверьте подключение к интернету.");

    MessageSearchStore(std::optional<QString> chatId, std::optional<QString> chatTitle, IsCurrent isCurrent,
                       Fetch fetch, QObject* parent = nullptr);
    // Searches through the client, for the request session current now only.
    MessageSearchStore(APIClient& api, std::optional<QString> chatId, std::optional<QString> chatTitle,
                       QObject* parent = nullptr);
    ~MessageSearchStore() override;

    const std::optional<QString>& chatId() const { return m_chatId; }
    const std::optional<QString>& chatTitle() const { return m_chatTitle; }
    const QString& text() const override { return m_text; }
    const QString& query() const override { return m_query; }
    const std::vector<MessageSearchHit>& items() const override { return m_items; }
    const std::optional<QString>& nextBefore() const { return m_nextBefore; }
    bool hasMore() const override { return m_nextBefore.has_value(); }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool searched() const { return m_searched; }
    const std::optional<QString>& error() const override { return m_error; }
    Phase phase() const override;
    QString placeholder() const override;
    std::optional<QString> scopeBanner() const;

    void textChanged(const QString& text) override;
    void searchNow() override;
    void loadMore() override;
    void clear() { textChanged(QString()); }

    // The typing pause; tests shorten it.
    QTimer& debounce() { return m_debounce; }
    static bool searchable(const QString& trimmed) { return trimmed.size() >= minQueryLength; }

private:
    MessageSearchStore(APIClient& api, const APIRequestSession& session, std::optional<QString> chatId,
                       std::optional<QString> chatTitle, QObject* parent);
    bool current() const { return m_isCurrent && m_isCurrent(); }
    QCoro::Task<void> runSearch(QString query);
    QCoro::Task<void> runLoadMore(quint64 token, QString query, QString before);
    static QString failureTextOf(const std::exception_ptr& failure);

    std::optional<QString> m_chatId;
    std::optional<QString> m_chatTitle;
    IsCurrent m_isCurrent;
    Fetch m_fetch;
    QTimer m_debounce;
    QString m_text;
    QString m_query;
    std::vector<MessageSearchHit> m_items;
    std::optional<QString> m_nextBefore;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_searched = false;
    std::optional<QString> m_error;
    // The token of the newest search: an answer lands only while it still holds.
    quint64 m_requestId = 0;
    CancelToken m_cancel;
};

} // namespace qelt
