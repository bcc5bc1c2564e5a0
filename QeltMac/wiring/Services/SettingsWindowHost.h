#pragma once
// The settings window: one top-level window, made when it is first asked for and
// brought forward on later asks; closing it releases it. It shows the settings
// pages, or the pending page while they are not built, under the main window's
// theme, at least 760 x 560 and first 860 x 640, titled as its heading, a frame to a
// screen reader. "Правка" → "Настройки…" (Ctrl+,) opens it; the rail's gear and "Вид" →
// "Настройки" show the same pages in the main window's settings section. Escape (when the page shown has no use for it) and
// Ctrl+W close it, and so does the sign-out; Ctrl+Q quits from it as from the main window.

#include "Account/SettingsTexts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <functional>

class QAction;
class QMenuBar;

namespace qelt {

class AuthSession;

class SettingsWindowHost final : public QObject {
    Q_OBJECT
public:
    static inline const QString& kTitle = SettingsTexts::title;
    static inline const QString commandTitle = QStringLiteral("Настройки…");
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    static constexpr QSize minimumSize{760, 560};
    static constexpr QSize idealSize{860, 640};

    explicit SettingsWindowHost(ContentFactory content = {}, QObject* parent = nullptr);
    ~SettingsWindowHost() override;

    // Shows the window, made once while it is open.
    void show();
    QWidget* window() const { return m_window; }
    // Closes the window when the account signs out: its pages are that account's.
    void closeWith(AuthSession& auth);
    // Adds "Настройки…" to the bar's "Правка" menu and its shortcut to the window.
    QAction* attach(QWidget& window, QMenuBar& bar);
    // The main window's "Выйти": the settings window holds it too, so Ctrl+Q quits from there.
    void quitWith(QAction* quit);

private:
    ContentFactory m_content;
    QPointer<QWidget> m_window;
    QPointer<QAction> m_quit;
};

} // namespace qelt
