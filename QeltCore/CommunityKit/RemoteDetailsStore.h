#pragma once
// The main-thread store of one server record a details page shows: nothing until the first
// read, one read at a time through its coalescer (asks meanwhile fold into one more read),
// the last record kept when a later read fails, the failure worded for the page and a
// cancelled read leaving the error as it was. Its reads carry the account's sign-in and end
// with the account. The typed part lives in RemoteDetailsStore<T>.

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

    // Starts a read only while nothing is shown and no read runs.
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
    bool ended() const { return m_context && m_context->hasEnded(); }
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    virtual QCoro::Task<void> performRead() = 0;
    void failed(const std::exception_ptr& failure);

private:
    static QCoro::Task<void> work(QPointer<RemoteDetailsStoreBase> self);

    std::shared_ptr<CommunityContext> m_context;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    std::unique_ptr<Coalescer> m_refresher;
    QMetaObject::Connection m_ended;
};

template<typename T>
class RemoteDetailsStore : public RemoteDetailsStoreBase {
public:
    using Read = std::function<QCoro::Task<T>(TaskContext ctx)>;

    RemoteDetailsStore(Read read, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr)
        : RemoteDetailsStoreBase(std::move(context), parent), m_read(std::move(read))
    {
    }

    const std::optional<T>& details() const { return m_details; }
    bool hasDetails() const override { return m_details.has_value(); }

protected:
    QCoro::Task<void> performRead() override
    {
        if (ended())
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
        if (!self || ended())
            co_return;
        if (answer) {
            m_details = std::move(*answer);
            Q_EMIT detailsChanged();
            Q_EMIT stateChanged();
            setLoadError(std::nullopt);
        } else {
            failed(failure);
        }
        setLoading(false);
    }

private:
    Read m_read;
    std::optional<T> m_details;
};

} // namespace qelt
