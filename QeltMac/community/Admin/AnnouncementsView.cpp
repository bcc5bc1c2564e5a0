/*
 * Shows the announcements as painted cards in a list, with pages for loading, failure and
 * emptiness, a composer sheet, and text that can be selected and copied. The store owns the
 * announcements; the model, the delegate and the page read them through it and are told of changes
 * by its signals. AnnouncementCardLayout is the one source of geometry: the row's height, the
 * painting and the pointer's hit test all compute the card from it, so they agree only while they
 * pass the same width and gap. The selection lives in the page, is driven by the event filter and
 * is read by the delegate when it paints.
 */
#include "Admin/AnnouncementsView.h"

#include "Announcements/AnnouncementsText.h"
#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include "SectionKit/SectionTextSheet.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr int kPad = 14;
constexpr int kAvatar = 32;
constexpr qreal kLineSpacing = 3;
const QString copyTitle = QStringLiteral("Копировать текст");
const QString copySelectionTitle = QStringLiteral("Копировать");

QFont styleFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

QFont textFont()
{
    // The size is 14 times the theme's text scale, so at a scale of 1.5 the text is laid out at
    // 21.
    return KitFonts::font(14 * ViewTheme::current().textScale(), QFont::Normal);
}

} // namespace

// --- model ---

AnnouncementsModel::AnnouncementsModel(AnnouncementsPort& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    // The model holds no copy of the list, so a change of any kind is passed on as a full reset
    // and the view asks for all its rows again.
    connect(&store, &AnnouncementsPort::itemsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int AnnouncementsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list and has no children. A list not loaded yet counts
    // as 0 rows, just as an empty one does; refreshState is what tells the two apart.
    return parent.isValid() || !m_store.items() ? 0 : int(m_store.items()->size());
}

const Announcement* AnnouncementsModel::announcement(int row) const
{
    const auto& items = m_store.items();
    // The pointer goes straight into the store's list, so use it at once and do not keep it past a
    // change of the items. Any row out of range gives null, including the -1 of an invalid index.
    return items && row >= 0 && row < items->size() ? &(*items)[row] : nullptr;
}

QVariant AnnouncementsModel::data(const QModelIndex& index, int role) const
{
    const Announcement* a = announcement(index.row());
    if (!a)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return a->authorName + QStringLiteral(", ") + a->dateText(QTimeZone::systemTimeZone()) + QStringLiteral(". ")
            + a->text;
    return {};
}

// --- card ---

AnnouncementCardLayout AnnouncementCardLayout::of(const Announcement& announcement, int width, int gap)
{
    // All rectangles are relative to the row's top left, with the gap above the card included. For
    // a gap of 10 and a text 40 high, the avatar starts at 24, the text at 24 + 32 + 10 = 66, the
    // row is 66 + 40 + 14 = 120 high and the plate 110.
    AnnouncementCardLayout card;
    // The section column's card: centred, at most 760 wide less its 20 at each side.
    const QRectF column = SectionMetrics::columnRect(width, 0);
    // The floor of 80 keeps a very narrow view from giving the text a zero or negative width to
    // wrap at.
    const int inner = std::max(80, int(column.width()) - 2 * kPad);
    const int left = int(column.left()) + kPad;
    const int top = gap + kPad;
    card.avatar = QRect(left, top, kAvatar, kAvatar);
    const QFontMetrics timeFont(styleFont(KitTextStyle::footnote));
    const int timeWidth = timeFont.horizontalAdvance(announcement.dateText(QTimeZone::systemTimeZone())) + 2;
    card.time = QRect(left + inner - timeWidth, top, timeWidth, kAvatar);
    // The name gets what the avatar, the time and a gap of 10 beside each leave over. With 692
    // inside and a time 100 wide that is 692 - 32 - 10 - 100 - 10 = 540; it never falls under 20.
    card.name = QRect(left + kAvatar + 10, top, std::max(20, inner - kAvatar - 10 - timeWidth - 10), kAvatar);
    int textHeight = 0;
    if (!announcement.text.isEmpty()) {
        const std::unique_ptr<QTextLayout> text = laidText(announcement.text, inner);
        if (text->lineCount() > 0) {
            const QTextLine last = text->lineAt(text->lineCount() - 1);
            textHeight = int(std::ceil(last.y() + last.height()));
        }
    }
    card.text = QRect(left, top + kAvatar + 10, inner, textHeight);
    // QRect's bottom is the last row inside it, one less than top plus height, hence the + 1. It
    // holds for an empty text too: with height 0 the sum comes back to the text's top.
    card.height = card.text.bottom() + 1 + kPad;
    card.plate = QRect(left - kPad, gap, inner + 2 * kPad, card.height - gap);
    return card;
}

std::unique_ptr<QTextLayout> AnnouncementCardLayout::laidText(const QString& text, int width)
{
    QString shown = text;
    // QTextLayout does not break a line at a newline character, but does at the line separator.
    // One character replaces one, so positions in the laid text are also positions in the
    // announcement's own text, which the selection and copying rely on.
    shown.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(shown, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    // The layout only splits the text; each line has to be given its width before its height is
    // known and the next can be placed under it.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + kLineSpacing;
    }
    layout->endLayout();
    return layout;
}

AnnouncementDelegate::AnnouncementDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    connect(&m_pictures, &RowPictures::photoArrived, this, &AnnouncementDelegate::photoArrived);
    // The initials' discs follow the theme and the text scale.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { m_pictures.invalidate(); });
}

QSize AnnouncementDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementsModel*>(index.model());
    const Announcement* a = model ? model->announcement(index.row()) : nullptr;
    // The row is as wide as the view's viewport, whatever width the option carries.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Takes the viewport's width when there is a view and the option's otherwise, with 600
    // standing in while that is still zero. A width other than the one painted at would wrap the
    // text differently and give the row a wrong height.
    const int shown = view ? view->viewport()->width() : option.rect.width();
    const int width = shown > 0 ? shown : 600;
    return {width, a ? AnnouncementCardLayout::of(*a, width, AnnouncementCardLayout::gapAbove(index.row())).height : 0};
}

void AnnouncementDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementsModel*>(index.model());
    const Announcement* a = model ? model->announcement(index.row()) : nullptr;
    if (!a)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QRect r = option.rect;
    const AnnouncementCardLayout card = AnnouncementCardLayout::of(*a, r.width(), AnnouncementCardLayout::gapAbove(index.row()));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // From here on the painter works in the row's coordinates, the ones the card's rectangles are
    // in. The restore at the end undoes the shift for the next row.
    p->translate(r.topLeft());
    p->setPen(QPen(colors.divider, 1));
    p->setBrush(colors.card);
    // The half-pixel inset puts the 1 px border on pixel centres, so it stays sharp and inside the
    // plate.
    p->drawRoundedRect(QRectF(card.plate).adjusted(0.5, 0.5, -0.5, -0.5), SectionMetrics::cardRadius,
                       SectionMetrics::cardRadius);
    UserAvatarInput author;
    author.url = a->authorAvatar;
    author.firstName = a->authorName;
    author.radius = kAvatar / 2.0;
    m_pictures.paintAvatar(*p, QRectF(card.avatar), author,
                           QStringLiteral("announcement|") + a->authorAvatar.value_or(QString()) + u'|' + a->authorName);
    p->setPen(colors.text);
    const QFont name = styleFont(KitTextStyle::body, QFont::DemiBold);
    p->setFont(name);
    p->drawText(card.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(a->authorName, Qt::ElideRight, card.name.width()));
    p->setFont(styleFont(KitTextStyle::footnote));
    p->setPen(colors.textSecondary);
    p->drawText(card.time, Qt::AlignRight | Qt::AlignVCenter, a->dateText(QTimeZone::systemTimeZone()));
    if (!a->text.isEmpty()) {
        const std::unique_ptr<QTextLayout> text = AnnouncementCardLayout::laidText(a->text, card.text.width());
        // The selection is filled before the text is drawn, so the letters stay on top of it. A
        // delegate given no selection paints the plain text.
        if (const auto selected = m_selection ? m_selection->range(a->id) : std::nullopt) {
            for (const QRectF& part : PaintedTextSelection::rangeRects(*text, selected->first, selected->second))
                p->fillRect(part.translated(card.text.topLeft()), colors.selection);
        }
        p->setPen(colors.text);
        text->draw(p, card.text.topLeft());
    }
    p->restore();
}

// --- page ---

AnnouncementsView::AnnouncementsView(std::unique_ptr<AnnouncementsPort> list, Links links, PaneNavigator* navigator,
                                     QWidget* parent)
    : QWidget(parent), m_store(std::move(list)), m_links(std::move(links))
{
    setObjectName(QStringLiteral("announcements"));
    setProperty(SectionRefreshButton::pageProperty, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Copied out of the links because the header takes the function over by move, while m_links
    // stays in use for later questions.
    std::function<void()> proposals = m_links.openProposals;
    AnnouncementsPort* port = m_store.get();
    m_header = new SectionHeaderButtons(
        SectionKey::announcements, false, [port] { port->refreshSoon(); },
        {}, std::move(proposals), this);

    // Pages are added in the order refreshState selects them by: loading 0, failure 1, empty 2,
    // the list 3.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new SectionLoadingView(m_stack));
    m_error = new SectionErrorView(QString(), [port] { port->refreshSoon(); }, m_stack);
    m_stack->addWidget(m_error);
    m_empty = new SectionEmptyView(QStringLiteral("megaphone"), AnnouncementsText::empty,
                                   AnnouncementsText::emptyHint(false), m_stack);
    m_stack->addWidget(m_empty);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("announcementsList"));
    m_list->setAccessibleName(AnnouncementsText::title);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The model connects to itemsChanged in its constructor, ahead of the page's own connection
    // below. Qt calls slots in the order they were connected, so the rows are reset first and the
    // selection is checked after.
    m_model = new AnnouncementsModel(*m_store, this);
    // A selection holds while its announcement keeps its text.
    connect(m_store.get(), &AnnouncementsPort::itemsChanged, this, [this] {
        const std::optional<QString> id = m_selection.rowId();
        if (!id)
            return;
        const auto& items = m_store->items();
        // Both id and text must match. An announcement that merely moved to another row keeps its
        // selection; one removed or edited loses it, since the stored positions would no longer
        // fit the text.
        const bool kept = items && std::any_of(items->begin(), items->end(), [&](const Announcement& a) {
            return a.id == *id && a.text == m_selectedText;
        });
        if (!kept)
            m_selection.clear();
    });
    m_list->setModel(m_model);
    auto* delegate = new AnnouncementDelegate(this);
    delegate->setSelection(&m_selection);
    // Mouse events arrive at the viewport and key presses at the list itself, so the filter is
    // installed on both.
    m_list->viewport()->installEventFilter(this);
    // Without tracking, moves come only while a button is held, and the pointer could not turn
    // into a text cursor on hovering.
    m_list->viewport()->setMouseTracking(true);
    m_list->installEventFilter(this);
    connect(delegate, &AnnouncementDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    m_list->setItemDelegate(delegate);
    relayOutRowsOnTextScale(m_list);
    // Room at the end for the floating button.
    m_list->setStyleSheet(QStringLiteral("QListView { padding-bottom: %1px; background: transparent; }")
                              .arg(int(SectionMetrics::bottomPadding)));
    connect(m_list, &QListView::customContextMenuRequested, this, &AnnouncementsView::copyText);
    m_stack->addWidget(m_list);
    // The pane's frame: the title, «Назад» when there is a page to go back to, the header's buttons.
    m_scaffold = new PaneScaffold(navigator, AnnouncementsText::title, std::nullopt, m_header, m_stack, this);
    layout->addWidget(m_scaffold, 1);

    m_publish = new SectionActionButton(AnnouncementsText::publish, QStringLiteral("megaphone"),
                                        [this] { openComposer(); }, this);
    m_toast = new Toast(this);
    connect(port, &AnnouncementsPort::stateChanged, this, &AnnouncementsView::refreshState);
    // A publish that went out shows nothing here: the store's refreshed list brings it.
    // Nothing typed is lost: the next composer starts with it.
    connect(port, &AnnouncementsPort::publishFailed, this, [this](const QString& text, const QString& failure) {
        // Runs after composed has emptied the draft, and puts the unsent text back.
        m_draft = text;
        m_toast->setMessage(failure);
    });
    refreshState();
}

AnnouncementsView::~AnnouncementsView()
{
    // A sheet still open would call composed on this page when answered, so it goes before the
    // page's members do.
    delete m_composer;
}

int AnnouncementsView::shownState() const { return m_stack->currentIndex(); }

void AnnouncementsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_store->load();
    // The section is seen once per page, at its first showing.
    if (!m_markedSeen) {
        // The flag is set before the call, so a showing that happens during markSeen does not mark
        // a second time.
        m_markedSeen = true;
        m_store->markSeen();
    }
    refreshState();
}

void AnnouncementsView::refreshState()
{
    // A list, once there, wins over an error: a failed reload leaves the cards on screen, and the
    // failure page appears only while nothing has been loaded. An empty list counts as loaded and
    // gets its own page.
    const auto& items = m_store->items();
    // The header spins only while a list already shown reloads.
    if (SectionRefreshButton* refresh = m_header->refreshButton())
        refresh->setLoading(m_store->isLoading() && items.has_value());
    if (items && !items->isEmpty()) {
        m_stack->setCurrentIndex(3);
    } else if (items) {
        // Asked at each refresh and not remembered, so the hint follows a change of the role. A
        // page given no isAdmin function treats the person as not an admin.
        const bool admin = m_links.isAdmin && m_links.isAdmin();
        if (m_empty->hintLabel())
            m_empty->hintLabel()->setText(AnnouncementsText::emptyHint(admin));
        m_stack->setCurrentIndex(2);
    } else if (const std::optional<QString> error = m_store->loadError()) {
        AnnouncementsPort* port = m_store.get();
        m_error->SocialStateView::show(*error, [port] { port->refreshSoon(); });
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

void AnnouncementsView::openComposer()
{
    // One composer at a time: a second press leaves the open sheet and what is typed in it alone.
    if (m_composer)
        return;
    auto* sheet = new SectionTextSheet(AnnouncementsText::newTitle, AnnouncementsText::textHint,
                                       AnnouncementsText::publish, true, std::nullopt,
                                       [this](std::optional<QString> text) { composed(std::move(text)); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_draft.isEmpty() && sheet->editor())
        sheet->editor()->setPlainText(m_draft);
    m_composer = sheet;
    sheet->open();
}

void AnnouncementsView::composed(std::optional<QString> text)
{
    // The sheet closes at once, before anything is sent.
    if (m_composer)
        m_composer->close();
    // The pointer is cleared by hand, so openComposer can make a new sheet at once without waiting
    // for the closed one to be deleted.
    m_composer.clear();
    if (!text)
        return;
    // The draft is emptied before publishing, not after: a failure reported from within publish
    // would otherwise have its restored text wiped. A cancelled sheet returns earlier and so
    // leaves an older draft in place.
    m_draft.clear();
    m_store->publish(*text);
}

void AnnouncementsView::copyText(const QPoint& at)
{
    // A point under the last card gives an invalid index, whose row is -1, and so no announcement
    // and no menu.
    const Announcement* a = m_model->announcement(m_list->indexAt(at).row());
    if (!a || a->text.isEmpty())
        return;
    QMenu menu(this);
    // The menu runs its own event loop, during which the store may replace its list and leave the
    // announcement's pointer dangling. The actions therefore hold copies of the text.
    const QString text = a->text;
    if (m_selection.range(a->id)) {
        const QString part = m_selection.selectedText(text);
        menu.addAction(copySelectionTitle, this, [part] { QGuiApplication::clipboard()->setText(part); });
    }
    menu.addAction(copyTitle, this, [text] { QGuiApplication::clipboard()->setText(text); });
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

QString AnnouncementsView::selectedText() const
{
    const std::optional<QString> id = m_selection.rowId();
    // Cuts the selection out of the text remembered at the press, the one its positions were
    // measured in.
    return id && !m_selection.isEmpty() ? m_selection.selectedText(m_selectedText) : QString();
}

std::optional<AnnouncementsView::TextHit> AnnouncementsView::textAt(const QPoint& point,
                                                                  const Announcement* within) const
{
    // Works in two ways. Without `within` the point must lie on a card's text. With it the row is
    // looked up by id and the point may be anywhere, so a drag that leaves the text still gets a
    // position in the card it began in; if that announcement is gone the row stays -1 and there is
    // no hit.
    int row = m_list->indexAt(point).row();
    if (within) {
        const auto& items = m_store->items();
        row = -1;
        for (int i = 0; items && i < items->size(); ++i) {
            if ((*items)[i].id == within->id)
                row = i;
        }
    }
    const Announcement* a = m_model->announcement(row);
    if (!a || a->text.isEmpty())
        return std::nullopt;
    const QRect r = m_list->visualRect(m_model->index(row, 0));
    const AnnouncementCardLayout card = AnnouncementCardLayout::of(*a, r.width(), AnnouncementCardLayout::gapAbove(row));
    const QRect text = card.text.translated(r.topLeft());
    if (!within && !text.contains(point))
        return std::nullopt;
    const std::unique_ptr<QTextLayout> laid = AnnouncementCardLayout::laidText(a->text, card.text.width());
    // The point is moved into the text's own coordinates, since the layout starts at 0, 0. The hit
    // carries a pointer into the store's list and is meant for use at once.
    return TextHit{a, PaintedTextSelection::cursorNear(*laid, QPointF(point - text.topLeft()))};
}

bool AnnouncementsView::selectWithPointer(QEvent* event)
{
    // Lets only the four mouse events through, which makes the cast below valid. The result says
    // whether the event was used up; false leaves it to the list.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const std::optional<TextHit> hit = textAt(point);
        if (!hit) {
            // A press beside the text drops the selection, and repaints only if there was one, but
            // still goes on to the list.
            if (m_selection.clear())
                m_list->viewport()->update();
            return false;
        }
        m_selectedText = hit->announcement->text;
        m_selection.start(hit->announcement->id, hit->at, mouse->position());
        m_list->viewport()->update();
        // The copy shortcut is caught among the list's key presses, so the list needs the focus
        // for it to work on this selection.
        m_list->setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const std::optional<TextHit> hit = textAt(point);
        if (!hit)
            return false;
        m_selectedText = hit->announcement->text;
        // The first press of the double click has already started a selection at this place; the
        // word now takes its place.
        m_selection.selectWord(hit->announcement->id, m_selectedText, hit->at);
        m_list->viewport()->update();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_selection.isDragging() && (mouse->buttons() & Qt::LeftButton)) {
            const auto& items = m_store->items();
            const Announcement* held = nullptr;
            for (int i = 0; items && i < items->size(); ++i) {
                // The card is found anew by id on each move, because the list may have been
                // replaced since the press and a pointer kept from then could dangle.
                if ((*items)[i].id == m_selection.rowId())
                    held = &(*items)[i];
            }
            const std::optional<TextHit> hit = held ? textAt(point, held) : std::nullopt;
            if (hit && m_selection.drag(hit->at, mouse->position()))
                m_list->viewport()->update();
            // The move is used up even when the announcement has vanished or the selection did not
            // change, so the list does not act on a drag that began in a text.
            return true;
        }
        // No drag is under way here: the cursor shows whether a press at this point would start a
        // selection, and the move still goes on to the list.
        m_list->viewport()->setCursor(textAt(point) ? Qt::IBeamCursor : Qt::ArrowCursor);
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton && m_selection.isDragging()) {
            m_selection.release();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool AnnouncementsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport())
        return selectWithPointer(event) || QWidget::eventFilter(watched, event);
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        // With nothing selected the shortcut is not used up and goes on to the list as any other
        // key.
        if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qelt
