/*
 * Fetches the legal metadata, works out whether the signed-in user still has to accept the terms,
 * and sends the acceptance. checkTerms runs loadMeta first and then reads the profile, so it
 * compares against the version just loaded, while acceptTerms relies on metadata kept by an
 * earlier load. The flags and the error text change through setters that signal only a real
 * change. The store may be destroyed during a request, so a QPointer is tested before members are
 * used again.
 */
#include "Account/LegalStore.h"

#include "Account/AccountErrorText.h"
#include "Account/LegalTexts.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

LegalStore::LegalStore(APIClient& api, CurrentUserSource& auth, QObject* parent)
    : LegalPort(parent), m_api(api), m_auth(auth), m_fallback(LegalLinks::fallback(api.transport().baseURL))
{
}

void LegalStore::requestMeta()
{
    startDetached([this]() -> QCoro::Task<void> { co_await loadMeta(); });
}

QString LegalStore::developerName() const
{
    return LegalTexts::developerFallback;
}

QCoro::Task<std::optional<LegalMeta>> LegalStore::loadMeta()
{
    QPointer<LegalStore> self(this);
    JSONValue answer;
    try {
        const APIResponse response = co_await m_api.send(
            APIRequest(HTTPMethod::Get, QStringLiteral("/legal/meta"), {}, APIRequest::Body::none(), false));
        answer = response.json();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    std::optional<LegalMeta> meta = LegalMeta::fromJSON(answer, m_fallback);
    // An answer equal to the kept one raises no signal but is still returned, since checkTerms
    // needs the version either way.
    if (meta && meta != m_meta) {
        m_meta = meta;
        Q_EMIT metaChanged();
    }
    co_return meta;
}

QCoro::Task<void> LegalStore::checkTerms(bool force)
{
    QPointer<LegalStore> self(this);
    const std::optional<User> user = m_auth.user();
    if (!user) {
        setTermsRequired(false);
        m_checkedUser.reset();
        co_return;
    }
    if (!force && m_checkedUser == user->id)
        co_return;

    const std::optional<LegalMeta> meta = co_await loadMeta();
    if (!self || !meta)
        co_return;

    JSONValue profile;
    try {
        profile = co_await m_api.get(QStringLiteral("/users/me"));
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    // The user may have signed out or changed during the two requests; the outcome for the earlier
    // user must not be applied to the present one.
    const std::optional<User> now = m_auth.user();
    if (!now || now->id != user->id)
        co_return;

    // Set only once both requests have succeeded, so after a failure the next unforced call tries
    // again.
    m_checkedUser = user->id;
    try {
        const User decoded = User::fromJSON(profile);
        if (decoded.id == user->id)
            m_auth.setUser(decoded);
    } catch (const Error&) {
        // A profile the session cannot read still tells the accepted version.
    }
    setTermsRequired(TermsRules::required(TermsRules::acceptedVersion(profile), meta->termsVersion));
}

QCoro::Task<bool> LegalStore::acceptTerms()
{
    // Without loaded metadata there is no version to send, and a second call during a running one
    // is turned away.
    if (!m_meta || m_accepting)
        co_return false;
    QPointer<LegalStore> self(this);
    setAccepting(true);
    setAcceptError(std::nullopt);
    const JSONValue body = JSONValue::object({{QStringLiteral("version"), m_meta->termsVersion}});
    std::exception_ptr failure;
    try {
        co_await m_api.post(QStringLiteral("/users/me/accept-terms"), body);
    } catch (const APIError& e) {
        // A 404 leaves the failure empty and so continues as an acceptance.
        if (e.status() != 404)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        // The reason is set before accepting drops to false, so a listener of acceptingChanged
        // already finds it.
        setAcceptError(LegalTexts::acceptFailed(AccountErrorText::of(failure)));
        setAccepting(false);
        co_return false;
    }
    setTermsRequired(false);
    setAccepting(false);
    co_return true;
}

void LegalStore::reset()
{
    setTermsRequired(false);
    setAcceptError(std::nullopt);
    // The same user signing in again is then checked anew; the metadata stays, as it belongs to no
    // user.
    m_checkedUser.reset();
}

void LegalStore::setTermsRequired(bool value)
{
    if (m_termsRequired == value)
        return;
    m_termsRequired = value;
    Q_EMIT termsRequiredChanged();
}

void LegalStore::setAccepting(bool value)
{
    if (m_accepting == value)
        return;
    m_accepting = value;
    Q_EMIT acceptingChanged();
}

void LegalStore::setAcceptError(std::optional<QString> value)
{
    if (m_acceptError == value)
        return;
    m_acceptError = std::move(value);
    Q_EMIT acceptErrorChanged();
}

} // namespace qelt
