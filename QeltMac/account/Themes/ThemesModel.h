#pragma once
// The server's themes behind the appearance page's colour section, and the choice of a
// pair, applied by the theme controller and, once the server has it, written into the
// signed-in user's record. One model per page. Main thread only.

#include "Account/User.h"
#include "SettingsViews/ThemeChoicePort.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class CurrentUserSource;
class ThemeAPI;
class ThemeController;

class ThemesModel final : public ThemeChoicePort {
    Q_OBJECT
public:
    // The API, the controller and the session outlive the model; the API's remembered
    // list, if any, shows at once.
    ThemesModel(ThemeAPI& api, ThemeController& theme, CurrentUserSource& auth, QObject* parent = nullptr);

    const State& state() const override { return m_state; }
    bool loadedOnce() const { return m_loadedOnce; }
    void requestLoad() override;
    void requestApply(const ThemeGroup& group) override;

    QCoro::Task<void> load();
    // The pair applied; the not-saved words when the server did not keep it, else none.
    QCoro::Task<std::optional<QString>> apply(ThemeGroup group);
    // The user with "themeId" replaced (null without an id); none when it cannot be rewritten.
    static std::optional<User> user(const User& user, const std::optional<QString>& themeId);

private:
    void setState(State state);

    ThemeAPI& m_api;
    ThemeController& m_theme;
    CurrentUserSource& m_auth;
    State m_state;
    bool m_loadedOnce = false;
    // Moves with every load: an older one's answer is dropped.
    quint64 m_loadRevision = 0;
};

} // namespace qelt
