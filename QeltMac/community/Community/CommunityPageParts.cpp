#include "Community/CommunityPageParts.h"

#include "CommunityKit/CommunityText.h"
#include "SectionKit/SectionStates.h"
#include "MainState/MainState.h"
#include "CommunityKit/CommunityText.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/FormControls.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SectionKit/FamilySections.h"
#include "SectionKit/SectionDateTimePicker.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include <QtGui/QShortcut>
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
    addWidget(m_empty);
    addWidget(m_list);
    setCurrentWidget(m_loading);
}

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
    painter.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

int wrappedTextHeight(const QFont& font, int width, const QString& text)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

namespace {
constexpr int rowPadding = 12, rowMenu = 28, rowLineGap = 3, rowSpinner = 24;
QFont rowTitleFont() { return ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold); }
QFont rowLineFont() { return ViewTheme::current().styleFont(KitTextStyle::subheadline); }
} // namespace

void ArchiveRowModel::setRows(QList<Row> rows) { m_rows = std::move(rows); }

quint64 ArchiveRowModel::revision(int index) const
{
    const Row& row = m_rows[index];
    // The spinner of a busy row takes room from its texts.
    const quint64 busy = m_busy.contains(row.id) ? 1 : 0;
    return (quint64(qHash(row.title) ^ (qHash(row.line) << 1)) ^ quint64(ViewTheme::current().textScale() * 1000))
        ^ (busy << 63);
}

int ArchiveRowModel::textWidth(const Row& row, int width) const
{
    // The spinner and its gap stand between the texts and the menu only while the row is busy.
    const int spinner = m_busy.contains(row.id) ? rowSpinner : 0;
    return std::max(0, width - 2 * rowPadding - rowMenu - 8 - spinner);
}

CardLayout ArchiveRowModel::layout(int index, int width) const
{
    const Row& row = m_rows[index];
    const int textWidth = this->textWidth(row, width);
    const int height = wrappedTextHeight(rowTitleFont(), textWidth, row.title) + rowLineGap
                     + QFontMetrics(rowLineFont()).height();
    CardLayout layout;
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
    painter.translate(card.topLeft());
    const int textWidth = this->textWidth(row, card.width());
    const int titleHeight = wrappedTextHeight(rowTitleFont(), textWidth, row.title);
    const int contentHeight = titleHeight + rowLineGap + QFontMetrics(rowLineFont()).height();
    const int top = (card.height() - contentHeight) / 2;
    painter.setPen(colors.text);
    painter.setFont(rowTitleFont());
    painter.drawText(QRect(rowPadding, top, textWidth, titleHeight), Qt::TextWordWrap, row.title);
    painter.setPen(colors.textSecondary);
    painter.setFont(rowLineFont());
    painter.drawText(QRect(rowPadding, top + titleHeight + rowLineGap, textWidth, QFontMetrics(rowLineFont()).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, row.line);
    const CardZone* menu = layout.zone(menuZone);
    if (!menu)
        return;
    if (busy) {
        // The 16-point indicator 8 before the menu, in the room its texts gave up.
        const QPointF centre(menu->rect.left() - 8 - 8, menu->rect.center().y() + 0.5);
        paintSpinner(painter, centre, 3, 7, 1.6, m_spinStep, colors.textSecondary);
    }
    painter.setOpacity(busy ? 0.4 : 1.0);
    SectionMenuButton::paintFace(painter, QRectF(menu->rect), state.isHovered(menuZone) && !busy);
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

std::function<void()> proposalsOpener(const CommunityViewContext& context, SectionKey key,
                                      std::optional<QString> familyId, PaneNavigator* navigator)
{
    QPointer<MainState> state(context.state);
    if (!state)
        return {};
    QPointer<PaneNavigator> nav(navigator);
    return [state, key, familyId, nav] {
        // Looked up first (the chat list may still be loading): nothing opens once the pane went.
        const bool inPane = !nav.isNull();
        std::function<void()> close = nav ? nav->close() : std::function<void()>();
        FamilySections::startOpeningProposals(key, familyId, state, close, [nav, inPane] { return !inPane || nav; });
    };
}

void showNotices(const CommunityListPort* port, Toast* toast)
{
    QObject::connect(port, &CommunityListPort::notice, toast, [toast](const QString& text) { toast->setMessage(text); });
}

ArchivePage::ArchivePage(std::shared_ptr<CommunityArchivePort> port, Links links, PaneNavigator* navigator,
                         QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_links(std::move(links))
{
    m_column = new CardColumnView(SectionMetrics::columnMaxWidth);
    m_column->setAccessibleName(m_links.title);
    m_column->setModel(&m_model);
    CommunityArchivePort* held = m_port.get();
    m_states = new ListStates(m_column, new SectionEmptyView(QStringLiteral("archivebox"), CommunityText::archiveEmpty, std::nullopt),
                              [held] { held->refreshSoon(); });
    m_refresh = new SectionRefreshButton(m_port->isLoading(), [held] { held->refreshSoon(); });
    framePage(this, navigator, m_links.title, m_refresh, m_states);
    m_toast = new Toast(this);
    showNotices(m_port.get(), m_toast);
    connect(m_column, &CardColumnView::zoneActivated, this, [this](const QString& key, const QString&) {
        showMenu(key, m_column->viewport()->mapToGlobal(m_column->zoneRect(key, ArchiveRowModel::menuZone).bottomLeft()));
    });
    connect(m_column, &CardColumnView::contextMenuRequested, this, &ArchivePage::showMenu);
    connect(m_port.get(), &CommunityListPort::stateChanged, this, &ArchivePage::storeChanged);
    connect(&m_spin, &SpinnerSteps::stepped, this, [this] {
        m_model.setSpinStep(m_spin.step());
        m_column->viewport()->update();
    });
    storeChanged();
}

// The column goes with the page; the model it paints outlives it.
ArchivePage::~ArchivePage() { delete m_states; }

void ArchivePage::showMenu(const QString& key, const QPoint& global)
{
    // A busy row has no menu.
    if (m_port->isBusy(key))
        return;
    std::function<void()> details = m_links.details ? m_links.details(key) : std::function<void()>();
    if (!details)
        return;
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

void ArchivePage::restore(const QString& key) { m_port->restore(key); }

void ArchivePage::askDelete(const QString& key)
{
    // The confirmation may answer after the page went: the port it holds still deletes.
    std::shared_ptr<CommunityArchivePort> port = m_port;
    sectionConfirm(this, {SectionConfirm::Kind::deleteForever, key}, m_links.archiveMessage, m_links.deleteMessage,
                   [port](const SectionConfirm& value) { port->deleteForever(value.itemId); });
}

void ArchivePage::storeChanged()
{
    const bool hasItems = m_port->hasItems();
    QList<ArchiveRowModel::Row> rows = hasItems && m_links.rows ? m_links.rows() : QList<ArchiveRowModel::Row>();
    m_states->show(ListStates::rule(hasItems, hasItems && rows.isEmpty(), m_port->loadError().has_value()),
                   m_port->loadError().value_or(QString()));
    m_refresh->setLoading(m_port->isLoading() && hasItems);
    m_model.setRows(std::move(rows));
    m_model.setBusy(m_port->busyIds());
    m_spin.setTurning(!m_port->busyIds().isEmpty());
    m_column->reload();
}

void ArchivePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_port->load();
}

DetailsPage::DetailsPage(std::shared_ptr<CommunityDetailsPort> port, Look look, PaneNavigator* navigator,
                         QWidget* parent)
    : QWidget(parent), m_port(std::move(port))
{
    // The section column at 680: its padding lies inside that width, as on the list pages.
    auto* scroll = new SectionColumn(nullptr, 680);
    m_body = scroll->column();
    m_rows = static_cast<QVBoxLayout*>(m_body->layout());
    m_rows->setSpacing(look.spacing);
    CommunityDetailsPort* held = m_port.get();
    m_states = new ListStates(scroll, new SectionEmptyView(look.emptySymbol, look.emptyTitle, std::nullopt),
                              [held] { held->refreshSoon(); });
    m_refresh = new SectionRefreshButton(false, [held] { held->refreshSoon(); });
    framePage(this, navigator, CommunityText::details, m_refresh, m_states);
    connect(m_port.get(), &CommunityDetailsPort::stateChanged, this, &DetailsPage::storeChanged);
    connect(m_port.get(), &CommunityDetailsPort::detailsChanged, this, &DetailsPage::rebuild);
    storeChanged();
}

void DetailsPage::storeChanged()
{
    const bool has = m_port->hasDetails();
    m_states->show(ListStates::rule(has, false, m_port->loadError().has_value()),
                   m_port->loadError().value_or(QString()));
    m_refresh->setLoading(m_port->isLoading() && has);
}

void DetailsPage::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    fillRows();
}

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
    if (!event->spontaneous())
        m_port->load();
}

CreateFormPage::CreateFormPage(PaneNavigator* navigator, QWidget* parent) : QWidget(parent), m_navigator(navigator)
{
    if (navigator)
        m_entry = navigator->current().id;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(0, 0, 0, 0);
    m_form = new QWidget(outer);
    m_form->setMaximumWidth(560);
    m_column = new QVBoxLayout(m_form);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(14);
    centring->addWidget(m_form);
    scroll->setWidget(outer);
    m_scroll = scroll;
}

QVBoxLayout* CreateFormPage::block(int spacing)
{
    auto* group = new QWidget(m_form);
    auto* lines = new QVBoxLayout(group);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(spacing);
    m_column->addWidget(group);
    return lines;
}

void CreateFormPage::finish(const QString& title, const QString& submitText, const QString& submitTip)
{
    m_column->addSpacing(6);
    m_submit = new PrimaryButton(submitText, false, [this] { submit(); }, m_form);
    m_submit->setToolTip(submitTip);
    m_column->addWidget(m_submit);
    m_column->addStretch(1);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CreateFormPage::submit);
    }
    framePage(this, m_navigator, title, nullptr, m_scroll);
    m_toast = new Toast(this);
}

void CreateFormPage::startSaving()
{
    m_saving = true;
    m_submit->setLoading(true);
}

void CreateFormPage::ended(bool created, const QString& error)
{
    if (!m_saving)
        return;
    if (created) {
        leave();
        return;
    }
    m_saving = false;
    m_submit->setLoading(false);
    if (!error.isEmpty())
        m_toast->setMessage(error);
}

void CreateFormPage::leave()
{
    PaneNavigator* nav = m_navigator;
    // Only a form still on top leaves; one the user went back from stays out of the way.
    if (nav && nav->current().id == m_entry) {
        if (nav->stack().size() >= 2) {
            nav->pop();
            return;
        }
        if (nav->close()) {
            nav->close()();
            return;
        }
    }
    m_saving = false;
    m_submit->setLoading(false);
    if (nav && nav->current().id != m_entry)
        return;
    clearForm();
}

void openDateTimePicker(const QString& title, const QDateTime& lowest, const QDateTime& highest,
                        const QDateTime& value, QWidget* anchor, std::function<void(const QDateTime&)> picked)
{
    QPointer<QWidget> owner(anchor);
    auto shown = std::make_shared<QPointer<SectionDateTimePicker>>();
    // The picker never closes itself: its outcome closes it here.
    auto done = [owner, shown, picked = std::move(picked)](std::optional<QDateTime> moment) {
        if (owner && moment && picked)
            picked(*moment);
        if (*shown)
            (*shown)->close();
    };
    auto* picker = new SectionDateTimePicker(title, lowest, highest, value, done, anchor);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    *shown = picker;
    picker->openBelow(anchor);
}

} // namespace qelt
