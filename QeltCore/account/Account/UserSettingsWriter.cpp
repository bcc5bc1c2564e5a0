#include "Account/UserSettingsWriter.h"

#include "Account/AuthSession.h"
#include "Account/CommunityError.h"
#include "Api/APIClient.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace qelt {

namespace {

const QString mePath = QStringLiteral("/users/me");
const QString settingsPath = QStringLiteral("/users/me/settings");

struct LinkAwaiter {
    std::shared_ptr<UserSettingsWriter::Link> link;
    bool await_ready() const noexcept { return !link || link->done; }
    void await_suspend(std::coroutine_handle<> handle) { link->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

// Ends the link however the update ends.
struct FinishOnExit {
    std::shared_ptr<UserSettingsWriter::Link> link;
    ~FinishOnExit() { link->finish(); }
};

JSONValue settingsBody(JSONObject settings)
{
    return JSONValue::object({{QStringLiteral("settings"), JSONValue(std::move(settings))}});
}

} // namespace

void UserSettingsWriter::Link::finish()
{
    done = true;
    // Each waiter resumes on its own turn of the event loop, not inside the
    // update that just ended.
    for (std::coroutine_handle<> handle : std::exchange(waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

UserSettingsWriter::UserSettingsWriter(APIClient& api, AuthSession& auth) : api(api), auth(auth) {}

QCoro::Task<void> UserSettingsWriter::update(bool fresh, Mutation mutate)
{
    std::shared_ptr<Link> previous = tail;
    auto mine = std::make_shared<Link>();
    tail = mine;
    const std::optional<User> user = auth.user();
    Requester requester{std::nullopt, auth.generation(), TaskContext(api.requestSession(), CancelToken())};
    if (user)
        requester.userId = user->id;
    // Made first, then awaited: GCC 12 destroys temporaries built inside a co_await twice.
    QCoro::Task<void> running = run(std::move(previous), std::move(mine), fresh, std::move(mutate), std::move(requester));
    co_await std::move(running);
}

QCoro::Task<void> UserSettingsWriter::run(std::shared_ptr<Link> previous, std::shared_ptr<Link> mine, bool fresh,
                                          Mutation mutate, Requester requester)
{
    const FinishOnExit finish{std::move(mine)};
    // Named: GCC 12 destroys an aggregate temporary awaited in place twice.
    LinkAwaiter waitForPrevious{std::move(previous)};
    co_await waitForPrevious;
    // The sign-in the update was asked in, asked again after every wait: a sign-out
    // moves the generation at its start, while its user is still installed.
    const auto stillItsSignIn = [&] { return auth.generation() == requester.generation; };

    if (fresh && stillItsSignIn()) {
        if (const std::optional<User> current = auth.user()) {
            try {
                const JSONValue answer = co_await api.get(mePath, {}, requester.context);
                const User reloaded = User::fromJSON(answer);
                const std::optional<User> now = auth.user();
                if (stillItsSignIn() && now && now->id == current->id && reloaded.id == current->id)
                    auth.setUser(reloaded);
            } catch (...) {
            }
        }
    }

    if (!requester.userId)
        throw CommunityError::notSignedIn();
    // The account may have changed while the update waited: one account's edit never
    // goes into another's settings, nor out while its own account is signing out.
    if (!stillItsSignIn())
        throw CancellationError();
    const std::optional<User> user = auth.user();
    if (!user)
        throw CommunityError::notSignedIn();
    if (user->id != *requester.userId)
        throw CancellationError();
    JSONObject settings = user->settings.value_or(JSONObject{});
    mutate(settings);
    const JSONValue answer = co_await api.patch(settingsPath, settingsBody(std::move(settings)), requester.context);
    const User updated = User::fromJSON(answer);
    if (!stillItsSignIn())
        throw CancellationError();
    auth.setUser(updated);
}

} // namespace qelt
