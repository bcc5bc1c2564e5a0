/*
 * Builds the account's security pane and keeps it in step with one SecurityPort. The constructor
 * makes the fixed widgets, connects the port's signals and fills the pane once from the state the
 * port already holds. After that data flows one way: showEvent asks for the sessions,
 * sessionsChanged brings rebuildSessions, and isBusyChanged brings refreshBusy. The three actions
 * refuse to start while a form or dialog of their kind is up or the port is busy. rebuildSessions
 * also records which label shows which session, so that refreshSubtitles can reword the times
 * without building the rows again.
 */
#include "SecurityPages/SecurityPane.h"

#include "Account/SecurityPort.h"
#include "Account/SecurityTexts.h"
#include "Appearance/Palette.h"
#include "SecurityPages/SecurityForms.h"
#include "SecurityPages/SecurityPage.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The pane's form for a new login: one callback, the login as typed or none when cancelled.
class ChangeLoginForm final : public ChangeLoginSheet {
public:
    // Folds the sheet's two callbacks into one. Each lambda holds its own copy of done: a typed
    // login arrives as a value, a cancel as nullopt, so the caller tells them apart by the
    // optional alone.
    ChangeLoginForm(std::function<void(std::optional<QString>)> done, QString login, QWidget* parent)
        : ChangeLoginSheet(
            std::move(login), [done](QString typed) { done(std::move(typed)); }, [done] { done(std::nullopt); },
            parent)
    {
    }
};

using Parts = SecurityPageParts;

// Takes the first text that is present and not empty: the device name, then the user agent, then a
// fixed word. A session with an empty device name and the user agent "Safari" is titled "Safari",
// and one with neither still gets a readable row.
QString sessionTitle(const UserSession& session)
{
    if (session.deviceName && !session.deviceName->isEmpty())
        return *session.deviceName;
    if (session.userAgent && !session.userAgent->isEmpty())
        return *session.userAgent;
    return SecurityPane::unnamedDevice;
}

// What a screen reader says of a session's row.
QString rowName(const QString& title, const QString& subtitle)
{
    // Without the check an empty subtitle would leave a trailing comma to be read out. "Mac" with
    // "12:30" gives "Mac, 12:30", and "Mac" alone stays "Mac".
    return subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle;
}

} // namespace

SecurityPane::SecurityPane(std::shared_ptr<SecurityPort> security, QWidget* parent)
    : SecurityPageFrame(parent), m_security(std::move(security))
{
    setObjectName(QStringLiteral("securityPane"));
    // Good for the colours set while building. The handlers below ask ViewTheme::current() again,
    // since they run after the theme has changed.
    const KitColors& colors = ViewTheme::current().colors();
    // One column as wide as the pane, inset 24, the account's group 18 above the sessions.
    auto* page = new HubPage(QWIDGETSIZE_MAX, this);
    page->alignColumnLeading();
    page->setBlockSpacing(18);

    // The login and the password, each with its action.
    auto* account = new SettingsGroup(SecurityTexts::title, page->column());
    // Makes one line of the account card. The button is returned for the caller to name and
    // connect, and the value's label goes out through valueLabel, because the theme handler and
    // refreshBusy need it after the constructor has ended.
    const auto row = [&](const QString& icon, const QString& title, const QString& value, const QString& action,
                         QLabel** valueLabel) {
        auto* line = new QWidget(account->card());
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        // A plain symbol in the primary colour, not a row kit tile.
        h->addWidget(SymbolMark::atBodySize(icon, colors.primary, 22, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(Parts::label(title, KitTextStyle::body, colors.text, line));
        QLabel* shown = Parts::label(value, KitTextStyle::footnote, colors.textSecondary, line);
        texts->addWidget(shown);
        *valueLabel = shown;
        // The stretch gives the texts all the spare width, which holds the button at the trailing
        // edge.
        h->addLayout(texts, 1);
        auto* button = new QPushButton(action, line);
        h->addWidget(button);
        line->setAccessibleName(title + QStringLiteral(", ") + value);
        account->addRow(line);
        return button;
    };
    m_loginButton = row(QStringLiteral("at"), SecurityTexts::login, m_security->loginLabel(), editTitle, &m_loginValue);
    m_loginButton->setObjectName(QStringLiteral("editLogin"));
    connect(m_loginButton, &QPushButton::clicked, this, &SecurityPane::editLogin);
    account->addRow(new HubDivider(0, account->card()));
    m_passwordButton = row(QStringLiteral("lock"), SecurityTexts::password, SecurityTexts::changePasswordHint,
                           SecurityTexts::change, &m_passwordValue);
    m_passwordButton->setObjectName(QStringLiteral("editPassword"));
    connect(m_passwordButton, &QPushButton::clicked, this, &SecurityPane::editPassword);
    page->addBlock(account);
    // The group paints every label of its card in the text colour on a theme change;
    // the two values stay secondary.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // Qt calls slots in the order they were connected, so this connect has to stay below the
        // making of the group whose colouring it corrects.
        for (QLabel* value : {m_loginValue, m_passwordValue})
            setTextColor(value, ViewTheme::current().colors().textSecondary);
    });

    // The sessions, read-only, and the one action that ends them all.
    auto* block = new QWidget(page->column());
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(Parts::label(SecurityTexts::activeSessions, KitTextStyle::subheadline, colors.textSecondary,
                                   block, QFont::DemiBold));
    header->addStretch(1);
    // The colour is handed over as a function and not as a value, so it can be asked for again
    // under another theme.
    m_everywhere = Parts::everywhereButton(block, [] { return ViewTheme::current().colors().danger; });
    connect(m_everywhere, &QPushButton::clicked, this, &SecurityPane::confirmEverywhere);
    header->addWidget(m_everywhere);
    blockColumn->addLayout(header);
    // The card, padded 14 on a rounded 10, holds the list.
    auto* card = new SettingsCard(block);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    m_list = new QWidget(card);
    m_list->setObjectName(QStringLiteral("sessionList"));
    // rebuildSessions empties and refills this layout and parents its widgets to m_list, so both
    // must exist before the first call at the end of the constructor.
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    cardLayout->addWidget(m_list);
    blockColumn->addWidget(card);
    page->addBlock(block);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    m_toast = new Toast(this);

    // With this as the receiver the connections end with the pane, even if another holder of the
    // shared port keeps it alive.
    connect(m_security.get(), &SecurityPort::sessionsChanged, this, &SecurityPane::rebuildSessions);
    connect(m_security.get(), &SecurityPort::isBusyChanged, this, &SecurityPane::refreshBusy);
    // The subtitles' times are in the system's zone, which may change while the list is on screen.
    connect(&ViewTheme::current(), &ViewTheme::timeZoneChanged, this, &SecurityPane::refreshSubtitles);
    follow(*m_security);
    // Signals tell only of later changes, so the present state of the port is drawn by hand here,
    // and the busy state likewise on the next line.
    rebuildSessions();
    refreshBusy();
}

void SecurityPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the page comes on screen, not when its window is merely restored.
    if (!event->spontaneous())
        m_security->loadSessions();
}

// Works from the sessions stored beside the labels, so the port is not asked and the rows stay as
// they are. Rows without a subtitle are not in m_subtitles and need no new wording.
void SecurityPane::refreshSubtitles()
{
    const QTimeZone& zone = ViewTheme::current().timeZone();
    for (const auto& [label, session] : m_subtitles) {
        const QString subtitle = session.subtitle(zone);
        label->setText(subtitle);
        // The label's parent is the row's line widget, as rebuildSessions made it. The row's
        // spoken name contains the time too and would go on telling the old one.
        label->parentWidget()->setAccessibleName(rowName(sessionTitle(session), subtitle));
    }
}

// One flag of the port rules all three buttons, so no second action can be started from the pane
// while one is running. The login is read again on the same occasion, the only one after
// construction when its label is set.
void SecurityPane::refreshBusy()
{
    const bool busy = m_security->isBusy();
    for (QPushButton* button : {m_loginButton, m_passwordButton, m_everywhere})
        button->setEnabled(!busy);
    m_loginValue->setText(m_security->loginLabel());
}

// Throws the whole list away and builds it anew for one of three states: an error shows its
// message, no value yet shows a spinner, and a value shows a row for each session. The error is
// looked at first and wins over any value. An empty vector leaves the list blank, without a
// spinner.
void SecurityPane::rebuildSessions()
{
    // The entries hold plain pointers to labels of the rows about to be cleared. They go first, so
    // that refreshSubtitles cannot reach a label that is gone.
    m_subtitles.clear();
    Parts::clear(m_rows);
    const KitColors& colors = ViewTheme::current().colors();
    const auto& state = m_security->sessions();
    if (const auto message = state.errorMessage()) {
        QLabel* failure = Parts::label(*message, KitTextStyle::body, colors.text, m_list);
        failure->setWordWrap(true);
        m_rows->addWidget(failure);
        return;
    }
    // A local value, which keeps the references taken in the loop valid until the last row is
    // built.
    const std::optional<std::vector<UserSession>> sessions = state.value();
    if (!sessions) {
        m_rows->addWidget(new KitSpinner(16, m_list), 0, Qt::AlignCenter);
        return;
    }
    // The kit's zone, as the refresh of the times on screen reads it.
    const QTimeZone& zone = ViewTheme::current().timeZone();
    // With the ids 7, 9, 9 this makes three rows and a single divider, after the 7. back() is
    // reached only inside the loop, so an empty vector does not get there.
    for (std::size_t i = 0; i < sessions->size(); ++i) {
        const UserSession& session = (*sessions)[i];
        auto* line = new QWidget(m_list);
        line->setObjectName(QStringLiteral("sessionRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(SymbolMark::atBodySize(QStringLiteral("laptopcomputer.and.iphone"), colors.textSecondary, 24, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        const QString title = sessionTitle(session);
        QLabel* name = Parts::oneLine(title, KitTextStyle::body, colors.text, line, QFont::DemiBold);
        name->setObjectName(QStringLiteral("sessionTitle"));
        texts->addWidget(name);
        const QString subtitle = session.subtitle(zone);
        if (!subtitle.isEmpty()) {
            // No line limit: a long place and time wrap under the title.
            QLabel* below = Parts::label(subtitle, KitTextStyle::footnote, colors.textSecondary, line);
            below->setObjectName(QStringLiteral("sessionSubtitle"));
            below->setWordWrap(true);
            texts->addWidget(below);
            // The session is stored as a copy, since the local vector is gone when the time zone
            // changes.
            m_subtitles.emplace_back(below, session);
        }
        h->addLayout(texts, 1);
        line->setAccessibleName(rowName(title, subtitle));
        m_rows->addWidget(line);
        // By id, so a repeat of the last session ends the list without a line as well.
        if (session.id != sessions->back().id)
            m_rows->addWidget(new HubDivider(0, m_list));
    }
}

// Public and so callable while its button is disabled, which is why the busy flag is checked here
// again. The m_dialog test keeps a second question from opening over the first.
void SecurityPane::confirmEverywhere()
{
    if (m_dialog || m_security->isBusy())
        return;
    m_dialog = SecurityActions::signOutEverywhere(this, SecurityPage::everywhereTitle, SecurityPage::everywhereMessage,
                                                  m_security);
}

void SecurityPane::editLogin()
{
    if (m_sheet || m_security->isBusy())
        return;
    // The callback captures the shared port and not the pane, so passing on the login needs
    // nothing of this object. A cancel comes as nullopt and asks nothing of the port.
    auto* form = new ChangeLoginForm(
        [security = m_security](std::optional<QString> login) {
            if (login)
                security->changeLogin(std::move(*login));
        },
        m_security->currentLogin(), this);
    // A closed form is deleted and not reused: the next edit makes a new one, filled with the
    // login current at that time.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // QDialog::open returns at once, so m_sheet is set while the form is still on screen and can
    // hold off another.
    form->open();
    m_sheet = form;
}

// Shares m_sheet with editLogin, so the login form and the password form exclude each other, while
// the question about signing out is tracked apart in m_dialog.
void SecurityPane::editPassword()
{
    if (m_sheet || m_security->isBusy())
        return;
    m_sheet = SecurityActions::changePassword(this, m_security);
}

} // namespace qelt
