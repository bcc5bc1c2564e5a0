#pragma once
// The values of server-side contact aliases: the list's revision, one alias, the
// list (snapshot), a write of a new list, the writer-source state and the source
// selection, each built only through its validating construction, and the owner
// session an alias exchange belongs to.

#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <vector>

namespace qelt {

class ContactAliasValidation080 final : public Error {
public:
    enum class Case { schema, revision, entries, duplicate, userID, displayName, incompleteBook, permission, sourceState };

    explicit ContactAliasValidation080(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    QString description() const override;
    friend bool operator==(const ContactAliasValidation080& a, const ContactAliasValidation080& b)
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Decimal digits, never turned into a machine integer.
class ContactAliasRevision080 {
public:
    static inline const QString maximumDecimal = QStringLiteral("9223372036854775807");
    static inline const QString maximumWriteBaseDecimal = QStringLiteral("9223372036854775806");

    // Throws ContactAliasValidation080 revision.
    static ContactAliasRevision080 fromDecimal(const QString& decimal);

    const QString& decimal() const { return m_decimal; }
    bool canBeWriteBase() const { return m_decimal != maximumDecimal; }

    friend bool operator==(const ContactAliasRevision080&, const ContactAliasRevision080&) = default;
    // Fewer digits is smaller; equal lengths compare digit by digit.
    friend std::strong_ordering operator<=>(const ContactAliasRevision080& a, const ContactAliasRevision080& b);

private:
    explicit ContactAliasRevision080(QString decimal) : m_decimal(std::move(decimal)) {}
    QString m_decimal;
};

class ContactAliasEntry080 {
public:
    // Throws ContactAliasValidation080 userID or displayName.
    static ContactAliasEntry080 fromUserId(const QString& userId, const QString& displayName);

    const QString& userId() const { return m_userId; }
    const QString& displayName() const { return m_displayName; }
    JSONValue json() const;

    // Canonically equivalent texts are the same id and the same name.
    friend bool operator==(const ContactAliasEntry080& a, const ContactAliasEntry080& b);

private:
    ContactAliasEntry080(QString userId, QString displayName)
        : m_userId(std::move(userId)), m_displayName(std::move(displayName))
    {
    }
    QString m_userId;
    QString m_displayName;
};

class ContactAliasSnapshot080 {
public:
    static constexpr int schemaVersion = 1;
    static constexpr int maximumEntries = 10000;

    // Throws ContactAliasValidation080 userID, entries or duplicate; keeps the entries sorted by user id.
    static ContactAliasSnapshot080 fromRevision(ContactAliasRevision080 revision, std::vector<ContactAliasEntry080> entries);
    // Throws every ContactAliasValidation080 case but incompleteBook, permission and sourceState.
    static ContactAliasSnapshot080 fromJSON(const JSONValue& json);

    const ContactAliasRevision080& revision() const { return m_revision; }
    const std::vector<ContactAliasEntry080>& entries() const { return m_entries; }
    JSONValue json() const;

    friend bool operator==(const ContactAliasSnapshot080&, const ContactAliasSnapshot080&) = default;

private:
    ContactAliasSnapshot080(ContactAliasRevision080 revision, std::vector<ContactAliasEntry080> entries)
        : m_revision(std::move(revision)), m_entries(std::move(entries))
    {
    }
    ContactAliasRevision080 m_revision;
    std::vector<ContactAliasEntry080> m_entries;
};

class ContactAliasWrite080 {
public:
    // Throws revision for the maximum base, then the snapshot's entry checks.
    static ContactAliasWrite080 fromBaseRevision(ContactAliasRevision080 baseRevision,
                                                 std::vector<ContactAliasEntry080> entries);

    const ContactAliasRevision080& baseRevision() const { return m_baseRevision; }
    const std::vector<ContactAliasEntry080>& entries() const { return m_entries; }
    JSONValue json() const;

    friend bool operator==(const ContactAliasWrite080&, const ContactAliasWrite080&) = default;

private:
    ContactAliasWrite080(ContactAliasRevision080 base, std::vector<ContactAliasEntry080> entries)
        : m_baseRevision(std::move(base)), m_entries(std::move(entries))
    {
    }
    ContactAliasRevision080 m_baseRevision;
    std::vector<ContactAliasEntry080> m_entries;
};

struct ContactAliasSourceState080 {
    ContactAliasRevision080 revision;
    bool selected = false;
    bool isCurrentSource = false;
    bool canWrite = false;

    // Throws sourceState when the flags contradict each other.
    static ContactAliasSourceState080 fromRevision(ContactAliasRevision080 revision, bool selected,
                                                   bool isCurrentSource, bool canWrite);
    // Throws schema, revision or sourceState.
    static ContactAliasSourceState080 fromJSON(const JSONValue& json);

    friend bool operator==(const ContactAliasSourceState080&, const ContactAliasSourceState080&) = default;
};

class ContactAliasSourceSelection080 {
public:
    // Throws revision for the maximum base.
    static ContactAliasSourceSelection080 fromBaseRevision(ContactAliasRevision080 baseRevision);

    const ContactAliasRevision080& baseRevision() const { return m_baseRevision; }
    // {"schemaVersion": 1, "baseRevision": the decimal text}
    JSONValue json() const;

    friend bool operator==(const ContactAliasSourceSelection080&, const ContactAliasSourceSelection080&) = default;

private:
    explicit ContactAliasSourceSelection080(ContactAliasRevision080 base) : m_baseRevision(std::move(base)) {}
    ContactAliasRevision080 m_baseRevision;
};

// The account and sign-in of an alias exchange: the cache's user, the broker's
// generation and the cache's generation.
struct ContactAliasSession080 {
    QString ownerID;
    quint64 authenticationRevision = 0;
    quint64 ownershipRevision = 0;
    friend bool operator==(const ContactAliasSession080&, const ContactAliasSession080&) = default;
};

} // namespace qelt
