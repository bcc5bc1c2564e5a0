/*
 * Checks that the contact alias calls give an answer while the keychain hangs and the main loop
 * keeps running; the source and match calls must end as keychainLocked, with no request sent to
 * their endpoints.
 */
#include "Api/HangingKeychainFixture.h"

#include "Contacts/ContactAliasAPI080.h"

using namespace qelt;
using namespace qelt::test;

TEST_F(HangingKeychainTest, ContactAliasCallsNeverBlockTheMainLoop)
{
    const ContactAliasSession080 owner{QStringLiteral("u1"), client->broker().sessionGeneration(),
                                       cache->scope().generation};
    // Access is granted here so that a denied phone book cannot be what ends the match call.
    const PhoneBookAccessCheck granted = [] { return PhoneBookAccess::granted; };
    expectEachAnswersWhileTheMainLoopRuns({
        {"session", [&] { return outcomeOf(ContactAliasAPI080(*client).contactAliasSession080()); }, CallOutcome::none},
        {"source", [&] { return answeredBy(ContactAliasAPI080(*client).getContactAliasSource080(owner)); },
         CallOutcome::keychainLocked},
        {"matches",
         [&] {
             return answeredBy(ContactAliasAPI080(*client).matchContacts080({QStringLiteral("+79990001234")}, owner,
                                                                         granted));
         },
         CallOutcome::keychainLocked},
    });
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me/contact-aliases/source")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/match-contacts")), 0);
}
