/*
 * Shows the call history as a searchable, paged list and lets the user call back or open a chat
 * from it. The store's changes go through project(), which groups the entries and names them, then
 * refilter(), which gives the model the matching rows, and showState(), which picks the list or a
 * message. A click, a key or an accessibility press leads to askToRecall(), and the entry waits in
 * m_prompt until the question is answered and recall() places the call. The model, the delegate
 * and the view share the same groups, so a model reset has to be followed by placeProgress(). A
 * pane around the view adds the header and the diagnostics sheet.
 */
#include "CallsLog/CallsLogView.h"

#include "CallLog/CallLog.h"
#include "CallsLog/CallDiagnosticsView.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// In the order showState() tests them, the first that applies winning. The value is kept as an int
// in m_shownState to tell whether the state changed.
enum class Shown { error, loading, empty, list };

// The next local midnight after `now`, in milliseconds from now.
qint64 untilMidnight(Date now, const QTimeZone& zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.milliseconds(), zone);
    const QDateTime next(local.date().addDays(1), QTime(0, 0), zone);
    // The extra 500 ms put the timer past midnight, so the clock already reads the new day when it
    // fires. At 23:59:50.000 this gives 10000 + 500 = 10500 ms; at 23:59:59.900 it gives 600,
    // raised to 1000 so that the timer cannot spin around the change of day.
    return std::max<qint64>(1000, local.msecsTo(next) + 500);
}

} // namespace

// `rows` holds indices into both `groups` and `titles`, so the two must have the same length and
// order. The view drops its current index and its index widgets on a reset, which is why callers
// place the progress widget again afterwards.
void CallsLogModel::reset(std::shared_ptr<const Groups> groups, std::shared_ptr<const Titles> titles,
                          std::vector<int> rows, bool progress)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_titles = std::move(titles);
    m_rows = std::move(rows);
    m_progress = progress;
    endResetModel();
}

// Returns indices in source order, not copies of the titles. With the titles Anna, Boris and Hanna
// the query "ann" gives 0 and 2; an empty query gives 0, 1 and 2.
std::vector<int> CallsLogModel::matching(const Titles& titles, const QString& query)
{
    std::vector<int> rows;
    rows.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (query.isEmpty() || titles[i].contains(query, Qt::CaseInsensitive))
            rows.push_back(int(i));
    }
    return rows;
}

int CallsLogModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children. While older calls remain, one row is
    // added after the groups: 3 matches give 4 rows, and row 3 is the progress row.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_progress ? 1 : 0);
}

QVariant CallsLogModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= rowCount())
        return {};
    // The progress row has no group behind it, so it must be answered before the switch below,
    // which calls group(row) and title(row).
    if (row == groupCount()) {
        if (role == CallLogRowDelegate::ProgressRole)
            return true;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return CallsLogTexts::loadingTitle;
        return {};
    }
    switch (role) {
    // A borrowed pointer into the shared groups: whoever reads this role may use it until the
    // model is reset, and must not keep it longer.
    case CallLogRowDelegate::GroupRole: return QVariant::fromValue(static_cast<const void*>(&group(row)));
    case CallLogRowDelegate::TitleRole: return title(row);
    case CallLogRowDelegate::ProgressRole: return false;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const CallHistoryGroup098& g = group(row);
        // Accessibility gets its text from the same facts as accessibleRows() uses for the call
        // button, so the two agree on what the row is.
        const CallLogRowFacts facts = CallLogRowFacts::of(g.newest(), g.count(), title(row));
        // A missed call says so («Пропущенный», «Не ответили»), as its red row shows.
        QStringList parts{facts.title, g.newest().kindLabel() + u' ' + facts.kindText};
        if (facts.callerLine)
            parts << *facts.callerLine;
        // The stamp function is optional; without it, or when it returns an empty text, the time
        // is left out and no stray comma is added.
        if (const QString stamp = m_stamp ? m_stamp(g.newest()) : QString(); !stamp.isEmpty())
            parts << stamp;
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

// `links.history` must be set and must return a store, since it is called and used without a
// check. The call, chat, name, wake and recording links may be absent, and each is tested before
// use.
CallsLogView::CallsLogView(CallsLogLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("callsLogView"));
    m_store = m_links.history();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    m_search = new SearchField(searchPlaceholder, {}, this);
    bar->addWidget(m_search, 1);
    m_refresh = new QToolButton(this);
    // Taken before any scaling. restyle() multiplies this base each time, so repeated changes of
    // the text scale do not add up.
    m_refreshIconSide = m_refresh->iconSize().width();
    m_refresh->setToolTip(refreshHelp);
    m_refresh->setAccessibleName(refreshHelp);
    bar->addWidget(m_refresh);
    column->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    PaintedListAccessible::install(m_list, this);
    m_list->setObjectName(QStringLiteral("callsList"));
    m_list->setAccessibleName(CallsLogTexts::title);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new CallsLogModel(this);
    m_delegate = new CallLogRowDelegate(this);
    m_delegate->setClock(m_links.now ? m_links.now : std::function<Date()>([] { return Date::now(); }),
                         m_links.zone.value_or(QTimeZone::systemTimeZone()));
    m_list->setItemDelegate(m_delegate);
    relayOutRowsOnTextScale(m_list);
    // The model's spoken time comes from the delegate, which holds the clock and zone set above,
    // so the model needs neither.
    m_model->setStamp([delegate = m_delegate](const CallLogEntry& entry) { return delegate->stampText(entry); });
    m_list->setModel(m_model);
    // A direct call's avatar wears its person's presence and stories, as the chat list's do.
    m_delegate->setDecorations(
        RowAvatarDecorations::forView(*m_list, &CallLogRowDelegate::personOf, &CallLogRowDelegate::avatarCircle));
    m_list->installEventFilter(this);
    RowKeys::install(m_list);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    m_toast = new Toast(this);
    connect(m_toast, &Toast::messageChanged, this, [this](const std::optional<QString>& text) { m_toastText = text; });

    QPointer<CallsLogView> self(this);
    connect(m_search, &SearchField::textChanged, this, &CallsLogView::refilter);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store->requestRefresh(); });
    // The progress row can be clicked too; the comparison with groupCount() keeps it from being
    // read as a group.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() < m_model->groupCount())
            askToRecall(m_model->group(index.row()).newest());
    });
    // Space on the focused row, as a click.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.row() < m_model->groupCount())
            askToRecall(m_model->group(index.row()).newest());
    });
    // The position arrives in the viewport's coordinates, which is what indexAt() expects and why
    // the viewport maps it to the screen.
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid() || index.row() >= m_model->groupCount())
            return;
        QMenu* menu = makeMenu(m_model->group(index.row()).newest(), this);
        // popup() returns at once, so the menu has to outlive this function. It deletes itself on
        // closing, and as a child of the view it also goes when the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // Must come after setModel(): that call gives the list a new selection model, and a connection
    // made to an earlier one would stay silent. Focus is told only while the list has it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_list->hasFocus() && current.isValid() && current.row() < m_model->groupCount())
            PaintedListAccessible::tellFocus(m_list, m_model->group(current.row()).id());
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CallsLogView::pageIfNeeded);
    connect(m_delegate, &CallLogRowDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));

    connect(m_store.get(), &CallsLogPort::itemsChanged, this, &CallsLogView::project);
    // A change of the paging position affects just the progress row, so the groups are kept and
    // only the rows are rebuilt.
    connect(m_store.get(), &CallsLogPort::nextBeforeChanged, this, &CallsLogView::refilter);
    connect(m_store.get(), &CallsLogPort::loadingChanged, this, &CallsLogView::showState);
    connect(m_store.get(), &CallsLogPort::errorChanged, this, &CallsLogView::showState);
    if (m_links.onNamesChanged)
        m_links.onNamesChanged(this, [this] { project(); });
    if (m_links.onWake)
        m_links.onWake(this, [this] { dayChanged(); });
    if (m_links.onCallRecorded)
        m_links.onCallRecorded(this, [this] { m_store->requestRefresh(); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CallsLogView::restyle);

    // Single shot because the days are not all 24 hours long; dayChanged() measures the next wait
    // afresh.
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &CallsLogView::dayChanged);
    armMidnight();
    restyle();
    // The signals connected above report later changes only, so what the store already holds has
    // to be shown by hand.
    project();
}

CallsLogView::~CallsLogView()
{
    // The box is a child and would be deleted anyway, but only in the base destructor, after this
    // class's members are gone. Here its handlers can still reach them.
    if (m_promptBox)
        delete m_promptBox;
}

// Visible means passing the search, not being on screen: rows scrolled out of sight are included,
// the progress row is not. The groups are copies, so they survive a later reset.
std::vector<CallHistoryGroup098> CallsLogView::visibleGroups() const
{
    std::vector<CallHistoryGroup098> groups;
    groups.reserve(std::size_t(m_model->groupCount()));
    for (int row = 0; row < m_model->groupCount(); ++row)
        groups.push_back(m_model->group(row));
    return groups;
}

// Builds three lists in one order: groups, shown titles and search names, so one index fits all
// three. New vectors are made rather than the old ones changed, because the model still reads the
// old ones through its shared pointers until refilter() hands over the new.
void CallsLogView::project()
{
    auto groups = std::make_shared<CallsLogModel::Groups>(
        CallHistoryGroup098::project(m_store->items(), m_links.zone.value_or(QTimeZone::systemTimeZone())));
    auto titles = std::make_shared<CallsLogModel::Titles>();
    titles->reserve(groups->size());
    CallsLogModel::Titles searchNames;
    searchNames.reserve(groups->size());
    for (const CallHistoryGroup098& group : *groups) {
        const CallLogEntry& newest = group.newest();
        titles->push_back(CallLogRowFacts::titleOf(newest, m_links.names));
        // The kept name is looked up for every group here, with the server's title as the
        // fallback, whereas titleOf() decides by the kind of chat.
        searchNames.push_back(m_links.names ? m_links.names(newest.peerId, newest.displayTitle())
                                            : newest.displayTitle());
    }
    m_searchNames = std::move(searchNames);
    m_groups = std::move(groups);
    m_titles = std::move(titles);
    refilter();
}

// The order matters: the reset removes the old progress widget, placeProgress() needs the new last
// row, and showState() then chooses between list and message. The delayed call is dropped if the
// view is destroyed first.
void CallsLogView::refilter()
{
    m_model->reset(m_groups, m_titles, CallsLogModel::matching(m_searchNames, m_search->text()),
                   m_store->nextBefore().has_value());
    placeProgress();
    showState();
    // After the layout: which rows are on screen is known then.
    QTimer::singleShot(0, this, &CallsLogView::pageIfNeeded);
}

void CallsLogView::placeProgress()
{
    if (!m_model->hasProgress())
        return;
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 18, 0, 18);
    row->addWidget(new KitSpinner(16, holder), 0, Qt::AlignCenter);
    // The list takes ownership of the holder and deletes it at the next reset, so no pointer to it
    // is kept.
    m_list->setIndexWidget(m_model->index(m_model->groupCount()), holder);
}

void CallsLogView::showState()
{
    const CallsLogPort& store = *m_store;
    // An error wins over loading and loading over the content: with 20 calls in the store and an
    // error set, the error is shown.
    const Shown shown = store.error() ? Shown::error
                        : store.loading() ? Shown::loading
                        : store.items().empty() ? Shown::empty
                                                : Shown::list;
    // An error's text may change under the same state.
    if (int(shown) == m_shownState && shown != Shown::error)
        return;
    m_shownState = int(shown);
    if (m_message) {
        m_stack->removeWidget(m_message);
        // This can run inside the click of the message's own retry button, when the store reports
        // loading at once. Deleting the message directly would destroy the button while it is
        // still sending its signal.
        m_message->deleteLater();
        m_message = nullptr;
    }
    QPointer<CallsLogView> self(this);
    switch (shown) {
    case Shown::error: {
        // Prominent and large: the one way on from here.
        auto* retry = new TextButton(CallsLogTexts::retry, TextButtonLook::primary);
        retry->setMinimumSize(160, 38);
        connect(retry, &QPushButton::clicked, this, [this] { m_store->requestLoad(); });
        m_message = new CallsLogMessage(QStringLiteral("wifi.slash"), CallsLogTexts::errorTitle, *store.error(), retry,
                                        m_stack);
        break;
    }
    case Shown::loading:
        m_message = new CallsLogMessage(std::nullopt, CallsLogTexts::loadingTitle, CallsLogTexts::loadingText, nullptr,
                                        m_stack);
        break;
    case Shown::empty: {
        auto* retry = new TextButton(CallsLogTexts::retry, TextButtonLook::secondary);
        connect(retry, &QPushButton::clicked, this, [this] { m_store->requestRefresh(); });
        m_message = new CallsLogMessage(QStringLiteral("phone.down"), CallsLogTexts::emptyTitle,
                                        CallsLogTexts::emptyText, retry, m_stack);
        break;
    }
    case Shown::list: break;
    }
    if (m_message) {
        m_stack->addWidget(m_message);
        m_stack->setCurrentWidget(m_message);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

// Runs on scrolling, on a resize and after each refilter, so a list too short to scroll can ask
// for older calls as well. The store decides through shouldLoadMore() whether the request is due.
void CallsLogView::pageIfNeeded()
{
    if (m_stack->currentWidget() != m_list || m_model->groupCount() == 0)
        return;
    // The last group on screen has the furthest source index of those shown.
    QModelIndex last = m_list->indexAt(QPoint(1, m_list->viewport()->height() - 1));
    // Nothing lies under the bottom pixel when the rows end above it; the last row counts then.
    // With 5 groups and a progress row that is row 5, which the next line lowers to 4, the last
    // one with a group.
    int row = last.isValid() ? last.row() : m_model->rowCount() - 1;
    row = std::min(row, m_model->groupCount() - 1);
    if (m_store->shouldLoadMore(m_model->group(row).lastSourceIndex))
        m_store->requestOlder();
}

void CallsLogView::askToRecall(const CallLogEntry& entry)
{
    // An entry without a question to ask cannot be called back, so the click opens its chat
    // instead.
    if (!entry.recallPrompt()) {
        openChat(entry);
        return;
    }
    // Clears the kind picked earlier from a menu; otherwise recall() would use it here instead of
    // the entry's own kind.
    m_videoOverride.reset();
    m_prompt = entry;
    showPrompt();
}

// The menu's choice overrides the kind of the earlier call: for a past video call, the audio
// action stores false, and recall() asks for an audio call. The menu offers this for callable
// entries only.
void CallsLogView::chooseRecall(const CallLogEntry& entry, bool video)
{
    m_videoOverride = video;
    m_prompt = entry;
    showPrompt();
}

// Expects m_prompt to be set by the caller. At most one question is open: an earlier box is
// deleted, and the handlers compare their box with m_promptBox so that an old one cannot answer
// for a new entry.
void CallsLogView::showPrompt()
{
    if (m_promptBox)
        delete m_promptBox;
    const CallUI::RecallPrompt prompt = m_prompt ? m_prompt->recallPrompt().value_or(CallUI::RecallPrompt{})
                                                 : CallUI::RecallPrompt{};
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(prompt.title);
    box->setText(prompt.title);
    // Must precede the label lookup below: the message box creates that label when it receives a
    // text. With an empty message there is none, hence the check for null.
    box->setInformativeText(prompt.message);
    box->setTextFormat(Qt::PlainText);
    // The question names the person called: shown as written. The box's own format reaches only its main text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // Being the one button with the reject role, it is also what Escape presses.
    box->addButton(CallUI::RecallPrompt::cancel, QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(CallUI::RecallPrompt::confirm, QMessageBox::AcceptRole);
    box->setDefaultButton(confirm);
    m_promptBox = box;
    QPointer<CallsLogView> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, box, confirm](QAbstractButton* button) {
        if (!self || self->m_promptBox != box)
            return;
        // The entry is taken out whichever button was pressed, so one question leads to one call
        // at most and a cancelled entry does not linger.
        const std::optional<CallLogEntry> entry = std::exchange(self->m_prompt, std::nullopt);
        if (button == confirm && entry)
            self->recall(*entry);
    });
    connect(box, &QDialog::rejected, this, [self, box] {
        if (self && self->m_promptBox == box)
            self->m_prompt.reset();
    });
    // Returns immediately; the answer comes through the two handlers above, which is why the entry
    // is kept in a member.
    box->open();
}

void CallsLogView::recall(const CallLogEntry& entry)
{
    const bool video = m_videoOverride.value_or(entry.video);
    if (!m_links.call)
        return;
    const CallUI::Route route = entry.recallRoute();
    ChatCallRequest request;
    request.chatId = route.roomId;
    request.peerId = entry.peerId;
    request.title = route.title;
    request.video = video;
    request.direct = route.direct;
    QPointer<CallsLogView> self(this);
    // The outcome may arrive after the view is gone, so the callback holds a guarded pointer. Only
    // a refused permission is reported by this view.
    m_links.call(std::move(request), [self](ChatCallOutcome outcome) {
        if (self && outcome == ChatCallOutcome::noPermission) {
            self->m_toastText = CallUI::RecallPrompt::noPermission;
            self->m_toast->setMessage(self->m_toastText);
        }
    });
}

void CallsLogView::openChat(const CallLogEntry& entry)
{
    // A chat the list holds opens as the list would open it: a service chat stays
    // read-only there. One the list lacks is writable; the route's own rule still makes
    // the system account's chat read-only.
    std::optional<ChatRoute> route = m_links.listRoute ? m_links.listRoute(entry.chatId) : std::nullopt;
    if (!route) {
        const QString title = entry.chatTitle ? *entry.chatTitle : untitledChat;
        route = ChatRoute::make(entry.chatId, title, entry.peerId, entry.chatType, entry.systemKey,
                                entry.chatAvatarUrl);
    }
    if (m_links.openChat)
        m_links.openChat(*route);
    // Runs whether or not a chat could be opened, since the two links are independent.
    if (m_links.refreshMissed)
        m_links.refreshMissed();
}

// The actions capture the entry by value: the model may be reset while the menu is open, and a
// reference into its groups would then dangle. The caller shows the menu and sees to its deletion.
QMenu* CallsLogView::makeMenu(const CallLogEntry& entry, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<CallsLogView> self(this);
    if (entry.callable()) {
        menu->addAction(callText, this, [self, entry] {
            if (self)
                self->chooseRecall(entry, false);
        });
        menu->addAction(videoText, this, [self, entry] {
            if (self)
                self->chooseRecall(entry, true);
        });
        menu->addSeparator();
    }
    menu->addAction(openChatText, this, [self, entry] {
        if (self)
            self->openChat(entry);
    });
    return menu;
}

void CallsLogView::dayChanged()
{
    // Comes before the reset, so the list measures its rows with fresh stamps and not with the
    // layouts of the day before. The groups themselves are kept.
    m_delegate->invalidate();
    // Rows of another day may have another height too.
    m_model->reset(m_groups, m_titles, CallsLogModel::matching(m_searchNames, m_search->text()),
                   m_store->nextBefore().has_value());
    placeProgress();
    armMidnight();
}

void CallsLogView::armMidnight()
{
    const Date now = m_links.now ? m_links.now() : Date::now();
    // Starting a running timer restarts it, so a wake followed by midnight leaves one pending
    // shot. The clock and zone are those given to the delegate, so the timer and the stamps agree
    // on the day.
    m_midnight.start(std::chrono::milliseconds(untilMidnight(now, m_links.zone.value_or(QTimeZone::systemTimeZone()))));
}

void CallsLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first load waits until the view is shown. Showing it again asks once more, and loads
    // only if the store still needs it.
    if (m_store->needsLoad())
        m_store->requestLoad();
}

std::vector<PaintedListRow> CallsLogView::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& row : rows) {
        // The rows arrive with their row number as the id. It is replaced by the group's id, which
        // still names the same call after the rows have shifted; the progress row keeps its number
        // and becomes plain, disabled text.
        const int index = row.id.toInt();
        if (index >= m_model->groupCount()) {
            row.role = QAccessible::StaticText;
            row.enabled = false;
            row.hasMenu = false;
            continue;
        }
        const CallHistoryGroup098& group = m_model->group(index);
        row.id = group.id();
        const CallLogRowFacts facts = CallLogRowFacts::of(group.newest(), group.count(), m_model->title(index));
        if (const std::optional<QRect> button = CallLogRowDelegate::buttonRect(row.rect.toRect(), facts))
            row.parts.push_back({QStringLiteral("call"), *button, facts.buttonHelp});
    }
    return rows;
}

// Searches the rows as they are now, since the list may have changed after the id was handed out.
// A group that is gone or filtered away gives -1, and the callers then do nothing.
int CallsLogView::rowOf(const QString& groupId) const
{
    for (int i = 0; i < m_model->groupCount(); ++i)
        if (m_model->group(i).id() == groupId)
            return i;
    return -1;
}

void CallsLogView::pressRow(const QString& id)
{
    if (const int row = rowOf(id); row >= 0)
        askToRecall(m_model->group(row).newest());
}

// The call button asks as the row does: a click anywhere on the row calls back.
void CallsLogView::pressPart(const QString& rowId, const QString&) { pressRow(rowId); }

void CallsLogView::showRowMenu(const QString& id)
{
    if (const int row = rowOf(id); row >= 0)
        popupMenu(row);
}

void CallsLogView::popupMenu(int row)
{
    QMenu* menu = makeMenu(m_model->group(row).newest(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu opened by key or through accessibility has no pointer position, so it appears at the
    // centre of the row.
    menu->popup(m_list->viewport()->mapToGlobal(m_list->visualRect(m_model->index(row, 0)).center()));
}

bool CallsLogView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && current.row() < m_model->groupCount()) {
            const CallLogEntry& entry = m_model->group(current.row()).newest();
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                askToRecall(entry);
                // Consumes the key, so the list does not handle the same press again and ask
                // twice.
                return true;
            }
            if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                popupMenu(current.row());
                return true;
            }
        }
    }
    // The filter sees the resize before the list does. The check is put off until the rows have
    // their new places, and the event goes on to the list.
    if (watched == m_list && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &CallsLogView::pageIfNeeded);
    return QWidget::eventFilter(watched, event);
}

void CallsLogView::restyle()
{
    // A 14 pt symbol on its box rounded up to whole pixels, which the button's icon size
    // shrinks; both grow with the text scale, as the field beside it does.
    const double scale = ViewTheme::current().textScale();
    m_refresh->setIcon(KitIcons::drawnIcon(QStringLiteral("arrow.clockwise"), 14 * scale,
                                           QSizeF(17 * scale, 17 * scale), ViewTheme::current().colors().text));
    // With a base of 16 a scale of 1.25 gives 20, and 1.3 gives 20.8, rounded to 21.
    const int side = int(std::lround(m_refreshIconSide * scale));
    m_refresh->setIconSize(QSize(side, side));
    fillWithBackground(*this);
    m_list->viewport()->update();
}

// The diagnostics factory is copied in the initializer because `links` is moved into the view
// further down; reading it after that would find it emptied.
CallsLogPane::CallsLogPane(CallsLogLinks links, QWidget* parent)
    : QWidget(parent), m_makeDiagnostics(links.diagnostics)
{
    setObjectName(QStringLiteral("callsLogPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(this);
    m_header->setFixedHeight(56);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 0, 16, 0);
    m_title = new QLabel(CallsLogTexts::title, m_header);
    row->addWidget(m_title);
    row->addStretch(1);
    m_diagnosticsButton = new IconButton(QStringLiteral("doc.text.magnifyingglass"), CallDiagnosticsPort::title, 16,
                                         std::nullopt, [this] { showDiagnostics(); }, m_header);
    // Without a factory there is nothing to open, so the button is hidden.
    m_diagnosticsButton->setVisible(bool(m_makeDiagnostics));
    row->addWidget(m_diagnosticsButton);
    column->addWidget(m_header);
    m_line = new QWidget(this);
    m_line->setFixedHeight(1);
    m_line->setAutoFillBackground(true);
    column->addWidget(m_line);
    m_view = new CallsLogView(std::move(links), this);
    column->addWidget(m_view, 1);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &CallsLogPane::restyle);
    restyle();
}

// Keeps to one sheet: a second request raises the open one and does not call the factory again.
void CallsLogPane::showDiagnostics()
{
    if (!m_makeDiagnostics)
        return;
    if (m_diagnostics) {
        m_diagnostics->raise();
        return;
    }
    auto* sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(CallDiagnosticsPort::title);
    sheet->setFixedSize(560, 520);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The close callback goes through a guarded pointer, because the sheet deletes itself on
    // closing and a later call must find null.
    QPointer<QDialog> shown(sheet);
    layout->addWidget(new CallDiagnosticsView(m_makeDiagnostics(), [shown] {
        if (shown)
            shown->close();
    }, sheet));
    m_diagnostics = sheet;
    sheet->open();
}

void CallsLogPane::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::title2, QFont::Bold));
    setTextColor(m_title, theme.colors().text);
    QPalette line = m_line->palette();
    // The line is an empty widget that fills its own background, so its Window colour is the
    // colour seen.
    line.setColor(QPalette::Window, theme.colors().divider);
    m_line->setPalette(line);
    fillWithBackground(*this);
}

} // namespace qelt
