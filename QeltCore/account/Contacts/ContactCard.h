#pragma once
// A person shared into a chat as a contact card: the names, phone numbers and e-mail
// addresses the user chose, what the confirmation shows of them, and the vCard 3.0 file
// they become (CRLF line ends, lines folded at 75 octets, "\", ",", ";" and line breaks
// escaped in values).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace qelt {

struct ContactCard {
    struct Value {
        // "mobile", "home" or the user's own words; empty for none.
        QString label;
        QString value;
        friend bool operator==(const Value&, const Value&) = default;
    };

    QString givenName;
    QString familyName;
    QList<Value> phones;
    QList<Value> emails;

    // The given and the family name, empty ones left out, joined by one space.
    QString displayName() const;
    // The confirmation's text: the display name (a line even when empty), then one line
    // per phone number and one per address, in that order.
    QString summary() const;
    // The card as a vCard 3.0 file of this one person.
    QByteArray toVCard() const;

    friend bool operator==(const ContactCard&, const ContactCard&) = default;
};

} // namespace qelt
