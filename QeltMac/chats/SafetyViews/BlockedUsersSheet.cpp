/*
 * Lists blocked people in a painted list and unblocks one after a confirmation. The block list
 * port is the source of truth: its signals reload the model, choose the page shown and turn the
 * busy arcs, while the view just sends requests back. A press on a row's link, by mouse or through
 * accessibility, ends in the same question; a yes records the person and sends the request, and
 * the port's later answer becomes a toast. The sheet is a thin dialog around that view. The port
 * may be null or go away, so it is tested before each use.
 */
#include "SafetyViews/BlockedUsersSheet.h"

#include "SafetyStores/BlockListPort.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

// Returns a reference to the shared text, so shownName copies it only when a name is empty.
const QString& someoneText()
{
    return SafetyTexts::anyone;
}

} // namespace

// --- model ---

BlockedUsersModel::BlockedUsersModel(BlockListPort* store, QObject* parent) : QAbstractListModel(parent), m_store(store)
{
    if (store) {
        connect(store, &BlockListPort::stateChanged, this, &BlockedUsersModel::reload);
        connect(store, &BlockListPort::busyChanged, this, [this] {
            // With no rows the last index would be row -1, which is invalid, so an empty list
            // announces nothing. Otherwise one change covers the whole range, because the signal
            // does not say whose busy state moved.
            if (!m_users.empty())
                Q_EMIT dataChanged(index(0), index(int(m_users.size()) - 1), {BusyRole});
        });
    }
    reload();
}

// Copies the people out of the port's state inside a model reset. Any state but Loaded, and a
// missing port, leaves the model empty. Pointers handed out by user() die here, so a caller that
// outlives a reload must copy.
void BlockedUsersModel::reload()
{
    beginResetModel();
    m_users.clear();
    if (m_store)
        if (const auto* loaded = std::get_if<BlockListPort::State::Loaded>(&m_store->state().state))
            m_users = loaded->value;
    endResetModel();
}

int BlockedUsersModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_users.size());
}

const BlockedUser* BlockedUsersModel::user(int row) const
{
    return row >= 0 && row < int(m_users.size()) ? &m_users[std::size_t(row)] : nullptr;
}

QString BlockedUsersModel::shownName(const QString& name)
{
    return name.isEmpty() ? someoneText() : name;
}

QVariant BlockedUsersModel::data(const QModelIndex& index, int role) const
{
    const BlockedUser* u = user(index.row());
    if (!u)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shownName(u->name);
    case UserRole: return u->id;
    // Busy is read from the port at each ask and not stored with the row, so a dataChanged is
    // enough to show it.
    case BusyRole: return m_store && m_store->busy().contains(u->id);
    default: return {};
    }
}

// --- delegate ---

BlockedUserDelegate::BlockedUserDelegate(QObject* parent) : QStyledItemDelegate(parent), m_pictures(new RowPictures(this))
{
}

QSize BlockedUserDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), rowHeight};
}

// The one place that lays out the link; painting, mouse hits and the accessible button all use it,
// so they cannot drift apart. In a row 420 wide starting at 0, right() is 419; a text 72 wide
// gives a width of 80 and a left edge of 419 - 16 - 80 = 323. The rectangle takes the full row
// height, so presses above and below the words count too.
QRect BlockedUserDelegate::linkRect(const QRect& row)
{
    const QFontMetrics fm(ViewTheme::current().styleFont(KitTextStyle::body));
    const int w = fm.horizontalAdvance(SafetyTexts::unblock) + 8;
    return {row.right() - 16 - w, row.top(), w, row.height()};
}

// Draws the avatar, the name, then either the link or the busy arc, and a hairline. A model of
// another class, or a row out of range, paints nothing.
void BlockedUserDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const BlockedUsersModel*>(index.model());
    const BlockedUser* user = model ? model->user(index.row()) : nullptr;
    if (!user)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    UserAvatarInput avatar;
    avatar.url = user->avatarUrl;
    avatar.firstName = user->name;
    avatar.radius = 18;
    avatar.colorUserID = user->id;
    const QRectF avatarBox(r.left() + 16, r.center().y() - 18 + 0.5, 36, 36);
    m_pictures->paintAvatar(*p, avatarBox, avatar, user->id + u'|' + user->avatarUrl.value_or(QString()));

    const QRect link = linkRect(r);
    const bool busy = index.data(BlockedUsersModel::BusyRole).toBool();
    const QFont body = theme.styleFont(KitTextStyle::body);
    p->setFont(body);
    p->setPen(colors.text);
    // The avatar ends at 16 + 36 = 52 and the name starts 12 further, at 64. With the link's left
    // edge at 323 the width is 323 - 8 - 52 - 12 = 251, so the name stops at 315, 8 short of the
    // link, and longer names are elided.
    const QRect nameBox(int(avatarBox.right()) + 12, r.top(), link.left() - 8 - int(avatarBox.right()) - 12, r.height());
    p->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(body).elidedText(BlockedUsersModel::shownName(user->name), Qt::ElideRight,
                                              nameBox.width()));
    if (busy) {
        // A small turning arc where the link was.
        const QRectF arc(link.right() - 14, r.center().y() - 7, 14, 14);
        p->setPen(QPen(colors.textSecondary, 2));
        // Qt counts arc angles in sixteenths of a degree, and a negative start turns clockwise.
        // Each phase step is 30 degrees, so 12 steps make a full turn; phase 3 starts at -3 * 30 *
        // 16 = -1440, a quarter turn.
        p->drawArc(arc, -m_phase * 30 * 16, 270 * 16);
    } else {
        // These two colours are the cache's key: the link colour is made again only when one of
        // them differs from the pair it was last made with.
        const std::pair<QRgb, QRgb> made{colors.primary.rgba(), colors.background.rgba()};
        if (!m_link || m_link->first != made)
            m_link = std::pair{made, linkColor(colors)};
        p->setPen(m_link->second);
        p->drawText(link, Qt::AlignVCenter | Qt::AlignRight, SafetyTexts::unblock);
    }
    p->setPen(Qt::NoPen);
    // The hairline starts at 64, under the name and not the avatar. In a row from 0 to 49 it fills
    // 49.5 to 50, the last half point of the row.
    p->fillRect(QRectF(r.left() + 64, r.bottom() + 0.5, r.width() - 64, 0.5), colors.divider);
    p->restore();
}

QColor BlockedUserDelegate::linkColor(const KitColors& colors)
{
    return kitColor(colors.palette.systemTint());
}

// The link is no widget, so its press is found here by testing the release point against the
// painted rectangle. A busy row does not emit, and everything unhandled goes on to the base class.
bool BlockedUserDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && linkRect(option.rect).contains(mouse->position().toPoint())
            && !index.data(BlockedUsersModel::BusyRole).toBool()) {
            Q_EMIT unblockPressed(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- view ---

BlockedUsersView::BlockedUsersView(BlockListPort* store, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store), m_close(std::move(close))
{
    setObjectName(QStringLiteral("blockedUsers"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_close) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(16, 16, 16, 16);
        m_title = new QLabel(SafetyTexts::blockedTitle, this);
        auto* done = new QPushButton(doneText, this);
        done->setObjectName(QStringLiteral("blockedDone"));
        // Push buttons in a dialog are auto-default, so without this Return could press this one
        // and close the sheet.
        done->setAutoDefault(false);
        connect(done, &QPushButton::clicked, this, [this] { m_close(); });
        header->addWidget(m_title);
        header->addStretch(1);
        header->addWidget(done);
        column->addLayout(header);
    }
    // The order in which pages are added is their index: spinner 0, failure 1, empty 2, list 3.
    // refreshState and shownState rely on these numbers, so a new page belongs at the end.
    m_stack = new QStackedWidget(this);
    auto* spinner = new KitSpinner(20, m_stack);
    auto* spinnerPage = new QWidget(m_stack);
    auto* sl = new QVBoxLayout(spinnerPage);
    sl->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto* failurePage = new QWidget(m_stack);
    auto* fl = new QVBoxLayout(failurePage);
    fl->setSpacing(12);
    fl->addStretch(1);
    m_failure = new QLabel(failurePage);
    m_failure->setObjectName(QStringLiteral("blockedFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    auto* retry = new QPushButton(retryText, failurePage);
    retry->setObjectName(QStringLiteral("blockedRetry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->refreshSoon();
    });
    fl->addWidget(m_failure);
    fl->addWidget(retry, 0, Qt::AlignHCenter);
    fl->addStretch(1);
    m_stack->addWidget(failurePage);

    m_empty = new QLabel(SafetyTexts::blockedEmpty, m_stack);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);

    m_list = new QListView(m_stack);
    // The delegate paints the rows, so there are no child widgets for a screen reader to find;
    // accessibleRows and pressPart of this view stand in for them.
    PaintedListAccessible::install(m_list, this);
    m_list->setObjectName(QStringLiteral("blockedList"));
    m_list->setAccessibleName(SafetyTexts::blockedTitle);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the list measure one row for all, which holds because the delegate's height is
    // constant.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // Made before this view connects to the port: slots run in the order of connection, so on a
    // state change the model has reloaded by the time refreshState picks the page.
    m_model = new BlockedUsersModel(store, this);
    m_delegate = new BlockedUserDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    connect(m_delegate, &BlockedUserDelegate::unblockPressed, this, &BlockedUsersView::askUnblock);

    m_toast = new Toast(this);
    // Busy rows turn their spinner; the timer runs only while one is busy.
    m_spin = new QTimer(this);
    m_spin->setInterval(80);
    // The counter lives in the lambda, so the arc goes on from where it was when the timer starts
    // again. At 80 ms a step, a full turn takes 12 * 80 = 960 ms.
    connect(m_spin, &QTimer::timeout, this, [this, phase = 0]() mutable {
        m_delegate->setPhase(++phase);
        m_list->viewport()->update();
    });
    if (store) {
        connect(store, &BlockListPort::stateChanged, this, &BlockedUsersView::refreshState);
        connect(store, &BlockListPort::blockAnswered, this, &BlockedUsersView::answered);
        connect(store, &BlockListPort::busyChanged, this, [this] {
            if (m_store && !m_store->busy().isEmpty())
                m_spin->start();
            else
                m_spin->stop();
            m_list->viewport()->update();
        });
    }
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &BlockedUsersView::restyle);
    // Both calls set the first look, since no signal has come yet. They stay last because they use
    // the labels, the list and the stack without null tests.
    restyle();
    refreshState();
}

BlockedUsersView::~BlockedUsersView()
{
    // As a child the box would otherwise go in the QWidget destructor, after this class's members
    // are gone. The pointer clears itself when the box is deleted, so this does nothing if none is
    // open.
    delete m_confirm;
}

int BlockedUsersView::shownState() const
{
    return m_stack->currentIndex();
}

// An error is looked for first, then a loaded list; every other state shows the spinner, as does a
// missing port. A loaded list of no people gives page 2, of three people page 3.
void BlockedUsersView::refreshState()
{
    if (!m_store) {
        m_stack->setCurrentIndex(0);
        return;
    }
    const BlockListPort::State& state = m_store->state();
    if (const auto message = state.errorMessage()) {
        m_failure->setText(*message);
        m_stack->setCurrentIndex(1);
    } else if (const auto* loaded = std::get_if<BlockListPort::State::Loaded>(&state.state)) {
        m_stack->setCurrentIndex(loaded->value.empty() ? 2 : 3);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

void BlockedUsersView::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPalette page = palette();
    page.setColor(QPalette::Window, colors.background);
    page.setColor(QPalette::Base, colors.background);
    setPalette(page);
    setAutoFillBackground(true);
    m_list->setPalette(page);
    // The title exists only when a close action was given.
    if (m_title) {
        m_title->setFont(theme.styleFont(KitTextStyle::title3, QFont::DemiBold));
        QPalette title = m_title->palette();
        title.setColor(QPalette::WindowText, colors.text);
        m_title->setPalette(title);
    }
    for (QLabel* label : {m_failure, m_empty}) {
        label->setFont(theme.styleFont(KitTextStyle::body));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colors.textSecondary);
        label->setPalette(p);
    }
    m_list->viewport()->update();
}

void BlockedUsersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every showing asks again; a shown list stays while it does.
    if (m_store)
        m_store->refreshSoon();
}

std::vector<PaintedListRow> BlockedUsersView::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& row : rows) {
        // At this point the row's id is its number as text. It is replaced below by the person's
        // id, which still names the same person after the list is reloaded.
        const QModelIndex index = m_model->index(row.id.toInt(), 0);
        const BlockedUser* user = m_model->user(index.row());
        row.pressable = false;
        row.hasMenu = false;
        if (!user)
            continue;
        row.id = user->id;
        row.parts.push_back({QStringLiteral("unblock"), BlockedUserDelegate::linkRect(row.rect.toRect()),
                             SafetyTexts::unblock, QAccessible::Button,
                             !index.data(BlockedUsersModel::BusyRole).toBool()});
    }
    return rows;
}

// Finds the row again by the person's id, since rows may have moved since the reader was told of
// them. An id no longer listed does nothing, and a busy row is left alone as it is for the mouse.
void BlockedUsersView::pressPart(const QString& rowId, const QString&)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (const BlockedUser* user = m_model->user(row); user && user->id == rowId) {
            if (!m_model->index(row, 0).data(BlockedUsersModel::BusyRole).toBool())
                askUnblock(row);
            return;
        }
}

void BlockedUsersView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// One question at a time: a call while a box is still asking is dropped, as is a row out of range.
void BlockedUsersView::askUnblock(int row)
{
    const BlockedUser* user = m_model->user(row);
    if (!user || m_confirm)
        return;
    // A copy, because open() returns at once and a reload while the box is up would destroy the
    // model's entry.
    const BlockedUser person = *user;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("unblockConfirm"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // Titled with the name as stored, possibly empty; its two buttons say the rest.
    box->setText(person.name);
    QPushButton* cancel = box->addButton(SafetyTexts::cancel, QMessageBox::RejectRole);
    // Unblocking destroys nothing: a plain action beside the cancel.
    QPushButton* yes = box->addButton(SafetyTexts::unblock, QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("unblockYes"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, yes, person] {
        // Answered once: the box goes later, but it is no longer the one asking.
        if (m_confirm != box)
            return;
        // Cleared before unblocking, so a new question may be asked though this box is deleted
        // only later.
        m_confirm.clear();
        if (box->clickedButton() == yes)
            unblock(person);
    });
    m_confirm = box;
    box->open();
}

void BlockedUsersView::unblock(BlockedUser user)
{
    if (!m_store) {
        m_toast->setMessage(SafetyTexts::unblockFailed(SafetyTexts::networkError));
        return;
    }
    // The sheet may go meanwhile; the list still finishes.
    const QString id = user.id;
    // The id was copied first because this move empties the user. The entry is stored before the
    // request, so an answer that comes even during that call finds it.
    m_askedUnblocks.push_back(std::move(user));
    m_store->requestUnblock(id);
}

// Turns the port's answer into a toast, but only for unblocks asked from this view. Answers to
// blocks, and to unblocks asked elsewhere, find no entry and stay silent.
void BlockedUsersView::answered(const QString& userId, bool block, const std::optional<QString>& failure)
{
    if (block)
        return;
    const auto it = std::find_if(m_askedUnblocks.begin(), m_askedUnblocks.end(),
                                 [&](const BlockedUser& u) { return u.id == userId; });
    if (it == m_askedUnblocks.end())
        return;
    // Taken before the erase, which invalidates the iterator.
    const QString name = SafetyTexts::targetName(it->name);
    m_askedUnblocks.erase(it);
    m_toast->setMessage(failure ? SafetyTexts::unblockFailed(*failure) : SafetyTexts::unblocked(name));
}

// --- sheet ---

BlockedUsersSheet::BlockedUsersSheet(BlockListPort* store, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("blockedUsersSheet"));
    setWindowTitle(SafetyTexts::blockedTitle);
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Giving a close action makes the view build its header; its button and Escape then both end
    // in the dialog's reject().
    m_view = new BlockedUsersView(store, [this] { reject(); }, this);
    layout->addWidget(m_view);
}

} // namespace qelt
