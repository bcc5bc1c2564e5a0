#pragma once
// The search of messages across all chats: the server call, its pages and the
// store that debounces typing, pages the hits and drops stale answers.

#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "ChatSearch/GlobalSearchCategory093.h"
#include "ChatSearch/GlobalSearchPort093.h"
#include "Chats/MessageSearchHit.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;

struct GlobalSearchPage093 {
    std::vector<MessageSearchHit> items;
    // None when the server gives none or an empty one.
    std::optional<QString> nextCursor;
    bool scanIncomplete = false;
    // Per kept hit, what the server lists under its "categories" (texts) and
    // "attachments" (raw values); only ids of hits in `items`.
    QHash<QString, QStringList> categories;
    QHash<QString, std::vector<JSONValue>> attachments;

    // Never fails. Elements without a readable "createdAt" are no hits: a result list
    // of messages of unknown time would sort them nowhere.
    static GlobalSearchPage093 fromAnswer(const JSONValue& answer);

    friend bool operator==(const GlobalSearchPage093&, const GlobalSearchPage093&) = default;
};

struct GlobalSearchAPI093 {
    static constexpr int pageSize = 30;
    APIClient& api;

    // GET "/chats/search-global" with limit 30 and, when given, q (unless empty, as
    // given), category and cursor (an empty cursor is still sent); authorised, 20 s.
    static APIRequest request(const QString& query, std::optional<GlobalSearchCategory093> category,
                              const std::optional<QString>& cursor);

    // The request above, answered only for the expected session; an answer without
    // "scope": "chat-messages" (one that is not JSON included) is not used. Both end
    // in CancellationError.
    QCoro::Task<GlobalSearchPage093> search(QString query, std::optional<GlobalSearchCategory093> category,
                                            std::optional<QString> cursor, APIRequestSession expectedSession,
                                            TaskContext ctx = {}) const;
};

class GlobalSearchStore093 final : public GlobalSearchPort093 {
    Q_OBJECT
public:
    using IsCurrent = std::function<bool()>;
    using Fetch = std::function<QCoro::Task<GlobalSearchPage093>(
        QString query, std::optional<GlobalSearchCategory093> category, std::optional<QString> cursor,
        CancelToken cancel)>;

    static constexpr int debounceMs = 300;
    static inline const QString failureText = QStringLiteral("Не удалось выполнить поиск. Повторите попытку.");

    GlobalSearchStore093(IsCurrent isCurrent, Fetch fetch, QObject* parent = nullptr);
    // Searches through the client, for the request session current now only.
    explicit GlobalSearchStore093(APIClient& api, QObject* parent = nullptr);
    ~GlobalSearchStore093() override;

    const QString& text() const override { return m_text; }
    const std::optional<GlobalSearchCategory093>& category() const override { return m_category; }
    const std::vector<MessageSearchHit>& items() const override { return m_items; }
    // Per listed hit, gathered from all its pages (a later page's entry replaces an
    // earlier one); they change with `items`.
    const QHash<QString, QStringList>& categories() const override { return m_categories; }
    const QHash<QString, std::vector<JSONValue>>& attachments() const override { return m_attachments; }
    bool loading() const override { return m_loading; }
    bool loadingMore() const override { return m_loadingMore; }
    bool searched() const override { return m_searched; }
    bool scanIncomplete() const override { return m_scanIncomplete; }
    const std::optional<QString>& error() const override { return m_error; }
    const std::optional<QString>& nextCursor() const override { return m_nextCursor; }

    void textChanged(const QString& text) override;
    void searchNow() override;
    void select(std::optional<GlobalSearchCategory093> category) override;
    void loadMore() override;
    void invalidate() override;

    // The typing pause before a search; tests shorten it.
    QTimer& debounce() { return m_debounce; }
    // The query a fetch sends for the text: the whole text, trimmed.
    static QString query(const QString& text);

private:
    GlobalSearchStore093(APIClient& api, const APIRequestSession& session, QObject* parent);
    bool current() const { return m_isCurrent && m_isCurrent(); }
    void clearResults();
    void fetchPage(std::optional<QString> cursor);
    QCoro::Task<void> runFetch(quint64 revision, std::optional<QString> cursor, CancelToken cancel);

    IsCurrent m_isCurrent;
    Fetch m_fetch;
    QTimer m_debounce;
    QString m_text;
    std::optional<GlobalSearchCategory093> m_category;
    std::vector<MessageSearchHit> m_items;
    QHash<QString, QStringList> m_categories;
    QHash<QString, std::vector<JSONValue>> m_attachments;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_searched = false;
    bool m_scanIncomplete = false;
    std::optional<QString> m_error;
    std::optional<QString> m_nextCursor;
    // Moves with every new search: the pages of an older one are dropped.
    quint64 m_searchRevision = 0;
    CancelToken m_cancel;
};

} // namespace qelt
