#pragma once
// The main-thread store of one server record a details page shows: nothing until the first
// read (or the remembered record, when the store has a memory), one read at a time through
// its coalescer (asks meanwhile fold into one more read), the last record kept when a later
// read fails, the failure worded for the page and a cancelled read leaving the error as it
// was. Its reads carry the account's sign-in: once that is no longer current (or the
// account has ended) nothing is read and late answers are dropped. The typed part lives in
// RemoteDetailsStore<T>.

#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityContext.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class RemoteDetailsStoreBase : public QObject {
    Q_OBJECT
public:
    ~RemoteDetailsStoreBase() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    virtual bool hasDetails() const = 0;
    const std::shared_ptr<CommunityContext>& context() const { return m_context; }

    // Shows the remembered record while nothing is shown, then starts a read unless one
    // has succeeded or one runs.
    void load();
    // Asks for a read and ends when none runs any more (a read asked for during a running
    // one has ended too).
    QCoro::Task<void> refresh();
    // Asks for a read.
    void refreshSoon();

Q_SIGNALS:
    void detailsChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    // Any of the above.
    void stateChanged();

protected:
    RemoteDetailsStoreBase(std::shared_ptr<CommunityContext> context, QObject* parent);

    Coalescer& refresher();
    TaskContext requestContext() const;
    // Not ended, and the sign-in still the client's current one.
    bool isCurrent() const { return !m_context || m_context->isCurrent(); }
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    void setReadOnce() { m_readOnce = true; }
    virtual void applySaved() = 0;
    virtual QCoro::Task<void> performRead() = 0;
    void failed(const std::exception_ptr& failure);

private:
    static QCoro::Task<void> work(QPointer<RemoteDetailsStoreBase> self);

    std::shared_ptr<CommunityContext> m_context;
    bool m_isLoading = false;
    bool m_readOnce = false;
    std::optional<QString> m_loadError;
    std::unique_ptr<Coalescer> m_refresher;
    QMetaObject::Connection m_ended;
};

template<typename T>
class RemoteDetailsStore : public RemoteDetailsStoreBase {
public:
    using Read = std::function<QCoro::Task<T>(TaskContext ctx)>;
    // The remembered record, read from memory.
    using Saved = std::function<std::optional<T>(const TaskContext& ctx)>;

    RemoteDetailsStore(Read read, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr)
        : RemoteDetailsStore(std::move(read), {}, std::move(context), parent)
    {
    }
    RemoteDetailsStore(Read read, Saved saved, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr)
        : RemoteDetailsStoreBase(std::move(context), parent), m_read(std::move(read)), m_saved(std::move(saved))
    {
    }

    const std::optional<T>& details() const { return m_details; }
    bool hasDetails() const override { return m_details.has_value(); }

protected:
    // A change the store made itself (an upload's answer) shown in place of the record.
    void setDetails(T details)
    {
        m_details = std::move(details);
        Q_EMIT detailsChanged();
        Q_EMIT stateChanged();
    }
    void applySaved() override
    {
        if (m_details || !m_saved)
            return;
        if (std::optional<T> saved = m_saved(requestContext()); saved && isCurrent())
            setDetails(std::move(*saved));
    }
    QCoro::Task<void> performRead() override
    {
        if (!isCurrent())
            co_return;
        setLoading(true);
        QPointer<RemoteDetailsStoreBase> self(this);
        Read read = m_read;
        std::optional<T> answer;
        std::exception_ptr failure;
        try {
            answer = co_await read(requestContext());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !isCurrent())
            co_return;
        if (answer) {
            setDetails(std::move(*answer));
            setReadOnce();
            setLoadError(std::nullopt);
        } else {
            failed(failure);
        }
        setLoading(false);
    }

private:
    Read m_read;
    Saved m_saved;
    std::optional<T> m_details;
};

} // namespace qelt
