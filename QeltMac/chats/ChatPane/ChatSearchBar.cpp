/*
 * Draws the in-chat search bar and hands its input to a ChatSearchModel, keeping no search state
 * of its own. Typed text goes to the model's store, while Return, the two buttons and the two keys
 * end in the model's submit or step. Changes come back through the model's changed signal, on
 * which refresh reads the whole state again and finishes with restyle. The model must exist when
 * the bar is built; afterwards it is held weakly and may go first.
 */
#include "ChatPane/ChatSearchBar.h"

#include "ChatPane/ChatSearchModel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// Qt reads CTRL as Command on macOS, so there these are Cmd+G and Cmd+Shift+G. The tooltips are
// built from the same two values, so a changed key changes its tip too.
const QKeySequence olderKeys(Qt::CTRL | Qt::Key_G);
const QKeySequence newerKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_G);

} // namespace

QString ChatSearchBar::olderHelp()
{
    return QStringLiteral("Предыдущее совпадение (") + olderKeys.toString(QKeySequence::NativeText)
        + QStringLiteral(")");
}

QString ChatSearchBar::newerHelp()
{
    return QStringLiteral("Следующее совпадение (") + newerKeys.toString(QKeySequence::NativeText)
        + QStringLiteral(")");
}

ChatSearchBar::ChatSearchBar(ChatSearchModel* search, std::function<void()> close, QWidget* shortcutHost,
                             QWidget* parent)
    : QWidget(parent)
    , m_search(search)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("chatSearchBar"));
    auto* row = new QHBoxLayout(this);
    // The divider lies over the last point of the bottom padding.
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);

    m_field = new SearchField(search->store().placeholder(), [this] {
        if (m_search)
            m_search->submit();
    }, this);
    m_field->setText(search->store().text());
    m_field->lineEdit()->installEventFilter(this);
    // refresh writes the store's text into the field, which may signal here in turn; a text the
    // store already holds is dropped, so the two cannot answer each other in a loop.
    connect(m_field, &SearchField::textChanged, this, [this](const QString& text) {
        if (m_search && text != m_search->store().text())
            m_search->store().textChanged(text);
    });
    row->addWidget(m_field, 1);

    // The text and the spinner take turns in one slot of at least 70, at its trailing edge,
    // so that nothing beside it moves while a search runs.
    m_statusSlot = new QWidget(this);
    m_statusSlot->setMinimumWidth(70);
    auto* slot = new QHBoxLayout(m_statusSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    slot->addStretch(1);
    m_status = new QLabel(m_statusSlot);
    m_status->setObjectName(QStringLiteral("chatSearchStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slot->addWidget(m_status);
    m_spinner = new KitSpinner(13, m_statusSlot);
    m_spinner->hide();
    slot->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_statusSlot);

    m_older = new IconButton(QStringLiteral("chevron.up"), olderHelp(), 13, std::nullopt, [this] {
        if (m_search)
            m_search->step(true);
    }, this);
    m_newer = new IconButton(QStringLiteral("chevron.down"), newerHelp(), 13, std::nullopt, [this] {
        if (m_search)
            m_search->step(false);
    }, this);
    row->addWidget(m_older);
    row->addWidget(m_newer);

    // A link: its title alone, no plate.
    m_done = new TextButton(doneText, TextButtonLook::link, this);
    m_done->setObjectName(QStringLiteral("chatSearchDone"));
    // Inside a dialog an auto-default button would take Return, which here belongs to the field.
    m_done->setAutoDefault(false);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setToolTip(QStringLiteral("Закрыть поиск (Esc)"));
    m_done->setAccessibleName(m_done->toolTip());
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    row->addWidget(m_done);

    // Without a host the keys work only while the focus is inside the bar, since the context set
    // below covers the owner and its children.
    QWidget* host = shortcutHost ? shortcutHost : this;
    m_olderKey = new QShortcut(olderKeys, host);
    m_olderKey->setContext(Qt::WidgetWithChildrenShortcut);
    // The check comes before step, which would sound the alert at the end of the hits: a key
    // pressed there does nothing. The buttons get the same limits in refresh, by being disabled.
    connect(m_olderKey, &QShortcut::activated, this, [this] {
        if (m_search && m_search->canGoOlder())
            m_search->step(true);
    });
    m_newerKey = new QShortcut(newerKeys, host);
    m_newerKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_newerKey, &QShortcut::activated, this, [this] {
        if (m_search && m_search->canGoNewer())
            m_search->step(false);
    });

    connect(search, &ChatSearchModel::changed, this, &ChatSearchBar::refresh);
    connect(search, &ChatSearchModel::focusRequested, this, &ChatSearchBar::focusField);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatSearchBar::restyle);
    restyle();
    refresh();
}

// With no host given the keys are the bar's own children; deleting them here also takes them off
// its child list, so QObject's cleanup does not meet them again.
ChatSearchBar::~ChatSearchBar()
{
    // The keys live on the host, which outlives the bar.
    delete m_olderKey;
    delete m_newerKey;
}

// isHidden tells the spinner's own hide flag, so the answer holds while the bar itself is not on
// screen; isVisible would then be false in either case.
bool ChatSearchBar::spinning() const { return !m_spinner->isHidden(); }

void ChatSearchBar::refresh()
{
    if (!m_search)
        return;
    const MessageSearchPort& store = m_search->store();
    // Written only when it differs: setting a QLineEdit's text moves its cursor and drops its undo
    // history, which would disturb someone typing.
    if (m_field->text() != store.text())
        m_field->setText(store.text());
    const MessageSearchPort::Phase phase = store.phase();
    QString status;
    QString tip;
    bool failed = false;
    switch (phase.kind) {
    case MessageSearchPort::PhaseKind::failed:
        status = failedText;
        tip = store.error().value_or(QString());
        failed = true;
        break;
    case MessageSearchPort::PhaseKind::nothingFound: status = nothingFoundText; break;
    case MessageSearchPort::PhaseKind::searching: break;
    // An empty field leaves the status blank; the hint appears once there is text and the store
    // still waits for more.
    case MessageSearchPort::PhaseKind::prompt:
        if (!store.text().isEmpty())
            status = tooShortText;
        break;
    // Blank for a moment after a first search: the model picks its current hit on a later turn
    // than the store's own change, and the counter needs that hit.
    case MessageSearchPort::PhaseKind::results: status = m_search->counterText().value_or(QString()); break;
    }
    const bool spin = phase.kind == MessageSearchPort::PhaseKind::searching;
    m_spinner->setVisible(spin);
    m_status->setVisible(!spin);
    if (m_status->text() != status) {
        m_status->setText(status);
        m_status->setAccessibleName(status);
    }
    // Set on each pass, so the error text of a failed search goes away with the next phase.
    m_status->setToolTip(tip);
    // Kept on the label because restyle also runs on a theme change, without a phase at hand. It
    // has to be set before the restyle below, which picks the danger colour by it.
    m_status->setProperty("failed", failed);
    m_older->setEnabled(m_search->canGoOlder());
    m_newer->setEnabled(m_search->canGoNewer());
    restyle();
}

void ChatSearchBar::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    m_status->setFont(theme.styleFont(KitTextStyle::footnote));
    QPalette status = m_status->palette();
    status.setColor(QPalette::WindowText, m_status->property("failed").toBool() ? colors.danger : colors.textSecondary);
    m_status->setPalette(status);
    m_done->setFont(theme.styleFont(KitTextStyle::body));
    update();
}

void ChatSearchBar::focusField()
{
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void ChatSearchBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusField();
}

// Watches the inner line edit, which holds the focus and gets the keys. Returning true ends Esc
// here, even with no close handler, so neither the line edit nor a parent acts on it as well.
bool ChatSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (m_close)
                m_close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatSearchBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const KitColors& colors = ViewTheme::current().colors();
    p.fillRect(rect(), colors.surface);
    // The last pixel row, drawn over the surface: at a height of 44 it is row 43.
    p.fillRect(QRect(0, height() - 1, width(), 1), colors.divider);
}

} // namespace qelt
