#include "Themes/AppearanceSync.h"

#include "Account/UserSettingsWriter.h"
#include "Themes/ThemeLocalStore.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_LOGGING_CATEGORY(lcAppearanceSync, "ru.soluvan.qelt.appearance")

namespace {

// Not a member: the push finishes on its own when the sync is gone (a sign-out) and
// still settles the flag of its own account.
QCoro::Task<void> pushing(std::shared_ptr<ThemeLocalStore> store, AppearanceSync::Save save, Appearance appearance,
                          std::optional<QString> accountId)
{
    try {
        co_await save(appearance);
    } catch (const std::exception&) {
        // The flag stays: the edit goes again at the next sign-in or edit.
        qCDebug(lcAppearanceSync) << "appearance not sent";
        co_return;
    }
    // A newer edit, or one of another account, keeps its flag for its own push.
    if (store->appearance() == appearance && store->appearancePendingUser() == accountId)
        store->setAppearancePending(std::nullopt);
}

} // namespace

AppearanceSync::AppearanceSync(std::shared_ptr<ThemeLocalStore> store, Save save, std::optional<QString> accountId)
    : m_store(std::move(store)), m_save(std::move(save)), m_accountId(std::move(accountId))
{
}

AppearanceSync::Save AppearanceSync::writerSave(UserSettingsWriter& writer)
{
    return [&writer](Appearance appearance) -> QCoro::Task<void> {
        const JSONValue value = appearance.json();
        UserSettingsWriter::Mutation mutate = [value](JSONObject& settings) {
            settings = settings.setting(Appearance::settingsKey, value);
        };
        co_await writer.update(true, std::move(mutate));
    };
}

void AppearanceSync::changed(const Appearance& appearance)
{
    m_store->setAppearance(appearance);
    if (m_accountId)
        m_store->setAppearancePending(m_accountId);
    push(appearance);
}

void AppearanceSync::push(const Appearance& appearance)
{
    // Started here and left to finish by itself; a later edit compares on its own.
    pushing(m_store, m_save, appearance, m_accountId);
}

std::optional<Appearance> AppearanceSync::signedIn(const std::optional<User>& user, const Appearance& current)
{
    if (m_store->appearancePending()) {
        const bool mine = user && m_store->appearancePendingUser() == user->id;
        if (mine) {
            push(m_store->appearance().value_or(current));
            return std::nullopt;
        }
        m_store->setAppearancePending(std::nullopt);
    }
    const auto server = Appearance::fromSettings(user ? user->settings : std::nullopt);
    if (!server || *server == current)
        return std::nullopt;
    m_store->setAppearance(*server);
    return server;
}

} // namespace qelt
