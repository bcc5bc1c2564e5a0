#pragma once
// The seam between the API client (and its token broker) and the network: one
// exchange of a request and an optional bearer for the raw answer. HTTPTransport
// is the real one; tests put a fake in its place to act between request and answer.

#include "Api/APIRequest.h"
#include "Api/APIResponse.h"
#include "Api/CancelToken.h"
#include "Api/HTTPTransport.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt {

class HTTPExchangePort {
public:
    virtual ~HTTPExchangePort() = default;
    // As HTTPTransport::send.
    virtual QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString> bearer,
                                              CancelToken cancel) const = 0;
};

// The port over a real transport.
class TransportExchange final : public HTTPExchangePort {
public:
    explicit TransportExchange(HTTPTransport transport) : m_transport(std::move(transport)) {}
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString> bearer,
                                      CancelToken cancel) const override
    {
        return m_transport.send(std::move(request), std::move(bearer), std::move(cancel));
    }

private:
    HTTPTransport m_transport;
};

} // namespace qelt
