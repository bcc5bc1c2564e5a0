/*
 * Shows a store's log path and last lines under a header with refresh and close buttons, with a
 * spinner in their place during a load. The constructor builds every widget once; afterwards
 * refresh() fills in the store's state and restyle() the theme's fonts and colours. Data takes one
 * direction: reload() asks the store, the store signals, and refresh() reads everything back from
 * it. The copy button bypasses the labels and takes its text from the store's snapshot.
 */
#include "CallsLog/CallDiagnosticsView.h"

#include "PaneNavigation/PaneNavigator.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QIcon>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// The excerpt's rounded box in the theme's surface colour.
class TailBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read at each paint, so the box keeps no copy that a theme change would have to
    // renew.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewTheme::current().colors().surface);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Plain format keeps Qt from guessing rich text when a log line happens to contain tags.
QLabel* wrapped(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A path and a log's lines are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// Takes over the port. No load starts here: a page that is built but not yet shown asks the store
// for nothing, and showEvent() makes the first request.
CallDiagnosticsView::CallDiagnosticsView(std::unique_ptr<CallDiagnosticsPort> port, std::function<void()> onClose,
                                         QWidget* parent)
    : QWidget(parent), m_store(std::move(port)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("callDiagnostics"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    m_title = new QLabel(CallDiagnosticsPort::title, this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), CallDiagnosticsPort::refresh, 16, std::nullopt,
                               [this] { reload(); }, this);
    header->addWidget(m_refresh);
    m_close = new QPushButton(closeTitle, this);
    // The shortcut presses the button, so Escape and a click reach onClose through the same
    // connection.
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    m_progress = new QWidget(m_body);
    auto* centred = new QVBoxLayout(m_progress);
    centred->addStretch(1);
    centred->addWidget(new KitSpinner(20, m_progress), 0, Qt::AlignHCenter);
    centred->addStretch(1);
    m_body->addWidget(m_progress);

    m_scroll = plainScrollArea(m_body);
    // With the bar permanently there, the width left for the wrapped labels does not jump between
    // a short log and a long one.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* records = new QVBoxLayout(content);
    records->setContentsMargins(16, 0, 16, 16);
    records->setSpacing(0);
    m_intro = wrapped(content);
    m_intro->setText(CallDiagnosticsPort::intro);
    records->addWidget(m_intro);
    records->addSpacing(14);
    m_fileHeading = new QLabel(fileHeading, content);
    records->addWidget(m_fileHeading);
    records->addSpacing(4);
    m_path = wrapped(content);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    records->addWidget(m_path);
    records->addSpacing(12);
    m_copy = new QPushButton(CallDiagnosticsPort::copy, content);
    // The style's own icon size is kept before restyle() replaces it. Scaling starts from this
    // number each time, so repeated theme changes do not multiply on top of each other.
    m_copyIconSide = m_copy->iconSize().width();
    connect(m_copy, &QPushButton::clicked, this, &CallDiagnosticsView::copyToClipboard);
    records->addWidget(m_copy, 0, Qt::AlignLeft);
    records->addSpacing(14);
    m_tailHeading = new QLabel(CallDiagnosticsPort::tailTitle, content);
    records->addWidget(m_tailHeading);
    records->addSpacing(6);
    m_tailBox = new TailBox(content);
    auto* inset = new QVBoxLayout(m_tailBox);
    inset->setContentsMargins(10, 10, 10, 10);
    m_tail = wrapped(m_tailBox);
    m_tail->setTextFormat(Qt::PlainText);
    m_tail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inset->addWidget(m_tail);
    records->addWidget(m_tailBox);
    records->addStretch(1);
    m_scroll->setWidget(content);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);

    m_toast = new Toast(this);
    // Keeps toastText() in step with the toast, including when the toast changes its message by
    // itself.
    connect(m_toast, &Toast::messageChanged, this,
            [this](const std::optional<QString>& message) { m_toastText = message; });

    connect(m_store.get(), &CallDiagnosticsPort::loadingChanged, this, &CallDiagnosticsView::refresh);
    connect(m_store.get(), &CallDiagnosticsPort::snapshotChanged, this, &CallDiagnosticsView::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CallDiagnosticsView::restyle);
    // Both come last because they touch nearly all the widgets made above, and refresh() also
    // picks up whatever state the store already has.
    restyle();
    refresh();
}

// Wraps the view in a plain page and returns that page; adding the view to the layout makes the
// page its parent. The navigator is looked up when the user closes, since the page is not on one
// yet while it is being built. The guarded pointer turns a close after the page's end into
// nothing.
QWidget* CallDiagnosticsView::navigatorPage(std::unique_ptr<CallDiagnosticsPort> records, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<QWidget> shown(page);
    layout->addWidget(new CallDiagnosticsView(std::move(records), [shown] {
        if (PaneNavigator* navigator = shown ? PaneNavigator::of(shown) : nullptr)
            navigator->pop();
    }));
    return page;
}

bool CallDiagnosticsView::showsProgress() const { return m_body->currentWidget() == m_progress; }

void CallDiagnosticsView::reload() { m_store->requestLoad(); }

void CallDiagnosticsView::copyToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Read from the snapshot at the moment of the click, not from the labels on screen.
    clipboard->setText(m_store->snapshot().clipboardText());
    // Set here too, so toastText() is right even if the toast does not signal a message equal to
    // its last one.
    m_toastText = CallDiagnosticsPort::copied;
    m_toast->setMessage(m_toastText);
}

void CallDiagnosticsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // exchange() returns the old flag and sets it in one step: the first show gets false and
    // loads, later shows get true and keep the records they have.
    if (!std::exchange(m_started, true))
        reload();
}

// Runs for either store signal and rereads everything, so the order in which loading and snapshot
// changes arrive does not matter.
void CallDiagnosticsView::refresh()
{
    const bool loading = m_store->loading();
    m_body->setCurrentWidget(loading ? m_progress : static_cast<QWidget*>(m_scroll));
    m_path->setText(m_store->pathText());
    m_tail->setText(m_store->tailText());
    // Copying is barred during a load, when the snapshot may be about to be replaced.
    m_copy->setEnabled(!loading && m_store->snapshot().canCopy());
    // A reload starts again at the top.
    if (!loading)
        m_scroll->verticalScrollBar()->setValue(0);
}

void CallDiagnosticsView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    m_title->setFont(theme.styleFont(KitTextStyle::title3, QFont::DemiBold));
    setTextColor(m_title, colors.text);
    m_intro->setFont(theme.sizeFont(13));
    setTextColor(m_intro, colors.textSecondary);
    for (QLabel* heading : {m_fileHeading, m_tailHeading}) {
        heading->setFont(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
        setTextColor(heading, colors.text);
    }
    m_path->setFont(theme.sizeFont(12));
    setTextColor(m_path, colors.text);
    QFont mono = theme.sizeFont(11);
    mono.setFamily(QStringLiteral("monospace"));
    // The hint guides Qt to a fixed-width font where no family has the name above.
    mono.setStyleHint(QFont::Monospace);
    m_tail->setFont(mono);
    setTextColor(m_tail, colors.text);
    // A 14 pt symbol on its box rounded up to whole pixels, which the button's icon size
    // shrinks; both grow with the text scale, as the button's title does.
    const double scale = theme.textScale();
    m_copy->setIcon(KitIcons::drawnIcon(QStringLiteral("doc.on.doc"), 14 * scale, QSizeF(17 * scale, 17 * scale),
                                        colors.text));
    // With a base side of 16 and a text scale of 1.25 the icon side becomes 20.
    const int side = int(std::lround(m_copyIconSide * scale));
    m_copy->setIconSize(QSize(side, side));
    fillWithBackground(*this);
}

} // namespace qelt
