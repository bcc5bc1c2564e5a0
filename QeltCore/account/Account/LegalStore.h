#pragma once
// The legal metadata and the acceptance of the rules by the signed-in user.
// Main thread only.

#include "Account/CurrentUserSource.h"
#include "Account/LegalMeta.h"
#include "Account/LegalPort.h"
#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class LegalStore final : public LegalPort {
    Q_OBJECT

public:
    // The client and the session (the account session in the application) must
    // outlive the store.
    LegalStore(APIClient& api, CurrentUserSource& auth, QObject* parent = nullptr);

    const std::optional<LegalMeta>& meta() const override { return m_meta; }
    // The signed-in user has to accept the current rules.
    bool termsRequired() const { return m_termsRequired; }
    bool accepting() const { return m_accepting; }
    const std::optional<QString>& acceptError() const { return m_acceptError; }

    // The loaded metadata's links, else the built-in ones; a loaded link that may not be
    // opened gives way to the built-in one of its kind.
    LegalLinks links() const override { return m_meta ? m_meta->links.openableOr(m_fallback) : m_fallback; }
    QString developerName() const override;
    void requestMeta() override;

    // GET "/legal/meta" without the bearer; publishes and answers a parsable answer.
    // A failure or an unparsable answer gives none and leaves `meta` as it was.
    QCoro::Task<std::optional<LegalMeta>> loadMeta();
    // Decides `termsRequired` for the signed-in user, once per user unless forced.
    // Never fails.
    QCoro::Task<void> checkTerms(bool force);
    // POST "/users/me/accept-terms" with the current version; true when the server
    // took it (or does not know the call, 404). Never fails.
    QCoro::Task<bool> acceptTerms();
    // Forgets the signed-in user's legal state (on sign-out).
    void reset();

Q_SIGNALS:
    void termsRequiredChanged();
    void acceptingChanged();
    void acceptErrorChanged();

private:
    void setTermsRequired(bool value);
    void setAccepting(bool value);
    void setAcceptError(std::optional<QString> value);

    APIClient& m_api;
    CurrentUserSource& m_auth;
    const LegalLinks m_fallback;
    std::optional<LegalMeta> m_meta;
    bool m_termsRequired = false;
    bool m_accepting = false;
    std::optional<QString> m_acceptError;
    std::optional<QString> m_checkedUser;
};

} // namespace qelt
