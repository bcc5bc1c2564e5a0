#pragma once
// The wire side of server-side contact aliases and of phone-book matching, over
// the API client. Every call is owner-bound: it carries a ContactAliasSession080, takes the bearer of
// that exact generation, re-checks the owner (and, around writes and matches,
// the phone-book access) before and after each exchange, and never refreshes,
// remembers or ends anything.

#include "Api/APIClient.h"
#include "Contacts/ContactAlias080.h"
#include "Contacts/ContactAliasTransport080.h"
#include "Contacts/ContactMatch.h"
#include "Contacts/ContactPhone.h"

#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// Answers the current phone-book access; may be called from any thread.
using PhoneBookAccessCheck = std::function<PhoneBookAccess()>;

// A light handle on the client: a call keeps only the client, never the handle,
// so a temporary handle may be awaited.
class ContactAliasAPI080 {
public:
    explicit ContactAliasAPI080(APIClient& api) : m_api(api) {}

    // The owner session of the present sign-in; none when signed out or cancelled.
    QCoro::Task<std::optional<ContactAliasSession080>> contactAliasSession080(TaskContext ctx = {}) const;

    // get, put, getSource and selectSource bound to the client; put and selectSource
    // also to the access check. Each answers every status; throws CancellationError
    // for a stale session, ContactAliasValidation080 permission around a write
    // without granted access, APIError.transport for an answer over 8 MiB.
    ContactAliasTransport080 contactAliasTransport080(PhoneBookAccessCheck currentAccess) const;

    // GET "/users/me/contact-aliases/source": 200 parsed, any other status APIError.http.
    QCoro::Task<ContactAliasSourceState080> getContactAliasSource080(ContactAliasSession080 session,
                                                                     TaskContext ctx = {}) const;
    // POST "/users/me/contact-aliases/source": 200 or 201 parsed as a snapshot.
    QCoro::Task<ContactAliasSnapshot080> selectContactAliasSource080(ContactAliasRevision080 baseRevision,
                                                                     ContactAliasSession080 session,
                                                                     TaskContext ctx = {}) const;
    // POST "/users/match-contacts" in batches of 2000 phones, in order; the matches
    // in the order received. Throws ContactAliasValidation080 (permission, entries,
    // duplicate, userID), APIError.http, CancellationError, or what the transport throws.
    QCoro::Task<std::vector<ContactMatch>> matchContacts080(QStringList phones, ContactAliasSession080 session,
                                                            PhoneBookAccessCheck currentAccess,
                                                            TaskContext ctx = {}) const;

private:
    APIClient& m_api;
};

} // namespace qelt
