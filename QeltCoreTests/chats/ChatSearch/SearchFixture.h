#pragma once
// A client whose requests a test answers (FakeExchange), signed in as u1, and a
// chats client over it; a handler may sign out between a request and its answer.

#include "Api/FakeExchange.h"
#include "ChatSearch/SearchClientFixture.h"

#include <QtCore/QUrlQuery>

#include <functional>
#include <vector>

namespace qelt::test {

class SearchFixture : public SearchClientFixture {
protected:
    using Answer = std::function<APIResponse(const APIRequest& request)>;

    void SetUp() override
    {
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            requests.push_back(request);
            if (answer)
                return answer(request);
            return APIResponse(404, QByteArray(R"({"message": "нет"})"));
        });
        makeClient(exchange);
        signIn(QStringLiteral("u1"));
    }

    using SearchClientFixture::signIn;
    void signIn(const QString& user) { signIn(user, QStringLiteral("a-") + user, QStringLiteral("r-") + user); }

    std::shared_ptr<FakeExchange> exchange;
    Answer answer;
    std::vector<APIRequest> requests;
};

} // namespace qelt::test
