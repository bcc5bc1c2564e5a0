#pragma once
// The server's themes behind the appearance page's colour section: loading, loaded or
// failed; and the choice of a pair, applied by the theme controller and, once the server has
// it, written into the signed-in user's record. One model per page. Main thread only.

#include "Account/User.h"
#include "Appearance/ServerTheme.h"
#include "Appearance/ThemePairs.h"

#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <optional>

namespace qelt {

class CurrentUserSource;
class ThemeAPI;
class ThemeController;

class ThemesModel final : public QObject {
    Q_OBJECT
public:
    enum class Phase { loading, loaded, failed };
    struct State {
        Phase phase = Phase::loading;
        QList<ServerTheme> themes;
        QString message;
    };

    // The API outlives the model; its remembered list, if any, shows at once.
    explicit ThemesModel(ThemeAPI& api, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    bool loadedOnce() const { return m_loadedOnce; }
    // Fetches the list; a later load's answer wins over an earlier one still on its way.
    QCoro::Task<void> load();
    // The pair applied; the not-saved words when the server did not keep it, else none.
    // The session outlives the model.
    QCoro::Task<std::optional<QString>> apply(ThemeGroup group, ThemeController& theme, CurrentUserSource& auth);
    // The user with "themeId" replaced (null without an id); none when it cannot be rewritten.
    static std::optional<User> user(const User& user, const std::optional<QString>& themeId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);

    ThemeAPI& m_api;
    State m_state;
    bool m_loadedOnce = false;
    // Moves with every load: an older one's answer is dropped.
    quint64 m_loadRevision = 0;
};

} // namespace qelt
