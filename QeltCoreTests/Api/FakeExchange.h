#pragma once
// An exchange port in place of the network: each request is answered by the
// test's handler, which may act (sign out, sign in as someone else) before it
// answers, that is between the request and its answer.

#include "Api/HTTPExchangePort.h"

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

    explicit FakeExchange(Handler handler) : m_state(std::make_shared<State>(State{std::move(handler), {}})) {}

    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString> bearer,
                                      CancelToken cancel) const override
    {
        return answer(m_state, std::move(request), std::move(bearer), std::move(cancel));
    }
    const std::vector<Seen>& seen() const { return m_state->seen; }

private:
    struct State {
        Handler handler;
        std::vector<Seen> seen;
    };
    static QCoro::Task<APIResponse> answer(std::shared_ptr<State> state, APIRequest request,
                                           std::optional<QString> bearer, CancelToken cancel)
    {
        if (cancel.isCancelled())
            throw CancellationError();
        state->seen.push_back({request.path, bearer});
        co_return state->handler(request, bearer);
    }
    std::shared_ptr<State> m_state;
};

} // namespace qelt::test
