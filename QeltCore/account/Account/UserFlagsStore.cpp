/*
 * Keeps one section's flags in memory and saves them to the server in the background. A change
 * goes into m_flags at once, is signalled, and then starts runSaves or, if a save is running,
 * marks it dirty so that it goes round again. Thus at most one request per store is under way.
 */
#include "Account/UserFlagsStore.h"

#include "Account/AccountErrorText.h"

#include <QtCore/QPointer>

namespace qelt {

UserFlagsStore::UserFlagsStore(UserFlagsSection section, APIClient& api, CurrentUserSource& session, QObject* parent)
    : UserFlagsPort(parent), m_section(section), m_api(api), m_session(session)
{
    const std::optional<User> user = m_session.user();
    if (!user || !user->settings)
        return;
    const JSONValue* stored = user->settings->find(rawValue(m_section));
    if (!stored || !stored->object())
        return;
    // Members of other kinds are skipped here but not lost: runSaves writes the flags over the
    // stored object.
    for (const auto& [key, value] : *stored->object()) {
        if (value.kind() == JSONValue::Kind::Bool)
            m_flags.insert(key, value.isTrue());
    }
}

bool UserFlagsStore::value(const QString& key) const
{
    // The section decides the default for a flag never stored: true for notifications, false for
    // privacy.
    return m_flags.value(key, m_section == UserFlagsSection::notifications);
}

void UserFlagsStore::set(const QString& key, bool on)
{
    m_flags.insert(key, on);
    Q_EMIT flagsChanged();
    scheduleSave();
}

bool UserFlagsStore::lastSeenVisible() const
{
    // Does not go through value(), whose default in notifications would make a flag never stored
    // read as hidden.
    return !m_flags.value(hideLastSeenKey, false);
}

void UserFlagsStore::setLastSeenVisible(bool visible)
{
    if (m_section != UserFlagsSection::privacy)
        return;
    set(hideLastSeenKey, !visible);
}

void UserFlagsStore::scheduleSave()
{
    if (m_saving) {
        // Changes made during one request share the next: two flags set while a save waits lead to
        // one more pass carrying both.
        m_dirty = true;
        return;
    }
    // Runs on by itself; the store's pointer guard ends it if the store goes away.
    runSaves();
}

QCoro::Task<void> UserFlagsStore::runSaves()
{
    QPointer<UserFlagsStore> self(this);
    CurrentUserSource& session = m_session; // outlives the store
    // Set before the first suspension, so a set() arriving during the request finds it and does
    // not start a second loop.
    m_saving = true;
    Q_EMIT savingChanged();
    do {
        // Cleared before m_flags is copied into the body; a change made during the wait sets it
        // again and is sent in the next pass.
        m_dirty = false;
        const std::optional<User> user = session.user();
        if (!user)
            break;
        const QString sectionKey = rawValue(m_section);
        // Built anew in each pass from the session's current user, so other sections and members
        // unknown to this store are sent back unchanged.
        JSONObject settings = user->settings.value_or(JSONObject());
        const JSONValue* stored = settings.find(sectionKey);
        JSONObject flags = stored && stored->object() ? *stored->object() : JSONObject();
        for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
            flags = flags.setting(it.key(), it.value());
        settings = settings.setting(sectionKey, JSONValue(std::move(flags)));
        const JSONValue body = JSONValue::object({{QStringLiteral("settings"), JSONValue(std::move(settings))}});

        std::exception_ptr failure;
        try {
            const JSONValue answer = co_await m_api.patch(QStringLiteral("/users/me/settings"), body);
            // Uses the local reference, since the store may be gone by now; the session still
            // receives the saved user.
            session.setUser(answer.decode<User>());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // A failed pass is not repeated by itself. Its flags stay in m_flags and go out with the
        // next save.
        setLastError(failure ? std::optional<QString>(AccountErrorText::of(failure)) : std::nullopt);
    } while (m_dirty);
    m_saving = false;
    Q_EMIT savingChanged();
}

void UserFlagsStore::setLastError(std::optional<QString> value)
{
    // A failure is told each time, the same text again included: the page says it again.
    if (m_lastError == value && !value)
        return;
    m_lastError = std::move(value);
    Q_EMIT lastErrorChanged();
}

} // namespace qelt
