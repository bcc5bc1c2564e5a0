#pragma once
// A whole address book read from a vCard file (an export of a phone, a desktop or a web
// address book, versions 2.1 to 4.0): one phone-book entry per TEL of every card, in
// file order, named by the card's FN, else by its N. The file is outside input: it is
// read within fixed bounds and anything it does not say plainly is passed over.

#include "Contacts/ContactPhone.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

namespace qelt {

struct VCardBook {
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;
    // Cards after these are not read.
    static constexpr int maxCards = 20'000;
    static constexpr qsizetype maxNameCharacters = 160;
    static constexpr qsizetype maxNumberCharacters = 64;
    // Phones looked at per card.
    static constexpr int maxPhonesPerCard = 32;

    // The entries of the bytes: UTF-8, else ISO-8859-1 for the whole file; line folding,
    // the "\," "\;" "\n" escapes and 2.1's QUOTED-PRINTABLE (UTF-8 or ISO-8859-1) undone.
    // A card that never ends adds nothing; so does a number without a digit.
    static std::vector<PhoneBookEntry> parse(const QByteArray& bytes);

    struct Unreadable {
        enum class Reason { missing, tooLarge, failed } reason;
    };
    // The file's entries; throws Unreadable. A blocking read: workers only.
    static std::vector<PhoneBookEntry> read(const QString& path);
};

} // namespace qelt
