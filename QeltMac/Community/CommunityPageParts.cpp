/*
 * Holds what the community pages share: the switch between loading, error, empty and list views,
 * the painted archive row, and the archive and details page frames. A store announces a change,
 * the page's storeChanged() asks ListStates::rule() which view fits and shows it, and the archive
 * page then hands fresh rows to its model and reloads the column. Loading is asked for when a page
 * is shown, not when it is built. Requests started by the user run detached and hold shared
 * ownership of their store, so they can end after the page has gone.
 */
#include "Community/CommunityPageParts.h"

#include "CommunityKit/CommunityText.h"
#include "SectionKit/SectionStates.h"
#include "MainState/MainState.h"
#include "Support/SharedTask.h"
#include "CommunityKit/CommunityText.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/FormControls.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SectionKit/FamilySections.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

ListStates::ListStates(QWidget* list, SectionEmptyView* empty, std::function<void()> retry, QWidget* parent)
    : QStackedWidget(parent), m_list(list), m_empty(empty), m_retry(std::move(retry))
{
    m_loading = new SectionLoadingView(this);
    m_error = new SectionErrorView(QString(), m_retry, this);
    addWidget(m_loading);
    addWidget(m_error);
    // The list and the empty view come from the caller; adding them to the stack makes them its
    // children, so they are deleted with it.
    addWidget(m_empty);
    addWidget(m_list);
    // Loading is the view shown until the first call of show().
    setCurrentWidget(m_loading);
}

// Items win over an error: a refresh that fails while items are held leaves them on screen, so
// rule(true, false, true) is the list. Without items the error decides, and rule(false, false,
// false) is loading, even if no request has begun.
ListStates::Shown ListStates::rule(bool hasItems, bool isEmpty, bool hasError)
{
    if (hasItems)
        return isEmpty ? Shown::empty : Shown::list;
    return hasError ? Shown::failed : Shown::loading;
}

void ListStates::show(Shown shown, const QString& error)
{
    m_shown = shown;
    switch (shown) {
    case Shown::loading: setCurrentWidget(m_loading); break;
    case Shown::failed:
        // Text and retry are put into the error view before it is raised, so a second failure
        // never appears with the first one's message.
        static_cast<SocialStateView*>(m_error)->show(error, m_retry);
        setCurrentWidget(m_error);
        break;
    case Shown::empty: setCurrentWidget(m_empty); break;
    case Shown::list: setCurrentWidget(m_list); break;
    }
}

void paintCardPlate(QPainter& painter, const QRect& card)
{
    const KitColors& colors = ViewTheme::current().colors();
    painter.setPen(QPen(colors.divider, 1));
    painter.setBrush(colors.card);
    // A pen is centred on its path, so the half-pixel inset keeps the one-pixel border inside the
    // card: on a card 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99
    // to 100.
    painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

int wrappedTextHeight(const QFont& font, int width, const QString& text)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    // The height of the rectangle is only a bound far beyond real text, so the width alone decides
    // where lines break.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

namespace {
constexpr int rowPadding = 12, rowMenu = 28;
QFont rowTitleFont() { return ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold); }
QFont rowLineFont() { return ViewTheme::current().styleFont(KitTextStyle::subheadline); }
} // namespace

void ArchiveRowModel::setRows(QList<Row> rows) { m_rows = std::move(rows); }

// Combines what the row's look is measured from: both texts and the text scale, where 1.25 counts
// as 1250. The line's hash is shifted by one bit because equal title and line would otherwise
// cancel out to zero. Busy is left out, since it alters the painting but not the layout.
quint64 ArchiveRowModel::revision(int index) const
{
    const Row& row = m_rows[index];
    return quint64(qHash(row.title) ^ (qHash(row.line) << 1)) ^ quint64(ViewTheme::current().textScale() * 1000);
}

CardLayout ArchiveRowModel::layout(int index, int width) const
{
    const Row& row = m_rows[index];
    const int textWidth = std::max(0, width - 2 * rowPadding - rowMenu - 8 - 24);
    const int height = wrappedTextHeight(rowTitleFont(), textWidth, row.title) + 2
                     + QFontMetrics(rowLineFont()).height();
    CardLayout layout;
    // A row is never lower than its menu button plus padding, even if its text is.
    layout.height = std::max(height, rowMenu) + 2 * rowPadding;
    CardZone menu;
    menu.id = menuZone;
    menu.kind = CardZone::Kind::menu;
    menu.rect = QRect(width - rowPadding - rowMenu, (layout.height - rowMenu) / 2, rowMenu, rowMenu);
    menu.accessibleName = CommunityText::menu;
    menu.tooltip = CommunityText::menu;
    layout.zones.push_back(menu);
    return layout;
}

void ArchiveRowModel::paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
                            const CardPaintState& state) const
{
    const Row& row = m_rows[index];
    const KitColors& colors = ViewTheme::current().colors();
    const bool busy = m_busy.contains(row.id);
    paintCardPlate(painter, card);
    // From here on coordinates start at the card's corner, as the zone rectangles made by layout()
    // do.
    painter.translate(card.topLeft());
    // This must stay the same sum as in layout(): with another width the title would wrap
    // differently from how it was measured and no longer fit the card's height.
    const int textWidth = std::max(0, card.width() - 2 * rowPadding - rowMenu - 8 - 24);
    const int titleHeight = wrappedTextHeight(rowTitleFont(), textWidth, row.title);
    const int contentHeight = titleHeight + 2 + QFontMetrics(rowLineFont()).height();
    const int top = (card.height() - contentHeight) / 2;
    painter.setPen(colors.text);
    painter.setFont(rowTitleFont());
    painter.drawText(QRect(rowPadding, top, textWidth, titleHeight), Qt::TextWordWrap, row.title);
    painter.setPen(colors.textSecondary);
    painter.setFont(rowLineFont());
    painter.drawText(QRect(rowPadding, top + titleHeight + 2, textWidth, QFontMetrics(rowLineFont()).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, row.line);
    const CardZone* menu = layout.zone(menuZone);
    if (!menu)
        return;
    if (busy) {
        // The spinner stands in the gap of 32 that the text width leaves before the menu button:
        // its centre is 14 to the left of the button.
        const QPointF centre(menu->rect.left() - 14, menu->rect.center().y() + 0.5);
        paintSpinner(painter, centre, 3, 7, 1.6, 0, colors.textSecondary);
    }
    // Set after the spinner is drawn, so only the menu icon is dimmed while the row is busy and
    // the spinner keeps its full strength.
    painter.setOpacity(busy ? 0.4 : 1.0);
    if (state.isHovered(menuZone) && !busy) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.hover);
        painter.drawEllipse(QRectF(menu->rect));
    }
    KitIcons::paint(painter, QStringLiteral("ellipsis"), QRectF(menu->rect).adjusted(6, 6, -6, -6), colors.textSecondary);
}

QString ArchiveRowModel::summary(int index) const { return m_rows[index].title + QStringLiteral(", ") + m_rows[index].line; }

// The page frame: the scaffold with its trailing controls over the content.
QVBoxLayout* framePage(QWidget* page, PaneNavigator* navigator, const QString& title, QWidget* trailing, QWidget* content)
{
    page->setProperty(SectionRefreshButton::pageProperty, true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PaneScaffold(navigator, title, std::nullopt, trailing, content, page));
    return layout;
}

QLabel* plainLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                   QWidget* parent, bool selectable)
{
    QLabel* label = kitLabel(text, style, weight, color, parent);
    // Members' texts never render as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Returns an action that opens the proposals of a section, or an empty function when there is no
// main state, so a caller should test the result before calling it.
std::function<void()> proposalsOpener(const CommunityViewContext& context, FamilySection key, PaneNavigator* navigator)
{
    QPointer<MainState> state(context.state);
    if (!state)
        return {};
    QPointer<PaneNavigator> nav(navigator);
    return [state, key, nav] {
        // Looked up first (the chat list may still be loading): nothing opens once the pane went.
        const bool inPane = !nav.isNull();
        std::function<void()> close = nav ? nav->close() : std::function<void()>();
        startDetached([state, key, nav, inPane, close]() -> QCoro::Task<void> {
            auto opening = FamilySections::openProposals(key, state, close, [nav, inPane] { return !inPane || nav; });
            co_await std::move(opening);
        });
    };
}


// Runs a request detached and puts its failure in the toast. Calling the request and awaiting it
// both happen inside the try, so an exception from either ends here. A cancellation is not
// reported, nor is anything once the toast has gone with its page.
void runWithNotice(std::function<QCoro::Task<void>()> request, QPointer<Toast> toast)
{
    startDetached([request = std::move(request), toast]() -> QCoro::Task<void> {
        try {
            co_await request();
        } catch (...) {
            if (toast && !CommunityText::isCancellation(std::current_exception()))
                toast->setMessage(CommunityText::error(std::current_exception()));
        }
    });
}

ArchivePage::ArchivePage(std::shared_ptr<RemoteListStoreBase> store, Links links, PaneNavigator* navigator,
                         QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_links(std::move(links))
{
    m_column = new CardColumnView(SectionMetrics::columnMaxWidth);
    m_column->setAccessibleName(m_links.title);
    m_column->setModel(&m_model);
    // A plain pointer will do for these closures: they sit in widgets shown on this page, and
    // m_store keeps the store for as long as the page lives. A shared_ptr is needed only where a
    // request may outlast the page.
    RemoteListStoreBase* held = m_store.get();
    m_states = new ListStates(m_column, new SectionEmptyView(QStringLiteral("archivebox"), CommunityText::archiveEmpty, std::nullopt),
                              [held] { held->refreshSoon(); });
    m_refresh = new SectionRefreshButton(m_store->isLoading(), [held] { held->refreshSoon(); });
    framePage(this, navigator, m_links.title, m_refresh, m_states);
    m_toast = new Toast(this);
    connect(m_column, &CardColumnView::zoneActivated, this, [this](const QString& key, const QString&) {
        // The zone's rectangle is in viewport coordinates, so it is mapped to the screen; the menu
        // opens at the lower left corner of its button. The context menu signal below brings its
        // own position.
        showMenu(key, m_column->viewport()->mapToGlobal(m_column->zoneRect(key, ArchiveRowModel::menuZone).bottomLeft()));
    });
    connect(m_column, &CardColumnView::contextMenuRequested, this, &ArchivePage::showMenu);
    connect(m_store.get(), &RemoteListStoreBase::stateChanged, this, &ArchivePage::storeChanged);
    // The store may have been loaded before this page connected to it, so its present state is
    // taken over by hand once.
    storeChanged();
}

// The column goes with the page; the model it paints outlives it.
ArchivePage::~ArchivePage() { delete m_states; }

void ArchivePage::showMenu(const QString& key, const QPoint& global)
{
    // A busy row has no menu.
    if (m_store->isBusy(key))
        return;
    // The opener for details is asked for before the menu is built; if there is none, the whole
    // menu is left out, with restore and delete too.
    std::function<void()> details = m_links.details ? m_links.details(key) : std::function<void()>();
    if (!details)
        return;
    // popup() returns at once, so the actions run later from the event loop, and each checks that
    // the page is still there.
    QPointer<ArchivePage> self(this);
    QMenu* menu = sectionMenu(
        {SectionMenuItem::make(CommunityText::details, QStringLiteral("info.circle"), false,
                               [self, details] {
                                   if (self)
                                       details();
                               }),
         SectionMenuItem::make(CommunityText::restoreFromArchive, QStringLiteral("arrow.uturn.backward.circle"), false,
                               [self, key] {
                                   if (self)
                                       self->restore(key);
                               }),
         SectionMenuItem::make(CommunityText::deleteForever, QStringLiteral("trash"), true,
                               [self, key] {
                                   if (self)
                                       self->askDelete(key);
                               })},
        m_column);
    // Without this every opened menu would stay as a child of the column until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

void ArchivePage::restore(const QString& key)
{
    const auto restoring = m_links.restore;
    // The operation's closure holds the store: a request running when the page goes keeps it.
    std::shared_ptr<RemoteListStoreBase> store = m_store;
    runWithNotice([restoring, store, key] { return restoring(key); }, m_toast);
}

// Nothing is deleted until the confirmation calls back. That closure takes copies of the
// operation, the store and a weak toast instead of the page, and gets the id from the confirmation
// value, so it does not depend on the page's members.
void ArchivePage::askDelete(const QString& key)
{
    const auto deleting = m_links.deleteForever;
    std::shared_ptr<RemoteListStoreBase> store = m_store;
    QPointer<Toast> toast = m_toast;
    sectionConfirm(this, {SectionConfirm::Kind::deleteForever, key}, m_links.confirmTitle, m_links.deleteMessage,
                   [deleting, store, toast](const SectionConfirm& value) {
                       runWithNotice([deleting, store, id = value.itemId] { return deleting(id); }, toast);
                   });
}

// Brings the page in line with the store. The order matters: the rows are tested for emptiness
// before they are moved into the model, and the column reloads last, when the model has both the
// new rows and the busy ids.
void ArchivePage::storeChanged()
{
    const bool hasItems = m_store->hasItems();
    // Rows are asked for only when the store has items. Items that yield no rows count as empty,
    // while a store without items counts as loading or failed.
    QList<ArchiveRowModel::Row> rows = hasItems && m_links.rows ? m_links.rows() : QList<ArchiveRowModel::Row>();
    m_states->show(ListStates::rule(hasItems, hasItems && rows.isEmpty(), m_store->loadError().has_value()),
                   m_store->loadError().value_or(QString()));
    // The first load has the loading view to show it, so the button spins only when a reload runs
    // over items already held.
    m_refresh->setLoading(m_store->isLoading() && hasItems);
    m_model.setRows(std::move(rows));
    m_model.setBusy(m_store->busyIds());
    m_column->reload();
}

void ArchivePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Only shows caused by the application ask the store to load, and that includes coming back to
    // a page that was hidden.
    if (!event->spontaneous())
        m_store->load();
}

DetailsPage::DetailsPage(std::shared_ptr<RemoteDetailsStoreBase> store, Look look, PaneNavigator* navigator,
                         QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(20, 14, 20, 24);
    m_body = new QWidget(outer);
    // A box layout centres a widget that may not fill its cell. With margins of 20 on both sides
    // the body reaches its 680 at a width of 720, and beyond that the space on either side grows.
    m_body->setMaximumWidth(680);
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(look.spacing);
    centring->addWidget(m_body);
    scroll->setWidget(outer);
    // The retry closure takes its own shared copy of the store and passes it to the function from
    // look, so that function can hand the ownership on to a request.
    m_states = new ListStates(scroll, new SectionEmptyView(look.emptySymbol, look.emptyTitle, std::nullopt),
                              [store = m_store, retry = look.retry] { retry(store); });
    m_refresh = new SectionRefreshButton(false, [store = m_store] {
        // The request keeps the store until it ends.
        startDetached([store]() -> QCoro::Task<void> { co_await store->refresh(); });
    });
    framePage(this, navigator, CommunityText::details, m_refresh, m_states);
    connect(m_store.get(), &RemoteDetailsStoreBase::stateChanged, this, &DetailsPage::storeChanged);
    connect(m_store.get(), &RemoteDetailsStoreBase::detailsChanged, this, &DetailsPage::rebuild);
    // Only the view and the button are set here. The rows come from rebuild(), which runs on
    // detailsChanged.
    storeChanged();
}

void DetailsPage::storeChanged()
{
    const bool has = m_store->hasDetails();
    // Details are either there or not, so isEmpty is passed as false and this call never picks the
    // empty view.
    m_states->show(ListStates::rule(has, false, m_store->loadError().has_value()),
                   m_store->loadError().value_or(QString()));
    m_refresh->setLoading(m_store->isLoading() && has);
}

// Clears the body and fills it again. The old widgets are deleted at once and not later, so
// fillRows() starts on an empty layout and lines() cannot pick up labels from the previous round.
void DetailsPage::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. A spacer has no widget, and
        // deleting null does nothing.
        delete item->widget();
        delete item;
    }
    fillRows();
}

// Collects the texts from the labels themselves, nested ones included, so it gives what the page
// really holds and not what the store has. Empty labels are skipped.
QStringList DetailsPage::lines() const
{
    QStringList lines;
    for (const QLabel* label : m_body->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            lines << label->text();
    return lines;
}

void DetailsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // As on the archive page, only shows caused by the application lead to a load.
    if (!event->spontaneous())
        m_store->load();
}

} // namespace qelt
