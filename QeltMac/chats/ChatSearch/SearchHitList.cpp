/*
 * Keeps the hits, their cached layouts and the view's height in step. A changed hit list or query
 * resets the model, the reset empties the delegate's cache, and fitHeight() then measures the rows
 * again and fixes the view's height to their sum. Measuring and painting share layoutOf(), so a
 * row is painted with the geometry it was measured with.
 */
#include "ChatSearch/SearchHitList.h"

#include "Values/Date.h"
#include "ViewKit/RoundPhotos.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QResizeEvent>

namespace qelt {

void SearchHitModel::setHits(const std::vector<MessageSearchHit>& hits, const QString& query)
{
    if (hits == m_hits && query == m_query)
        return;
    // The reset is also what empties the delegate's cache. layoutOf() does not compare the query,
    // so a query changed without a reset would leave old highlights on the rows.
    beginResetModel();
    m_hits = hits;
    m_query = query;
    endResetModel();
}

// Gives null for a row out of range, including the -1 of an invalid index. The pointer leads into
// the vector and lasts until setHits() replaces it.
const MessageSearchHit* SearchHitModel::hit(int row) const
{
    return row >= 0 && row < int(m_hits.size()) ? &m_hits[std::size_t(row)] : nullptr;
}

int SearchHitModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_hits.size());
}

QVariant SearchHitModel::data(const QModelIndex& index, int role) const
{
    const MessageSearchHit* found = hit(index.row());
    if (!found)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return SearchHitRow::accessibleText(*found, m_query,
                                            SearchHitRow::stampOf(*found, Date::now(), QTimeZone::systemTimeZone()));
    return {};
}

SearchHitDelegate::SearchHitDelegate(const SearchHitModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_photos(new RoundPhotos(this))
{
    connect(m_photos, &RoundPhotos::arrived, this, &SearchHitDelegate::photoArrived);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &SearchHitDelegate::invalidate);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_layouts.clear(); });
}

// The layouts are built with the fonts and the tint of the looks, so both are dropped together and
// made again on the next use.
void SearchHitDelegate::invalidate()
{
    m_looks.reset();
    m_layouts.clear();
}

// The row must exist, as the hit is dereferenced unchecked. The call also fills m_looks, which
// paint() relies on. The reference points into the hash, so use it before another row is laid out.
const SearchHitRow::Layout& SearchHitDelegate::layoutOf(int row, double width) const
{
    const MessageSearchHit& hit = *m_model.hit(row);
    if (!m_looks)
        m_looks = SearchHitRow::Looks::current();
    const QString stamp = SearchHitRow::stampOf(hit, Date::now(), QTimeZone::systemTimeZone());
    // Rows of the same id repeat only across a reset, which forgets them all.
    auto found = m_layouts.find(hit.id);
    if (found == m_layouts.end() || found->width != width || found->stamp != stamp)
        found = m_layouts.insert(hit.id, SearchHitRow::layout(hit, m_model.query(), stamp, width, *m_looks));
    return *found;
}

QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_model.hit(index.row()))
        return {};
    Q_UNUSED(option);
    // The width is the one set by fitHeight(), not the option's. The layout's height is already
    // rounded up, so the cast cuts nothing off.
    return QSize(int(m_width), int(layoutOf(index.row(), m_width).height));
}

void SearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const MessageSearchHit* hit = m_model.hit(index.row());
    if (!hit)
        return;
    if (option.state & QStyle::State_MouseOver) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(option.rect), 8, 8);
        painter->fillPath(hover, ViewTheme::current().colors().hover);
    }
    const SearchHitRow::Layout& layout = layoutOf(index.row(), m_width);
    SearchHitRow::paint(*painter, option.rect.topLeft(), *hit, layout, *m_looks, m_photos);
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(*painter, QRectF(option.rect), 8);
}

SearchHitList::SearchHitList(QWidget* parent)
    : QListView(parent), m_model(new SearchHitModel(this)), m_delegate(new SearchHitDelegate(*m_model, this))
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_Hover);
    setModel(m_model);
    setItemDelegate(m_delegate);
    relayOutRowsOnTextScale(this);
    RowKeys::install(this);
    // A photo fills a circle of fixed size, so its arrival needs a repaint but no new layout.
    connect(m_delegate, &SearchHitDelegate::photoArrived, viewport(), qOverload<>(&QWidget::update));
    auto choose = [this](const QModelIndex& index) {
        if (const MessageSearchHit* hit = m_model->hit(index.row()))
            Q_EMIT chosen(*hit);
    };
    connect(this, &QListView::clicked, this, choose);
    connect(this, &QListView::activated, this, choose);
}

void SearchHitList::setHits(const std::vector<MessageSearchHit>& hits, const QString& query)
{
    m_model->setHits(hits, query);
    fitHeight();
}

int SearchHitList::rowsHeight() const
{
    int total = 0;
    // Adds the same whole heights that sizeHint() returns, so the view's height and the rows it
    // holds agree.
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += int(m_delegate->layoutOf(row, m_delegate->width()).height);
    return total;
}

bool SearchHitList::lastRowIntersects(const QRect& area) const
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return false;
    const QRect last = visualRect(m_model->index(rows - 1));
    // visualRect() answers in the viewport's coordinates; the shift turns them into the view's, in
    // which the area is given.
    return last.isValid() && last.translated(viewport()->pos()).intersects(area);
}

void SearchHitList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A new width wraps the excerpts anew: the rows' heights follow it.
    if (event->size().width() != m_laidOutWidth)
        fitHeight();
}

void SearchHitList::fitHeight()
{
    // Noted before the height is set: setFixedHeight() can call resizeEvent() at once, and the
    // equal width there stops it from coming back here.
    m_laidOutWidth = width();
    // The delegate needs the new width before rowsHeight() measures. At zero width it keeps the
    // previous one, at first 320.
    if (width() > 0)
        m_delegate->setWidth(width());
    setFixedHeight(rowsHeight());
    // Makes the view ask for the row sizes again, as those it holds may be for the old width.
    doItemsLayout();
}

} // namespace qelt
