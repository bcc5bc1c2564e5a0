#pragma once
// The main window's content: a waiting indicator until the session is known, the
// sign-in, the blocked-account notice or the main interface, and above them the
// problems the services report (a database kept in memory, a dead realtime key,
// a wipe that failed, an address that was refused).

#include "Account/AuthSession.h"
#include "Session/SessionEnd.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qelt {

class AppServices;

enum class RootPage { waiting, signIn, blocked, main, startProblem };

// Which page the session shows.
RootPage rootPage(AuthSession::Status status, std::optional<SessionEnd> endNotice, bool startProblem);

class RootView final : public QWidget {
    Q_OBJECT
public:
    // Builds the main interface when the session first becomes signed in;
    // a placeholder page when none is given.
    using MainFactory = std::function<QWidget*(QWidget* parent)>;

    explicit RootView(AppServices& services, MainFactory makeMain = {}, QWidget* parent = nullptr);

    RootPage page() const { return m_page; }
    // The problems shown above the page; empty when there are none.
    QString problemText() const;

Q_SIGNALS:
    // Every new page, after it is shown.
    void pageChanged(qelt::RootPage page);

private:
    void update();
    void updateProblems();
    QWidget* buildWaiting();
    QWidget* buildSignIn();
    QWidget* buildBlocked();
    QWidget* buildStartProblem();
    void signIn();

    AppServices& m_services;
    MainFactory m_makeMain;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_startProblem = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_signInButton = nullptr;
    QLabel* m_signInError = nullptr;
    QWidget* m_pages[5] = {};
    RootPage m_page = RootPage::waiting;
};

} // namespace qelt
