/*
 * Keeps the list of server themes as a state that is replaced whole and announced, and carries a
 * chosen pair through the theme controller into the user's record. The two request calls start
 * load() and apply() detached, turning their outcome into signals. Both coroutines may outlast the
 * model, so they check a guarded pointer or work on locals after waiting.
 */
#include "Themes/ThemesModel.h"

#include "Account/AppearanceTexts.h"
#include "Account/CurrentUserSource.h"
#include "Api/APIError.h"
#include "Support/SharedTask.h"
#include "Themes/ThemeController.h"
#include "Themes/ThemeAPI.h"
#include "Values/JSONValue.h"

#include <QtCore/QPointer>

namespace qelt {

ThemesModel::ThemesModel(ThemeAPI& api, ThemeController& theme, CurrentUserSource& auth, QObject* parent)
    : ThemeChoicePort(parent), m_api(api), m_theme(theme), m_auth(auth)
{
    // Set without a signal, as nobody can be connected yet. Counting it as loaded keeps this list
    // on show if a later load fails.
    if (std::optional<QList<ServerTheme>> saved = m_api.savedThemes()) {
        m_state = State{Phase::loaded, std::move(*saved), {}};
        m_loadedOnce = true;
    }
}

void ThemesModel::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ThemesModel::requestLoad()
{
    QPointer<ThemesModel> self = this;
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

void ThemesModel::requestApply(const ThemeGroup& group)
{
    QPointer<ThemesModel> self = this;
    // The group is captured by value, since the caller's reference need not last until the
    // coroutine ends.
    startDetached([self, group]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const std::optional<QString> text = co_await self->apply(group);
        if (self && text)
            Q_EMIT self->notSaved(*text);
    });
}

QCoro::Task<void> ThemesModel::load()
{
    QPointer<ThemesModel> self = this;
    const quint64 revision = ++m_loadRevision;
    // Once a list has been shown, it stays in place during a reload instead of giving way to the
    // loading state.
    if (!m_loadedOnce)
        setState(State{Phase::loading, {}, {}});
    QString failure;
    bool failed = false;
    QList<ServerTheme> themes;
    try {
        themes = co_await m_api.fetchThemes();
    } catch (const APIError& error) {
        failed = true;
        failure = error.userMessage();
    } catch (...) {
        failed = true;
        failure = QStringLiteral("Ошибка сети. Проверьте подключение.");
    }
    if (!self)
        co_return;
    // Overtaken by a later load: that one decides, but a list is shown rather than none
    // while it runs (and its failure then stays silent).
    if (revision != m_loadRevision && (failed || m_loadedOnce))
        co_return;
    // If load 1 answers before load 2 and nothing was shown yet, its list appears and load 2's
    // replaces it. If load 2 has already shown a list, load 1's is dropped above.
    if (!failed) {
        m_loadedOnce = true;
        setState(State{Phase::loaded, std::move(themes), {}});
    } else if (!m_loadedOnce) {
        setState(State{Phase::failed, {}, QStringLiteral("Ошибка: ") + failure});
    }
}

QCoro::Task<std::optional<QString>> ThemesModel::apply(ThemeGroup group)
{
    // Without a loaded list there is nothing to build a pair from: nothing is applied, and no
    // words are returned.
    if (m_state.phase != Phase::loaded)
        co_return std::nullopt;
    // Both outlive the model, which may go while the server answers.
    ThemeController& theme = m_theme;
    CurrentUserSource& auth = m_auth;
    // The user it is chosen for: an answer that comes after another sign-in writes nothing.
    const std::optional<User> chooser = auth.user();
    const ThemeController::Selection selection = co_await theme.selectGroup(group, m_state.themes);
    if (!selection.accepted)
        co_return AppearanceTexts::notSaved;
    // Read again after the wait, so that the rewrite starts from the record as it is now and keeps
    // changes made meanwhile.
    const std::optional<User> now = auth.user();
    if (!chooser || !now || now->id != chooser->id)
        co_return std::nullopt;
    if (const std::optional<User> rewritten = user(*now, selection.themeId))
        auth.setUser(*rewritten);
    co_return std::nullopt;
}

// Without an id the member is written as null rather than removed. A record that is not an object,
// or that fails to encode or decode, gives none, and apply() then leaves the session's user
// untouched.
std::optional<User> ThemesModel::user(const User& user, const std::optional<QString>& themeId)
{
    try {
        // Through the user's own encoding, so that every other member stays as it is.
        const JSONValue json = JSONValue::fromData(user.toJSON().encoded());
        const JSONObject* object = json.object();
        if (!object)
            return std::nullopt;
        const JSONValue changed(
            object->setting(QStringLiteral("themeId"), themeId ? JSONValue(*themeId) : JSONValue()));
        return User::fromJSON(changed);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qelt
