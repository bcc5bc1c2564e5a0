#pragma once
// An address book on a CardDAV server as the phone book: the two requests it takes (the
// cards with their vCard data, and the book's sync token that tells when it changed) and
// the reading of the server's multi-status answer. The answer is outside input: it is
// read within the vCard bounds and anything it does not say plainly is passed over.
// The rules are pure (any thread); the exchange runs on the main thread.

#include "Contacts/ContactPhone.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace qelt {

struct CardDavBook {
    // https with a host, or plain http to this machine only; no user or password in it.
    static bool allowedURL(const QUrl& url);
    // REPORT addressbook-query (Depth 1) asking for every card's vCard data.
    static QByteArray cardsQuery();
    // PROPFIND (Depth 0) asking for the book's sync token.
    static QByteArray syncTokenQuery();

    struct Answer {
        // The vCard data of every card the server answered with 200, in its order.
        std::vector<QByteArray> cards;
        std::optional<QString> syncToken;
    };
    // A 207 multi-status body; none when it is no such document.
    static std::optional<Answer> parse(const QByteArray& body);
    // The phone-book entries of the cards, as a vCard file of them would give.
    static std::vector<PhoneBookEntry> entries(const Answer& answer);

    static constexpr int timeoutMs = 30'000;
    struct Reply {
        // 0 when the server was not reached (or the address is not allowed).
        int status = 0;
        QByteArray body;
    };
    // One request with the login and password, over a network manager of its own (no
    // cookies, cache or redirects); a body over the vCard bound ends the exchange with status 0.
    static QCoro::Task<Reply> send(QUrl url, QByteArray method, int depth, QByteArray body, QString login,
                                   QString password);
};

} // namespace qelt
