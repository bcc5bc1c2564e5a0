/*
 * Shows a searchable list of people beside the card of the one picked. Typed text goes to the
 * search model, whose stateChanged makes updateContent() rebuild the rows and choose between the
 * list, the empty label and the state view. A click on a row, the search field's submit and an
 * accessibility press all end in select(), which swaps the card and then has updateLayout() show
 * both halves or one of them. Hidden people and contact names are applied while rows are built, so
 * a change in either redraws the list without a new search.
 */
#include "People/PeoplePane.h"

#include "Contacts/MacContacts.h"
#include "Contacts/MacContactsButton.h"
#include "Contacts/PeopleRows.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

// m_links has to stay declared before m_model: members are initialised in declaration order, and
// the model takes its functions from m_links because the parameter is already moved from.
PeoplePane::PeoplePane(PeopleLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_model(m_links.search, m_links.myId)
{
    setObjectName(QStringLiteral("peoplePane"));
    fillWithBackground(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    outer->addWidget(m_split);

    m_column = new QWidget(m_split);
    m_column->setObjectName(QStringLiteral("peopleList"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), refreshHelp, 14, std::nullopt, [this] { refresh(); });
    column->addWidget(new SocialPaneHeader(title, m_refresh, m_column));
    // Without contacts m_contacts stays null, and contactsSection() returns null too.
    if (m_links.contacts) {
        m_contacts = new MacContactsButton(*m_links.contacts, [this](const QString& id) { select(id); }, m_column);
        column->addWidget(m_contacts);
    }
    m_search = new SearchField(placeholder, [this] { submit(); }, m_column);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) { m_model.setQuery(text); });
    m_line = new QWidget(m_column);
    m_line->setFixedHeight(1);
    m_line->setAutoFillBackground(true);
    column->addWidget(m_line);

    m_content = new QStackedWidget(m_column);
    m_rows = new PeopleRowModel(this);
    m_delegate = new PeopleRowDelegate(20, this);
    m_delegate->setListPadding(listPadding);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("peopleResults"));
    PaintedListAccessible::install(m_list, this);
    m_list->setAccessibleName(title);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    relayOutRowsOnTextScale(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    m_list->viewport()->setAutoFillBackground(false);
    // Rows are painted rather than being widgets, so a photo that arrives late needs the viewport
    // repainted. The empty qOverload picks the update() that takes no arguments.
    connect(m_delegate, &PeopleRowDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    // Where a click also activates the row, both signals below fire for it; the second select()
    // meets the same id and returns.
    const auto pick = [this](const QModelIndex& index) { select(index.data(PeopleRowModel::idRole).toString()); };
    connect(m_list, &QListView::clicked, this, pick);
    connect(m_list, &QListView::activated, this, pick);
    // This must come after setModel(), which is what gives the view the selection model connected
    // here. Focus is told only while the list has the keyboard, so a change of current row during
    // typing in the search field stays silent.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_list->hasFocus() && current.isValid())
            PaintedListAccessible::tellFocus(m_list, current.data(PeopleRowModel::idRole).toString());
    });
    m_content->addWidget(m_list);
    m_empty = new QLabel(m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_content->addWidget(m_empty);
    m_state = new SocialStateView(m_content);
    m_content->addWidget(m_state);
    column->addWidget(m_content, 1);
    m_split->addWidget(m_column);

    m_detail = new QWidget(m_split);
    m_detail->setObjectName(QStringLiteral("peopleDetail"));
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    m_backBar = new QWidget(m_detail);
    auto* bar = new QHBoxLayout(m_backBar);
    bar->setContentsMargins(12, 12, 12, 12);
    m_back = new QPushButton(backText, m_backBar);
    m_back->setFlat(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setAccessibleName(backText);
    connect(m_back, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    bar->addWidget(m_back);
    bar->addStretch(1);
    detail->addWidget(m_backBar);
    m_detailStack = new QStackedWidget(m_detail);
    m_emptyPane = new SocialEmptyPane(QStringLiteral("person.2"), title, emptyText, m_detailStack);
    m_detailStack->addWidget(m_emptyPane);
    detail->addWidget(m_detailStack, 1);
    m_split->addWidget(m_detail);
    // Extra width goes to the card when the window grows; the list keeps its own until a limit
    // forces a change.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);

    connect(&m_model, &PeopleSearchModel::stateChanged, this, &PeoplePane::updateContent);
    if (m_links.onHiddenChanged)
        m_links.onHiddenChanged(this, [this] { updateContent(); });
    if (m_links.contacts)
        connect(m_links.contacts, &MacContacts::revisionChanged, this, &PeoplePane::updateContent);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &PeoplePane::restyle);
    // No signal has fired yet, so the first colours, content and layout are set by hand.
    restyle();
    updateContent();
    updateLayout();
}

PeoplePane::~PeoplePane() = default;

// The first appearance starts the first search; once the model has left its idle state, showing
// the pane again only moves the focus to the search field.
void PeoplePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.retryIfIdle();
    m_search->lineEdit()->setFocus();
}

void PeoplePane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void PeoplePane::refresh()
{
    // A delay of 0 also cancels a pending typing pause, so the text typed so far is searched once
    // and not a second time when the pause would have ended.
    m_model.queryChanged(m_model.query(), 0);
    // The phone book is read again too: a CardDAV book tells nobody of a card added there.
    if (m_links.contacts)
        m_links.contacts->refresh(false);
}

// Filters a copy and leaves the model's list whole, so a person who is no longer hidden comes back
// without another search. The order is kept, which lets submit() take the front as the first row.
// Gives an empty list while nothing is loaded.
std::vector<UserBrief> PeoplePane::visiblePeople() const
{
    std::optional<std::vector<UserBrief>> loaded = m_model.state().value();
    if (!loaded)
        return {};
    if (m_links.hides)
        std::erase_if(*loaded, [this](const UserBrief& person) { return m_links.hides(person.id); });
    // The explicit move matters: the vector sits inside an optional, so a plain return of it would
    // copy.
    return std::move(*loaded);
}

void PeoplePane::submit()
{
    const std::vector<UserBrief> people = visiblePeople();
    if (!people.empty())
        select(people.front().id);
}

void PeoplePane::select(std::optional<QString> userId)
{
    // An empty id means no selection, so that it can't ask for a card of nobody or hide the list
    // in a narrow pane.
    if (userId && userId->isEmpty())
        userId.reset();
    // Picking the same person again keeps the present card and whatever was going on in it.
    if (userId == m_selected)
        return;
    m_selected = userId;
    m_rows->setSelected(userId);
    // A new card for another person: each card is bound to one.
    if (m_card) {
        // removeWidget() takes the card off the stack without deleting it. The deletion waits for
        // the event loop, so a handler of the card that is still running can finish.
        m_detailStack->removeWidget(m_card);
        m_card->deleteLater();
    }
    // The old card still exists until its delayed deletion, so the pointer would not clear itself
    // in time, and the test below would take the old card for a new one.
    m_card = nullptr;
    if (userId && m_links.card) {
        m_card = m_links.card(*userId, m_detailStack);
        if (m_card) {
            m_detailStack->addWidget(m_card);
            m_detailStack->setCurrentWidget(m_card);
        }
    }
    // Reached with nobody selected, with no card factory, and when the factory returned null.
    if (!m_card)
        m_detailStack->setCurrentWidget(m_emptyPane);
    updateLayout();
}

// Failure is tested first, then a missing value, and only then are rows built. The first two cases
// also empty the row model, so no stale people stay in it behind the state view.
void PeoplePane::updateContent()
{
    const PeopleSearchModel::State& state = m_model.state();
    if (const std::optional<QString> failure = state.errorMessage()) {
        m_state->show(*failure, [this] { refresh(); });
        m_content->setCurrentWidget(m_state);
        m_rows->setRows({});
        return;
    }
    if (!state.value()) {
        // Idle and loading share this view, with neither a message nor a retry. A repeated search
        // doesn't come here once people are loaded, since the model stays in its loaded state
        // meanwhile.
        m_state->show(std::nullopt, {});
        m_content->setCurrentWidget(m_state);
        m_rows->setRows({});
        return;
    }
    const std::vector<UserBrief> people = visiblePeople();
    std::vector<PeopleRow> rows;
    rows.reserve(people.size());
    for (const UserBrief& person : people) {
        PeopleRow row;
        row.id = person.id;
        const QString server = person.name();
        row.name = m_links.contacts ? m_links.contacts->name(person.id, server) : server;
        if (person.login && !person.login->isEmpty())
            row.subtitle = QStringLiteral("@") + *person.login;
        row.avatarUrl = person.avatarUrl;
        row.firstName = person.firstName;
        row.lastName = person.lastName;
        rows.push_back(std::move(row));
    }
    m_rows->setRows(std::move(rows));
    // Also true when people were found but all of them are hidden.
    if (people.empty()) {
        m_empty->setText(m_model.query().isEmpty() ? nobodyYet : nobodyFound);
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_list);
    }
}

// Runs on every resize and every change of selection. At a width of 720 both halves show; at 719
// only the list does, or only the card once somebody is selected.
void PeoplePane::updateLayout()
{
    const bool wide = isWide();
    m_backBar->setVisible(!wide);
    if (wide) {
        m_column->setMinimumWidth(kListMin);
        m_column->setMaximumWidth(kListMax);
        m_detail->setMinimumWidth(kDetailMin);
        m_column->show();
        m_detail->show();
        const QList<int> sizes = m_split->sizes();
        // Sizes are corrected only when out of range, so a handle dragged to a list width of 280
        // to 480 survives a resize. A detail size of 0 comes from having been hidden in the narrow
        // layout. At a width of 800 the list gets 360 and the card 440; at 720 the card asks for
        // 380, and the splitter scales the two to fit.
        if (sizes.size() == 2 && (sizes[0] < kListMin || sizes[0] > kListMax || sizes[1] == 0))
            m_split->setSizes({kListIdeal, qMax(kDetailMin, width() - kListIdeal)});
        return;
    }
    // The limits of the wide layout are lifted: the two minimums, 280 and 380, would keep the pane
    // from shrinking below 660, and the maximum would stop a lone list at 480.
    m_column->setMinimumWidth(0);
    m_column->setMaximumWidth(QWIDGETSIZE_MAX);
    m_detail->setMinimumWidth(0);
    m_column->setVisible(!m_selected);
    m_detail->setVisible(m_selected.has_value());
}

void PeoplePane::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    fillWithBackground(*this);
    QPalette line = m_line->palette();
    line.setColor(QPalette::Window, colors.divider);
    m_line->setPalette(line);
    m_empty->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_empty, colors.textSecondary);
    const QFont body = theme.styleFont(KitTextStyle::body);
    m_back->setFont(body);
    // A plain button: its label in the text colour, not the accent's, the chevron at the
    // label's size.
    const double chevron = KitFonts::baseSize(KitTextStyle::body) * theme.textScale();
    // Rounded to whole pixels once, so that the button's icon size and the drawn icon agree.
    const int side = int(std::lround(KitIcons::boxFor(chevron)));
    m_back->setIconSize(QSize(side, side));
    m_back->setIcon(KitIcons::drawnIcon(QStringLiteral("chevron.left"), chevron, QSizeF(side, side), colors.text));
    m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(colors.text.name()));
    m_split->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }").arg(colors.divider.name()));
    m_delegate->pictures().invalidate();
    m_list->viewport()->update();
}

std::vector<PaintedListRow> PeoplePane::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list, PeopleRowModel::idRole);
    // showRowMenu() does nothing in this pane, so no row may announce a menu.
    for (PaintedListRow& row : rows)
        row.hasMenu = false;
    return rows;
}

void PeoplePane::pressRow(const QString& id) { select(id); }

} // namespace qelt
