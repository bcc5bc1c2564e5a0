/*
 * Paints the waiting families and proposals as cards in one list and sends the administrator's
 * approve or reject to the queue port. The port's signals drive two paths: changed items rebuild
 * the model's rows, while a changed busy set repaints them and turns the delegate's spinner on or
 * off. One layout function gives the geometry for sizing, painting, clicks, tooltips and
 * accessibility, so these agree on where a button is. Clicks, keys, the menu and screen reader
 * presses meet in act, which decides at once or asks first. Row pointers last until the model's
 * next reset.
 */
#include "Admin/AdminModerationScreen.h"

#include "Admin/AdminShared.h"

#include "CommunityKit/CommunityText.h"
#include "Families/FamiliesComponents.h"
#include "Moderation/ModerationText.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolTip>

#include <cmath>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

constexpr int kPad = AdminHoverCard::padding;
// The list's column: 24 at each side inside at most 680, 10 between its cards, 18 above and below.
constexpr AdminListColumn kColumn{680};
constexpr int kSide = AdminListColumn::side;
// Each row carries half of the gap above and half below itself, so two neighbours together make
// the whole gap and a row's height never depends on the row next to it.
constexpr int kHalfGap = AdminListColumn::halfGap;
constexpr int kButtonHeight = 36;
constexpr int kTitleLines = 3;

QFont styleFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    // The theme is asked on each call and no font is kept here, so the next layout or paint uses
    // the theme then current.
    return ViewTheme::current().styleFont(style, weight);
}

int textHeight(const QFont& f, const QString& text, int width)
{
    return adminTextHeight(f, text, width);
}

// A family's and a content's ids come from different tables and may be equal.
QString accessibleId(const ModerationRow& row)
{
    // The kind goes into the id because proposals of two kinds may share an id as well. A header
    // would end as a bare "family:", so callers rule headers out first.
    if (const PendingContent* content = row.content())
        return QStringLiteral("content:%1:").arg(int(content->kind)) + content->id;
    return QStringLiteral("family:") + row.busyId();
}

} // namespace

QString ModerationRow::busyId() const
{
    // An empty result doubles as the test for a header: flags, clicks, keys, the menu and the
    // accessible rows use it to leave out rows that have nothing to decide.
    if (const PendingFamily* f = family())
        return f->id;
    if (const PendingContent* c = content())
        return c->id;
    return {};
}

// Two families and one proposal give five rows: header, family, family, header, proposal. With no
// families the list starts at the proposals' header. The count in a header is that of its own
// section.
std::vector<ModerationRow> ModerationRow::rows(const QList<PendingFamily>& families,
                                               const QList<PendingContent>& content)
{
    std::vector<ModerationRow> rows;
    if (!families.isEmpty()) {
        rows.push_back({Header{ModerationText::familiesHeader(families.size()), false}});
        for (const PendingFamily& family : families)
            rows.push_back({family});
    }
    if (!content.isEmpty()) {
        // The extra space above this header is wanted only when the families' section stands
        // before it; as the first row it has the list's own padding instead.
        rows.push_back({Header{ModerationText::contentHeader(content.size()), !families.isEmpty()}});
        for (const PendingContent& item : content)
            rows.push_back({item});
    }
    // front and back need at least one row. The first is then a header and the last a card, since
    // a section is added only with something in it, so the two paddings land on different rows.
    if (!rows.empty()) {
        rows.front().leadIn = AdminListColumn::leadAtEnds;
        rows.back().leadOut = AdminListColumn::leadAtEnds;
    }
    return rows;
}

// --- model ---

ModerationQueueModel::ModerationQueueModel(ModerationPort& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    // The rows are copies of the port's items, rebuilt whole. The reset frees the old ones, so a
    // pointer taken from row() must not be kept across it.
    const auto reset = [this] {
        beginResetModel();
        m_rows = ModerationRow::rows(m_store.families(), m_store.content());
        endResetModel();
    };
    connect(&store, &ModerationPort::itemsChanged, this, reset);
    // A busy change leaves the rows in place and only announces new data, which spares the view a
    // reset and the loss of its current row. The whole range is announced because the handler does
    // not look at which ids changed; an empty queue has no valid range to name.
    connect(&store, &ModerationPort::busyIdsChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {BusyRole});
    });
    // Takes in what the port already holds, since no signal may come for items loaded before this
    // model was made.
    reset();
}

int ModerationQueueModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const ModerationRow* ModerationQueueModel::row(int index) const
{
    // Null for a number outside the list, including the -1 of an invalid index, so callers can
    // pass index.row() unchecked and test the pointer.
    return index >= 0 && index < int(m_rows.size()) ? &m_rows[std::size_t(index)] : nullptr;
}

bool ModerationQueueModel::isBusy(int index) const
{
    // A family is looked up by its id, a proposal by the whole item, as its id is unique only
    // within its kind. Headers and numbers outside the list are never busy.
    const ModerationRow* r = row(index);
    if (const PendingFamily* family = r ? r->family() : nullptr)
        return m_store.isFamilyBusy(family->id);
    const PendingContent* content = r ? r->content() : nullptr;
    return content && m_store.isBusy(*content);
}

Qt::ItemFlags ModerationQueueModel::flags(const QModelIndex& index) const
{
    const ModerationRow* r = row(index.row());
    // Without flags a header can be neither selected nor made current, and a row outside the list
    // is treated the same way.
    if (!r || r->busyId().isEmpty())
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

QVariant ModerationQueueModel::data(const QModelIndex& index, int role) const
{
    const ModerationRow* r = row(index.row());
    if (!r)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (const auto* header = std::get_if<ModerationRow::Header>(&r->value))
            return header->text;
        // The layout is used here just for its texts, which do not depend on the width, so 600 is
        // as good as any other. A card reads as its subtitle, then its title: for a family, the
        // creator line and then the name.
        const ModerationCard card = ModerationCard::layout(*r, 600);
        return card.subtitle + QStringLiteral(". ") + card.title;
    }
    if (role == BusyRole)
        return isBusy(index.row());
    return {};
}

// --- card ---

QString ModerationCard::symbol(const ModerationRow& row)
{
    // The row must be a family or a proposal: a header has no content to read the kind from. paint
    // returns for headers before it gets here.
    if (row.family())
        return QStringLiteral("person.3.fill");
    switch (row.content()->kind) {
    case PendingContent::Kind::event: return QStringLiteral("calendar");
    case PendingContent::Kind::announcement: return QStringLiteral("megaphone");
    case PendingContent::Kind::poll: return QStringLiteral("checkmark.square");
    }
    return {};
}

namespace {

// The family's head: the 40-point mark beside the name and the creator line, both
// wrapping as far as they need, centred against each other.
int familyTextHeight(const ModerationCard& card, int inner)
{
    // The 52 are the 40 of the mark and 12 between it and the text. The card's title and subtitle
    // must be set before this is called, or the height is that of empty texts.
    const int room = std::max(1, inner - 52);
    return textHeight(ViewTheme::current().sizeFont(16, QFont::Bold), card.title, room) + 2
           + textHeight(styleFont(KitTextStyle::footnote), card.subtitle, room);
}

int familyHeadHeight(const ModerationCard& card, int inner)
{
    // Texts of 20 and 16 with the 2 between them make 38, so the mark's 40 decides the height; a
    // name wrapped to 40 makes 58, and then the text decides.
    return std::max(40, familyTextHeight(card, inner));
}

// A request's symbol carries no font of its own: it takes body text's size.
double markSide()
{
    return KitIcons::boxForFont(styleFont(KitTextStyle::body));
}

} // namespace

// Computes a row's geometry from its own top left corner, so users of the rectangles shift by the
// column's origin. sizeHint passes the viewport's width and paint the column's; their heights
// agree only as long as narrowing a width that is already the column's changes nothing.
ModerationCard ModerationCard::layout(const ModerationRow& row, int width)
{
    ModerationCard card;
    // A header gets a title and a height only. Its button, title and box rectangles stay null, so
    // no point can fall inside them.
    if (const auto* header = std::get_if<ModerationRow::Header>(&row.value)) {
        card.title = header->text;
        card.height = row.leadIn + kHalfGap + (header->spaced ? 10 : 0)
                      + textHeight(styleFont(KitTextStyle::body, QFont::Bold), card.title,
                                   std::max(1, kColumn.width(width) - 2 * kSide))
                      + kHalfGap + row.leadOut;
        return card;
    }
    // The floor keeps the text width positive when the view is very narrow or not laid out yet.
    const int inner = std::max(60, kColumn.width(width) - 2 * kSide - 2 * kPad);
    const int left = kSide + kPad;
    const int top = row.leadIn + kHalfGap;
    int y = top + kPad;
    if (const PendingFamily* family = row.family()) {
        card.title = family->name;
        card.subtitle = family->creatorText();
        card.description = family->visibleDescription();
        const int head = familyHeadHeight(card, inner);
        const double mark = markSide();
        // head is a whole number, so the halving drops a remainder: a head of 59 puts the plate 9
        // down. paint repeats the same whole-number division for the plate; both must round alike
        // or the symbol sits off its centre.
        const double plate = top + kPad + (head - 40) / 2;
        card.mark = QRectF(left + (40 - mark) / 2, plate + (40 - mark) / 2, mark, mark);
        y += head;
        // The 8 above the description is added only when there is one, so a family without it
        // leaves no gap. paint draws the text at the same 8.
        if (card.description)
            y += 8 + textHeight(styleFont(KitTextStyle::subheadline), *card.description, inner);
    } else if (const PendingContent* content = row.content()) {
        card.title = content->title;
        card.subtitle = content->headerText();
        // The header line: the symbol beside the footnote text, the row as tall as the taller.
        const double mark = markSide();
        // The symbol's side may be fractional and is rounded up: a symbol of 15.2 beside text 14
        // high gives a line of 16, with 0.4 above and below the symbol. paint derives its line
        // height the same way from the mark's rectangle.
        const int head = std::max(QFontMetrics(styleFont(KitTextStyle::footnote)).height(), int(std::ceil(mark)));
        card.mark = QRectF(left, y + (head - mark) / 2, mark, mark);
        y += head;
        const QFont titleFont = ViewTheme::current().sizeFont(15, QFont::DemiBold);
        // The height is the smaller of three lines and the measured text. At a line spacing of 18,
        // a title measuring 90 takes 54 and one measuring 18 takes 18.
        const int lines = std::min(kTitleLines * QFontMetrics(titleFont).lineSpacing(),
                                   textHeight(titleFont, card.title, inner));
        card.titleRect = QRect(left, y + 8, inner, lines);
        y += 8 + lines;
    }
    // From here both kinds of card share their geometry: 12 below the text, the button row, then
    // the inner padding. A proposal with a 16 high header line and an 18 high title measures 16 +
    // 8 + 18 + 12 + 36 = 90 between its paddings.
    y += 12;
    // The families' decision pair: reject first, the two sharing the card's width.
    card.decisions = QRect(left, y, inner, kButtonHeight);
    // Painting hands the same decisions rectangle to FamilyPaint, so the clickable buttons come
    // from the same source as the drawn ones.
    const FamilyPaint::DecisionRects pair = FamilyPaint::decisionRects(card.decisions, true);
    card.rejectButton = pair.reject.toRect();
    card.approveButton = pair.approve.toRect();
    card.height = y + kButtonHeight + kPad + kHalfGap + row.leadOut;
    // The half pixel puts a one-pixel outline on pixel centres, where it draws sharp, and the 1
    // taken off each size keeps the far edges inside the card's area. The gap and the end padding
    // stay outside the box.
    card.box = QRectF(kSide + 0.5, top + 0.5, kColumn.width(width) - 2 * kSide - 1,
                      y + kButtonHeight + kPad - top - 1);
    return card;
}

ModerationDelegate::ModerationDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    // The delegate has no view of its own to repaint, so it passes each step on as a signal and
    // the screen updates the list.
    connect(&m_spin, &SpinnerSteps::stepped, this, &ModerationDelegate::spun);
}

void ModerationDelegate::setSpinning(bool spinning)
{
    m_spin.setTurning(spinning);
}

QSize ModerationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ModerationQueueModel*>(index.model());
    const ModerationRow* row = model ? model->row(index.row()) : nullptr;
    // The row is as wide as the view's viewport, whatever width the option carries.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int shown = view ? view->viewport()->width() : option.rect.width();
    // Before the view has a width, 600 stands in, so that texts are not measured at zero width. A
    // model of another type gives a height of 0.
    const int width = shown > 0 ? shown : 600;
    return {width, row ? ModerationCard::layout(*row, width).height : 0};
}

void ModerationDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ModerationQueueModel*>(index.model());
    const ModerationRow* row = model ? model->row(index.row()) : nullptr;
    if (!row)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    // The card is laid out and painted from the column's corner. editorEvent and helpEvent take
    // the same column from the option before testing a point, so a change here must be made there
    // too.
    const QRect r = kColumn.in(option.rect);
    const ModerationCard card = ModerationCard::layout(*row, r.width());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(r.topLeft());
    if (const auto* header = std::get_if<ModerationRow::Header>(&row->value)) {
        p->setFont(styleFont(KitTextStyle::body, QFont::Bold));
        p->setPen(colors.text);
        p->drawText(QRect(kSide, row->leadIn + kHalfGap + (header->spaced ? 10 : 0), r.width() - 2 * kSide,
                          card.height),
                    Qt::TextWordWrap, card.title);
        // This early return needs its own restore, or the shift and the pen would carry over into
        // the next row's painting.
        p->restore();
        return;
    }
    AdminHoverCard::paint(*p, card.box, option.state & QStyle::State_MouseOver, RowKeys::showsFocus(option), colors);

    const int left = kSide + kPad;
    const int inner = r.width() - 2 * kSide - 2 * kPad;
    // Follows the same steps as layout from here on: start, head or header line, then the text 8
    // below. A changed distance must be changed in both, or text and buttons drift apart.
    int y = row->leadIn + kHalfGap + kPad;
    if (row->family()) {
        const int head = familyHeadHeight(card, inner);
        const int markTop = y + (head - 40) / 2;
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(colors.primary, 0.15));
        p->drawRoundedRect(QRectF(left, markTop, 40, 40), 10, 10);
        KitIcons::paint(*p, ModerationCard::symbol(*row), card.mark, colors.text);
        // The name and the creator line wrap rather than being cut.
        const QFont name = ViewTheme::current().sizeFont(16, QFont::Bold);
        const QFont creator = styleFont(KitTextStyle::footnote);
        const int textLeft = left + 52;
        const int room = std::max(1, inner - 52);
        const int nameH = textHeight(name, card.title, room);
        // Centres the text block when the mark is the taller: a block of 38 in a head of 40 starts
        // 1 down. When the text decides the height, this adds 0.
        const int textTop = y + (head - familyTextHeight(card, inner)) / 2;
        p->setPen(colors.text);
        p->setFont(name);
        p->drawText(QRect(textLeft, textTop, room, nameH), Qt::TextWordWrap, card.title);
        p->setFont(creator);
        p->setPen(colors.textSecondary);
        p->drawText(QRect(textLeft, textTop + nameH + 2, room, textHeight(creator, card.subtitle, room)),
                    Qt::TextWordWrap, card.subtitle);
        y += head;
        if (card.description) {
            const QFont body = styleFont(KitTextStyle::subheadline);
            p->setFont(body);
            p->setPen(colors.text);
            const int h = textHeight(body, *card.description, inner);
            p->drawText(QRect(left, y + 8, inner, h), Qt::TextWordWrap, *card.description);
        }
    } else {
        const QFont small = styleFont(KitTextStyle::footnote);
        p->setFont(small);
        p->setPen(colors.textSecondary);
        const int lineH = std::max(QFontMetrics(small).height(), int(std::ceil(card.mark.height())));
        KitIcons::paint(*p, ModerationCard::symbol(*row), card.mark, colors.text);
        // The symbol's width is rounded up before the 8 is added, so the text starts on a whole
        // pixel and clear of the symbol.
        const int textLeft = left + int(std::ceil(card.mark.width())) + 8;
        p->drawText(QRect(textLeft, y, inner - (textLeft - left), lineH), Qt::AlignLeft | Qt::AlignVCenter, card.subtitle);
        y += lineH + 8;
        const QFont titleFont = ViewTheme::current().sizeFont(15, QFont::DemiBold);
        p->setFont(titleFont);
        p->setPen(colors.text);
        // At most three lines, the last ending in an ellipsis when more would follow.
        const QFontMetrics metrics(titleFont);
        // The title is broken by the helper and drawn line by line at the font's line spacing, the
        // same measure that caps the title's height in layout.
        const WrappedLines title = WrappedLines::of(card.title, titleFont, inner, kTitleLines);
        for (int i = 0; i < title.lines.size(); ++i)
            p->drawText(QRect(left, y + i * metrics.lineSpacing(), inner, metrics.lineSpacing()),
                        Qt::AlignLeft | Qt::AlignVCenter, title.lines[i]);
    }
    // The model is surely set here: without it there would be no row and paint would have
    // returned. The state is read from the port at paint time, so a repaint is enough to show a
    // change.
    const bool busy = model->isBusy(index.row());
    if (busy) {
        // The buttons give way to a spinner, in the middle of their row, while the decision
        // is on its way.
        const QRectF place = card.decisions;
        paintSpinner(*p, place.center(), 4, 8, 1.6, m_spin.step(), colors.textSecondary);
    } else {
        FamilyPaint::decisionButtons(*p, card.decisions, CommunityText::approve, CommunityText::reject, true, true,
                                     colors);
    }
    p->restore();
}

bool ModerationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // The decision falls on release, and the event may be read as a mouse event only after this
    // check of its type. Headers, busy cards, other mouse buttons and points off the two buttons
    // go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* queue = qobject_cast<const ModerationQueueModel*>(model);
        const ModerationRow* row = queue ? queue->row(index.row()) : nullptr;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (row && !row->busyId().isEmpty() && mouse->button() == Qt::LeftButton && !queue->isBusy(index.row())) {
            const QRect r = kColumn.in(option.rect);
            const QPoint at = mouse->position().toPoint() - r.topLeft();
            const ModerationCard card = ModerationCard::layout(*row, r.width());
            if (card.approveButton.contains(at) || card.rejectButton.contains(at)) {
                // Exactly one of the two was hit, so a miss on approve means reject. The handler
                // may change the queue and reset the rows, so the row pointer is not used after
                // the signal.
                Q_EMIT decisionPressed(index.row(), card.approveButton.contains(at));
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ModerationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // A title cut at three lines shows whole as a tooltip, over the title.
    const auto* queue = qobject_cast<const ModerationQueueModel*>(index.model());
    const ModerationRow* row = queue ? queue->row(index.row()) : nullptr;
    // Families are left out because their names wrap in full. The tip shows over a proposal's
    // title whether or not it was cut.
    if (event && event->type() == QEvent::ToolTip && row && row->content()) {
        const QRect r = kColumn.in(option.rect);
        if (ModerationCard::layout(*row, r.width()).titleRect.contains(event->pos() - r.topLeft())) {
            QToolTip::showText(event->globalPos(), plainToolTip(row->content()->title), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- screen ---

AdminModerationScreen::AdminModerationScreen(std::unique_ptr<ModerationPort> queue, PaneNavigator* navigator,
                                             QWidget* parent)
    : AdminQueueScreen(QStringLiteral("adminModeration"), parent), m_store(std::move(queue))
{
    auto* empty = new CenteredNote(ModerationText::empty, QStringLiteral("checkmark.seal"), m_stack);
    empty->setObjectName(QStringLiteral("moderationEmpty"));
    // The order of adding sets the page numbers refreshState relies on: this note is page 1, so it
    // must be added before the list, which is page 2.
    m_stack->addWidget(empty);

    m_model = new ModerationQueueModel(*m_store, this);
    auto* delegate = new ModerationDelegate(this);
    // The list is read when a step comes, not now, so this may be connected before addList. The
    // update covers the whole viewport, not just the busy cards.
    connect(delegate, &ModerationDelegate::spun, this, [this] { m_list->viewport()->update(); });
    connect(m_store.get(), &ModerationPort::busyIdsChanged, delegate, [this, delegate] {
        // One timer serves all busy cards: it turns while at least one row is busy, and the search
        // stops at the first. When the last decision ends, none is found and it stops.
        bool any = false;
        for (int row = 0; row < m_model->rowCount() && !any; ++row)
            any = m_model->isBusy(row);
        delegate->setSpinning(any);
    });
    addList(QStringLiteral("moderationList"), ModerationText::title, m_model, delegate);
    connect(delegate, &ModerationDelegate::decisionPressed, this, &AdminModerationScreen::act);
    // Must follow addList, as it is handed the list itself. The checks of act are repeated here
    // because the return value tells whether the key was used: false on a header or a busy card.
    AdminCardKeys::install(m_list, [this](int row, AdminCardKeys::Key key) {
        if (m_model->row(row) == nullptr || m_model->row(row)->busyId().isEmpty() || m_model->isBusy(row))
            return false;
        act(row, key == AdminCardKeys::Key::accept);
        return true;
    });

    ModerationPort* port = m_store.get();
    IconButton* refresh = AdminRefreshButton::make(this, [port] { port->refresh(); });
    // The button is the connection's context, so the handler is dropped with it and never touches
    // a destroyed button.
    connect(port, &ModerationPort::refreshEnded, refresh, [refresh] { AdminRefreshButton::ended(refresh); });
    addHeader(navigator, ModerationText::title, refresh);

    connect(port, &ModerationPort::stateChanged, this, &AdminModerationScreen::refreshState);
    connect(port, &ModerationPort::notice, this, [this](const QString& text) { m_toast->setMessage(text); });
    // Chooses the first page once the pages exist, without waiting for a state signal.
    refreshState();
}

void AdminModerationScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asks for the queue each time the screen is shown, then picks the page again for the state
    // that leaves.
    m_store->load();
    refreshState();
}

void AdminModerationScreen::refreshState()
{
    // An empty queue counts as empty only once it has loaded; before that the spinner shows
    // instead of the note. Items present before loading ends show the list, unless the port asks
    // for the spinner.
    if (m_store->showsSpinner() || (!m_store->loaded() && m_store->isEmpty()))
        m_stack->setCurrentIndex(0);
    else
        m_stack->setCurrentIndex(m_store->isEmpty() ? 1 : 2);
}

QString AdminModerationScreen::rejectTitle(const ModerationRow& row)
{
    if (const PendingFamily* family = row.family())
        return family->name;
    if (const PendingContent* content = row.content())
        return content->headerText() + QStringLiteral("\n") + content->title;
    return {};
}

void AdminModerationScreen::act(int index, bool approve)
{
    const ModerationRow* row = m_model->row(index);
    // Checked here for all ways in, since a number may come from a menu or a key after the row
    // became busy or the list grew shorter.
    if (!row || row->busyId().isEmpty() || m_model->isBusy(index))
        return;
    if (approve) {
        decide(*row, true);
        return;
    }
    // The confirmation keeps a copy of the request. The queue may be reset while the question is
    // open, which would free the row or put another request at its number; the answer still goes
    // to the one named in the title.
    confirm(rejectTitle(*row), std::nullopt, CommunityText::reject, cancelTitle,
            [this, request = *row] { decide(request, false); });
}

void AdminModerationScreen::popupMenu(int number, const QPoint& globalPos)
{
    const ModerationRow* row = m_model->row(number);
    // A busy request has no items.
    if (!row || row->busyId().isEmpty() || m_model->isBusy(number))
        return;
    // popup returns at once, so the menu has to outlive this call and deletes itself on closing.
    // Its actions carry the row number rather than the pointer, and act looks it up again.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(CommunityText::approve, this, [this, number] { act(number, true); });
    menu->addAction(CommunityText::reject, this, [this, number] { act(number, false); });
    menu->popup(globalPos);
}

std::vector<PaintedListRow> AdminModerationScreen::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& shown : rows) {
        // The shown rows come with their row number as the id. It is replaced below by one made
        // from the request, which stays the same when rows above it go away.
        const int number = shown.id.toInt();
        const ModerationRow* row = m_model->row(number);
        // Pressing the card as a whole does nothing; the decisions are on its two parts.
        shown.pressable = false;
        if (!row || row->busyId().isEmpty()) {
            shown.id = QStringLiteral("header:") + shown.name;
            shown.role = QAccessible::Heading;
            shown.hasMenu = false;
            continue;
        }
        shown.id = accessibleId(*row);
        const bool busy = m_model->isBusy(number);
        shown.hasMenu = !busy;
        const QRect box = kColumn.in(shown.rect.toRect());
        const ModerationCard card = ModerationCard::layout(*row, box.width());
        // Layout's rectangles start at the column's corner and are moved to where the row is
        // shown. A busy card keeps both parts but disabled, though a spinner is painted in their
        // place.
        shown.parts.push_back({QStringLiteral("reject"), card.rejectButton.translated(box.topLeft()), CommunityText::reject,
                               QAccessible::Button, !busy});
        shown.parts.push_back({QStringLiteral("approve"), card.approveButton.translated(box.topLeft()),
                               CommunityText::approve, QAccessible::Button, !busy});
    }
    return rows;
}

std::optional<QString> AdminModerationScreen::cardId(int number) const
{
    // Must give the same id as accessibleRows does for the card. Headers and numbers outside the
    // list have none.
    if (const ModerationRow* row = m_model->row(number); row && !row->busyId().isEmpty())
        return accessibleId(*row);
    return std::nullopt;
}

void AdminModerationScreen::pressPart(const QString& rowId, const QString& partId)
{
    // The request may have left the queue since the reader saw it; the negative row then ends the
    // press here. The part names are those set in accessibleRows, and anything but "approve" leads
    // to the rejection's confirmation.
    if (const int row = rowOf(rowId); row >= 0 && !m_model->isBusy(row))
        act(row, partId == QStringLiteral("approve"));
}

// Takes the row by value on purpose: the port may announce changed items during the call, and the
// model's reset would free a row passed by reference. A header matches neither branch and does
// nothing.
void AdminModerationScreen::decide(ModerationRow row, bool approve)
{
    if (const PendingFamily* family = row.family())
        m_store->decideFamily(family->id, approve);
    else if (const PendingContent* content = row.content())
        m_store->decideContent(*content, approve);
}

} // namespace qelt
