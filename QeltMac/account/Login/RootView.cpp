#include "Login/RootView.h"

#include "Login/LoginView.h"
#include "Login/TermsGateView.h"
#include "ViewKit/BusyPage.h"
#include "ViewKit/CentredColumn.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace qelt {

RootPage rootPage(AuthSession::Status status, std::optional<SessionEnd> endNotice, bool startProblem)
{
    if (startProblem)
        return RootPage::startProblem;
    switch (status) {
    case AuthSession::Status::unknown:
        return RootPage::waiting;
    case AuthSession::Status::authenticated:
        return RootPage::main;
    case AuthSession::Status::unauthenticated:
        return endNotice == SessionEnd::banned ? RootPage::blocked : RootPage::signIn;
    }
    return RootPage::waiting;
}

namespace {

QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> children)
{
    auto* page = new QWidget(parent);
    setCentredColumn(page, children, 420);
    return page;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The text quotes what was configured (a refused address), which is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RootView::RootView(RootViewServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("rootView"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_problems = new QLabel(this);
    // Problems may quote the system's own words.
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setWordWrap(true);
    m_problems->setContentsMargins(12, 8, 12, 8);
    m_problems->hide();
    layout->addWidget(m_problems);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // Each page is built when it is first shown. The sign-in page is the heaviest: built
    // while the keychain's read was still under way, it cost a signed-in start its
    // GUI-thread time whenever the database opened first. A page of the stack is
    // measured, in its fonts, whenever the stack is laid out, and every widget of the
    // window is walked at each render of one of them.

    AuthSession& auth = m_services.auth;
    connect(&auth, &AuthSession::statusChanged, this, &RootView::update);
    connect(&auth, &AuthSession::endNoticeChanged, this, &RootView::update);
    m_services.termsRequiredChanged(this, [this] { updateGate(); });
    // The main page belongs to one sign-in: built over the account's list once its
    // session is there, retired when the session goes.
    m_services.accountStarted(this, [this] { update(); });
    m_services.accountEnding(this, [this] { retireMain(); });
    m_services.problemsChanged(this, [this] {
        updateProblems();
        update();
    });
    updateProblems();
    update();
}

void RootView::whenPageReady(std::chrono::milliseconds longest, std::function<void()> then)
{
    // Whichever comes first; the others find the step done.
    auto* step = new QObject(this);
    auto once = [step, done = std::make_shared<bool>(false), then = std::move(then)] {
        if (std::exchange(*done, true))
            return;
        step->deleteLater();
        then();
    };
    auto check = [this, once] {
        if (m_page == RootPage::waiting)
            return;
        if (m_page == RootPage::main && !m_services.chatsLoaded())
            return;
        once();
    };
    const auto followList = [this, step, check] { m_services.followChats(step, check); };
    connect(this, &RootView::pageChanged, step, check);
    m_services.accountStarted(step, followList);
    followList();
    QTimer::singleShot(longest, step, once);
    check();
}

QWidget* RootView::pageWidget(RootPage page)
{
    QWidget*& widget = m_pages[int(page)];
    if (widget)
        return widget;
    switch (page) {
    case RootPage::waiting: widget = buildWaiting(); break;
    case RootPage::startProblem: widget = buildStartProblem(); break;
    case RootPage::signIn:
        m_login = m_services.signIn(m_stack);
        m_login->setObjectName(QStringLiteral("signInPage"));
        widget = m_login;
        break;
    case RootPage::blocked: widget = m_services.blocked(m_stack); break;
    case RootPage::main:
        widget = m_services.main(m_stack);
        widget->setObjectName(QStringLiteral("mainPage"));
        break;
    }
    if (widget)
        m_stack->addWidget(widget);
    return widget;
}

QString RootView::problemText() const
{
    return m_services.problems().join(u'\n');
}

void RootView::updateProblems()
{
    const QString text = problemText();
    m_problems->setText(text);
    m_problems->setVisible(!text.isEmpty());
    if (m_startProblem)
        m_startProblem->setText(m_services.startProblem().value_or(QString()));
}

void RootView::retireMain()
{
    QWidget* main = std::exchange(m_pages[int(RootPage::main)], nullptr);
    if (!main)
        return;
    // The gate is the page's child and goes with it.
    m_gate = nullptr;
    main->removeEventFilter(this);
    m_stack->removeWidget(main);
    main->hide();
    // Not now: the sign-out may come from the page's own input. The account's list it
    // shows is released on the same later turn, after it.
    main->deleteLater();
}

void RootView::retireSignedOutPages()
{
    // The next sign-in starts afresh: nothing of this person's sign-in is left for the next one.
    m_login = nullptr;
    for (const RootPage page : {RootPage::waiting, RootPage::signIn, RootPage::blocked}) {
        QWidget* widget = std::exchange(m_pages[int(page)], nullptr);
        if (!widget)
            continue;
        m_stack->removeWidget(widget);
        widget->hide();
        // Not now: the sign-in may have come from the page's own input.
        widget->deleteLater();
    }
}

void RootView::update()
{
    const AuthSession& auth = m_services.auth;
    RootPage page = rootPage(auth.status(), auth.endNotice(), m_services.startProblem().has_value());
    // Signed in, the main page waits for the account's session, which follows the status.
    if (page == RootPage::main && !m_services.accountOpen())
        page = RootPage::waiting;
    m_stack->setCurrentWidget(pageWidget(page));
    if (page == m_page)
        return;
    m_page = page;
    if (page == RootPage::main)
        retireSignedOutPages();
    if (page == RootPage::signIn) {
        if (PasswordLoginForm* form = m_login ? m_login->passwordForm() : nullptr)
            form->password()->clear();
    }
    updateGate();
    Q_EMIT pageChanged(page);
}

void RootView::updateGate()
{
    const bool shown = m_page == RootPage::main && m_services.accountOpen() && m_services.termsRequired();
    if (shown && !m_gate) {
        // Over the main page, following its size.
        QWidget* main = pageWidget(RootPage::main);
        m_gate = m_services.gate(main);
        m_gate->setGeometry(main->rect());
        main->installEventFilter(this);
    }
    if (!m_gate)
        return;
    m_gate->setVisible(shown);
    if (shown)
        m_gate->raise();
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_gate && watched == m_gate->parent() && event->type() == QEvent::Resize)
        m_gate->setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

QWidget* RootView::buildWaiting()
{
    // A start that knows its sign-in at once shows its first page without ever showing this one.
    auto* page = new BusyPage(m_stack);
    page->setObjectName(QStringLiteral("waitingPage"));
    return page;
}

QWidget* RootView::buildStartProblem()
{
    m_startProblem = wrapped(m_services.startProblem().value_or(QString()), m_stack);
    QWidget* page = centred(m_stack, {m_startProblem});
    page->setObjectName(QStringLiteral("startProblemPage"));
    return page;
}

} // namespace qelt
