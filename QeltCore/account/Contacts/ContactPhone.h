#pragma once
// Phone-book access, the numbers of the phone book, and the canonical key under which
// phone numbers are compared, with the name and phone maps built from them.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace qelt {

struct ContactMatch;

enum class PhoneBookAccess { granted, limited, denied };

// `limited` reads like `granted`.
constexpr bool canRead(PhoneBookAccess access) { return access != PhoneBookAccess::denied; }

// One number of the phone book as the book stores it, with its contact's display name
// (empty when the book gives none). A contact with several numbers gives several entries.
struct PhoneBookEntry {
    QString number;
    QString name;
    friend bool operator==(const PhoneBookEntry&, const PhoneBookEntry&) = default;
};

struct ContactPhone {
    using Names = QHash<QString, QString>;

    // The digits 0-9 of a written number; a number without "+" of 10 digits gets
    // a leading 7, one of 11 digits starting with 8 gets 7 in its place. None
    // without any digit.
    static std::optional<QString> key(QStringView text);

    // Phone key to the trimmed name; blank names and numbers without a key are skipped,
    // and the first entry of a key wins.
    static Names namesByPhone(const std::vector<PhoneBookEntry>& entries);
    // User id to the phone-book name of the matched users whose number the book knows
    // under a name; a later match of the same id wins.
    static Names names(const std::vector<PhoneBookEntry>& entries, const std::vector<ContactMatch>& matches);
    // Phone key to the id of the matched user; matches without id or phone are skipped,
    // and a later match of the same key wins.
    static Names matchedPhones(const std::vector<ContactMatch>& matches);
};

} // namespace qelt
