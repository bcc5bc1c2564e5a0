/*
 * Shows the chat list with its header, archive view, menus, dialogs and loading, failure and empty
 * pages, and keeps the window's visible chat order in step with the rows. A list change that names
 * its chats goes through applyChange, which edits single rows; other changes, and those that do
 * not fit, go through recompute, which takes the whole list. The single-row path rests on
 * m_tracks, the sort keys under which the rows stand, and on m_chatRows, the count of chat rows.
 * Both are set by recompute and must follow each row edit. Clicks and menu choices end in the
 * window state, the channels or the action runner.
 */
#include "ChatListPane/ChatListPane.h"

#include "Chats/ChatKind.h"
#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatRowDelegate.h"
#include "MainState/MainState.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

// MARK: - Window-wide state

ChatListPaneState::ChatListPaneState(MainState& state, QObject* parent) : QObject(parent)
{
    // The archive request is a toggle: sent while the archive shows, it leads back to the chats.
    connect(&state, &MainState::requested, this, [this](MainState::Request request) {
        if (request == MainState::Request::archive)
            setInArchive(!m_inArchive);
    });
    // Closing a chat leaves the last id in place, so the pane can still put the keyboard on that
    // row when it takes the focus later.
    connect(&state, &MainState::openChatChanged, this, [this, &state] {
        if (state.openChat())
            m_lastOpenChat = state.openChat()->chatId;
    });
}

void ChatListPaneState::setInArchive(bool inArchive)
{
    // Setting the same value emits nothing, so a repeated choice of the archive does not make the
    // pane take its rows again.
    if (m_inArchive == inArchive)
        return;
    // Stored before the signal: recompute, which listens to it, reads the value back from here
    // rather than from the argument.
    m_inArchive = inArchive;
    Q_EMIT inArchiveChanged(inArchive);
}

// MARK: - Confirmation

ListConfirmDialog::ListConfirmDialog(const QString& title, const QString& text, const QString& button, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("listConfirmDialog"));
    setWindowTitle(title);
    // The dialog deletes itself once closed, so its owner has to drop its pointer when the
    // finished signal comes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    // Plain text, so that markup characters in a title are shown as typed and not read as rich
    // text.
    heading->setTextFormat(Qt::PlainText);
    followTextStyle(heading, KitTextStyle::headline);
    heading->setWordWrap(true);
    column->addWidget(heading);
    // Without a text no label is made, so the column spends no spacing on it; the question about
    // leaving a channel comes this way.
    if (!text.isEmpty()) {
        auto* message = new QLabel(text, this);
        message->setObjectName(QStringLiteral("confirmText"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        column->addWidget(message);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_destructive = new TextButton(button, TextButtonLook::destructive, this);
    m_destructive->setObjectName(QStringLiteral("confirmDestructive"));
    m_cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    m_cancel->setObjectName(QStringLiteral("confirmCancel"));
    buttons->addWidget(m_destructive);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    // Both buttons end in the finished signal, Accepted for the destructive one and Rejected for
    // the other; the pane acts on Accepted alone.
    connect(m_destructive, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The keys start on the safe choice: Return or Space at once deletes nothing; the
    // destructive button takes them (autoDefault) only once Tab brings the focus to it.
    m_cancel->setDefault(true);
    m_cancel->setFocus();
    // Of a fixed size: a question has nothing to grow into, and a window manager draws no
    // resize handle along the bottom of a window that cannot be resized.
    const int width = std::max(340, sizeHint().width());
    // The message wraps, so its height depends on the width and is asked for at the final one.
    // With a hint 290 wide the dialog becomes 340 wide and takes the height its lines need at 340,
    // not at 290.
    setFixedSize(width, column->hasHeightForWidth() ? column->totalHeightForWidth(width) : sizeHint().height());
}

// MARK: - Pane

namespace {

// In the theme's colour of that field, that of a theme switched later too.
QLabel* makeLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight,
                  QColor KitColors::*color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    followTextStyle(label, style, weight);
    // The colour is passed as a pointer to a member of KitColors, not as a value, so the label can
    // look the field up again in another theme.
    setTextColor(label, color);
    return label;
}

} // namespace

// The pieces are built before a signal is connected, and recompute runs last, because it touches
// both headers, the list, the model and the stack. The list, channels and state of the context may
// each be null; the pane then runs without that source.
ChatListPane::ChatListPane(const ChatListContext& context, ChatListPaneState& paneState, QWidget* parent)
    : QWidget(parent), m_context(context), m_paneState(paneState)
{
    setObjectName(QStringLiteral("chatListPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(m_header);
    auto* rule = new QWidget(this);
    rule->setObjectName(QStringLiteral("chatListRule"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ViewTheme::current().colors().divider);
    rule->setPalette(rulePalette);
    m_rule = rule;
    column->addWidget(rule);
    buildContent();
    column->addWidget(m_stack, 1);

    // Changes to the set or order of rows lead to chatsChanged or recompute, while typing alters
    // only how rows look and goes straight to the model's touchAll, which leaves the rows where
    // they are.
    if (m_context.list) {
        connect(m_context.list, &ChatListSource::chatsChanged, this, &ChatListPane::chatsChanged);
        connect(m_context.list, &ChatListSource::liveRowComing, this, &ChatListPane::prepareLiveRow);
        connect(m_context.list, &ChatListSource::chatChanging, this, &ChatListPane::chatChanging);
        // The row's worker wakes while the frame is read, not after the row is handed to it.
        connect(m_context.list, &ChatListSource::messageComing, this, [this] {
            if (m_list->isVisible() && !m_paneState.inArchive())
                m_delegate->expectRow();
        });
        // Favourites decide which rows a filter lists, and a list change does not name the chats
        // concerned, so the whole list is taken again.
        connect(m_context.list, &ChatListSource::favoritesChanged, this, &ChatListPane::recompute);
        connect(m_context.list, &ChatListSource::typingChanged, m_model, &ChatListModel::touchAll);
    }
    if (m_context.channels) {
        connect(m_context.channels, &ChatListChannels::mineChanged, this, &ChatListPane::recompute);
        connect(m_context.channels, &ChatListChannels::rowsInFlightChanged, m_model, &ChatListModel::touchAll);
    }
    if (m_context.state) {
        connect(m_context.state, &MainState::chatFilterChanged, this, &ChatListPane::recompute);
        // Another chat or channel being open changes no row's content or place, only the selection
        // and the painted look, so no rows are recomputed.
        connect(m_context.state, &MainState::openChatChanged, this, &ChatListPane::markOpenRow);
        connect(m_context.state, &MainState::openChannelIDChanged, this, &ChatListPane::markOpenRow);
    }
    connect(&m_paneState, &ChatListPaneState::inArchiveChanged, this, &ChatListPane::recompute);
    restyleList();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        restyleHeader();
        restyleList();
        // The remembered place is keyed by row, counts, scroll position and viewport size, none of
        // which has to change with the theme. It is dropped by hand, or a rectangle measured under
        // the old theme could be used.
        m_comingRowPlace = {};
        m_list->doItemsLayout();
        update();
    });

    // The day stamps ("Вчера", the weekday words) change at midnight, not with the rows.
    m_orderTimer.setSingleShot(true);
    // At an interval of 0 the timer fires once control is back in the event loop, so the window's
    // order is brought up to date after the rows were handled. Code that needs it sooner calls
    // flushChatOrder itself.
    m_orderTimer.setInterval(0);
    connect(&m_orderTimer, &QTimer::timeout, this, &ChatListPane::flushChatOrder);
    // The state keeps this function and may outlive the pane, hence the guarded pointer: after the
    // pane is gone the function answers with no route instead of reaching into a destroyed object.
    if (m_context.state)
        m_context.state->visibleChatRoute = [pane = QPointer<ChatListPane>(this)](const QString& chatId) {
            return pane ? pane->shownRoute(chatId) : std::optional<ChatRoute>();
        };
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &ChatListPane::dayChanged);
    armMidnight();
    recompute();
}

// Order edits still waiting for the timer are written now, since the window's order stays in use
// without the pane.
ChatListPane::~ChatListPane()
{
    flushChatOrder();
    // The dialogs are children, destroyed by the base class after this body, when the pane's own
    // members are gone. A finished signal at that point must not reach the handlers, which read
    // those members.
    if (m_confirmDialog)
        m_confirmDialog->disconnect(this);
    if (m_leaveDialog)
        m_leaveDialog->disconnect(this);
}

// The rows themselves stay as they are; a repaint is enough for the delegate to write the stamps
// for the new day. The timer is single-shot, so it has to be armed again here.
void ChatListPane::dayChanged()
{
    m_list->viewport()->update();
    armMidnight();
}

void ChatListPane::armMidnight()
{
    // The timer takes its milliseconds as an int, so the 64-bit wait is capped before the cast. At
    // 23:30 in the context's zone the wait is 30 minutes, or 1800000 ms.
    m_midnight.start(int(std::min<qint64>(ChatListRules::msUntilNextMidnight(m_context.now(), m_context.zone),
                                          std::numeric_limits<int>::max())));
}

void ChatListPane::buildHeader()
{
    const KitColors& colors = ViewTheme::current().colors();
    // Both headers in one column, the one not shown hidden: a stacked widget would take the
    // height of the taller page, and capped at its preferred height it left the archive
    // hint of a narrow list without the lines it wraps to.
    m_header = new QWidget(this);
    auto* headers = new QVBoxLayout(m_header);
    headers->setContentsMargins(0, 0, 0, 0);
    headers->setSpacing(0);

    m_mainHeader = new QWidget(m_header);
    m_mainHeader->setObjectName(QStringLiteral("chatListHeader"));
    m_mainHeader->setFixedHeight(52);
    auto* row = new QHBoxLayout(m_mainHeader);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    // Made as a KitToolButton for its menu arrow and then held through m_title, which the rest of
    // the pane uses for text, palette and menu.
    auto* title = new KitToolButton(m_mainHeader);
    title->setMenuArrow(true);
    m_title = title;
    m_title->setObjectName(QStringLiteral("chatListTitle"));
    m_title->setText(QStringLiteral("Чаты"));
    m_title->setPopupMode(QToolButton::InstantPopup);
    followTextStyle(m_title, KitTextStyle::title2, QFont::Bold);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::ButtonText, colors.text);
    m_title->setPalette(titlePalette);
    m_titleMenu = new QMenu(m_title);
    m_title->setMenu(m_titleMenu);
    // The menu is filled again each time it is about to open, because its entries come from the
    // chats of that moment; no signal has to keep it current in between.
    connect(m_titleMenu, &QMenu::aboutToShow, this, &ChatListPane::fillTitleMenu);
    fillTitleMenu();
    // The connection status line takes the title's place while it has something to say.
    m_netTitle = new NetTitle(KitTextStyle::title2, QFont::Bold, m_title, m_mainHeader);
    row->addWidget(m_netTitle);
    row->addStretch(1);
    m_search = new IconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Поиск (Ctrl+F)"), 15, std::nullopt,
                              [this] {
                                  if (m_context.state)
                                      m_context.state->send(MainState::Request::focusSearch);
                              },
                              m_mainHeader);
    m_search->setObjectName(QStringLiteral("chatListSearch"));
    row->addWidget(m_search);
    m_newChat = new IconButton(QStringLiteral("square.and.pencil"), QStringLiteral("Новый чат (Ctrl+N)"), 15,
                               std::nullopt,
                               [this] {
                                   if (m_context.state)
                                       m_context.state->send(MainState::Request::newChat);
                               },
                               m_mainHeader);
    m_newChat->setObjectName(QStringLiteral("chatListNewChat"));
    row->addWidget(m_newChat);
    m_more = new KitToolButton(m_mainHeader);
    m_more->setObjectName(QStringLiteral("chatListMore"));
    m_more->setToolTip(QStringLiteral("Ещё"));
    m_more->setAccessibleName(QStringLiteral("Ещё"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setFixedSize(30, 30);
    m_more->setIcon(moreIcon());
    m_more->setIconSize(QSize(30, 30));
    m_moreMenu = new QMenu(m_more);
    m_more->setMenu(m_moreMenu);
    // Refilled on opening like the title's menu, so entries that depend on the chats are enabled
    // or not by the current list.
    connect(m_moreMenu, &QMenu::aboutToShow, this, &ChatListPane::fillMoreMenu);
    fillMoreMenu();
    row->addWidget(m_more);
    headers->addWidget(m_mainHeader);
    // Drawn on the icons' worker while the list is made: the header's first paint finds them.
    // (The more button's icon is drawn at the size its style gives it, known only then.)
    KitIcons::drawAhead({m_search->iconAhead(), m_newChat->iconAhead()});

    m_archiveHeader = new QWidget(m_header);
    m_archiveHeader->setObjectName(QStringLiteral("archiveHeader"));
    auto* block = new QVBoxLayout(m_archiveHeader);
    block->setContentsMargins(10, 10, 10, 8);
    block->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // Going back only changes the shared pane state; the headers and the rows follow through its
    // signal, the same way as for the keyboard request.
    m_back = new IconButton(QStringLiteral("chevron.left"), QStringLiteral("К чатам (Ctrl+E)"), 14, std::nullopt,
                            [this] { m_paneState.setInArchive(false); }, m_archiveHeader);
    m_back->setObjectName(QStringLiteral("archiveBack"));
    top->addWidget(m_back);
    top->addWidget(makeLabel(QStringLiteral("В архиве"), KitTextStyle::title2, QFont::Bold, &KitColors::text, m_archiveHeader));
    top->addStretch(1);
    block->addLayout(top);
    QLabel* hint = makeLabel(kArchiveHint, KitTextStyle::footnote, std::nullopt, &KitColors::textSecondary, m_archiveHeader);
    hint->setObjectName(QStringLiteral("archiveHint"));
    // The hint wraps, so the archive header has no fixed height, unlike the main one: a narrow
    // pane needs more lines for it.
    hint->setWordWrap(true);
    block->addWidget(hint);
    headers->addWidget(m_archiveHeader);
}

void ChatListPane::buildContent()
{
    m_stack = new QStackedWidget(this);

    m_loading = new QWidget(m_stack);
    m_loading->setObjectName(QStringLiteral("chatListLoading"));
    auto* loadColumn = new QVBoxLayout(m_loading);
    loadColumn->addStretch(1);
    loadColumn->addWidget(new KitSpinner(20, m_loading), 0, Qt::AlignHCenter);
    loadColumn->addStretch(1);
    m_stack->addWidget(m_loading);

    // Held as a plain list view but created as a ChatRowList. The static casts to ChatRowList
    // elsewhere in the pane rely on this, so another view class here would break them.
    m_list = new ChatRowList(m_stack);
    m_list->setObjectName(QStringLiteral("chatListView"));
    ChatRowDelegate::prepareView(m_list);
    // After the list's own accessible element is set up, which a name change could make first.
    m_list->setAccessibleName(QStringLiteral("Чаты"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setContentsMargins(0, 4, 0, 4);
    m_model = new ChatListModel(this);
    m_delegate = new ChatRowDelegate(m_context, this);
    // The model knows nothing of how a row is drawn, so the text for screen readers comes from the
    // delegate. The function refers to the pane, which is the parent of both.
    m_model->accessibleText = [this](const ChatListRow& row) { return m_delegate->accessibleText(row); };
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // One-to-one chats' avatars glow while the peer is online.
    m_delegate->setDecorations(ChatRowDelegate::decorations(*m_list));
    // A photo that arrives late changes no row data, so the model stays silent and the viewport is
    // repainted as a whole.
    connect(m_delegate, &ChatRowDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    // The list's own click signal and the view's activated signal both end in activateRow, which
    // ignores an index without a row.
    connect(static_cast<ChatRowList*>(m_list), &ChatRowList::rowClicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The point is in viewport coordinates, as indexAt expects. A press below the last row
        // gives an invalid index and opens no menu.
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            openRowMenu(index.row(), at);
    });
    m_stack->addWidget(m_list);
}

QIcon ChatListPane::moreIcon()
{
    // The symbol is text of 15 points, so it grows with the text scale inside its fixed frame.
    const ViewTheme& theme = ViewTheme::current();
    return KitIcons::drawnIcon(QStringLiteral("ellipsis"), 15 * theme.textScale(), QSizeF(30, 30), theme.colors().text);
}

void ChatListPane::restyleHeader()
{
    // Made in the theme of their day: a switch to dark at the scheduled hour left the
    // title and the "more" button dark on dark.
    const KitColors& colors = ViewTheme::current().colors();
    // These palettes hold plain colours copied when they were set, so they are read, changed and
    // set again by hand. Labels from makeLabel need no such step.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::ButtonText, colors.text);
    m_title->setPalette(titlePalette);
    m_more->setIcon(moreIcon());
    QPalette rulePalette = m_rule->palette();
    rulePalette.setColor(QPalette::Window, colors.divider);
    m_rule->setPalette(rulePalette);
}

void ChatListPane::restyleList()
{
    // The rows lie on the pane's background, and a render of the list alone fills its
    // viewport with the same: the delegate's worker draws their texts over it.
    const QColor background = ViewTheme::current().colors().background;
    QPalette palette = m_list->viewport()->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    m_list->viewport()->setPalette(palette);
    // A backdrop is given only when the background is fully opaque (alpha 255). With a translucent
    // one the delegate gets none, as the colour under the text would then depend on what lies
    // below.
    m_delegate->setBackdrop(background.alpha() == 255 ? std::optional<QColor>(background) : std::nullopt);
}

// Focus is passed on to the list, with the last open chat as the current row, so arrow keys start
// from there. When that chat is not among the rows, indexOf gives -1 and the list keeps its
// current row.
void ChatListPane::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_paneState.lastOpenChat()) {
        const int row = int(m_model->rowIds().indexOf(QStringLiteral("chat:") + *m_paneState.lastOpenChat()));
        if (row >= 0)
            m_list->setCurrentIndex(m_model->index(row, 0));
    }
    m_list->setFocus(event->reason());
}

// The failure and empty pages are made when first shown: a list that loads needs
// neither, and a stacked page is measured, in its fonts, while the pane is laid out.
QWidget* ChatListPane::failurePage()
{
    // Built once and kept: later calls return the same page, so the retry button is connected only
    // once.
    if (m_failure)
        return m_failure;
    m_failure = new QWidget(m_stack);
    m_failure->setObjectName(QStringLiteral("chatListFailure"));
    auto* failColumn = new QVBoxLayout(m_failure);
    failColumn->addStretch(1);
    QLabel* failText = makeLabel(kLoadFailed, KitTextStyle::body, std::nullopt, &KitColors::text, m_failure);
    failText->setAlignment(Qt::AlignCenter);
    failText->setWordWrap(true);
    failColumn->addWidget(failText);
    m_retry = new TextButton(QStringLiteral("Повторить"), TextButtonLook::secondary, m_failure);
    m_retry->setObjectName(QStringLiteral("chatListRetry"));
    connect(m_retry, &QPushButton::clicked, this, &ChatListPane::retry);
    failColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failColumn->addStretch(1);
    m_stack->addWidget(m_failure);
    return m_failure;
}

QWidget* ChatListPane::emptyPage()
{
    if (m_empty)
        return m_empty;
    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("chatListEmpty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    // The label starts empty; updateContent writes the notice each time the page is shown, since
    // it differs between the archive and the filters.
    m_emptyText = makeLabel(QString(), KitTextStyle::body, std::nullopt, &KitColors::textSecondary, m_empty);
    m_emptyText->setObjectName(QStringLiteral("chatListEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyColumn->addWidget(m_emptyText);
    m_emptyNewChat = new TextButton(QStringLiteral("Новый чат"), TextButtonLook::secondary, m_empty);
    m_emptyNewChat->setObjectName(QStringLiteral("chatListEmptyNewChat"));
    connect(m_emptyNewChat, &QPushButton::clicked, this, [this] {
        if (m_context.state)
            m_context.state->send(MainState::Request::newChat);
    });
    emptyColumn->addWidget(m_emptyNewChat, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);
    return m_empty;
}

void ChatListPane::paintEvent(QPaintEvent*)
{
    // The whole pane is filled with the current theme's background at each paint, so a theme
    // change needs only an update of the pane.
    QPainter(this).fillRect(rect(), ViewTheme::current().colors().background);
}

void ChatListPane::chatsChanged()
{
    // A published list ends a failed load, and so does a list forgotten (a sign-out):
    // the next sign-in's load shows its progress, not the old failure.
    m_loadFailed = false;
    // The counter marks the moment a list was forgotten. A load started before it compares its own
    // copy of the number and drops its result, so one sign-in's failure is not shown under the
    // next.
    if (m_context.list && !m_context.list->chats())
        ++m_listResets;
    // applyChange answers false when it cannot vouch for the rows, possibly after some were
    // already edited, so the whole list has to be taken right after.
    if (!m_context.list || !applyChange(m_context.list->chatsChange()))
        recompute();
}

// Called while the summary still has its old content. The row that borrows it must take its copy
// now, or it would change under the model without a signal and could no longer be found by its old
// keys.
void ChatListPane::chatChanging(const ChatSummary& chat)
{
    // Found by its sort keys where the tracks hold it; the rows are walked otherwise.
    if (m_tracksValid) {
        const auto track = m_tracks.constFind(chat.id);
        // A chat tracked as not listed has no row, so nothing can be borrowing its summary.
        if (track != m_tracks.cend() && !track->listed)
            return;
        const int at = track == m_tracks.cend() ? -1 : m_model->findRow(trackedKey(chat.id, *track), firstChatRow());
        if (at >= 0 && m_model->ownChat(chat, at))
            return;
    }
    m_model->ownChat(chat);
}

// Points the rows a change did not name at the new list, so that the old one is no longer held by
// them. It needs the tracks to be up to date already, since rows are found by those keys.
void ChatListPane::lendUnchangedRows(const std::vector<ChatSummary>& chats, const std::shared_ptr<const void>& keeper)
{
    // Two shared pointers have the same owner when neither orders before the other. The rows then
    // already borrow from this list and there is nothing to do; an empty keeper means there is
    // nothing to borrow from.
    if (!keeper || !(m_lentFrom.owner_before(keeper) || keeper.owner_before(m_lentFrom)))
        return;
    m_lentFrom = keeper;
    for (const ChatSummary& chat : chats) {
        const auto track = m_tracks.constFind(chat.id);
        if (track == m_tracks.cend() || !track->listed)
            continue;
        if (const int at = m_model->findRow(trackedKey(chat.id, *track), firstChatRow()); at >= 0)
            m_model->lendChat(at, chat, keeper);
    }
}

// Records, per chat, what the rows show of it and the keys it is sorted by, and counts the
// archived chats for the archive entry. Only a full pass sets m_tracksValid, so after an early
// return the next change is taken as a whole list.
void ChatListPane::track(const std::optional<std::vector<ChatSummary>>& chats)
{
    m_tracks.clear();
    m_archived = m_archivedUnread = 0;
    m_tracksValid = false;
    // Single-row edits are supported for the main list alone. In the archive, without a list or
    // without a state the tracks stay invalid, and applyChange declines.
    if (!chats || m_paneState.inArchive() || !m_context.state)
        return;
    const ChatFilter filter = m_context.state->chatFilter();
    static const QSet<QString> noFavorites;
    const QSet<QString>& favorites = m_context.list ? m_context.list->favorites() : noFavorites;
    m_tracks.reserve(qsizetype(chats->size()));
    for (const ChatSummary& chat : *chats) {
        ChatTrack t;
        const bool personal = ChatKind::isPersonal(chat);
        // Only personal chats count as archived here; the flag on another kind of chat does not
        // feed the archive entry. applyChange applies the same test, and the two must stay alike
        // or the counts drift.
        t.archived = personal && chat.archived;
        t.unread = chat.hasUnread();
        t.listed = ChatListRules::listsChat(chat, filter, favorites);
        t.pinned = chat.pinned();
        // Taken from the same conversion that makes the row's reference, so the tracked time is
        // exactly the key the row was sorted by.
        t.time = ChatListRowRef::ofChat(chat).timeKey;
        if (m_tracks.contains(chat.id))
            return; // an id twice: only the whole list can show that
        m_tracks.insert(chat.id, t);
        m_archived += t.archived ? 1 : 0;
        m_archivedUnread += t.archived && t.unread ? 1 : 0;
    }
    m_tracksValid = true;
}

// Turns a row of the model into an index in the window's order, which holds chats only. With the
// rows archive, A, channel, B, row 3 has two other rows before it and gives 1. A row equal to the
// row count is allowed and gives the place after the last chat.
int ChatListPane::chatIndexAt(int row) const
{
    int others = 0;
    for (int i = 0; i < row; ++i)
        others += m_model->row(i)->kind == ChatListRow::Kind::chat ? 0 : 1;
    return row - others;
}

// Counts the non-chat rows a move passed, negative for a move upwards. With archive, A, channel,
// B, C, moving C from 4 to 1 gives archive, C, A, channel, B; rows 2 to 4 hold one channel, so the
// result is -1. Call it after the move, because it reads the rows in their new order.
int ChatListPane::nonChatsBetween(int from, int to) const
{
    // The rows a row moved over, once moved: they kept their kinds.
    int others = 0;
    const int low = std::min(from, to);
    const int high = std::max(from, to);
    for (int i = low; i <= high; ++i)
        if (i != to)
            others += m_model->row(i)->kind == ChatListRow::Kind::chat ? 0 : 1;
    return to > from ? others : -others;
}

// Replays the recorded edits on the window's order. Each index is meant for the order as the edits
// before it left it, so they must run in sequence. Whenever the order or a row is not as expected,
// the order is rebuilt from the rows, which already hold the final state.
void ChatListPane::flushChatOrder()
{
    if (m_orderEdits.empty() || !m_context.state)
        return;
    m_orderTimer.stop();
    // The edits are taken out of the member first, so the early returns below cannot leave them to
    // be replayed a second time.
    std::vector<OrderEdit> edits = std::move(m_orderEdits);
    m_orderEdits.clear();
    std::vector<QString>& order = m_context.state->visibleChatOrder;
    // m_orderEditsFrom is the length the order had when the edits were recorded; another length
    // means their indices no longer apply.
    if (qsizetype(order.size()) != m_orderEditsFrom) {
        refillVisibleOrder(order); // written by someone else meanwhile (a sign-out)
        return;
    }
    // The summary the chat's row holds now.
    const auto shown = [this](const QString& id) -> const ChatSummary* {
        const auto track = m_tracks.constFind(id);
        const int at = track == m_tracks.cend() ? -1 : m_model->findRow(trackedKey(id, *track), firstChatRow());
        return at < 0 ? nullptr : &*m_model->row(at)->chat;
    };
    for (const OrderEdit& e : edits) {
        const ChatSummary* chat = nullptr;
        // An erase carries no id and needs no row. For the other kinds the chat must still have a
        // row, since its id is read from there.
        if (e.kind != OrderEdit::Kind::erase && !(chat = shown(e.chatId))) {
            refillVisibleOrder(order);
            return;
        }
        switch (e.kind) {
        case OrderEdit::Kind::erase: order.erase(order.begin() + e.at); break;
        case OrderEdit::Kind::insert: order.insert(order.begin() + e.at, chat->id); break;
        case OrderEdit::Kind::move:
            // Shifts the ids between the two places by one and writes the moved id into the gap.
            // For A, B, C with a move from 2 to 0, A and B go one to the right and C lands at 0.
            // The backward variant is needed there because source and target overlap; a move down
            // shifts the other way.
            if (e.to < e.at)
                std::move_backward(order.begin() + e.to, order.begin() + e.at, order.begin() + e.at + 1);
            else if (e.to > e.at)
                std::move(order.begin() + e.at + 1, order.begin() + e.to + 1, order.begin() + e.at);
            order[size_t(e.to)] = chat->id;
            break;
        }
    }
}

// Brings the archive entry in line with the counts: replaced when it stays, inserted at row 0 when
// the first archived chat appears, removed when the last one goes or a filter is on. It relies on
// a state being there and on counts kept by track and applyChange.
void ChatListPane::syncArchiveEntry()
{
    const bool shows = m_context.state->chatFilter() == ChatFilter::all && m_archived > 0;
    const ChatListRow* first = m_model->row(0);
    const bool showing = first && first->kind == ChatListRow::Kind::archive;
    if (shows && showing)
        m_model->replaceRow(0, ChatListRow::archiveEntry(m_archived, m_archivedUnread));
    else if (shows)
        m_model->insertRowAt(0, ChatListRow::archiveEntry(m_archived, m_archivedUnread));
    else if (showing)
        m_model->removeRowAt(0);
}

// The reference holds a pointer to the id it is given, not a copy, so the string must outlive the
// result. It is meant for an immediate lookup with the keys a row was placed by.
ChatListRowRef ChatListPane::trackedKey(const QString& id, const ChatTrack& track)
{
    ChatListRowRef ref;
    ref.kind = ChatListRow::Kind::chat;
    ref.idRef = &id;
    ref.pinnedKey = track.pinned;
    ref.timeKey = track.time;
    return ref;
}

// The archive entry can stand only at row 0 and follows no sort order, so searches by key start
// behind it. On an empty list row 0 is null and the answer is 0.
int ChatListPane::firstChatRow() const
{
    const ChatListRow* first = m_model->row(0);
    return first && first->kind == ChatListRow::Kind::archive ? 1 : 0;
}

// Lets the delegate draw a row ahead for a chat about to change, at the place it will move to.
// Nothing in the model or the tracks changes here, so leaving early at any check costs only the
// head start.
void ChatListPane::prepareLiveRow(const ChatSummary& chat)
{
    if (!m_list->isVisible() || !m_tracksValid || m_paneState.inArchive() || !m_context.state || !m_context.list)
        return;
    const auto found = m_tracks.constFind(chat.id);
    // The chat has to be listed both before and after the change; a row that appears or disappears
    // is no move, and is left to applyChange.
    if (found == m_tracks.cend() || !found->listed
        || !ChatListRules::listsChat(chat, m_context.state->chatFilter(), m_context.list->favorites()))
        return;
    // Found by the old keys, under which the row still stands, while the target below is computed
    // from the new summary.
    const int from = m_model->findRow(trackedKey(chat.id, *found), firstChatRow());
    if (from < 0)
        return;
    // Where it will stand once moved, as applyChange places it: the rows are all alike.
    const int to = m_model->moveTarget(from, ChatListRowRef::ofChat(chat), firstChatRow());
    const QRect rect = comingRowRect(to);
    // A target scrolled out of view will not be painted next, so no drawing is spent on it.
    if (!rect.intersects(m_list->viewport()->rect()))
        return;
    // The ratio the list was last painted at is preferred, so the prepared picture matches that
    // paint; before the first paint the viewport's own ratio has to do.
    const std::optional<qreal> dpr = static_cast<const ChatRowList*>(m_list)->paintedPixelRatio();
    m_delegate->prepareRow(chat, rect, dpr ? *dpr : m_list->viewport()->devicePixelRatioF());
}

// Remembers the last answer, as messages in a row often bring a chat to the same place. The key
// covers what moves a row on screen: the row, the row count, the archive entry, the scroll
// position and the viewport size.
QRect ChatListPane::comingRowRect(int row)
{
    ComingRowPlace place{row, m_model->rowCount(), firstChatRow(), m_list->verticalScrollBar()->value(),
                         m_list->viewport()->size(), {}};
    // A place that no longer holds costs only the drawing: a paint takes it at its width alone.
    if (place == m_comingRowPlace)
        return m_comingRowPlace.rect;
    place.rect = m_list->visualRect(m_model->index(row));
    m_comingRowPlace = place;
    return place.rect;
}

// Applies a change that names its chats, one row at a time: removals first, then the inserted and
// changed chats. Before the first edit each named id is checked against the tracks. On false the
// caller must run recompute, as rows and counts may be half updated. Row, track, archive counts,
// m_chatRows and order edit have to change together for each chat.
bool ChatListPane::applyChange(const ChatListChange& change)
{
    const auto& chats = m_context.list->chats();
    if (change.whole || !m_tracksValid || !chats || m_paneState.inArchive() || !m_context.state)
        return false;
    const std::shared_ptr<const void> keeper = m_context.list->chatsKeeper();
    // Edits of the previous change are written before new ones are recorded, because the new
    // indices start from the order as it stands after them.
    flushChatOrder();
    // Another length means that someone else wrote the order, so edits by index would hit the
    // wrong chats.
    if (qsizetype(m_context.state->visibleChatOrder.size()) != m_chatRows)
        return false;
    m_orderEditsFrom = m_chatRows;
    auto edit = [this](OrderEdit::Kind kind, int at, int to, const ChatSummary* chat) {
        m_orderEdits.push_back({kind, at, to, chat ? chat->id : QString()});
    };
    const ChatFilter filter = m_context.state->chatFilter();
    const QSet<QString>& favorites = m_context.list->favorites();
    // Every id the change names must agree with what the rows hold before anything moves.
    for (const QString& id : change.removed)
        if (!m_tracks.contains(id))
            return false;
    // A chat said to be new must not be tracked yet, and its index must lie in the list. The cast
    // turns a negative index into a huge number, so the one comparison rejects both ends.
    for (qsizetype i : change.inserted)
        if (size_t(i) >= chats->size() || m_tracks.contains(chats->at(size_t(i)).id))
            return false;
    const std::vector<qsizetype> touched = change.touched();
    // touched() is expected to give the inserted indices first; those were checked above, so this
    // starts behind them. The remaining chats were only changed and must be tracked already.
    for (size_t k = change.inserted.size(); k < touched.size(); ++k)
        if (size_t(touched[k]) >= chats->size() || !m_tracks.contains(chats->at(size_t(touched[k])).id))
            return false;

    const std::optional<QString> openId =
        m_context.state->openChat() ? std::optional(m_context.state->openChat()->chatId) : std::nullopt;
    // Whether the open chat's row was taken out, put in or moved: its selection is set again.
    bool movesOpen = false;
    const auto firstRow = [this] { return firstChatRow(); };
    const auto oldKey = &ChatListPane::trackedKey;
    auto forget = [&](const ChatTrack& t) {
        m_archived -= t.archived ? 1 : 0;
        m_archivedUnread -= t.archived && t.unread ? 1 : 0;
    };
    // Takes the chat's row out of the rows and the window's order; its index, or -1.
    auto takeOut = [&](const QString& id, const ChatTrack& t) -> int {
        if (!t.listed)
            return -1;
        const int at = m_model->findRow(oldKey(id, t), firstRow());
        if (at >= 0)
            edit(OrderEdit::Kind::erase, chatIndexAt(at), 0, nullptr);
        return at;
    };
    bool fits = true;
    for (const QString& id : change.removed) {
        // The track is removed from the map but kept as a local copy, since its keys are still
        // needed to find the row.
        const ChatTrack t = m_tracks.take(id);
        movesOpen = movesOpen || id == openId;
        forget(t);
        const int at = takeOut(id, t);
        if (t.listed && at < 0) {
            fits = false;
            break;
        }
        if (at >= 0) {
            m_model->removeRowAt(at);
            --m_chatRows;
        }
    }
    for (size_t k = 0; fits && k < touched.size(); ++k) {
        const ChatSummary& chat = chats->at(size_t(touched[k]));
        const bool open = chat.id == openId;
        const auto found = m_tracks.find(chat.id);
        const bool known = found != m_tracks.end();
        // A copy, because the entry is overwritten with the new state below, while the row is
        // still placed by the old keys.
        const ChatTrack before = known ? *found : ChatTrack{};
        // The old state is subtracted here and the new one added further down. A chat going from
        // unread to read inside the archive thus lowers m_archivedUnread by one and leaves
        // m_archived as it was.
        if (known)
            forget(before);
        ChatTrack after;
        after.archived = ChatKind::isPersonal(chat) && chat.archived;
        after.unread = chat.hasUnread();
        after.listed = ChatListRules::listsChat(chat, filter, favorites);
        const ChatListRowRef key = ChatListRowRef::ofChat(chat);
        after.pinned = key.pinnedKey;
        after.time = key.timeKey;
        m_archived += after.archived ? 1 : 0;
        m_archivedUnread += after.archived && after.unread ? 1 : 0;
        if (known)
            *found = after;
        else
            m_tracks.insert(chat.id, after);

        const int from = known ? m_model->findRow(oldKey(chat.id, before), firstRow()) : -1;
        // A chat tracked as listed must have a row. If it has none, the rows and the tracks have
        // parted and the whole list is taken again.
        if (before.listed && from < 0) {
            fits = false;
            break;
        }
        if (open && (from < 0 || !after.listed))
            movesOpen = true;
        // The chat stays tracked without a row, for instance when it was archived or no longer
        // passes the filter. A later change can then bring it back as an insertion.
        if (from >= 0 && !after.listed) {
            edit(OrderEdit::Kind::erase, chatIndexAt(from), 0, nullptr);
            m_model->removeRowAt(from);
            --m_chatRows;
            continue;
        }
        if (!after.listed)
            continue;
        // Reached by a new chat as well as by a known one that was not listed until now. The
        // insertion point is found before the row exists, and the same index serves the order
        // edit.
        if (from < 0) {
            const int to = m_model->insertionPoint(key, firstRow());
            edit(OrderEdit::Kind::insert, chatIndexAt(to), 0, &chat);
            m_model->insertRowAt(to, ChatListRow::ofChat(chat, keeper));
            ++m_chatRows;
            continue;
        }
        // Where it goes among the other rows, then one move.
        const int to = m_model->moveTarget(from, key, firstRow());
        movesOpen = movesOpen || (open && to != from);
        // The chat index is read before the move and the rows passed are counted after it. With
        // archive, A, channel, B, C and C moving from 4 to 1, fromChat is 2 and the passed channel
        // counts as -1, so toChat is 2 - 3 + 1 = 0.
        const int fromChat = chatIndexAt(from);
        m_model->moveRowTo(from, to);
        const int toChat = fromChat + (to - from) - nonChatsBetween(from, to);
        edit(OrderEdit::Kind::move, fromChat, toChat, &chat);
        // The content is replaced after the move, so the row is announced at its final place. When
        // to equals from, this is the part that updates the row.
        m_model->replaceChat(to, chat, keeper);
    }
    if (!fits) {
        // The rows did not hold what the change expected: the whole list is taken again,
        // and so is the window's order.
        m_orderEdits.clear();
        // -1 can never equal the length of the order. This keeps recompute from treating the rows
        // as already taken and makes syncChatOrder rebuild the order instead of patching it.
        m_chatRows = -1;
        return false;
    }
    if (!m_orderEdits.empty())
        m_orderTimer.start();
    // The rows the change did not name still hold the list before.
    lendUnchangedRows(*chats, keeper);
    // The rows now hold this list, as if taken whole.
    if (m_takenFrom) {
        if (const std::optional<quint64> revision = m_context.list->chatsRevision())
            m_takenFrom->chatsRevision = *revision;
        else
            m_takenFrom.reset();
    }
    syncArchiveEntry();
    // The open chat's row looks as before apart from what it announced itself: only the
    // selection follows it, which a row taken out and put back loses. Every row painted
    // again for each new message of the open chat cost more than the row's own change.
    // A row changed in place keeps its selection, which is not set again.
    if (movesOpen)
        selectOpenRow();
    // Worked out after the archive entry was settled, because that entry counts as a row: removing
    // the last one can turn the list into the empty page.
    m_content = ChatListRules::content(true, m_model->rowCount(), hasOwnChannels());
    updateContent();
    return true;
}

bool ChatListPane::hasOwnChannels() const { return m_context.channels && !m_context.channels->mine().empty(); }

// Takes the whole list: builds the rows, hands them to the model, follows with the window's order
// and records the tracks afresh. It is the fallback for everything applyChange declines and works
// with any part of the context missing.
void ChatListPane::recompute()
{
    // Waiting edits refer to the rows as they are now; after setRows their indices would mean
    // other chats.
    flushChatOrder();
    const std::optional<std::vector<ChatSummary>> none;
    const auto& chats = m_context.list ? m_context.list->chats() : none;
    static const std::vector<ListChannel> noChannels;
    static const QSet<QString> noFavorites;
    const std::vector<ListChannel>& channels = m_context.channels ? m_context.channels->mine() : noChannels;
    const ChatFilter filter = m_context.state ? m_context.state->chatFilter() : ChatFilter::all;
    const QSet<QString>& favorites = m_context.list ? m_context.list->favorites() : noFavorites;
    const bool inArchive = m_paneState.inArchive();
    const std::optional<quint64> revision = m_context.list ? m_context.list->chatsRevision() : std::optional<quint64>(0);
    // The start alone tells the pane of its channels, favourites and list several times
    // over with nothing changed: rows taken from the same are not taken again.
    const bool same = revision && m_takenFrom && m_takenFrom->chatsRevision == *revision
        && m_takenFrom->channels == channels && m_takenFrom->filter == filter && m_takenFrom->favorites == favorites
        && m_takenFrom->inArchive == inArchive
        && (!m_context.state || qsizetype(m_context.state->visibleChatOrder.size()) == m_chatRows);
    ChatListModel::Applied applied;
    if (!same) {
        const std::vector<ChatListRowRef> rows = ChatListRules::rowRefs(chats, channels, filter, favorites, inArchive);
        // The old count is kept for syncChatOrder, which needs it to tell whether the order still
        // holds the model's previous chats.
        const qsizetype previousChats = m_chatRows;
        const std::shared_ptr<const void> keeper = m_context.list ? m_context.list->chatsKeeper() : nullptr;
        applied = m_model->setRows(rows, keeper);
        m_lentFrom = keeper;
        m_chatRows = std::count_if(rows.begin(), rows.end(),
                                   [](const ChatListRowRef& r) { return r.kind == ChatListRow::Kind::chat; });
        if (m_context.state)
            syncChatOrder(m_context.state->visibleChatOrder, previousChats, rows, applied);
        // Has to follow setRows: the tracks describe the rows the model now holds, and the next
        // applyChange looks rows up by them.
        track(chats);
        m_takenFrom.reset();
        if (revision)
            m_takenFrom = TakenFrom{*revision, channels, filter, favorites, inArchive};
    }
    m_mainHeader->setVisible(!m_paneState.inArchive());
    m_archiveHeader->setVisible(m_paneState.inArchive());
    // The list is named as its heading reads.
    m_list->setAccessibleName(m_paneState.inArchive() ? QStringLiteral("В архиве") : QStringLiteral("Чаты"));
    // A row that came back (or the first list) may be the open one.
    const bool somethingOpen =
        m_context.state && (m_context.state->openChat() || m_context.state->openChannelID());
    // When the rows were not taken again, applied is still at its defaults. The open row is then
    // marked only if something is open and the list has no selection.
    if (applied.reordered || (somethingOpen && !m_list->selectionModel()->hasSelection()))
        markOpenRow();
    m_content = ChatListRules::content(chats.has_value(), m_model->rowCount(), !channels.empty());
    updateContent();
}

void ChatListPane::markOpenRow()
{
    selectOpenRow();
    // The delegate paints the open row's look from the state, not from the selection.
    m_model->touchAll();
}

// Selects the first row that matches the open chat or channel, or clears the selection when it is
// not listed. An id that is not set equals no row's id, so one comparison cannot match by accident
// when only the other is open.
void ChatListPane::selectOpenRow()
{
    // The open chat or channel is the list's selection, which screen readers report; the
    // delegate paints the selection itself, and the user cannot select rows.
    QItemSelectionModel* selection = m_list->selectionModel();
    const std::optional<QString> chatId =
        m_context.state && m_context.state->openChat() ? std::optional(m_context.state->openChat()->chatId) : std::nullopt;
    const std::optional<QString> channelId = m_context.state ? m_context.state->openChannelID() : std::nullopt;
    QModelIndex open;
    if (chatId || channelId) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            const ChatListRow* row = m_model->row(i);
            if ((row->kind == ChatListRow::Kind::chat && row->chat->id == chatId)
                || (row->kind == ChatListRow::Kind::channel && row->channel->id == channelId)) {
                open = m_model->index(i);
                break;
            }
        }
    }
    if (open.isValid())
        selection->select(open, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}

// Rebuilds the order from the rows alone, skipping the archive entry and channels. It trusts
// neither the old order nor the recorded edits, which is why the failure paths end here.
void ChatListPane::refillVisibleOrder(std::vector<QString>& order) const
{
    order.clear();
    order.reserve(std::size_t(m_chatRows));
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (const ChatListRow* row = m_model->row(i); row->kind == ChatListRow::Kind::chat)
            order.push_back(row->chat->id);
}

// Answers from the rows on display, so a chat hidden by the filter or the archive gives no route
// even though the list has it.
std::optional<ChatRoute> ChatListPane::shownRoute(const QString& chatId) const
{
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (const ChatListRow* row = m_model->row(i); row->kind == ChatListRow::Kind::chat && row->chat->id == chatId)
            return ChatRoute::fromChat(row->chat);
    return std::nullopt;
}

// Compares the chats one by one in row order. The length is checked first, so an order cleared by
// a sign-out is told apart without a walk over the rows.
bool ChatListPane::orderHoldsRows(const std::vector<QString>& order) const
{
    if (qsizetype(order.size()) != m_chatRows)
        return false;
    size_t k = 0;
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (const ChatListRow* row = m_model->row(i); row->kind == ChatListRow::Kind::chat)
            if (k >= order.size() || order[k++] != row->chat->id)
                return false;
    return k == order.size();
}

void ChatListPane::updateContent()
{
    switch (m_content) {
    // The loading state covers a failed load too: as long as there is no list, m_loadFailed alone
    // picks between the spinner and the retry page.
    case ListContent::load: m_stack->setCurrentWidget(m_loadFailed ? failurePage() : m_loading); break;
    case ListContent::list: m_stack->setCurrentWidget(m_list); break;
    case ListContent::empty: {
        const EmptyNotice notice = ChatListRules::emptyNotice(
            m_paneState.inArchive(), m_context.state ? m_context.state->chatFilter() : ChatFilter::all);
        // Called before the label and button are used, because they do not exist until the page
        // was first made.
        emptyPage();
        m_emptyText->setText(notice.text);
        m_emptyNewChat->setVisible(notice.offersNewChat);
        m_stack->setCurrentWidget(m_empty);
        break;
    }
    }
}

void ChatListPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A new number for each show and each hide, so a load can tell whether the showing that asked
    // for it still lasts. Show, hide and show again gives 1, 2, 3: a load asked under 1 no longer
    // counts.
    ++m_showing;
    if (m_context.state) {
        // The order follows the rows while the pane is hidden too, and a start shows the pane
        // right after its whole list was copied there: it is taken again only when someone
        // else wrote it meanwhile (a sign-out clears it).
        std::vector<QString>& order = m_context.state->visibleChatOrder;
        // Written before the comparison, or edits still waiting would make a correct order look
        // wrong and cost a full refill.
        flushChatOrder();
        if (!orderHoldsRows(order))
            refillVisibleOrder(order);
    }
    m_orderEdits.clear();
    if (m_context.channels) {
        m_context.channels->setVisible(true);
        m_context.channels->refreshSoon();
    }
    startLoad();
}

void ChatListPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding also changes the number, so a load asked for just before the pane was hidden is not
    // started, and one under way does not switch the page.
    ++m_showing;
    if (m_context.channels)
        m_context.channels->setVisible(false);
}

void ChatListPane::startLoad()
{
    // A list that is already there, even an empty one, is not loaded again; only a missing one is.
    if (!m_context.list || m_context.list->chats())
        return;
    // A turn later: a sign-in shows the pane before it starts the list, and a load
    // asked at once would come beside the start's own, while the stored rows load.
    QTimer::singleShot(0, this, [this, showing = m_showing, resets = m_listResets] {
        // All is checked again, since in that turn the pane may have been hidden, the list
        // forgotten or the chats published by another load.
        if (m_showing != showing || m_listResets != resets || !m_context.list || m_context.list->chats())
            return;
        m_context.list->load(this, [this, showing, resets] {
            // Bound to this showing of the pane and to the sign-in it started under.
            if (m_showing != showing || m_listResets != resets)
                return;
            // The load reports only that it ended; whether it worked is read from the list, which
            // still has no chats after a failure.
            m_loadFailed = !m_context.list->chats().has_value();
            updateContent();
        });
    });
}

void ChatListPane::retry()
{
    if (!m_context.list)
        return;
    // Unlike the first load this one is not bound to the showing: the user asked for it, so its
    // result counts even if the pane was hidden meanwhile. Only a forgotten list makes it void.
    m_context.list->load(this, [this, resets = m_listResets] {
        if (m_listResets != resets)
            return;
        m_loadFailed = !m_context.list->chats().has_value();
        updateContent();
    });
}

// MARK: - Header menus

void ChatListPane::fillTitleMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so refilling
    // does not pile up handlers.
    m_titleMenu->clear();
    const std::optional<std::vector<ChatSummary>> none;
    for (const HeaderMenuEntry& entry : ChatListMenus::titleMenu(m_context.list ? m_context.list->chats() : none)) {
        if (entry.kind == HeaderMenuEntry::Kind::separator) {
            m_titleMenu->addSeparator();
            continue;
        }
        QAction* action = m_titleMenu->addAction(plainMenuText(entry.title));
        // The entry is captured by value: the loop's list is gone by the time the user picks
        // something.
        connect(action, &QAction::triggered, this, [this, entry] { chooseMenuEntry(entry); });
    }
}

void ChatListPane::fillMoreMenu()
{
    m_moreMenu->clear();
    const std::optional<std::vector<ChatSummary>> none;
    for (const HeaderMenuEntry& entry : ChatListMenus::moreMenu(m_context.list ? m_context.list->chats() : none)) {
        if (entry.kind == HeaderMenuEntry::Kind::separator) {
            m_moreMenu->addSeparator();
            continue;
        }
        QAction* action = m_moreMenu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, entry] { chooseMenuEntry(entry); });
    }
}

void ChatListPane::chooseMenuEntry(const HeaderMenuEntry& entry)
{
    switch (entry.kind) {
    case HeaderMenuEntry::Kind::filter:
        if (m_context.state)
            m_context.state->setChatFilter(entry.filter);
        // The filter is only stored in the state; its change signal leads back to recompute, which
        // builds the rows for it.
        break;
    case HeaderMenuEntry::Kind::family:
        if (m_context.state && entry.family)
            m_context.state->open(ChatRoute::fromChat(*entry.family));
        break;
    case HeaderMenuEntry::Kind::markAllRead: markAllRead(); break;
    case HeaderMenuEntry::Kind::archive: m_paneState.setInArchive(true); break;
    case HeaderMenuEntry::Kind::separator: break;
    }
}

// MARK: - Rows

void ChatListPane::activateRow(int index)
{
    const ChatListRow* row = m_model->row(index);
    if (!row)
        return;
    switch (row->kind) {
    case ChatListRow::Kind::archive: m_paneState.setInArchive(true); break;
    case ChatListRow::Kind::chat:
        if (m_context.state)
            m_context.state->open(ChatRoute::fromChat(row->chat));
        break;
    case ChatListRow::Kind::channel:
        if (m_context.state)
            m_context.state->openChannel(row->channel->id);
        break;
    }
}

QMenu* ChatListPane::openRowMenu(int index, QPoint at)
{
    const ChatListRow* found = m_model->row(index);
    if (!found || found->kind == ChatListRow::Kind::archive)
        return nullptr;
    // A copy, since the model may move, replace or delete its row while the menu is being built or
    // is open.
    const ChatListRow row = *found;
    if (m_rowMenu)
        m_rowMenu->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chatRowMenu"));
    // The menu deletes itself on closing, so a caller must not hold on to the returned pointer
    // beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (row.kind == ChatListRow::Kind::chat) {
        const bool favorite = m_context.list && m_context.list->favorites().contains(row.chat->id);
        const std::optional<QString> myId = m_context.list ? m_context.list->myId() : std::nullopt;
        for (const ChatMenuEntry& entry : ChatListMenus::chat(row.chat, favorite, myId)) {
            if (entry.kind == ChatMenuEntry::Kind::separator) {
                menu->addSeparator();
                continue;
            }
            // The block entries carry the chat's title, which may hold an "&".
            QAction* action = menu->addAction(plainMenuText(entry.title));
            action->setProperty("destructive", entry.destructive);
            // The favourites' heart, which the list's empty favourites point to.
            if (entry.kind == ChatMenuEntry::Kind::more
                && (entry.more == MoreItem::favoriteAdd || entry.more == MoreItem::favoriteRemove))
                action->setIcon(KitIcons::drawnIcon(entry.more == MoreItem::favoriteAdd ? QStringLiteral("heart")
                                                                                         : QStringLiteral("heart.fill"),
                                                    13, QSizeF(16, 16), ViewTheme::current().colors().text));
            // The action carries its chat along instead of a row index, which may mean another
            // chat by the time the entry is chosen.
            connect(action, &QAction::triggered, this, [this, entry, chat = row.chat] { chooseChatEntry(entry, chat); });
        }
    } else {
        const bool inFlight = m_context.channels && m_context.channels->rowsInFlight().contains(row.channel->id);
        QList<QAction*> actions;
        for (const ChannelMenuEntry& entry : ChatListMenus::channel(*row.channel, inFlight)) {
            QAction* action = menu->addAction(plainMenuText(entry.title));
            action->setEnabled(entry.enabled);
            actions.push_back(action);
            connect(action, &QAction::triggered, this,
                    [this, action = entry.action, channel = *row.channel] { chooseChannelEntry(action, channel); });
        }
        // An open menu follows the channel's request: its entries come back when it ends.
        if (m_context.channels)
            connect(m_context.channels, &ChatListChannels::rowsInFlightChanged, menu,
                    [channels = m_context.channels, channel = *row.channel, actions] {
                        const bool busy = channels->rowsInFlight().contains(channel.id);
                        const std::vector<ChannelMenuEntry> entries = ChatListMenus::channel(channel, busy);
                        for (qsizetype i = 0; i < actions.size() && i < qsizetype(entries.size()); ++i)
                            actions[i]->setEnabled(entries[size_t(i)].enabled);
                    });
    }
    m_rowMenu = menu;
    menu->popup(m_list->viewport()->mapToGlobal(at));
    return menu;
}

// Opening and swipe entries act at once. The remaining ones go to the info page, to a question
// first when the rules ask for one, or straight to runMore.
void ChatListPane::chooseChatEntry(const ChatMenuEntry& entry, const ChatSummary& chat)
{
    switch (entry.kind) {
    case ChatMenuEntry::Kind::open:
        if (m_context.state)
            m_context.state->open(ChatRoute::fromChat(chat));
        return;
    case ChatMenuEntry::Kind::swipe: runAction(ListAction::ofSwipe(entry.swipe, chat)); return;
    case ChatMenuEntry::Kind::more: break;
    case ChatMenuEntry::Kind::separator: return;
    }
    if (entry.more == MoreItem::info) {
        if (m_context.state) {
            // The pending id is set before the chat is opened, so it is already there for whatever
            // reacts to the opening.
            m_context.state->setPendingInfoChatId(chat.id);
            m_context.state->open(ChatRoute::fromChat(chat));
        }
        return;
    }
    if (const std::optional<ChatConfirm> confirm = ChatSwipeRules::confirm(entry.more, chat)) {
        setConfirming(PendingMore{entry.more, chat, *confirm});
        return;
    }
    runMore(entry.more, chat);
}

void ChatListPane::chooseChannelEntry(ChannelSwipeAction action, const ListChannel& channel)
{
    // Leaving is the one channel action that asks first; it reaches performChannel later, from the
    // dialog's handler.
    if (action == ChannelSwipeAction::leave) {
        setLeaveChannel(channel);
        return;
    }
    performChannel(action, channel.id);
}

void ChatListPane::performChannel(ChannelSwipeAction action, const QString& channelId)
{
    if (!m_context.channels)
        return;
    m_context.channels->run(action, channelId, this, [this](const std::optional<QString>& text) {
        // An empty result clears a toast that was showing.
        if (text || m_toast)
            toast()->setMessage(text);
    });
}

void ChatListPane::setConfirming(std::optional<PendingMore> pending)
{
    // Replaces the question in progress, or ends it when given nothing. The new value is stored
    // first, but the old dialog must be cut off before it closes: its finished handler would
    // otherwise take the new question as its own and reset it.
    m_confirming = std::move(pending);
    if (m_confirmDialog) {
        m_confirmDialog->disconnect(this);
        m_confirmDialog->close();
        m_confirmDialog = nullptr;
    }
    if (!m_confirming)
        return;
    auto* dialog = new ListConfirmDialog(m_confirming->confirm.title, m_confirming->confirm.text,
                                         m_confirming->confirm.button, this);
    m_confirmDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (m_confirmDialog != dialog)
            return;
        // Copied and cleared before the action runs, so the pane holds no pending question by then
        // and the action is free to start another.
        const std::optional<PendingMore> pending = m_confirming;
        m_confirming.reset();
        m_confirmDialog = nullptr;
        if (result == QDialog::Accepted && pending)
            runMore(pending->item, pending->chat);
    });
    dialog->open();
}

void ChatListPane::setLeaveChannel(std::optional<ListChannel> channel)
{
    // Works like setConfirming with a slot of its own, so a question about a channel and one about
    // a chat do not replace each other's pending data.
    m_leaveChannel = std::move(channel);
    if (m_leaveDialog) {
        m_leaveDialog->disconnect(this);
        m_leaveDialog->close();
        m_leaveDialog = nullptr;
    }
    if (!m_leaveChannel)
        return;
    auto* dialog = new ListConfirmDialog(QStringLiteral("Покинуть канал?"), QString(), QStringLiteral("Покинуть"), this);
    m_leaveDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (m_leaveDialog != dialog)
            return;
        const std::optional<ListChannel> pending = m_leaveChannel;
        m_leaveChannel.reset();
        m_leaveDialog = nullptr;
        if (result == QDialog::Accepted && pending)
            performChannel(ChannelSwipeAction::leave, pending->id);
    });
    dialog->open();
}

Toast* ChatListPane::toast()
{
    // Until a notice comes, the window has three objects less to walk at every render
    // and the pane one event filter less.
    if (!m_toast)
        m_toast = new Toast(this);
    return m_toast;
}

void ChatListPane::showToast(const std::optional<QString>& text)
{
    // A missing text changes nothing: a toast already showing stays, whereas performChannel clears
    // it in that case.
    if (text)
        toast()->setMessage(text);
}

void ChatListPane::runAction(ListAction action)
{
    // Without a runner the action is dropped silently. The pane is passed along with the callback
    // that shows the resulting text.
    if (!m_context.run)
        return;
    startListAction(m_context.run, std::move(action), this,
                    [this](const std::optional<QString>& text) { showToast(text); });
}

void ChatListPane::runMore(MoreItem item, const ChatSummary& chat)
{
    // The deleted chat leaves the screen before the request goes out.
    if (item == MoreItem::delete_ && m_context.state && m_context.state->openChat()
        && m_context.state->openChat()->chatId == chat.id)
        m_context.state->setOpenChat(std::nullopt);
    runAction(ListAction::ofMore(item, chat));
}

void ChatListPane::markAllRead()
{
    // Without a list the rules get an empty optional, so the targets are still worked out in one
    // place.
    const std::optional<std::vector<ChatSummary>> none;
    runAction(ListAction::ofMarkRead(ChatListRules::markAllReadTargets(m_context.list ? m_context.list->chats() : none)));
}

} // namespace qelt
