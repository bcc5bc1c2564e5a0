#pragma once
// The call history the calls pane shows: the remembered first page at once, then the
// server's, paged further back on demand. Pages are read on a worker.

#include "CallHistory/CallsLogPort.h"
#include "CallHistory/CallsLogRepository.h"
#include "Support/SerialQueue.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class CallsLogStore final : public CallsLogPort {
    Q_OBJECT

public:
    static inline const QString loadError =
        QStringLiteral("Не удалось загрузить журнал звонков.\nПроверьте подключение к интернету.");

    CallsLogStore(CallsLogRepository repository, std::function<void()> onMissedChanged, QObject* parent = nullptr);

    const std::vector<CallLogEntry>& items() const override { return m_items; }
    const std::optional<QString>& nextBefore() const override { return m_nextBefore; }
    bool loading() const override { return m_loading; }
    bool loadingMore() const override { return m_loadingMore; }
    const std::optional<QString>& error() const override { return m_error; }

    bool needsLoad() const override { return (m_loading && m_items.empty()) || m_showingSaved; }
    bool shouldLoadMore(qint64 appearedIndex) const override;

    void requestLoad() override;
    void requestRefresh() override;
    void requestOlder() override;

    QCoro::Task<void> load();
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();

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
