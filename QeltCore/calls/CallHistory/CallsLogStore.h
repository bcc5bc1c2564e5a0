#pragma once
// The call history the calls pane shows: the remembered first page at once, then the
// server's, paged further back on demand. Pages are read on a worker.

#include "CallHistory/CallsLogRepository.h"
#include "Support/SerialQueue.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class CallsLogStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString loadError =
        QStringLiteral("Не удалось загрузить журнал звонков.\nПроверьте подключение к интернету.");

    CallsLogStore(CallsLogRepository repository, std::function<void()> onMissedChanged, QObject* parent = nullptr);

    const std::vector<CallLogEntry>& items() const { return m_items; }
    const std::optional<QString>& nextBefore() const { return m_nextBefore; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString>& error() const { return m_error; }

    bool needsLoad() const { return (m_loading && m_items.empty()) || m_showingSaved; }
    bool shouldLoadMore(qint64 appearedIndex) const;

    QCoro::Task<void> load();
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();

Q_SIGNALS:
    void itemsChanged();
    void nextBeforeChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void errorChanged();

private:
    struct Fetched {
        std::optional<CallsLogPage> page; // none when the request failed
        bool dropped = false;             // the sign-in changed or the store went away meanwhile
    };
    // The page, read on the worker.
    QCoro::Task<Fetched> fetchPage(std::optional<QString> before);
    void applyFirstPage(CallsLogPage page);
    void setLoading(bool value);
    void setLoadingMore(bool value);
    void setError(std::optional<QString> value);

    CallsLogRepository m_repository;
    std::function<void()> m_onMissedChanged;
    SerialQueue m_reader{QStringLiteral("ru.soluvan.qelt.calls-log")};
    std::vector<CallLogEntry> m_items;
    std::optional<QString> m_nextBefore;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    qint64 m_requestId = 0;
    bool m_showingSaved = false;
};

} // namespace qelt
