/*
 * Shows a chat's shared media, links and documents, or its starred media, as one custom-painted
 * scrolling canvas under an optional tab strip. The panel picks the data and carries out the
 * actions; the canvas copies that data in refresh(), turns it into rectangles in relayout(), and
 * both painting and hit testing read those same rectangles. A click or menu choice travels as a
 * Hit, a kind plus a position in the copied list, back to a panel method that opens the viewer, a
 * web address or the message in the chat. The copied list and the layout belong together, so new
 * data has to come in through refresh(). Pictures are requested from paintCell(), hence only for
 * cells that are drawn.
 */
#include "ChatInfo/ChatMediaPanel.h"

#include "Api/AppConfig.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ChatGallery.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfo/MediaFavorites.h"
#include "Dates/RuDateFormat.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// Resolves a stored path to an absolute address, or gives nothing when the path does not resolve,
// does not parse strictly or has no scheme. Callers can therefore use a returned address as it is.
std::optional<QUrl> fullAddress(const std::optional<QString>& path)
{
    const std::optional<QString> resolved = AppConfig::mediaURL(path);
    if (!resolved)
        return std::nullopt;
    const QUrl url(*resolved, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    // Narrows a window from both ends: a space, two letters and a tab go from 0..4 to 1..3. Text
    // of blanks alone closes the window and gives an empty string, while line breaks are kept.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Up to `maxLines` lines of `text` wrapped to `width`, the last kept one cut with an
// ellipsis when more text follows; one empty line for no text.
struct Wrapped {
    QStringList lines;
    double lineHeight = 0;
};

Wrapped wrap(const QString& text, const QFont& font, double width, int maxLines)
{
    Wrapped out;
    out.lineHeight = QFontMetricsF(font).height();
    out.lines = WrappedLines::of(text, font, std::max(1.0, width), maxLines).lines;
    // The list has at least one line, so rowHeight() and paintRow() reserve a title line even for
    // an empty title.
    if (out.lines.isEmpty())
        out.lines << QString();
    return out;
}

QFont styleFont(KitTextStyle style)
{
    return ViewTheme::current().styleFont(style);
}

} // namespace

// --- the panel ---

QString ChatMediaPanel::rawValue(Tab tab)
{
    // These strings are both the labels on the tab strip and the values tabFromRawValue() accepts,
    // by exact match, so a new wording of a label also changes what can be read back.
    switch (tab) {
    case Tab::media:
        return QStringLiteral("Медиа");
    case Tab::links:
        return QStringLiteral("Ссылки");
    case Tab::docs:
        return QStringLiteral("Документы");
    }
    return {};
}

std::optional<ChatMediaPanel::Tab> ChatMediaPanel::tabFromRawValue(QStringView raw)
{
    for (const Tab tab : allTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

// A starred panel gets no tab strip, which is why setTab() and segment() test m_segments before
// using it. The link opener defaults to the desktop's handler.
ChatMediaPanel::ChatMediaPanel(ChatInfoPort* info, bool starred, ShowInChat showInChat,
                               const ChatMediaContext* media, QWidget* parent)
    : QWidget(parent)
    , m_info(info)
    , m_starred(starred)
    , m_showInChat(std::move(showInChat))
    , m_media(media)
    , m_open([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("chatMediaPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_starred) {
        m_picker = new QWidget(this);
        m_picker->setAccessibleName(pickerLabel);
        auto* row = new QHBoxLayout(m_picker);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(0);
        m_segments = new QButtonGroup(m_picker);
        m_segments->setExclusive(true);
        for (const Tab tab : allTabs) {
            auto* segment = new QPushButton(rawValue(tab), m_picker);
            segment->setCheckable(true);
            // Keeps Enter in a surrounding dialog from pressing a segment.
            segment->setAutoDefault(false);
            segment->setChecked(tab == m_tab);
            // The enum value is the button's id, so the clicked id casts straight back to a Tab
            // and button(int(tab)) finds the segment.
            m_segments->addButton(segment, int(tab));
            row->addWidget(segment, 1);
        }
        // idClicked comes from clicks and not from setChecked(), so setTab() can check the button
        // without calling itself again.
        connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
        column->addWidget(m_picker);
    }
    m_canvas = new ChatMediaCanvas(this);
    column->addWidget(m_canvas, 1);
    if (m_info) {
        connect(m_info, &ChatInfoPort::indexChanged, m_canvas, &ChatMediaCanvas::refresh);
        connect(m_info, &ChatInfoPort::starredIdsChanged, m_canvas, &ChatMediaCanvas::refresh);
        // Only flips this panel asked for are announced to the rest of the app. One entry is
        // removed per signal, so two quick flips of one message wait for two answers; the entry
        // goes even when there is no notifier to post to.
        connect(m_info, &ChatInfoPort::starFlipped, this, [this](const QString& messageId) {
            if (m_flipping.removeOne(messageId) && m_media && m_media->favorites)
                m_media->favorites->post();
        });
    }
    connect(&ViewTheme::current(), &ViewTheme::changed, m_canvas, &ChatMediaCanvas::refresh);
    // Fills the canvas with the port's present state; the connections above only bring later
    // changes.
    m_canvas->refresh();
}

ChatMediaPanel::~ChatMediaPanel() = default;

void ChatMediaPanel::setTab(Tab tab)
{
    // The segment is set before the early return, so a call from code also puts the strip right
    // when the tab itself does not change.
    if (m_segments) {
        if (QAbstractButton* button = m_segments->button(int(tab)))
            button->setChecked(true);
    }
    if (m_tab == tab)
        return;
    m_tab = tab;
    // Without this the new tab would open at the old tab's offset, since relayout() only limits
    // the offset to the new range.
    m_canvas->verticalScrollBar()->setValue(0);
    m_canvas->refresh();
}

QAbstractButton* ChatMediaPanel::segment(Tab tab) const
{
    return m_segments ? m_segments->button(int(tab)) : nullptr;
}

ChatMediaIndex ChatMediaPanel::currentIndex() const
{
    // With the port gone the lists are empty, and the canvas shows the note for an empty tab.
    if (!m_info)
        return {};
    return m_starred ? m_info->starred() : m_info->index();
}

void ChatMediaPanel::openMedia(const ChatGalleryItem& item)
{
    // The position on the canvas is of no use to the viewer, whose list is collected from all the
    // port's messages. The item is found there again by message id and attachment address
    // together, as one message may hold several attachments. Without a viewer the tap leads to the
    // message in the chat instead.
    if (m_media && m_media->openMediaViewer && m_info) {
        const MediaViewerHook& hook = m_media->openMediaViewer;
        // The whole conversation's gallery, also from the favourites.
        const std::vector<ChatGalleryItem> items = ChatGallery::collect(m_info->messages());
        hook(items, ChatGallery::index(items, item.message.id, item.attachment.url));
        return;
    }
    if (m_showInChat)
        m_showInChat(item);
}

void ChatMediaPanel::toggleFavorite(const QString& messageId)
{
    if (!m_info)
        return;
    // Noted before the request, so that an answer arriving within flipStar() already finds its
    // entry.
    m_flipping.append(messageId);
    m_info->flipStar(messageId);
}

void ChatMediaPanel::openLink(const LinkEntry& entry)
{
    // An entry without a scheme, such as a bare host name, does nothing when clicked.
    const QUrl url(entry.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    if (m_open)
        m_open(url);
}

void ChatMediaPanel::copyLink(const LinkEntry& entry)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Copies the text as it stands in the entry, without parsing it, so a link that openLink()
    // refuses can still be copied.
    clipboard->setText(entry.url);
}

void ChatMediaPanel::openDocument(const DocEntry& entry)
{
    const std::optional<QUrl> url = documentURL(entry.attachment);
    if (url && m_open)
        m_open(*url);
}

void ChatMediaPanel::showInChat(const ChatGalleryItem& item)
{
    if (m_showInChat)
        m_showInChat(item);
}

void ChatMediaPanel::showMessageInChat(const ChatMessage& message)
{
    showInChat(itemForMessage(message));
}

// Gives the attachment whose address is a picture. A video's own address is not one, so its
// thumbnail address is wrapped in a new image attachment; a video without a thumbnail gives
// nothing, and its cell stays a plain plate with the play symbol. Other kinds pass through
// unchanged.
std::optional<Attachment> ChatMediaPanel::thumbnailAttachment(const Attachment& attachment)
{
    if (attachment.kind != QLatin1String("video"))
        return attachment;
    if (!attachment.thumbUrl)
        return std::nullopt;
    Attachment preview;
    preview.kind = QStringLiteral("image");
    preview.url = *attachment.thumbUrl;
    return preview;
}

std::optional<QUrl> ChatMediaPanel::thumbnailURL(const Attachment& attachment, const MediaPictures* pictures)
{
    const std::optional<Attachment> picture = thumbnailAttachment(attachment);
    if (!picture)
        return std::nullopt;
    // The picture source's own addressing goes first, and its answer is final even when it is
    // empty; the plain resolution serves only when there is no such function.
    if (pictures && pictures->address)
        return pictures->address(*picture);
    return fullAddress(picture->url);
}

std::optional<QUrl> ChatMediaPanel::documentURL(const Attachment& attachment)
{
    const std::optional<QUrl> url = fullAddress(attachment.url);
    // A document goes to the system only as a web address, which the browser fetches;
    // nothing on this machine is launched from a message.
    if (!url || (url->scheme() != QLatin1String("https") && url->scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

QString ChatMediaPanel::dateText(const ChatMessage& message, const QTimeZone& timeZone)
{
    return ChatGallery::dateTime(message.createdAt, timeZone);
}

QString ChatMediaPanel::senderLine(const ChatMessage& message, const QTimeZone& timeZone)
{
    // A name of nothing but spaces and tabs counts as missing, and the fallback word takes its
    // place before the date.
    QString name = trimmedSpacesAndTabs(message.senderName);
    if (name.isEmpty())
        name = memberFallbackText;
    return name + QStringLiteral(" · ") + dateText(message, timeZone);
}

// Sizes count in thousands, not in 1024s. Below 1000 the bytes are shown as they are, with a
// negative size shown as 0; above that kilobytes are whole, megabytes have up to one decimal and
// gigabytes up to two.
QString ChatMediaPanel::sizeText(qint64 bytes)
{
    if (bytes < 1000)
        return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" байт");
    const auto number = [](double value, int decimals) {
        QString text = QString::number(value, 'f', decimals);
        // The test for a point protects whole numbers: "500" must keep its zeros, while "1.50"
        // becomes "1,5" and "2.00" becomes "2".
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text.replace(u'.', u',');
    };
    const double kb = double(bytes) / 1000.0;
    // The unit is chosen by the rounded value, so that "1000 КБ" cannot appear: 999 499 bytes
    // round to 999 КБ, but 999 500 round to 1000 and go on to the next unit as "1 МБ".
    if (std::round(kb) < 1000)
        return number(std::round(kb), 0) + QStringLiteral(" КБ");
    const double mb = kb / 1000.0;
    // The same rule one unit up: 999 960 000 bytes would round to 1000,0 МБ, so they are shown as
    // "1 ГБ".
    if (std::round(mb * 10) / 10 < 1000)
        return number(mb, 1) + QStringLiteral(" МБ");
    return number(mb / 1000.0, 2) + QStringLiteral(" ГБ");
}

QString ChatMediaPanel::documentTitle(const DocEntry& entry)
{
    return entry.attachment.name.value_or(fileFallbackText);
}

QString ChatMediaPanel::documentSubtitle(const DocEntry& entry, const QTimeZone& timeZone)
{
    QStringList parts;
    // An unknown size leaves its part out altogether, so the line does not start with a separator.
    if (entry.attachment.size)
        parts << sizeText(*entry.attachment.size);
    parts << senderLine(entry.message, timeZone);
    return parts.join(QStringLiteral(" · "));
}

ChatGalleryItem ChatMediaPanel::itemForMessage(const ChatMessage& message)
{
    // A gallery item needs an attachment, but the jump to the chat goes by the message:
    // ChatInfoSide::seekInRoom() reads only its id and time. The first attachment will do, and a
    // message that holds only a link gets a placeholder.
    if (!message.attachments.empty())
        return {message, message.attachments.front()};
    Attachment placeholder;
    placeholder.kind = QStringLiteral("file");
    placeholder.url = QString();
    return {message, placeholder};
}

// --- the canvas ---

int ChatMediaCanvas::columnsFor(double width)
{
    // n columns need n cells and n - 1 gaps; adding one gap to the width makes that a plain
    // division. With a least cell of 100 and a gap of 2, a width of 304 gives 306 / 102 = 3, and
    // 303 gives 2. A very narrow view still gets one column.
    return std::max(1, int(std::floor((width + gap) / (minColumn + gap))));
}

ChatMediaCanvas::ChatMediaCanvas(ChatMediaPanel* panel)
    : QAbstractScrollArea(panel)
    , m_panel(panel)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and neither the hover nor the
    // cursor would follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void ChatMediaCanvas::refresh()
{
    // A copy, not a view of the port's lists: cells and rows hold positions into it, which have to
    // mean the same items until the next refresh. The tab is copied along with it, because it
    // tells which of the lists those positions belong to.
    m_shown = m_panel->currentIndex();
    m_shownTab = m_panel->shownTab();
    relayout();
}

double ChatMediaCanvas::rowHeight(const QString& title, const QString& subtitle, double width) const
{
    // The same text width as in paintRow(), and the same fonts and line limit; if the two drift
    // apart, titles wrap to more lines than the row has room for.
    const double textWidth = width - 2 * rowPaddingX - tileSide - rowSpacing;
    const Wrapped titleLines = wrap(title, styleFont(KitTextStyle::body), textWidth, 2);
    const double subtitleHeight = QFontMetricsF(styleFont(KitTextStyle::caption)).height();
    // The subtitle is always one elided line, so its text has no say in the height.
    Q_UNUSED(subtitle);
    // The 1 is the space between title and subtitle. A title line of 20 and a caption of 16 make
    // 37 for one line and 57 for two; a tile of 34 would decide the height only if the text were
    // lower than that.
    const double text = titleLines.lines.size() * titleLines.lineHeight + 1 + subtitleHeight;
    return std::ceil(std::max(tileSide, text) + 2 * rowPaddingY);
}

// Computes the place of everything in the tab, on screen or not, in content coordinates: y is 0 at
// the top of the content, and the scroll offset is applied only when painting and hit testing. It
// depends on the width, the fonts and the copied data, so a change of any of them has to lead
// here.
void ChatMediaCanvas::relayout()
{
    Layout layout;
    const double width = viewport()->width();
    layout.width = width;
    const QTimeZone zone = m_panel->info() ? m_panel->info()->timeZone() : QTimeZone::utc();
    double y = 0;
    const auto note = [&](const QString& text) {
        layout.note = text;
        const QFontMetricsF metrics(styleFont(KitTextStyle::body));
        // Measured in a practically endless height, so that only the wrapping at this width
        // decides how tall the note is.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * notePadding), 1e6),
                                                   Qt::AlignHCenter | Qt::TextWordWrap, text);
        layout.noteRect = QRectF(notePadding, notePadding, std::max(1.0, width - 2 * notePadding), bounds.height());
        y = layout.noteRect.bottom() + notePadding;
    };
    switch (m_shownTab) {
    case ChatMediaPanel::Tab::media: {
        if (m_shown.media.empty()) {
            note(m_panel->starred() ? ChatMediaPanel::favoritesEmptyText : ChatMediaPanel::mediaEmptyText);
            break;
        }
        // Sections over positions, so that cells point into the shown list.
        std::vector<qsizetype> positions(m_shown.media.size());
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = qsizetype(i);
        // Months are cut in the port's time zone, the one the tooltips also use, so a picture
        // taken around midnight sits under the month that its date shows.
        const auto sections = ChatInfoRules::byMonth(
            positions, zone, [this](qsizetype i) { return m_shown.media[size_t(i)].message.createdAt; });
        layout.columns = columnsFor(width);
        // The cells share what the gaps leave, so the row ends exactly at the edge: a width of 350
        // with 3 columns and gaps of 2 gives sides of 346 / 3, about 115.3. Sides may be
        // fractions.
        const double side = std::max(1.0, (width - gap * (layout.columns - 1)) / layout.columns);
        const double headerHeight =
            std::ceil(QFontMetricsF(styleFont(KitTextStyle::headline)).height() + 2 * headerPaddingY);
        for (const auto& section : sections) {
            Header header{QRectF(0, y, width, headerHeight), 0, section.title};
            y += headerHeight;
            for (size_t k = 0; k < section.items.size(); ++k) {
                // Row by row within the section: with 3 columns the item at position 4 lands in
                // column 1 of row 1, both counted from 0.
                const int column = int(k % size_t(layout.columns));
                const int row = int(k / size_t(layout.columns));
                layout.cells.push_back(
                    {QRectF(column * (side + gap), y + row * (side + gap), side, side), section.items[k]});
            }
            // Rounded up so that a part-filled last row counts: 7 items in 3 columns are (7 + 2) /
            // 3 = 3 rows, which take three sides and two gaps.
            const int rows = int((section.items.size() + size_t(layout.columns) - 1) / size_t(layout.columns));
            y += rows * side + std::max(0, rows - 1) * gap;
            // Known only once the rows are counted, so the header is stored after its cells.
            // pinnedHeader() uses this end to tell which section the top of the view is in.
            header.sectionEnd = y;
            layout.headers.push_back(header);
        }
        break;
    }
    case ChatMediaPanel::Tab::links:
        if (m_shown.links.empty()) {
            note(ChatMediaPanel::linksEmptyText);
            break;
        }
        for (size_t i = 0; i < m_shown.links.size(); ++i) {
            const LinkEntry& link = m_shown.links[i];
            const double h = rowHeight(link.url, ChatMediaPanel::senderLine(link.message, zone), width);
            layout.rows.push_back({QRectF(0, y, width, h), qsizetype(i)});
            // The extra 1 is the divider's own strip below the row. It lies outside the row's
            // rectangle, and paintRow() draws the line there.
            y += h + 1;
        }
        break;
    case ChatMediaPanel::Tab::docs:
        if (m_shown.docs.empty()) {
            note(ChatMediaPanel::docsEmptyText);
            break;
        }
        for (size_t i = 0; i < m_shown.docs.size(); ++i) {
            const DocEntry& doc = m_shown.docs[i];
            const double h = rowHeight(ChatMediaPanel::documentTitle(doc),
                                       ChatMediaPanel::documentSubtitle(doc, zone), width);
            layout.rows.push_back({QRectF(0, y, width, h), qsizetype(i)});
            y += h + 1;
        }
        break;
    }
    layout.height = y;
    // Stored before the scroll bar is touched: a new range may move the offset or show or hide the
    // bar, which repaints or lays out again, and that must not meet the old rectangles.
    m_layout = std::move(layout);
    // Compared as signed numbers, since -1 stands for no hovered row. The media tab has no rows,
    // so switching to it clears the hover.
    if (m_hovered >= qsizetype(m_layout.rows.size()))
        m_hovered = -1;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content of 1000.3 in a view of 600 gives a range of 0 to 401; content that fits gives 0 to
    // 0, which hides the bar.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_layout.height)) - viewport()->height()));
    viewport()->update();
}

void ChatMediaCanvas::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ChatMediaCanvas::scrollContentsBy(int, int)
{
    // The whole view is drawn again, as the pinned header does not move along with the content.
    viewport()->update();
}

// Finds the section that the top of the view lies in and returns a copy of its header, moved to
// that top. The result is in content coordinates like the rest of the layout. Without media
// sections there is none.
std::optional<ChatMediaCanvas::Header> ChatMediaCanvas::pinnedHeader() const
{
    const double top = verticalScrollBar()->value();
    for (size_t i = 0; i < m_layout.headers.size(); ++i) {
        const Header& h = m_layout.headers[i];
        if (h.rect.top() <= top && h.sectionEnd > top) {
            Header pinned = h;
            double at = top;
            // The next section's header pushes this one up.
            if (i + 1 < m_layout.headers.size())
                at = std::min(at, m_layout.headers[i + 1].rect.top() - h.rect.height());
            // With a header 40 high, the next section at 500 and the view's top at 480, the place
            // is min(480, 460) = 460: the header stands 20 above the view's edge, half pushed out.
            pinned.rect.moveTop(at);
            return pinned;
        }
    }
    return std::nullopt;
}

ChatMediaCanvas::Hit ChatMediaCanvas::hitAt(QPointF viewportPoint) const
{
    // From here on the point is in content coordinates, like the rectangles it is compared with.
    const QPointF p(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    // The pinned header is asked first because it is painted over cells; otherwise a click on it
    // would open the picture hidden beneath.
    if (const auto pinned = pinnedHeader(); pinned && pinned->rect.contains(p))
        return {};
    for (const Header& h : m_layout.headers) {
        if (h.rect.contains(p))
            return {};
    }
    for (const Cell& cell : m_layout.cells) {
        if (cell.rect.contains(p))
            return {Hit::Kind::media, cell.item};
    }
    for (const Row& row : m_layout.rows) {
        if (row.rect.contains(p))
            return {m_shownTab == ChatMediaPanel::Tab::docs ? Hit::Kind::doc : Hit::Kind::link, row.item};
    }
    // Gaps between cells, the note of an empty tab and the space below the content hit nothing.
    return {};
}

// Tells whether the position still lies within the copied list. A Hit can outlive the list it was
// taken from, since a click is carried out only after its event, so every use as an index comes
// after this check.
bool ChatMediaCanvas::holds(const Hit& hit) const
{
    switch (hit.kind) {
    case Hit::Kind::none:
        return false;
    case Hit::Kind::media:
        return hit.item >= 0 && hit.item < qsizetype(m_shown.media.size());
    case Hit::Kind::link:
        return hit.item >= 0 && hit.item < qsizetype(m_shown.links.size());
    case Hit::Kind::doc:
        return hit.item >= 0 && hit.item < qsizetype(m_shown.docs.size());
    }
    return false;
}

std::vector<ChatMediaCanvas::MenuEntry> ChatMediaCanvas::menuFor(const Hit& hit) const
{
    std::vector<MenuEntry> entries;
    if (!holds(hit))
        return entries;
    QPointer<ChatMediaPanel> panel(m_panel);
    switch (hit.kind) {
    case Hit::Kind::none:
        break;
    case Hit::Kind::media: {
        // The entries capture copies of the item, not its position: the lists may be refreshed
        // while the menu is open, and the choice must still concern what was clicked. The guarded
        // pointer covers a panel that goes away meanwhile.
        const ChatGalleryItem item = m_shown.media[size_t(hit.item)];
        entries.push_back({ChatGallery::Texts::showInChat, [panel, item] {
                               if (panel)
                                   panel->showInChat(item);
                           }});
        // Asked of the port when the menu is made, so the wording matches the star as it is at
        // that moment.
        const bool starred = m_panel->info() && m_panel->info()->starredIds().contains(item.message.id);
        entries.push_back({starred ? ChatGallery::Texts::favoriteRemove : ChatGallery::Texts::favoriteAdd,
                           [panel, id = item.message.id] {
                               if (panel)
                                   panel->toggleFavorite(id);
                           }});
        break;
    }
    case Hit::Kind::link: {
        const LinkEntry link = m_shown.links[size_t(hit.item)];
        entries.push_back({ChatMediaPanel::copyLinkText, [panel, link] {
                               if (panel)
                                   panel->copyLink(link);
                           }});
        entries.push_back({ChatGallery::Texts::showInChat, [panel, link] {
                               if (panel)
                                   panel->showMessageInChat(link.message);
                           }});
        break;
    }
    case Hit::Kind::doc: {
        const DocEntry doc = m_shown.docs[size_t(hit.item)];
        entries.push_back({ChatGallery::Texts::showInChat, [panel, doc] {
                               if (panel)
                                   panel->showMessageInChat(doc.message);
                           }});
        break;
    }
    }
    return entries;
}

std::optional<QString> ChatMediaCanvas::toolTipFor(const Hit& hit) const
{
    // Only media cells need a tooltip for the date; link and document rows print it in their
    // subtitle.
    if (hit.kind != Hit::Kind::media || !holds(hit) || !m_panel->info())
        return std::nullopt;
    return ChatMediaPanel::dateText(m_shown.media[size_t(hit.item)].message, m_panel->info()->timeZone());
}

void ChatMediaCanvas::activate(const Hit& hit)
{
    if (!holds(hit))
        return;
    switch (hit.kind) {
    case Hit::Kind::none:
        break;
    case Hit::Kind::media:
        m_panel->openMedia(m_shown.media[size_t(hit.item)]);
        break;
    case Hit::Kind::link:
        m_panel->openLink(m_shown.links[size_t(hit.item)]);
        break;
    case Hit::Kind::doc:
        m_panel->openDocument(m_shown.docs[size_t(hit.item)]);
        break;
    }
}

bool ChatMediaCanvas::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto tip = toolTipFor(hitAt(help->pos())))
            QToolTip::showText(help->globalPos(), *tip, viewport());
        else
            QToolTip::hideText();
        // Handled here in either case, so the default tooltip handling does not run.
        return true;
    }
    // No move event follows once the mouse has left, so the highlight has to be cleared here.
    if (event->type() == QEvent::Leave)
        setHovered(-1);
    return QAbstractScrollArea::viewportEvent(event);
}

void ChatMediaCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // Run after the event: the action may change what the panel shows.
    const Hit hit = hitAt(event->position());
    QPointer<ChatMediaCanvas> self(this);
    QTimer::singleShot(0, this, [self, hit] {
        if (self)
            self->activate(hit);
    });
}

void ChatMediaCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position());
    // Rows are stored in list order, so an item's position is also its row's. Media cells have no
    // hover background and count as -1.
    setHovered(hit.kind == Hit::Kind::link || hit.kind == Hit::Kind::doc ? hit.item : -1);
    viewport()->setCursor(hit.kind == Hit::Kind::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatMediaCanvas::setHovered(qsizetype row)
{
    // Moves within one row arrive in great number and must not repaint each time.
    if (m_hovered == row)
        return;
    m_hovered = row;
    viewport()->update();
}

void ChatMediaCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<MenuEntry> entries = menuFor(hitAt(event->pos()));
    if (entries.empty())
        return;
    QMenu menu(this);
    for (const MenuEntry& entry : entries)
        menu.addAction(entry.title, this, entry.run);
    // Runs its own event loop until the menu closes, so refreshes may happen during this call; the
    // entries are local copies and stay valid through it.
    menu.exec(event->globalPos());
}

void ChatMediaCanvas::paintHeader(QPainter& painter, const QRectF& rect, const QString& title)
{
    const KitColors& colors = ViewTheme::current().colors();
    // The opaque fill is needed for the pinned header, which would otherwise let the cells passing
    // under it show through its title.
    painter.fillRect(rect, colors.background);
    painter.setFont(styleFont(KitTextStyle::headline));
    painter.setPen(colors.text);
    painter.drawText(rect.adjusted(headerPaddingX, headerPaddingY, -headerPaddingX, -headerPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void ChatMediaCanvas::paintCell(QPainter& painter, const Cell& cell)
{
    const KitColors& colors = ViewTheme::current().colors();
    const ChatGalleryItem& item = m_shown.media[size_t(cell.item)];
    // The plate is what shows while a picture is on its way, or when there is none.
    painter.fillRect(cell.rect, colors.card);
    const MediaPictures* pictures = m_panel->media() ? &m_panel->media()->pictures : nullptr;
    if (const std::optional<QUrl> url = ChatMediaPanel::thumbnailURL(item.attachment, pictures)) {
        // Pictures are kept by address, so cells with the same address share one request and one
        // image.
        const QString key = url->toString();
        const auto found = m_thumbs.constFind(key);
        // A null image from the loader is kept but not drawn. Its address stays among the asked
        // ones, so the cell does not ask again on every repaint.
        if (found != m_thumbs.constEnd() && !found->isNull()) {
            // Aspect fill, clipped to the square.
            const QSizeF size = QSizeF(found->size()).scaled(cell.rect.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(cell.rect.center().x() - size.width() / 2, cell.rect.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.save();
            painter.setClipRect(cell.rect);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *found);
            painter.restore();
        } else if (!m_asked.contains(key) && pictures && pictures->load) {
            // Marked before the request, because every repaint until the answer comes passes here
            // again.
            m_asked.insert(key);
            ++m_thumbRequests;
            QPointer<ChatMediaCanvas> self(this);
            pictures->load(*url, this, [self, key](const QImage& image) {
                if (!self)
                    return;
                if (self->m_thumbs.size() >= thumbnailCacheSize) {
                    // The source keeps its own cache; cells on screen ask again.
                    self->m_thumbs.clear();
                    // Both sets have to be emptied together: an address left here without its
                    // image would never be asked for again and its cell would stay blank. The
                    // picture just received is marked anew, as it is stored right below.
                    self->m_asked.clear();
                    self->m_asked.insert(key);
                }
                self->m_thumbs.insert(key, image);
                self->viewport()->update();
            });
        }
    }
    if (item.isVideo()) {
        // A 26-point symbol at any text scale, in a cell of its own size.
        const double side = KitIcons::boxFor(26);
        const QRectF box(cell.rect.center().x() - side / 2, cell.rect.center().y() - side / 2, side, side);
        // The symbol's soft shadow: black at 0.33, blurred 2 all round, no offset.
        paintTextShadow(painter, box, 2, QColor::fromRgbF(0, 0, 0, 0.33f), {},
                        [](QPainter& shade, const QRectF& area, const QColor& color) {
                            KitIcons::paint(shade, QStringLiteral("play.circle.fill"), area, color);
                        });
        KitIcons::paint(painter, QStringLiteral("play.circle.fill"), box, Qt::white);
    }
}

void ChatMediaCanvas::paintRow(QPainter& painter, const Row& row, const QString& symbol, const QString& title,
                               const QString& subtitle)
{
    const KitColors& colors = ViewTheme::current().colors();
    // The highlight goes under everything else in the row.
    HoverRow::paintBackground(painter, row.rect, row.item == m_hovered);
    const QRectF tile(row.rect.left() + rowPaddingX, row.rect.center().y() - tileSide / 2, tileSide, tileSide);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.primary, 0.14));
    painter.drawRoundedRect(tile, 8, 8);
    painter.restore();
    // A 15-point symbol at any text scale, in the tile's 34 square.
    const double symbolSide = KitIcons::boxFor(15);
    KitIcons::paint(painter, symbol,
                    QRectF(tile.center().x() - symbolSide / 2, tile.center().y() - symbolSide / 2, symbolSide,
                           symbolSide),
                    colors.primary);

    const double textLeft = tile.right() + rowSpacing;
    // Equals the text width in rowHeight(): the row's width less both paddings, the tile and the
    // spacing.
    const double textWidth = std::max(1.0, row.rect.right() - rowPaddingX - textLeft);
    const QFont titleFont = styleFont(KitTextStyle::body);
    const QFont subtitleFont = styleFont(KitTextStyle::caption);
    const Wrapped lines = wrap(title, titleFont, textWidth, 2);
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    const double textHeight = lines.lines.size() * lines.lineHeight + 1 + subtitleHeight;
    // The text block is centred as a whole, so a one-line title sits level with the tile's middle
    // together with its subtitle.
    double y = row.rect.center().y() - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(colors.text);
    for (const QString& line : lines.lines) {
        painter.drawText(QRectF(textLeft, y, textWidth, lines.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lines.lineHeight;
    }
    y += 1;
    painter.setFont(subtitleFont);
    painter.setPen(colors.textSecondary);
    // Only the subtitle is elided here; wrap() has already cut the title's last line.
    painter.drawText(QRectF(textLeft, y, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, textWidth));
    InfoDivider::paint(painter, QRectF(row.rect.left(), row.rect.bottom(), row.rect.width(), 1), dividerInset);
}

void ChatMediaCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const KitColors& colors = ViewTheme::current().colors();
    // Filled before the translation below, since the event's rectangle is in the view's
    // coordinates and the rest is drawn in the content's.
    painter.fillRect(event->rect(), colors.background);
    const double top = verticalScrollBar()->value();
    const QRectF visible(0, top, viewport()->width(), viewport()->height());
    painter.translate(0, -top);
    const QTimeZone zone = m_panel->info() ? m_panel->info()->timeZone() : QTimeZone::utc();

    if (m_layout.note) {
        painter.setFont(styleFont(KitTextStyle::body));
        painter.setPen(colors.textSecondary);
        painter.drawText(m_layout.noteRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *m_layout.note);
    }
    // Only what is on screen is drawn, and only that asks for pictures.
    for (const Cell& cell : m_layout.cells) {
        if (cell.rect.intersects(visible))
            paintCell(painter, cell);
    }
    for (const Header& header : m_layout.headers) {
        if (header.rect.intersects(visible))
            paintHeader(painter, header.rect, header.title);
    }
    // Drawn after the cells and the ordinary headers, so that it covers what scrolls beneath it.
    if (const auto pinned = pinnedHeader())
        paintHeader(painter, pinned->rect, pinned->title);
    for (const Row& row : m_layout.rows) {
        // The rectangle grows by 1 to take in the divider; a row that shows nothing but its line
        // at the top edge still has to be drawn.
        if (!row.rect.adjusted(0, 0, 0, 1).intersects(visible))
            continue;
        if (m_shownTab == ChatMediaPanel::Tab::links) {
            const LinkEntry& link = m_shown.links[size_t(row.item)];
            paintRow(painter, row, QStringLiteral("link"), link.url, ChatMediaPanel::senderLine(link.message, zone));
        } else {
            const DocEntry& doc = m_shown.docs[size_t(row.item)];
            paintRow(painter, row, QStringLiteral("doc.text"), ChatMediaPanel::documentTitle(doc),
                     ChatMediaPanel::documentSubtitle(doc, zone));
        }
    }
}

} // namespace qelt
