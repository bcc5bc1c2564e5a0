#pragma once
// The main-thread store of one server list the community screens show: the remembered
// answer at once, one fetch per store life, refreshes on request, on chosen realtime events,
// on reconnection (while it shows a list) and on community changes, each through one
// coalescer, and every answer of a superseded load or sign-in dropped. busyIds marks the
// items an operation of the store runs on, counted per id, so an id stays busy until the
// last of its operations ends. The typed part lives in RemoteListStore<T>.

#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"
#include "CommunityKit/CommunityText.h"
#include "Presentation/FetchState.h"
#include "SocketRouting/RoutedEvent.h"
#include "Support/Error.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SocketEventRouter;

class RemoteListStoreBase : public QObject {
    Q_OBJECT
public:
    // The sign-in the store's answers belong to, taken on first use, and its currency test.
    // Absent: taken from the context (its session), else none bound.
    struct SessionHooks {
        std::function<std::optional<APIRequestSession>()> capture;
        std::function<bool(const APIRequestSession&)> isCurrent;
    };

    ~RemoteListStoreBase() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QSet<QString>& busyIds() const { return m_busyIds; }
    bool isBusy(const QString& id) const { return m_busyCount.value(id) > 0; }
    bool fetchedOnce() const { return m_fetchedOnce; }
    quint64 loadGeneration() const { return m_generation; }
    const std::optional<APIRequestSession>& boundSession() const { return m_boundSession; }
    virtual bool hasItems() const = 0;
    const std::shared_ptr<CommunityContext>& context() const { return m_context; }

    // Shows what can be shown at once and starts the first fetch.
    void load();
    // Asks for a coalesced fetch.
    void refreshSoon();
    // Asks for a coalesced fetch and ends when none of this store runs any more.
    QCoro::Task<void> refresh();
    // Forgets everything; answers still on their way are dropped.
    void resetList();

    // Reloads on every later change that passes when.
    void reloadOn(CommunityBus& bus, CommunityBus::Test when);
    // Which reconnections reload: those while a list shows, or every one (a count that
    // must catch up even when its first fetch failed).
    enum class OnReconnect { whileShown, always };
    // Reloads on the community events that pass test and on the reconnections chosen.
    void reloadOnEvents(SocketEventRouter& events, std::function<bool(const CommunityEvent&)> test,
                        OnReconnect reconnect = OnReconnect::whileShown);

    // A request of one of the store's operations: the bound sign-in and the context's cancellation.
    TaskContext requestContext() const;
    // Throws CancellationError when the store's sign-in is no longer current (a write of a
    // stale page refused before it is sent).
    void checkCurrent() const;
    // Publishes on the context's bus, unless the context has ended.
    void publish(const CommunityChange& change) const;

    // Counted: the id leaves busyIds when the last of its marks is cleared.
    void markBusy(const QString& id);
    void clearBusy(const QString& id);

    // Made on first use.
    Coalescer& refresher();

Q_SIGNALS:
    void itemsChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    void busyIdsChanged();
    // Any of the above.
    void stateChanged();

protected:
    RemoteListStoreBase(std::shared_ptr<CommunityContext> context, SessionHooks hooks, QObject* parent);

    bool prepareSession();
    bool isCurrent(const std::optional<APIRequestSession>& session, quint64 generation) const;
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    void setFetchedOnce() { m_fetchedOnce = true; }
    // The load's step of the remembered answer, for the bound sign-in.
    virtual void applySaved(const TaskContext& ctx) = 0;
    virtual void clearItems() = 0;
    virtual QCoro::Task<void> performFetch() = 0;
    // A failure of the fetch, worded unless it is a cancellation.
    void failed(const std::exception_ptr& failure);

private:
    static QCoro::Task<void> work(QPointer<RemoteListStoreBase> self);

    std::shared_ptr<CommunityContext> m_context;
    SessionHooks m_hooks;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    QSet<QString> m_busyIds;
    QHash<QString, int> m_busyCount;
    std::optional<APIRequestSession> m_boundSession;
    bool m_sessionTaken = false;
    quint64 m_generation = 0;
    bool m_fetchedOnce = false;
    std::unique_ptr<Coalescer> m_refresher;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

template<typename T>
class RemoteListStore : public RemoteListStoreBase {
public:
    using Fetch = std::function<QCoro::Task<QList<T>>(TaskContext ctx)>;
    // The remembered answer, read from memory.
    using Saved = std::function<std::optional<QList<T>>(const TaskContext& ctx)>;

    RemoteListStore(Fetch fetch, Saved saved, std::shared_ptr<CommunityContext> context, SessionHooks hooks = {},
                    QObject* parent = nullptr)
        : RemoteListStoreBase(std::move(context), std::move(hooks), parent)
        , m_fetch(std::move(fetch))
        , m_saved(std::move(saved))
    {
    }

    const std::optional<QList<T>>& items() const { return m_items; }
    bool hasItems() const override { return m_items.has_value(); }
    // loaded while a list shows, else failed with the error, else loading, else idle.
    FetchState<QList<T>> state() const
    {
        if (m_items)
            return FetchState<QList<T>>::loaded(*m_items);
        if (loadError())
            return FetchState<QList<T>>::failed(*loadError());
        if (isLoading())
            return FetchState<QList<T>>::loading();
        return FetchState<QList<T>>::idle();
    }

    void setItems(std::optional<QList<T>> items)
    {
        m_items = std::move(items);
        Q_EMIT itemsChanged();
        Q_EMIT stateChanged();
    }

protected:
    void applySaved(const TaskContext& ctx) override
    {
        if (m_items || !m_saved)
            return;
        if (std::optional<QList<T>> saved = m_saved(ctx))
            setItems(std::move(*saved));
    }
    void clearItems() override
    {
        if (m_items)
            setItems(std::nullopt);
    }
    QCoro::Task<void> performFetch() override
    {
        if (!prepareSession())
            co_return;
        const std::optional<APIRequestSession> session = boundSession();
        const quint64 generation = loadGeneration();
        setLoading(true);
        if (!isCurrent(session, generation))
            co_return;
        QPointer<RemoteListStoreBase> self(this);
        Fetch fetch = m_fetch;
        TaskContext ctx = requestContext();
        std::optional<QList<T>> answer;
        std::exception_ptr failure;
        try {
            answer = co_await fetch(ctx);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (answer) {
            if (isCurrent(session, generation))
                setItems(std::move(*answer));
            if (isCurrent(session, generation)) {
                setFetchedOnce();
                setLoadError(std::nullopt);
            }
        } else if (isCurrent(session, generation)) {
            failed(failure);
        }
        if (isCurrent(session, generation))
            setLoading(false);
    }

    std::optional<QList<T>>& mutableItems() { return m_items; }

    // Sends a request that takes the item off the list (an archive, a restore, a deletion),
    // one per id at a time: a second would fail right after the first one's success. On
    // success the item leaves the list and `change` is told; a failure is thrown.
    QCoro::Task<void> removeOnce(QString id, std::function<QCoro::Task<void>()> send, CommunityChange change)
    {
        if (m_removing.contains(id))
            co_return;
        checkCurrent();
        QPointer<RemoteListStoreBase> self(this);
        m_removing.insert(id);
        markBusy(id);
        std::exception_ptr failure;
        try {
            auto sending = send();
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        m_removing.remove(id);
        clearBusy(id);
        if (failure)
            std::rethrow_exception(failure);
        if (m_items) {
            QList<T> kept = *m_items;
            kept.removeIf([&id](const T& item) { return item.id == id; });
            setItems(std::move(kept));
        }
        publish(change);
    }

private:
    Fetch m_fetch;
    Saved m_saved;
    QSet<QString> m_removing;
    std::optional<QList<T>> m_items;
};

} // namespace qelt
