#pragma once
// Under which name a person is shown to the signed-in user (the owner): the built-in
// system account is "Система"; then the owner's phone-book name for the person, unless
// the book is denied; then a contact alias of the current cache session; then the
// caller's fallback (as a rule the server's name or the chat's title).
//
// It keeps three published maps for its owner: user id to phone-book name, phone key to
// user id and user id to alias. The matches and names are remembered in the per-user
// JSON disk cache, so that names are there right after sign-in. A refresh reads the
// phone book and asks the server, in chunks, which numbers belong to users; the owner
// and a generation remembered across each wait keep the run of an earlier owner or
// permission state from writing anything. Main thread only.

#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactAlias080.h"
#include "Contacts/ContactMatch.h"
#include "Contacts/ContactNamesPort.h"
#include "Contacts/ContactPhone.h"

#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class PhoneBook;

class ContactNamesStore final : public ContactNamesPort {
    Q_OBJECT
public:
    using Names = QHash<QString, QString>;
    // Asks the server which of the numbers belong to users; may fail.
    using Lookup = std::function<QCoro::Task<std::vector<ContactMatch>>(QStringList phones)>;

    static inline const QString systemUserId = QStringLiteral("vamo-system");
    static inline const QString systemName = QStringLiteral("Система");
    static inline const QString namesKey = QStringLiteral("local-contact-names");
    static inline const QString matchesKey = QStringLiteral("local-contact-matches");
    static constexpr int lookupChunk = 2000;
    static constexpr int maximumAliases = 10000;

    // The phone book and the cache outlive the store.
    ContactNamesStore(std::shared_ptr<PhoneBook> phoneBook, JSONDiskCache& cache, Lookup lookup,
                      QObject* parent = nullptr);

    const Names& names() const { return m_names; }
    const Names& aliases080() const { return m_aliases; }
    const Names& matchedPhones() const { return m_matchedPhones; }
    // The matches the names were last published from, for the owner.
    const std::vector<ContactMatch>& matches() const override { return m_matches; }
    const std::optional<QString>& owner() const { return m_owner; }
    qint64 generation() const { return m_generation; }
    PhoneBook& phoneBook() const { return *m_phoneBook; }

    // The phone-book name alone: only with an owner and a book that is not denied.
    std::optional<QString> localName(const std::optional<QString>& userId) const;
    QString name(const std::optional<QString>& userId, const QString& fallback) const override;

    // Replaces the aliases of the owner's current cache session; false (nothing changed)
    // for another owner, more than maximumAliases pairs or a pair that is not a valid alias.
    bool setAliases080(const Names& aliases, const QString& ownerID);
    // Takes over the alias store's confirmed snapshot when it belongs to the current
    // session of the authenticated owner; anything else leaves no aliases.
    void applyAliasSnapshot080(const std::optional<ContactAliasSnapshot080>& snapshot, bool isEnabled,
                               const std::optional<ContactAliasSession080>& session,
                               const std::optional<QString>& authenticatedOwnerID);

    // Binds the store to the signed-in user; another user starts from that user's
    // remembered names. Never starts a refresh.
    void setUser(const std::optional<QString>& userId);
    void validatePermission() override;
    // Sign-out: forgets everything, the remembered entries too.
    void reset();
    // The owner's matches, or none when refused, superseded or failed before anything
    // could be shown. A request while one runs gives none at once and one more run after it.
    QCoro::Task<std::optional<std::vector<ContactMatch>>> refresh();
    void requestRefresh(std::function<void()> ended) override;

Q_SIGNALS:
    void namesChanged();
    void aliasesChanged();
    void matchedPhonesChanged();

private:
    static QCoro::Task<std::optional<std::vector<ContactMatch>>> run(QPointer<ContactNamesStore> self);
    bool denied() const;
    bool bookNamesShown() const;
    bool stillFor(const std::optional<QString>& owner, qint64 generation) const;
    void forgetOwnerNames();
    // Drops the aliases and the maps and supersedes every running refresh.
    void startOver();
    void clearAliases();
    void assignNames(Names names, bool always = false);
    void assignAliases(Names aliases);
    void assignMatchedPhones(Names phones, bool always = false);
    void assignMatches(std::vector<ContactMatch> matches);
    void publish(const Names& names, const std::vector<ContactMatch>& matches, const QString& owner);
    void finishRefresh(qint64 generation);
    std::vector<ContactMatch> cachedMatches();

    std::shared_ptr<PhoneBook> m_phoneBook;
    JSONDiskCache& m_cache;
    Lookup m_lookup;
    Names m_names;
    Names m_aliases;
    std::optional<JSONDiskCache::Scope> m_aliasScope;
    Names m_matchedPhones;
    std::vector<ContactMatch> m_matches;
    std::optional<QString> m_owner;
    qint64 m_generation = 0;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace qelt
