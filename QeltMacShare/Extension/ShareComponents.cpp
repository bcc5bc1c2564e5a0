/*
 * Draws the chat list and the thumbnail of the shared items. The model keeps head rows and chat
 * rows in one vector, with m_head as the border between them, and the delegate reads those rows
 * directly by row number rather than through roles. Measuring and painting share the same margins,
 * so a change to one needs the same change in the other. The thumbnail loads the first item's
 * picture on a worker queue and uses a generation number to drop results that come too late.
 */
#include "Extension/ShareComponents.h"

#include "Appearance/Palette.h"
#include "Media/ImageProcessor.h"
#include "Media/VideoTranscoder.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

#include <algorithm>

namespace qelt {

namespace {

// One queue for the process, made on the first call. It is apart from the queue the incoming files
// are copied on, so pictures are not queued behind copies.
SerialQueue& thumbnails()
{
    static SerialQueue queue(QStringLiteral("qelt.share.thumbnail"));
    return queue;
}

// An emoji or an accented letter can take several UTF-16 units, and cutting at one unit could
// split it. When the finder reports no boundary, one unit is taken; an empty word stays empty.
QString firstGrapheme(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

const KitColors& colors()
{
    return ViewTheme::current().colors();
}

} // namespace

// Takes the tint from the default palettes, not from ViewTheme's current colours that the rest of
// the drawing uses.
QColor shareAccent(bool dark)
{
    return kitColor((dark ? Palette::darkDefault() : Palette::lightDefault()).systemTint());
}

// "anna maria lopez" gives "AM": the counter is 0 and 1 for the first two words, and the third
// stops the loop. A title of spaces only gives an empty text.
QString ShareChatAvatar::initials(const QString& title)
{
    QString out;
    int taken = 0;
    for (const QString& word : title.split(u' ', Qt::SkipEmptyParts)) {
        if (taken++ == 2)
            break;
        out += firstGrapheme(word);
    }
    return out.toUpper();
}

// Swaps only the head through row removal and insertion, so a view keeps its indexes and scroll
// state for the chats below. Rows count as equal by kind and text alone.
void ShareListModel::setHead(std::vector<ShareListRow> head)
{
    const auto same = [](const ShareListRow& a, const ShareListRow& b) { return a.kind == b.kind && a.text == b.text; };
    // With both ends of both ranges given, std::equal answers false for different lengths instead
    // of reading past the shorter one. An unchanged head sends no signals at all.
    if (std::equal(head.begin(), head.end(), m_rows.begin(), m_rows.begin() + m_head, same)
        && int(head.size()) == m_head)
        return;
    // Going from two head rows to one removes rows 0 to 1, then inserts row 0. m_head changes
    // before each end call, because views react inside that call and must find headSize() in step
    // with the rows. An empty range must not be announced, hence the two tests.
    if (m_head > 0) {
        beginRemoveRows({}, 0, m_head - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + m_head);
        m_head = 0;
        endRemoveRows();
    }
    if (!head.empty()) {
        beginInsertRows({}, 0, int(head.size()) - 1);
        m_rows.insert(m_rows.begin(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
        m_head = int(head.size());
        endInsertRows();
    }
}

// A reset makes views forget their indexes, which suits a wholly new list. Selected flags of the
// old rows are not carried over; the new rows keep whatever flags they come with.
void ShareListModel::setBody(std::vector<ShareListRow> body)
{
    beginResetModel();
    // Cuts off the old body and leaves the head; the vector is never shorter than m_head, so this
    // only shrinks.
    m_rows.resize(size_t(m_head));
    m_rows.insert(m_rows.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
    endResetModel();
}

// Starts below the head and signals only rows whose flag flips. With chats A and B chosen and a
// new list of B and C, A and C are repainted and B is left alone.
void ShareListModel::setSelected(const QStringList& chatIds)
{
    for (size_t i = size_t(m_head); i < m_rows.size(); ++i) {
        ShareListRow& row = m_rows[i];
        if (row.kind != ShareListRow::Kind::chat || !row.chat)
            continue;
        const bool selected = chatIds.contains(row.chat->id);
        if (selected == row.selected)
            continue;
        row.selected = selected;
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

// A flat list: a valid parent is one of the rows, and rows have no children.
int ShareListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The delegate paints from rows() itself, so these roles serve other readers, such as assistive
// tools, which hear the choice as an added word since the mark is only painted.
QVariant ShareListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const ShareListRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::AccessibleTextRole:
        return row.kind == ShareListRow::Kind::chat && row.selected ? row.text + QStringLiteral(", выбран") : row.text;
    case RowRole:
        return index.row();
    default:
        return {};
    }
}

// Headings, problems and the other plain rows stay enabled but cannot be selected, so a view's
// selection lands on chats only.
Qt::ItemFlags ShareListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return Qt::NoItemFlags;
    return m_rows[size_t(index.row())].kind == ShareListRow::Kind::chat ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                                        : Qt::ItemIsEnabled;
}

// The image source is kept as a plain pointer and not owned, so it must outlive the painting done
// here; it may be null. An empty dark function is allowed too and counts as light.
ShareChatRowDelegate::ShareChatRowDelegate(KitImageSource* images, std::function<bool()> dark, QObject* parent)
    : QStyledItemDelegate(parent), m_images(images), m_dark(std::move(dark))
{
}

// Undoes the padding sizeHint adds. A list's only row gets both: 66 high from sizeHint, it draws
// in the middle 54.
QRect ShareChatRowDelegate::content(const QRect& rect, int row, int count)
{
    return rect.adjusted(0, row == 0 ? listPadding : 0, 0, row == count - 1 ? -listPadding : 0);
}

// The padding is part of the first and last row's height: among ten chats the first and last are
// 60 high and the others 54. The model's type is checked here, and rowSize relies on that.
QSize ShareChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ShareListModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const int count = int(model->rows().size());
    const int padding = (index.row() == 0 ? listPadding : 0) + (index.row() == count - 1 ? listPadding : 0);
    return rowSize(option, index) + QSize(0, padding);
}

QSize ShareChatRowDelegate::rowSize(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const ShareListModel*>(index.model());
    const ShareListRow& row = model->rows()[size_t(index.row())];
    const int width = option.rect.width();
    // Asked of every row at each layout of the list: a chat's row needs no font.
    if (row.kind == ShareListRow::Kind::chat)
        return {width, rowHeight};
    const QFont sub = ViewTheme::current().styleFont(KitTextStyle::subheadline);
    const QFontMetrics m(sub);
    // Chats have already returned above; their case keeps the switch covering each kind.
    switch (row.kind) {
    case ShareListRow::Kind::chat:
        return {width, rowHeight};
    case ShareListRow::Kind::problem: {
        // Wrapped to the list's width: a long file name is read whole, not cut.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // The 32 is the 16 that paint leaves on each side, so text is measured at the width it is
        // drawn in: a viewport of 300 gives 268. At least 1 keeps the rectangle valid in a very
        // narrow view.
        const int room = std::max(1, (view ? view->viewport()->width() : width) - 32);
        // The height of 100000 is just room enough, so that only the width limits the wrapping.
        const int text = m.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, row.text).height();
        return {width, std::max(m.height(), text) + 8};
    }
    case ShareListRow::Kind::copying:
        // The added heights are paint's top and bottom insets: 4 + 4 for a problem, 8 + 8 here, 10
        // + 4 for a heading and 24 + 24 for the empty line. Changed on one side only, text would
        // be cut or sit off centre.
        return {width, m.height() + 16};
    case ShareListRow::Kind::heading:
        return {width, m.height() + 14};
    case ShareListRow::Kind::empty:
        return {width, m.height() + 48};
    }
    return {width, rowHeight};
}

// The base class is not called, so no standard selection or focus look appears; a chat's choice
// shows only through its mark. The save and restore keep font, pen and hints from leaking into the
// next row.
void ShareChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ShareListModel*>(index.model());
    if (!model)
        return;
    const ShareListRow& row = model->rows()[size_t(index.row())];
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = content(option.rect, index.row(), int(model->rows().size()));
    const QFont sub = ViewTheme::current().styleFont(KitTextStyle::subheadline);
    switch (row.kind) {
    case ShareListRow::Kind::problem:
        p.setFont(sub);
        // The system's red, not the theme's warning colour.
        p.setPen(systemColor(SystemColor::red, m_dark && m_dark()));
        p.drawText(r.adjusted(16, 4, -16, -4), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, row.text);
        break;
    case ShareListRow::Kind::copying:
        p.setFont(sub);
        p.setPen(colors().textSecondary);
        // The text starts 39 from the left edge; the gap before it is left blank by this delegate.
        p.drawText(r.adjusted(16 + 13 + 10, 8, -16, -8), Qt::AlignVCenter | Qt::AlignLeft, row.text);
        break;
    case ShareListRow::Kind::heading:
        p.setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline, QFont::DemiBold));
        p.setPen(colors().textSecondary);
        p.drawText(r.adjusted(16, 10, -16, -4), Qt::AlignVCenter | Qt::AlignLeft, row.text);
        break;
    case ShareListRow::Kind::empty:
        p.setFont(sub);
        p.setPen(colors().textSecondary);
        p.drawText(r.adjusted(0, 24, 0, -24), Qt::AlignCenter, row.text);
        break;
    case ShareListRow::Kind::chat:
        paintChat(p, r, row, option.state.testFlag(QStyle::State_MouseOver));
        break;
    }
    p.restore();
}

// The row must hold its chat, which is read without a test. Picture, initials or group sign come
// first, then the mark, and the text takes the width left between them.
void ShareChatRowDelegate::paintChat(QPainter& p, const QRect& r, const ShareListRow& row, bool hover) const
{
    const KitColors& c = colors();
    if (hover)
        p.fillRect(r, withOpacity(c.primary, 0.12));
    // For a row 54 high at y 0 the integer centre is 26, so the circle runs from 6.5 to 46.5.
    const QRectF avatar(r.left() + 16, r.center().y() - avatarSide / 2.0 + 0.5, avatarSide, avatarSide);
    QPainterPath circle;
    circle.addEllipse(avatar);
    p.fillPath(circle, withOpacity(c.text, 0.1));
    const ChatSummary& chat = *row.chat;
    QImage picture;
    if (m_images && chat.avatarURL) {
        if (const std::optional<QString> address = m_images->address(*chat.avatarURL)) {
            const QUrl url(*address);
            // Painting cannot wait for a load, so only a picture already at hand is drawn.
            // Otherwise a load starts, this paint falls back to initials or the group sign, and
            // imageArrived leads to a new paint where peek can find the picture. The QPointer
            // covers a delegate deleted before the answer.
            picture = m_images->peek(url);
            if (picture.isNull()) {
                QPointer<const ShareChatRowDelegate> self(this);
                m_images->load(url, const_cast<ShareChatRowDelegate*>(this), [self](const QImage&) {
                    if (self)
                        Q_EMIT const_cast<ShareChatRowDelegate*>(self.data())->imageArrived();
                });
            }
        }
    }
    if (!picture.isNull()) {
        // The inner save and restore confine the round clip to the picture; without them the mark
        // and the text would be clipped away.
        p.save();
        p.setClipPath(circle);
        // Fills the circle without distortion: a 200 x 100 picture becomes 80 x 40 around the
        // circle's centre, and 20 on each side falls outside the clip.
        const QSizeF fill = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(avatar.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), picture);
        p.restore();
    } else if (chat.type == u"direct") {
        p.setFont(ViewTheme::current().sizeFont(15, QFont::DemiBold));
        p.setPen(c.textSecondary);
        p.drawText(avatar, Qt::AlignCenter, ShareChatAvatar::initials(row.text));
    } else {
        const double group = KitIcons::boxFor(15);
        KitIcons::paint(p, QStringLiteral("person.2.fill"),
                        QRectF(avatar.center() - QPointF(group / 2, group / 2), QSizeF(group, group)), c.textSecondary);
    }
    // The mark's symbol is set at 20 points; its box holds the symbol's margins.
    const double markSide = KitIcons::boxFor(markPoints);
    const QRectF mark(r.right() - 16 - markSide, r.center().y() - markSide / 2.0, markSide, markSide);
    // The mark follows the row's own flag, set by setSelected, not the view's selection state.
    if (row.selected)
        KitIcons::paint(p, QStringLiteral("checkmark.circle.fill"), mark, shareAccent(m_dark && m_dark()));
    else
        KitIcons::paint(p, QStringLiteral("circle"), mark, withOpacity(c.text, 0.3));

    const int textLeft = int(avatar.right()) + 12;
    const int textRight = int(mark.left()) - 12;
    const QString last = chat.lastText.value_or(QString());
    bool hasLast = false;
    // A last message of nothing but spaces and tabs counts as none, so the title is centred alone
    // instead of standing above a blank line.
    for (QChar ch : last)
        if (ch != u' ' && ch != u'\t' && ch.category() != QChar::Separator_Space) {
            hasLast = true;
            break;
        }
    const QFont titleFont = ViewTheme::current().styleFont(KitTextStyle::body, QFont::Medium);
    const QFont subFont = ViewTheme::current().styleFont(KitTextStyle::subheadline);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const int width = std::max(0, textRight - textLeft);
    // Title and last message are centred as one block. With line heights of 17 and 14 the block is
    // 17 + 2 + 14 = 33 and starts 16 above the centre.
    const int block = tm.height() + (hasLast ? 2 + sm.height() : 0);
    int y = r.center().y() - block / 2;
    p.setFont(titleFont);
    p.setPen(c.text);
    // Line breaks become spaces before eliding, so a title of several lines stays on its one line.
    p.drawText(QRect(textLeft, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(QString(row.text).replace(u'\n', u' '), Qt::ElideRight, width));
    if (hasLast) {
        y += tm.height() + 2;
        p.setFont(subFont);
        p.setPen(c.textSecondary);
        p.drawText(QRect(textLeft, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(QString(last).replace(u'\n', u' '), Qt::ElideRight, width));
    }
}

// The spinner is centred once, which holds because the widget's size is fixed. The first
// accessible name is the one an empty item list gives.
ShareThumbnail::ShareThumbnail(std::function<bool()> dark, QWidget* parent)
    : QWidget(parent), m_dark(std::move(dark)), m_spinner(new KitSpinner(13, this))
{
    setFixedSize(side, side);
    m_spinner->move((side - m_spinner->width()) / 2, (side - m_spinner->height()) / 2);
    m_spinner->hide();
    setAccessibleName(QStringLiteral("Текст"));
}

// A running load shares ownership of the counter, so it can still read it after the widget is gone
// and see that its number is out of date.
ShareThumbnail::~ShareThumbnail()
{
    ++*m_generation;
}

// Hides QWidget::show() by name and does not make the widget visible; it only changes what is
// drawn. Items and the copying flag are stored first, because the calls below read them.
void ShareThumbnail::show(const std::vector<ShareIncoming>& items, bool copying)
{
    m_items = items;
    m_copying = copying;
    m_spinner->setVisible(copying);
    reload();
    nameForReaders();
    update();
}

bool ShareThumbnail::isSpinning() const
{
    return m_copying;
}

// One item needs no count and gives none; three items give 3. The badge is painted while copying
// too.
std::optional<int> ShareThumbnail::badge() const
{
    return m_items.size() >= 2 ? std::optional<int>(int(m_items.size())) : std::nullopt;
}

void ShareThumbnail::nameForReaders()
{
    // The painted count is heard too.
    QString name = placeholderName().isEmpty() ? QStringLiteral("Фото") : placeholderName();
    if (const std::optional<int> count = badge())
        name += QStringLiteral(", ") + QString::number(*count);
    setAccessibleName(name);
}

// The word also picks the symbol in paintEvent. It depends on m_image, so the accessible name must
// be set again whenever a load ends.
QString ShareThumbnail::placeholderName() const
{
    if (m_copying || !m_image.isNull())
        return {};
    if (m_items.empty())
        return QStringLiteral("Текст");
    // A video with no frame yet, or none that could be read, goes under the photo's word.
    return m_items.front().kind == ShareKind::file ? QStringLiteral("Файл") : QStringLiteral("Фото");
}

// Static, and works only on the item passed in, so it touches no widget state from the worker. A
// plain file or a picture that cannot be opened gives a null image, and the placeholder stays.
QImage ShareThumbnail::loadThumbnail(const std::optional<ShareIncoming>& item)
{
    if (!item)
        return {};
    switch (item->kind) {
    case ShareKind::image: {
        QFile file(item->url);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return ImageProcessor::thumbnail(file.readAll(), 160);
    }
    case ShareKind::video:
        return VideoTranscoder::posterFrame(item->url, 160);
    case ShareKind::file:
        break;
    }
    return {};
}

void ShareThumbnail::reload()
{
    const std::optional<QString> first = m_items.empty() ? std::nullopt : std::optional<QString>(m_items.front().url);
    // m_loading keeps its value after the load ends, so showing the same first item again, say
    // with more items behind it, starts no second load. When the first item changes, the old
    // picture stays until the new result replaces it.
    if (first == m_loading)
        return;
    m_loading = first;
    // A load still running is for a first item that is no more.
    const int generation = ++*m_generation;
    if (!first) {
        m_image = QImage();
        return;
    }
    std::shared_ptr<int> current = m_generation;
    QPointer<ShareThumbnail> self(this);
    const ShareIncoming item = m_items.front();
    // The lambda captures nothing on purpose of lifetime: the closure dies at the end of this
    // statement, while parameters are copied into the coroutine's frame and live across the wait.
    // The returned task is dropped and the coroutine runs on by itself.
    [](QPointer<ShareThumbnail> self, ShareIncoming item, int generation, std::shared_ptr<int> current) -> QCoro::Task<void> {
        auto loading = awaitOnWorker(thumbnails(), [item] { return loadThumbnail(item); });
        QImage image = co_await std::move(loading);
        // A newer first item, or a thumbnail gone, drops this one.
        if (!self || *current != generation)
            co_return;
        // The image is stored before the name is set, since the name is derived from it.
        // imageLoaded is emitted even when the result is a null image.
        self->m_image = std::move(image);
        self->nameForReaders();
        self->update();
        Q_EMIT self->imageLoaded();
    }(self, item, generation, current);
}

// A badge of 16 x 14 gets its left edge at 44 - 2 - 16 = 26 and its top at 44 - 2 - 14 = 28.
QRectF ShareThumbnail::badgeFrame(const QSizeF& badge)
{
    constexpr double inset = 2;
    return QRectF(side - inset - badge.width(), side - inset - badge.height(), badge.width(), badge.height());
}

// Painted from back to front: backdrop, picture or symbol, play mark, badge. While copying, the
// middle is left out, as the spinner is a child widget that stands there.
void ShareThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& c = colors();
    const QRectF box(0, 0, side, side);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 8, 8);
    p.fillPath(rounded, withOpacity(c.text, 0.1));
    if (!m_copying) {
        if (!m_image.isNull()) {
            p.save();
            p.setClipPath(rounded);
            // Fills the square as the avatars fill their circle: a 160 x 80 frame becomes 88 x 44
            // and loses 22 on each side.
            const QSizeF fill = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), m_image);
            p.restore();
            if (!m_items.empty() && m_items.front().kind == ShareKind::video)
            {
                const double play = KitIcons::boxFor(18);
                KitIcons::paint(p, QStringLiteral("play.circle.fill"),
                                QRectF(box.center() - QPointF(play / 2, play / 2), QSizeF(play, play)), Qt::white);
            }
        } else {
            const QString name = placeholderName();
            // Compares with the very words placeholderName returns; a word changed there alone
            // would end up with the text bubble.
            const QString symbol = name == u"Файл" ? QStringLiteral("doc.fill")
                : name == u"Фото"                  ? QStringLiteral("photo")
                                                   : QStringLiteral("text.bubble");
            // No font of its own: body text's size, at the text scale.
            const double glyph = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
            KitIcons::paint(p, symbol, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                            c.textSecondary);
        }
    }
    if (const std::optional<int> count = badge()) {
        QFont font = ViewTheme::current().styleFont(KitTextStyle::caption2, QFont::Bold);
        p.setFont(font);
        const QString text = QString::number(*count);
        const QFontMetricsF m(font);
        // The extra 10 leaves 5 on each side of the digits, and the radius of half the height
        // below makes the ends round.
        const QSizeF size(m.horizontalAdvance(text) + 10, m.height() + 2);
        const QRectF capsule = badgeFrame(size);
        QPainterPath pill;
        pill.addRoundedRect(capsule, size.height() / 2, size.height() / 2);
        p.fillPath(pill, shareAccent(m_dark && m_dark()));
        p.setPen(Qt::white);
        p.drawText(capsule, Qt::AlignCenter, text);
    }
}

} // namespace qelt
