#include "Account/SecurityStore.h"

#include "Account/AccountErrorText.h"
#include "Account/SecurityTexts.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

const QString sessionsFinished = QStringLiteral("Все сессии завершены. Возможно, потребуется повторный вход.");

// The server's list: an array, or an object holding it under "sessions".
const JSONArray* sessionList(const JSONValue& answer)
{
    if (const JSONArray* items = answer.array())
        return items;
    return answer[u"sessions"].array();
}

// An APIError with an HTTP answer, or anything that is not a failure of the request at all.
// A cancelled request is one (the client ends it with CancellationError): it was not refused.
bool isRefusal(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.as<APIError::Http>() != nullptr;
    } catch (const CancellationError&) {
        return false;
    } catch (...) {
        return true;
    }
}

} // namespace

SecurityStore::SecurityStore(APIClient& api, CurrentUserSource& session, QTimeZone timeZone, QObject* parent)
    : QObject(parent), m_api(api), m_session(session), m_timeZone(std::move(timeZone))
{
}

QString SecurityStore::loginLabel() const
{
    return u'@' + currentLogin();
}

QString SecurityStore::currentLogin() const
{
    const std::optional<User> user = m_session.user();
    return user ? user->login : QString();
}

QCoro::Task<void> SecurityStore::loadSessions()
{
    QPointer<SecurityStore> self(this);
    if (!m_sessions.value())
        setSessions(FetchState<std::vector<UserSession>>::loading());
    std::exception_ptr failure;
    std::vector<UserSession> list;
    try {
        const JSONValue answer = co_await m_api.get(sessionsPath);
        const JSONArray* items = sessionList(answer);
        if (!items)
            throw APIError::http(500, answer);
        if (!self)
            co_return;
        for (const JSONValue& item : *items) {
            if (std::optional<UserSession> session = UserSession::fromJSON(item, m_timeZone))
                list.push_back(std::move(*session));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        setSessions(FetchState<std::vector<UserSession>>::loaded(std::move(list)));
    else if (!m_sessions.value())
        setSessions(FetchState<std::vector<UserSession>>::failed(QStringLiteral("Ошибка: ")
                                                                 + AccountErrorText::of(failure)));
}

QCoro::Task<SecurityResult> SecurityStore::changeLogin(QString login)
{
    QPointer<SecurityStore> self(this);
    CurrentUserSource& session = m_session; // outlives the store
    setBusy(true);
    const JSONValue body = JSONValue::object({{QStringLiteral("login"), trimmed(login)}});
    std::exception_ptr failure;
    try {
        const JSONValue answer = co_await m_api.post(QStringLiteral("/users/me/login"), body);
        session.setUser(answer.decode<User>());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (!failure)
        co_return SecurityResult::done(SecurityTexts::loginChanged);
    if (isRefusal(failure))
        co_return SecurityResult::failed(SecurityTexts::loginTakenOrInvalid);
    co_return SecurityResult::failed(AccountErrorText::of(failure));
}

QCoro::Task<SecurityResult> SecurityStore::changePassword(QString current, QString newPassword)
{
    if (newPassword.size() < 6)
        co_return SecurityResult::failed(QStringLiteral("Новый пароль минимум 6 символов"));
    QPointer<SecurityStore> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        JSONValue body = JSONValue::object({{QStringLiteral("currentPassword"), std::move(current)},
                                            {QStringLiteral("newPassword"), std::move(newPassword)}});
        co_await m_api.post(passwordPath, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (!failure)
        co_return SecurityResult::done(QStringLiteral("Пароль изменён"));
    if (isRefusal(failure))
        co_return SecurityResult::failed(QStringLiteral("Текущий пароль неверен"));
    co_return SecurityResult::failed(AccountErrorText::of(failure));
}

QCoro::Task<SecurityResult> SecurityStore::signOutEverywhere()
{
    QPointer<SecurityStore> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await m_api.del(sessionsPath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return failure ? SecurityResult::failed(QStringLiteral("Ошибка: ") + AccountErrorText::of(failure))
                          : SecurityResult::done(sessionsFinished);
    if (failure) {
        setBusy(false);
        co_return SecurityResult::failed(QStringLiteral("Ошибка: ") + AccountErrorText::of(failure));
    }
    co_await loadSessions();
    if (self)
        setBusy(false);
    co_return SecurityResult::done(sessionsFinished);
}

void SecurityStore::setSessions(FetchState<std::vector<UserSession>> sessions)
{
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged();
}

void SecurityStore::setBusy(bool value)
{
    if (m_isBusy == value)
        return;
    m_isBusy = value;
    Q_EMIT isBusyChanged();
}

namespace {

// Holds the store until its answer; tells it while the port is there.
QCoro::Task<void> answer(std::shared_ptr<SecurityStore> store, QPointer<StoreSecurity> port, SecurityAction action,
                         QCoro::Task<SecurityResult> step)
{
    const SecurityResult result = co_await std::move(step);
    if (port)
        Q_EMIT port->answered(action, result);
}

QCoro::Task<void> load(std::shared_ptr<SecurityStore> store)
{
    co_await store->loadSessions();
}

} // namespace

StoreSecurity::StoreSecurity(std::shared_ptr<SecurityStore> store, QObject* parent)
    : SecurityPort(parent), m_store(std::move(store))
{
    connect(m_store.get(), &SecurityStore::sessionsChanged, this, &SecurityPort::sessionsChanged);
    connect(m_store.get(), &SecurityStore::isBusyChanged, this, &SecurityPort::isBusyChanged);
}

const FetchState<std::vector<UserSession>>& StoreSecurity::sessions() const
{
    return m_store->sessions();
}

bool StoreSecurity::isBusy() const
{
    return m_store->isBusy();
}

QString StoreSecurity::loginLabel() const
{
    return m_store->loginLabel();
}

QString StoreSecurity::currentLogin() const
{
    return m_store->currentLogin();
}

void StoreSecurity::loadSessions()
{
    load(m_store);
}

void StoreSecurity::changeLogin(QString login)
{
    answer(m_store, this, SecurityAction::login, m_store->changeLogin(std::move(login)));
}

void StoreSecurity::changePassword(QString current, QString newPassword)
{
    answer(m_store, this, SecurityAction::password, m_store->changePassword(std::move(current), std::move(newPassword)));
}

void StoreSecurity::signOutEverywhere()
{
    answer(m_store, this, SecurityAction::everywhere, m_store->signOutEverywhere());
}

} // namespace qelt
