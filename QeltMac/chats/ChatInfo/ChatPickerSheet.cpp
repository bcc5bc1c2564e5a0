/*
 * Builds a searchable list of chats and hands the picked one to a callback. The sheet keeps the
 * full target list and a search index over it; each query filters that list into the model, whose
 * rows the delegate measures and paints by reading the model's chats directly. Row heights are
 * cached per title, so the viewport's width has to reach the delegate before the view lays out,
 * and a theme change has to clear the cache first. A click or Return ends in choose(), while
 * cancelling and closing end in reject(); both only call the callback, and hiding or deleting the
 * sheet is left to whoever supplied it.
 */
#include "ChatInfo/ChatPickerSheet.h"

#include <QtCore/QPointer>

#include "ChatInfo/InfoRows.h"
#include "ChatListSync/ChatFilter.h"
#include "ChatListSync/ChatsTabLayout.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

constexpr double kPadX = 16;
constexpr double kPadY = 6;
constexpr double kRadius = 16;
constexpr double kSpacing = 10;

// Measuring in sizeHint() and drawing in paint() both take this font; with two different fonts a
// title could wrap into more lines than its row has room for.
QFont titleFont()
{
    return ViewTheme::current().styleFont(KitTextStyle::body, QFont::Normal);
}

} // namespace

QVariant ChatPickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_chats.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return ChatPickerSheet::displayTitle(m_chats[std::size_t(index.row())]);
    return {};
}

// The reset makes attached views drop their current index and lay out afresh, so no index from the
// previous list outlives a search.
void ChatPickerModel::setChats(std::vector<ChatSummary> chats)
{
    beginResetModel();
    m_chats = std::move(chats);
    endResetModel();
}

ChatPickerDelegate::ChatPickerDelegate(const ChatPickerModel& model, RowPictures& pictures, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_pictures(pictures)
{
}

// Left edge and width of the title inside a row; the height stays 0 because each caller supplies
// its own. At a row width of 380 the title starts at 16 + 32 + 10 = 58 and gets 380 - 58 - 16 =
// 306. The floor of 1 keeps the width positive in a very narrow row.
QRectF ChatPickerDelegate::titleBox(double rowWidth) const
{
    const double left = kPadX + 2 * kRadius + kSpacing;
    return QRectF(left, kPadY, std::max(1.0, rowWidth - left - kPadX), 0);
}

QSize ChatPickerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_model.chats().size()))
        return {};
    const QString title = ChatPickerSheet::displayTitle(m_model.chats()[std::size_t(index.row())]);
    // The title alone is the key, so chats with equal titles share one entry. That holds only
    // while width and font stay the same, which is why setWidth() and forgetHeights() empty the
    // hash.
    auto found = m_heights.constFind(title);
    if (found == m_heights.constEnd()) {
        const QRectF box = titleBox(m_width);
        const QFontMetricsF metrics(titleFont());
        // The box is practically endless downwards, so only its width limits the text and the
        // result is the full wrapped height.
        const QRectF text = metrics.boundingRect(QRectF(0, 0, box.width(), 1e6),
                                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, title);
        // A row is never lower than its avatar: a title of 20 gives max(32, 20) + 12 = 44, one
        // wrapped to 60 gives 72.
        const double content = std::max(2 * kRadius, text.height());
        found = m_heights.insert(title, int(std::ceil(content + 2 * kPadY)));
    }
    return QSize(m_width, *found);
}

// Clears the cache without asking for a new layout; the resize that brings the new width makes the
// view lay out anyway, as its resize mode is Adjust.
void ChatPickerDelegate::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_heights.clear();
}

void ChatPickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_model.chats().size()))
        return;
    const ChatSummary& chat = m_model.chats()[std::size_t(index.row())];
    const QString title = ChatPickerSheet::displayTitle(chat);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    HoverRow::paintBackground(p, row, option.state.testFlag(QStyle::State_MouseOver));

    const QRectF avatarFrame(row.left() + kPadX, row.center().y() - kRadius, 2 * kRadius, 2 * kRadius);
    const AvatarNames names = AvatarNames::from(title);
    const UserAvatarInput avatar =
        chatAvatarInput({names.lastName, names.firstName, chat.avatarURL, chat.isDirect(), kRadius, std::nullopt});
    // The last argument sets a direct chat apart from another chat with the same title: "Анна"
    // becomes "Анна|d" when direct and stays "Анна" otherwise.
    m_pictures.paintAvatar(p, avatarFrame, avatar, title + (chat.isDirect() ? u'|' + QStringLiteral("d") : QString()));

    const QRectF box = titleBox(row.width());
    // The text is centred in the row's height without its padding, so a one-line title lines up
    // with the middle of the avatar.
    const QRectF text(row.left() + box.left(), row.top() + kPadY, box.width(), row.height() - 2 * kPadY);
    p.setFont(titleFont());
    p.setPen(ViewTheme::current().colors().text);
    p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, title);
    p.restore();
}

// The index is built from m_targets, not from the parameter, which has been moved from by then;
// this relies on m_targets being declared before m_index. The targets are not changed afterwards,
// so the index keeps matching them.
ChatPickerSheet::ChatPickerSheet(QString title, std::vector<ChatSummary> targets, Done done, QWidget* parent)
    : QDialog(parent), m_targets(std::move(targets)),
      m_index(ChatListFilter::SearchIndex::of(m_targets, &ChatPickerSheet::displayTitle)), m_done(std::move(done))
{
    QVBoxLayout* layout = SheetParts::column(*this, title, {kWidth, kHeight});
    fillWithBackground(*this);
    QHBoxLayout* header = SheetParts::header(*this, title, KitTextStyle::title3, QFont::DemiBold, 16);
    m_cancel = SheetParts::button(header, cancelText, QStringLiteral("cancelButton"), *this);
    connect(m_cancel, &QPushButton::clicked, this, &ChatPickerSheet::reject);
    layout->addLayout(header);

    m_search = new SearchField(placeholderText, {}, this);
    m_search->setObjectName(QStringLiteral("searchField"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    // The delegate keeps references to the pictures and the model, so both are created before it.
    m_pictures = new RowPictures(this);
    m_model = new ChatPickerModel(this);
    m_model->setChats(visible(m_targets, QString()));
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("chatList"));
    m_delegate = new ChatPickerDelegate(*m_model, *m_pictures, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went with the number of rows could change the viewport's width during a
    // search, and with it the wrapping and every cached height.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    // A late photo needs a repaint only, since row heights do not depend on it.
    connect(m_pictures, &RowPictures::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_pictures->invalidate();
        // Has to come before the layout below, which would otherwise reuse heights measured with
        // the old font.
        m_delegate->forgetHeights();
        m_list->doItemsLayout();
    });
    connect(m_list, &QListView::clicked, this, &ChatPickerSheet::choose);
    connect(m_search, &SearchField::textChanged, this,
            [this](const QString& query) {
                // Filters the full target list each time, not the rows on show, so deleting a
                // letter brings rows back.
                m_model->setChats(ChatListFilter::apply(m_targets, ChatFilter::all, {}, query, m_index));
            });
}

ChatPickerSheet::~ChatPickerSheet() = default;

std::vector<ChatSummary> ChatPickerSheet::visible(const std::vector<ChatSummary>& targets, const QString& query)
{
    // The title as shown, so that an empty one is found as "Чат" like a missing one.
    return ChatListFilter::apply(targets, ChatFilter::all, {}, query, &ChatPickerSheet::displayTitle);
}

// The model, the delegate and the search all take the title from here, so a chat is found by the
// same text its row shows.
QString ChatPickerSheet::displayTitle(const ChatSummary& chat)
{
    return chat.title && !chat.title->isEmpty() ? *chat.title : untitledText;
}

void ChatPickerSheet::choose(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= int(m_model->chats().size()) || !m_done)
        return;
    // A copy, because the callback may delete the sheet and the model that holds the original.
    const ChatSummary chosen = m_model->chats()[std::size_t(index.row())];
    m_done(chosen);
}

bool ChatPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    // This filter was installed after the view's own, so it runs first and the delegate knows the
    // new width before the view lays its rows out.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        m_delegate->setWidth(m_list->viewport()->width());
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            choose(m_list->currentIndex());
            // Consumed here; passed on, the key could reach QDialog, which presses its default
            // button on Return. Without a current row it does go on.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog::reject() is not called, so the sheet stays visible and no rejected() signal is sent.
// Nothing records that an answer was given: while the sheet stays up, a second Esc calls the
// callback again.
void ChatPickerSheet::reject()
{
    if (m_done)
        m_done(std::nullopt);
}

void ChatPickerSheet::closeEvent(QCloseEvent* event)
{
    // The close control answers nothing, and the window goes whatever the presenter does
    // with that: a refused close kept the program from quitting.
    QPointer<ChatPickerSheet> self(this);
    // The callback may delete the sheet during this call, hence the guarded pointer tested
    // afterwards.
    reject();
    if (self)
        event->accept();
}

} // namespace qelt
