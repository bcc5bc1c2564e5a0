/*
 * Shows a dialog in which chats are ticked in a filtered list and handed to a batch that sends to
 * them. RecipientRows keeps the filtered rows as indexes into the dialog's own target vector, and
 * RecipientRowDelegate paints them from the model's roles. The ticks live in the dialog, not in
 * the view: a tick, a new query or new contact names go through rebuild(), which resets the model,
 * while refresh() brings the buttons, progress and error in line with the batch. Once a run starts
 * the rows lock, and the batch's signals drive the dialog until a delivered run closes it.
 */
#include "Recipients/MacRecipients054.h"

#include "Contacts/MacContacts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include "ChatListSync/ChatsTabLayout.h"
#include "ChatRoom/RecipientNames.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QStaticText>
#include <QtGui/QTextLayout>
#include <cmath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

namespace qelt {

RecipientRows::RecipientRows(Title title, QObject* parent)
    : QAbstractListModel(parent)
    , m_title(std::move(title))
{
}

// Keeps a pointer to the targets, not a copy, so the vector must stay alive and in the same order
// until the next reset: each row finds its chat and its title by index.
void RecipientRows::reset(const std::vector<ChatSummary>& targets, const QString& query, const QSet<QString>& ticked,
                          bool enabled)
{
    beginResetModel();
    // The titles are reused while the vector is the same object with the same count. A chat
    // changed in place would pass this test, so such a change needs forgetTitles() first.
    if (m_targets != &targets || m_titles.size() != targets.size()) {
        m_targets = &targets;
        m_titles.clear();
        m_titles.reserve(targets.size());
        for (const ChatSummary& chat : targets)
            m_titles.push_back(m_title(chat));
    }
    m_rows.clear();
    m_enabled = enabled;
    for (size_t i = 0; i < targets.size(); ++i) {
        const ChatSummary& chat = targets[i];
        if (!MacRecipients054::isCandidate(chat, m_titles[i], query))
            continue;
        // The row stores the place in the targets, not in the filtered list. If the query leaves
        // only targets 2 and 5, rows 0 and 1 hold 2 and 5.
        m_rows.push_back({int(i), ticked.contains(chat.id)});
    }
    endResetModel();
}

int RecipientRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// Reads m_titles without rebuilding it, so a reset must follow forgetTitles() before the view asks
// for a row again.
QVariant RecipientRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    const ChatSummary& chat = (*m_targets)[size_t(row.target)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return m_titles[size_t(row.target)];
    case chatIdRole: return chat.id;
    case tickedRole: return row.ticked;
    case directRole: return chat.type == u"direct";
    // A missing picture or peer becomes an invalid QVariant, which paint() turns back into an
    // absent optional.
    case avatarRole: return chat.avatarURL ? QVariant(*chat.avatarURL) : QVariant();
    case peerRole: return chat.peerId ? QVariant(*chat.peerId) : QVariant();
    default: return {};
    }
}

Qt::ItemFlags RecipientRows::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are never selectable, since ticks are the dialog's state and not a view selection.
    // Without the enabled flag the view drops State_Enabled, which is what makes the delegate dim
    // the row.
    return m_enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

RecipientRowDelegate::RecipientRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_pictures(std::make_unique<RowPictures>())
{
}

// Defined here, where RowPictures is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
RecipientRowDelegate::~RecipientRowDelegate() = default;

namespace {

constexpr int gap = 12;

// The tick carries no font of its own: body text's size, at the text scale; on whole
// pixels, since a picture at a fractional size is resampled at every paint.
int tickSide()
{
    return int(std::lround(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale())));
}

// The one font for measuring, laying out and drawing, so that the row height and the line breaks
// agree with what is painted.
QFont rowFont() { return ViewTheme::current().styleFont(KitTextStyle::body); }

// The title on at most two lines, the second elided.
QStringList titleLines(const QString& title, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(title, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line is already taken, so this is the second. It gets all the remaining text, not
        // just the part that fits, so that the elision shows there was more.
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // At least one line is returned, even for an empty title.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

} // namespace

QSize RecipientRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has room for two lines of title: one height for all rows keeps scrolling
    // over thousands of chats from measuring each.
    const int height = std::max(2 * avatarRadius, 2 * QFontMetrics(rowFont()).lineSpacing());
    // With a line spacing of 16 the text needs 32, the avatar's 38 wins, and the row is 38 + 18 =
    // 56 high.
    return {option.rect.width(), height + 2 * padding};
}

// The cache is keyed by title alone, so chats with the same title share one entry. The returned
// reference points into the hash and holds only until the next call, which may insert or clear.
const std::vector<QStaticText>& RecipientRowDelegate::linesOf(const QString& title, int width) const
{
    // Lines broken for another width are useless, so a resize empties the cache; the size bound
    // keeps it from growing without end as titles come and go.
    if (m_linesWidth != width || m_lines.size() > 20000) {
        m_lines.clear();
        m_linesWidth = width;
    }
    auto it = m_lines.find(title);
    if (it == m_lines.end()) {
        const QFont font = rowFont();
        std::vector<QStaticText> laid;
        for (const QString& line : titleLines(title, font, width)) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            laid.push_back(std::move(text));
        }
        it = m_lines.insert(title, std::move(laid));
    }
    return *it;
}

void RecipientRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KitColors& colors = ViewTheme::current().colors();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    // A plain button: dimmed while disabled, no highlight under the pointer.
    if (!enabled)
        painter->setOpacity(0.55);
    const QRect r = option.rect.adjusted(0, padding, 0, -padding);
    // The 1 makes up for QRect's integer centre, which falls short for an even height. In a row
    // from 0 to 56 the padded rectangle covers 9 to 46, its centre is 27, and the avatar starts at
    // 27 - 19 + 1 = 9.
    const QRectF avatar(r.left(), r.center().y() - avatarRadius + 1, 2 * avatarRadius, 2 * avatarRadius);
    const QString title = index.data().toString();
    const AvatarNames names = AvatarNames::from(title);
    const QVariant url = index.data(RecipientRows::avatarRole);
    const QVariant peer = index.data(RecipientRows::peerRole);
    const UserAvatarInput input = chatAvatarInput({names.lastName, names.firstName,
                                                   url.isValid() ? std::optional<QString>(url.toString()) : std::nullopt,
                                                   index.data(RecipientRows::directRole).toBool(), double(avatarRadius),
                                                   peer.isValid() ? std::optional<QString>(peer.toString()) : std::nullopt});
    m_pictures->paintAvatar(*painter, avatar, input, index.data(RecipientRows::chatIdRole).toString());

    const QFont font = rowFont();
    const int textLeft = int(avatar.right()) + gap;
    const int side = tickSide();
    // The title gets what the avatar, the tick and two gaps leave, but at least 40. In a row 380
    // wide with a tick of 20, the text starts at 50 and gets 379 - 20 - 12 - 50 = 297.
    const int textWidth = std::max(40, r.right() - side - gap - textLeft);
    const std::vector<QStaticText>& lines = linesOf(title, textWidth);
    const QFontMetrics metrics(font);
    int y = r.center().y() - int(lines.size()) * metrics.lineSpacing() / 2;
    painter->setFont(font);
    painter->setPen(colors.text);
    for (const QStaticText& line : lines) {
        // Centred in its line box as the box's vertical centring would.
        const int top = y + (metrics.lineSpacing() - int(std::ceil(line.size().height()))) / 2;
        painter->drawStaticText(QPoint(textLeft, top), line);
        y += metrics.lineSpacing();
    }
    const bool ticked = index.data(RecipientRows::tickedRole).toBool();
    // On whole pixels: a picture at a fractional place is resampled at every paint.
    const QRectF tick(r.right() - side, r.center().y() - side / 2, side, side);
    m_pictures->paintIcon(*painter, ticked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), tick,
                          systemColor(SystemColor::teal, colors.palette.isDark()));
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(*painter, QRectF(option.rect), 8);
    painter->restore();
}

MacRecipients054::MacRecipients054(std::unique_ptr<RecipientBatch> batch, std::vector<ChatSummary> targets,
                                 QWidget* parent, MacContacts* contacts)
    : QDialog(parent)
    , m_batch(std::move(batch))
    , m_targets(std::move(targets))
    , m_contacts(contacts ? contacts : &MacContacts::shared())
{
    setObjectName(QStringLiteral("recipientsSheet"));
    setWindowTitle(titleText);
    // A header (the forwarded message's preview) stands above the picker, which keeps its
    // own 440 by 580 under it.
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // The window follows the layout's size, so a header inserted later makes the sheet taller
    // instead of squeezing the picker.
    m_stack->setSizeConstraint(QLayout::SetFixedSize);
    auto* picker = new QWidget(this);
    picker->setFixedSize(440, 580);
    m_stack->addWidget(picker);
    m_column = new QVBoxLayout(picker);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* title = kitLabel(titleText, KitTextStyle::title2, QFont::Bold, ViewTheme::current().colors().text, this);
    m_close = new TextButton(closeText, TextButtonLook::secondary, this);
    m_close->setAutoDefault(false);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_close);
    m_column->addLayout(head);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(searchPlaceholder);
    m_search->setAccessibleName(searchPlaceholder);
    m_search->setClearButtonEnabled(true);
    m_column->addWidget(m_search);
    // Shown, the sheet's keys are in the search, to type a chat's name at once.
    m_search->setFocus();

    m_rows = new RecipientRows([this](const ChatSummary& chat) { return this->title(chat); }, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("recipientsList"));
    PaintedListAccessible::install(m_list, this);
    m_list->setModel(m_rows);
    // Space or Return ticks the keyboard's row, as a click does.
    RowKeys::install(m_list);
    m_list->setItemDelegate(new RecipientRowDelegate(m_list));
    relayOutRowsOnTextScale(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    // Holds because sizeHint() gives every row the same height; a height that depends on the row
    // would break the view's layout.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(titleText);
    m_column->addWidget(m_list, 1);

    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    followTextStyle(m_progress, KitTextStyle::caption);
    m_column->addWidget(m_progress);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    followTextStyle(m_error, KitTextStyle::caption);
    setTextColor(m_error, SystemColor::red);
    m_column->addWidget(m_error);

    auto* foot = new QHBoxLayout;
    m_spinner = new KitSpinner(13, this);
    foot->addWidget(m_spinner);
    foot->addStretch();
    m_send = new TextButton(QString(), TextButtonLook::primary, this);
    // No default button: Return in the search field must not send to the ticked chats.
    m_send->setAutoDefault(false);
    foot->addWidget(m_send);
    m_column->addLayout(foot);

    connect(m_close, &QPushButton::clicked, this, &MacRecipients054::reject);
    connect(m_send, &QPushButton::clicked, this, &MacRecipients054::send);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { toggle(index.data(RecipientRows::chatIdRole).toString()); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& index) { toggle(index.data(RecipientRows::chatIdRole).toString()); });
    // Connected after setModel(), which gives the view a new selection model. Focus is announced
    // only while the list has the keys, so the rebuild after each keystroke in the search field
    // does not speak rows.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_list->hasFocus() && current.isValid())
            PaintedListAccessible::tellFocus(m_list, current.data(RecipientRows::chatIdRole).toString());
    });
    // Dropping the titles and resetting the rows belong together: the reset works the names out
    // again and filters by the new ones.
    connect(m_contacts, &MacContacts::revisionChanged, this, [this] {
        m_rows->forgetTitles();
        rebuild();
    });
    auto* delegate = static_cast<RecipientRowDelegate*>(m_list->itemDelegate());
    // A photo that loads after its row was painted shows up through this repaint.
    connect(&delegate->pictures(), &RowPictures::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    if (m_batch) {
        connect(m_batch.get(), &RecipientBatch::changed, this, [this] { refresh(); });
        connect(m_batch.get(), &RecipientBatch::ended, this, [this](bool delivered) {
            rebuild();
            refresh();
            // A slot of runFinished may delete the sheet, so it is checked again before accept().
            const QPointer<MacRecipients054> self(this);
            Q_EMIT runFinished(delivered);
            if (delivered && self)
                accept();
        });
    }
    // The first pass fills the list and sets the labels, before any signal has come.
    rebuild();
    refresh();
}

MacRecipients054::~MacRecipients054()
{
    // A send still going stops before its next pair; it keeps the batch until it ends.
    if (m_batch) {
        // Disconnected before the cancel, so that nothing the batch emits from here on reaches a
        // sheet whose members are being destroyed.
        m_batch->disconnect(this);
        m_batch->cancel();
    }
}

QString MacRecipients054::title(const ChatSummary& chat, const MacContacts* contacts)
{
    // The title as the server gave it, blank or empty ones too: only a missing one reads "Чат".
    const QString title = chat.title.value_or(RecipientNames::fallbackTitle);
    // Contacts are asked only about one-to-one chats, with the chat's own title as the fallback; a
    // group keeps its title even when contacts are given.
    if (chat.type == u"direct" && contacts)
        return contacts->name(chat.peerId, title);
    return title;
}

bool MacRecipients054::isCandidate(const ChatSummary& chat, const QString& displayTitle, const QString& query)
{
    if (chat.systemKey || !SystemAccount066::canSend(chat) || SystemAccount066::isSystemPeer(chat.id))
        return false;
    // The match is on the name the user sees, so a contact's name is found even when the server's
    // title differs. The query "ан" finds both "Иван" and "Анна". Spaces in the query count too,
    // as it is not trimmed.
    return query.isEmpty() || displayTitle.contains(query, Qt::CaseInsensitive);
}

QString MacRecipients054::sendLabel(bool started, int ticked)
{
    // Three ticks read "Отправить (3)"; after the start the count is no longer shown.
    return started ? retryText : QStringLiteral("Отправить (") + QString::number(ticked) + QLatin1Char(')');
}

QString MacRecipients054::progressText(int sent, int total)
{
    return QStringLiteral("Отправлено: ") + QString::number(sent) + QStringLiteral(" из ") + QString::number(total);
}

void MacRecipients054::setHeader(QWidget* header)
{
    // The sheet takes ownership of the header, which must not be null. Each call inserts on top
    // and does not replace an earlier header.
    header->setParent(this);
    m_stack->insertWidget(0, header);
}

QStringList MacRecipients054::shownIds() const
{
    QStringList ids;
    for (int i = 0; i < m_rows->rowCount(); ++i)
        ids << m_rows->index(i).data(RecipientRows::chatIdRole).toString();
    return ids;
}

// Clicks, keys and assistive presses all end here, so the lock is checked here and not left to the
// disabled rows. Ticks are kept apart from the rows: a chat ticked and then hidden by the search
// stays ticked, counts in the button and is sent to.
void MacRecipients054::toggle(const QString& chatId)
{
    if (hasStarted() || isSending())
        return;
    if (m_ticked.contains(chatId))
        m_ticked.remove(chatId);
    else
        m_ticked.insert(chatId);
    rebuild();
    refresh();
}

// Serves the first send and the retry alike. The ticks are locked after the start, so a retry
// passes the same chats again.
void MacRecipients054::send()
{
    if (!m_batch || isSending() || m_ticked.isEmpty())
        return;
    QStringList chosen;
    // Walking the targets gives their order and drops repeated ids: with targets A, B, C, ticking
    // C and then A sends to A, C.
    for (const ChatSummary& chat : m_targets) {
        if (m_ticked.contains(chat.id) && !chosen.contains(chat.id))
            chosen.push_back(chat.id);
    }
    // The shared pointer itself is passed, so the running send can hold the batch after the sheet
    // is gone.
    RecipientBatch::start(m_batch, std::move(chosen));
    refresh();
}

void MacRecipients054::reject()
{
    if (isSending())
        return;
    QDialog::reject();
}

void MacRecipients054::closeEvent(QCloseEvent* event)
{
    // The window's own close is refused during a run just as reject() is, so the sheet stays to
    // show progress and errors.
    if (isSending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MacRecipients054::rebuild()
{
    // Set before the reset, which hands it to the rows; refresh() compares against it to tell
    // whether they need another rebuild.
    m_rowsEnabled = !hasStarted() && !isSending();
    // The keys stay on their chat through a tick or a narrower search.
    const QString current = m_list->currentIndex().data(RecipientRows::chatIdRole).toString();
    // Resetting the model clears the view's current index, which is why the chat's id was read
    // first. If the new query hides that chat, no row is current afterwards.
    m_rows->reset(m_targets, m_search->text(), m_ticked, m_rowsEnabled);
    if (const QModelIndex again = PaintedListAccessible::indexOf(*m_list, current, RecipientRows::chatIdRole);
        !current.isEmpty() && again.isValid())
        m_list->setCurrentIndex(again);
}

std::vector<PaintedListRow> MacRecipients054::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list, RecipientRows::chatIdRole);
    for (PaintedListRow& row : rows) {
        // The list has no selection of its own, so the ticks are reported as the selected state.
        row.selected = m_ticked.contains(row.id);
        row.enabled = m_rowsEnabled;
        row.hasMenu = false;
    }
    return rows;
}

// Reads everything from the batch and the ticks, so it can be called at any time and as often as
// needed.
void MacRecipients054::refresh()
{
    const bool sending = isSending();
    const bool started = hasStarted();
    m_close->setEnabled(!sending);
    m_send->setText(sendLabel(started, int(m_ticked.size())));
    m_send->setEnabled(m_batch && !sending && !m_ticked.isEmpty());
    m_spinner->setVisible(sending);
    m_progress->setVisible(started);
    // A started run implies a batch, so the counts are read without a further null check.
    if (started)
        m_progress->setText(progressText(m_batch->completedCount(), m_batch->totalCount()));
    // Without a batch the unavailable text stands in the error label from the start, and the send
    // button stays disabled.
    const std::optional<QString> error =
        m_batch ? m_batch->error() : std::optional<QString>(RecipientBatch::unavailableText);
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // Rows lock once the chats are fixed, and while a first run checks them.
    const bool enabled = !started && !sending;
    // Rebuilds only when the lock changes, so progress during a run does not reset the list each
    // time. rebuild() never calls back here, so the two cannot loop.
    if (m_rowsEnabled != enabled)
        rebuild();
}

} // namespace qelt
