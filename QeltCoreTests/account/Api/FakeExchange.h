#pragma once
// An exchange port in place of the network: each request is answered by the
// test's handler, which may act (sign out, sign in as someone else) before it
// answers, that is between the request and its answer. A held path's answers wait
// until the test lets them go, and come then even if the request was cancelled
// meanwhile, as a late answer from the network would.

#include "Api/HTTPExchangePort.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt::test {

class FakeExchange final : public HTTPExchangePort {
public:
    struct Seen {
        QString path;
        std::optional<QString> bearer;
    };
    using Handler = std::function<APIResponse(const APIRequest& request, const std::optional<QString>& bearer)>;

    explicit FakeExchange(Handler handler) : m_state(std::make_shared<State>()) { m_state->handler = std::move(handler); }

    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString> bearer,
                                      CancelToken cancel) const override
    {
        return answer(m_state, std::move(request), std::move(bearer), std::move(cancel));
    }
    const std::vector<Seen>& seen() const { return m_state->seen; }

    // The answers to the path wait from now on until release().
    void hold(QString path)
    {
        m_state->held = std::move(path);
        m_state->gate = std::make_shared<QPromise<void>>();
        m_state->gate->start();
    }
    void release()
    {
        if (m_state->gate)
            m_state->gate->finish();
        m_state->held.reset();
    }
    // Held requests waiting for their answer, and those of them that were cancelled.
    int waiting() const { return m_state->waiting; }
    int cancelledWhileHeld() const { return m_state->cancelledWhileHeld; }

private:
    struct State {
        Handler handler;
        std::vector<Seen> seen;
        std::optional<QString> held;
        std::shared_ptr<QPromise<void>> gate;
        int waiting = 0;
        int cancelledWhileHeld = 0;
    };
    static QCoro::Task<APIResponse> answer(std::shared_ptr<State> state, APIRequest request,
                                           std::optional<QString> bearer, CancelToken cancel)
    {
        if (cancel.isCancelled())
            throw CancellationError();
        state->seen.push_back({request.path, bearer});
        if (state->held == request.path) {
            const std::shared_ptr<QPromise<void>> gate = state->gate;
            QFuture<void> opened = gate->future();
            ++state->waiting;
            const CancelToken::Registration noted = cancel.onCancel([state] { ++state->cancelledWhileHeld; });
            co_await opened;
            --state->waiting;
        }
        co_return state->handler(request, bearer);
    }
    std::shared_ptr<State> m_state;
};

} // namespace qelt::test
