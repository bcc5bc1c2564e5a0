#pragma once
// The one way the signed-in user's server-side settings object is changed: updates
// run one after another, each on the settings the previous one left behind.
// Main thread only.

#include "Api/TaskContext.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class AuthSession;

class UserSettingsWriter {
public:
    // Changes the settings object in place.
    using Mutation = std::function<void(JSONObject& settings)>;

    // The end of one update, which the next one waits for.
    struct Link {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
        void finish();
    };

    // Both must outlive the writer.
    UserSettingsWriter(APIClient& api, AuthSession& auth);

    // Waits for the previous update (its failure ignored), then: with `fresh` and a
    // signed-in user, reloads the user from "/users/me" and installs it when it is
    // still the same one (a failed reload is ignored); applies the mutation to the
    // user's settings (empty when absent), sends PATCH "/users/me/settings"
    // {"settings": …} and installs the answer as the user. Throws
    // CommunityError.notSignedIn without a user, the request's error, or the
    // decoding error of an answer that is not a user; the user then keeps the old
    // settings. An update asked for while nobody was signed in fails as not signed in,
    // and one whose sign-in began to end before its turn, or while it waited for the
    // reload or the answer, ends with CancellationError, so it never changes the
    // settings of whoever signed in since, nor goes out during its own sign-out.
    QCoro::Task<void> update(bool fresh, Mutation mutate);

    APIClient& api;
    AuthSession& auth;
    // The last update started; none before the first.
    std::shared_ptr<Link> tail;

private:
    // Who asked for an update: the user, the sign-in's generation and its request session.
    struct Requester {
        Requester(std::optional<QString> userId, quint64 generation, TaskContext context)
            : userId(std::move(userId)), generation(generation), context(std::move(context))
        {
        }
        std::optional<QString> userId;
        quint64 generation = 0;
        TaskContext context;
    };
    QCoro::Task<void> run(std::shared_ptr<Link> previous, std::shared_ptr<Link> mine, bool fresh, Mutation mutate,
                          Requester requester);
};

} // namespace qelt
