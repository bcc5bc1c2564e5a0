/*
 * Builds the statuses section from a list column and a detail column and keeps both in step with a
 * StatusesSection that it refers to but does not own. The section's changed signal leads to
 * refresh(), which regroups the items, sets the rows and ends in refreshDetail() and place(),
 * where the split is decided. A chosen person goes to openViewer(), which uses the hosted viewer
 * or else the play link, and the viewer's own changes come back through viewerChanged(). Open
 * comments and sheets make up one covered state, which coveredChanged() passes to the viewer.
 */
#include "StatusesPane/StatusesPane.h"

#include "Account/SettingsTexts.h"
#include "SafetyStores/SafetyTexts.h"
#include "Statuses/StatusTexts.h"
#include "Camera/CameraCaptureSheet.h"
#include "Media/MacStatusMedia.h"
#include "StatusesPane/StatusRows.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/SocialDeleteConfirm.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <utility>

namespace qelt {

// The order is the order of the menu that fillStatusMenu() builds. The user's own deletable status
// gives share, delete_; another person's gives share, report, and delete_ as well where canDelete
// allows it.
std::vector<StatusMenuEntry> statusMenuEntries(bool mine, bool canDelete)
{
    std::vector<StatusMenuEntry> entries{StatusMenuEntry::share};
    if (!mine)
        entries.push_back(StatusMenuEntry::report);
    if (canDelete)
        entries.push_back(StatusMenuEntry::delete_);
    return entries;
}

// The label is lowered because it continues a sentence after the colon: "24 Часа" ends the text as
// "24 часа.".
QString StatusesPaneTexts::detailText(const QString& lifetimeLabel)
{
    return QStringLiteral("Выберите человека слева, чтобы посмотреть его статусы.\n") + SettingsTexts::statusTtl
        + QStringLiteral(": ") + lifetimeLabel.toLower() + u'.';
}

namespace {

QWidget* rule(QWidget* parent, bool vertical)
{
    auto* line = new QWidget(parent);
    // The theme's line in force, a theme switched while the section is open too.
    fillWith(*line, &KitColors::divider);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// A style sheet holds its colours as written: it is written again for each theme, so that
// a theme switched while the section is open reaches these buttons too.
void styleTextButton(QPushButton* button)
{
    const KitColors& colors = ViewTheme::current().colors();
    // HexArgb writes the alpha first, as #AARRGGBB, which is the form a Qt style sheet reads, so a
    // translucent theme colour keeps its alpha.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 0; }")
                              .arg(colors.primary.name(QColor::HexArgb)));
}

void styleSegment(QPushButton* button)
{
    const KitColors& colors = ViewTheme::current().colors();
    // The checked look is part of the sheet, so setChecked() alone redraws a segment and nothing
    // has to restyle it when the audience changes.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; padding: 4px 12px; color: %2; "
                       "background: transparent; } QPushButton:checked { background: %3; color: %4; }")
            .arg(colors.inputBorder.name(QColor::HexArgb), colors.text.name(QColor::HexArgb),
                 colors.primary.name(QColor::HexArgb), colors.onPrimary.name(QColor::HexArgb)));
}

QPushButton* themed(QPushButton* button, void (*style)(QPushButton*))
{
    style(button);
    // The button is the connection's context, so the restyling ends when the button is deleted.
    // The style is a plain function pointer and can be kept by value.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, button, [button, style] { style(button); });
    return button;
}

QPushButton* textButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    followTextStyle(button, KitTextStyle::body);
    return themed(button, styleTextButton);
}

QPushButton* segment(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    followTextStyle(button, KitTextStyle::callout);
    return themed(button, styleSegment);
}

// The ring over the list column while a file is dragged over it; it takes no clicks.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background filled in, the list stays visible inside the ring.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewTheme::current().colors().primary, 2));
        // The pen is 2 wide and centred on the path, so the inset of 4 leaves 3 clear between the
        // stroke and the column's edge and no part of the ring is clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 10, 10);
    }
};

} // namespace

StatusesPane::StatusesPane(StatusesSection& section, StatusesPaneLinks links, std::optional<QString> initialAuthorID,
                           QWidget* parent)
    : QWidget(parent), m_section(&section), m_links(std::move(links)), m_initialAuthorID(std::move(initialAuthorID))
{
    fillWith(*this, &KitColors::background);
    setAccessibleName(StatusTexts::title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at a column's minimum width instead of folding the column away;
    // whether a column shows at all is decided in place().
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    // Not the sum of both columns' minimums: below 720 only one of them shows.
    m_splitter->setMinimumWidth(280);
    layout->addWidget(m_splitter);

    m_listColumn = makeListColumn();
    m_splitter->addWidget(m_listColumn);

    m_detail = new QWidget(m_splitter);
    auto* detailLayout = new QHBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_detailStack = new QStackedWidget(m_detail);
    detailLayout->addWidget(m_detailStack);
    // The lifetime is left empty for now; refresh() at the end of the constructor reaches
    // refreshDetail(), which writes the text with the real label.
    m_emptyDetail = new SocialEmptyPane(QStringLiteral("circle.dashed"), StatusesPaneTexts::detailTitle,
                                        StatusesPaneTexts::detailText(QString()), m_detailStack);
    m_viewerRow = new QWidget(m_detailStack);
    auto* viewerRow = new QHBoxLayout(m_viewerRow);
    viewerRow->setContentsMargins(0, 0, 0, 0);
    viewerRow->setSpacing(0);
    // The rule is added first, yet it ends up in the middle: hostViewer() inserts the view at
    // index 0 and toggleComments() appends its panel, so the row reads viewer, rule, comments.
    m_commentsRule = rule(m_viewerRow, true);
    viewerRow->addWidget(m_commentsRule);
    m_commentsRule->hide();
    m_detailStack->addWidget(m_emptyDetail);
    m_detailStack->addWidget(m_viewerRow);
    m_splitter->addWidget(m_detail);
    // Width gained when the window grows goes to the detail column, and the list keeps what it
    // has.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({360, 600});

    m_toast = new Toast(this);

    connect(&section, &StatusesSection::changed, this, &StatusesPane::refresh);
    connect(&section, &StatusesSection::notice, this, [this](const QString& text) { setToast(text); });
    // The viewer was handed its groups in open(), so a removed status is passed on to it
    // separately from the redrawing of the rows.
    connect(&section, &StatusesSection::removed, this, [this](const QString& id) {
        if (m_viewer)
            m_viewer->removeStatus(id);
    });
    connect(&section, &StatusesSection::authorFetched, this, &StatusesPane::authorFetched);
    // Hosted only now because hostViewer() ends in refreshDetail(), which uses the rows, the own
    // row, the stack and the splitter. m_section and m_links are set in the initialiser list, so
    // the maker can already read both from the pane.
    if (m_links.makeViewer)
        hostViewer(m_links.makeViewer(*this));
    refresh();
}

StatusesPane::~StatusesPane()
{
    // The confirmation's parent is the window, so it would not go with the pane by itself.
    if (m_confirm)
        m_confirm->deleteLater();
    // The panel goes before the thread it shows.
    delete m_commentsPanel.data();
}

// Builds the column from top to bottom: the header with its buttons, the two links, the audience
// choice, then the list that carries the own row and the feed's state inside its rows. The widgets
// get their fixed texts and wiring here, while what depends on the section is filled in by
// refresh(), which must not run before this method has returned.
QWidget* StatusesPane::makeListColumn()
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QWidget(this);
    fillWith(*column, &KitColors::background);
    column->setMinimumWidth(280);
    column->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* trailing = new QWidget(column);
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    QPointer<StatusesPane> self(this);
    m_sound = new IconButton(QStringLiteral("speaker.wave.2"), StatusesPaneTexts::soundTooltip, 14, std::nullopt,
                             [self] {
                                 if (!self || !self->m_section)
                                     return;
                                 // The pane redraws itself at once to swap the icon and the
                                 // tooltip, without relying on a signal from the section.
                                 self->m_section->setMuted(!self->m_section->isMuted());
                                 self->refresh();
                             },
                             trailing);
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), StatusesPaneTexts::refresh, 14, std::nullopt,
                               [self] {
                                   if (self)
                                       self->startRefresh();
                               },
                               trailing);
    m_publishMenu = new KitToolButton(trailing);
    m_publishMenu->setFixedSize(30, 30);
    m_publishMenu->setToolTip(StatusesPaneTexts::publish);
    m_publishMenu->setAccessibleName(StatusesPaneTexts::publish);
    // A press opens the menu directly, as the button has no action of its own; the style sheet
    // below hides the arrow Qt would draw for the menu.
    m_publishMenu->setPopupMode(QToolButton::InstantPopup);
    m_publishMenu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_publishMenu);
    menu->addAction(StatusesPaneTexts::photoOrVideo, this, [this] { openPublish(std::nullopt); });
    menu->addAction(StatusesPaneTexts::camera, this, [this] { openCamera(); });
    m_publishMenu->setMenu(menu);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &StatusesPane::drawPublishSymbol);
    buttons->addWidget(m_sound);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_publishMenu);
    layout->addWidget(new SocialPaneHeader(StatusesPaneTexts::title, trailing, column));

    auto* links = new QWidget(column);
    auto* linksRow = new QHBoxLayout(links);
    linksRow->setContentsMargins(16, 9, 16, 9);
    linksRow->setSpacing(12);
    m_feedButton = textButton(StatusesPaneTexts::feed, links);
    m_eventsButton = textButton(StatusesPaneTexts::events, links);
    connect(m_feedButton, &QPushButton::clicked, this, [this] {
        if (m_links.openFeed)
            m_links.openFeed();
    });
    connect(m_eventsButton, &QPushButton::clicked, this, [this] {
        if (m_links.openEvents)
            m_links.openEvents();
    });
    linksRow->addWidget(m_feedButton);
    linksRow->addWidget(m_eventsButton);
    linksRow->addStretch(1);
    layout->addWidget(links);

    auto* audience = new QWidget(column);
    auto* audienceRow = new QHBoxLayout(audience);
    audienceRow->setContentsMargins(14, 0, 14, 9);
    audienceRow->setSpacing(0);
    auto* label = kitLabel(StatusesPaneTexts::stories, KitTextStyle::callout, std::nullopt, colors.textSecondary, audience);
    audienceRow->addWidget(label);
    audienceRow->addSpacing(10);
    m_contactsButton = segment(StatusesPaneTexts::contacts, audience);
    m_everyoneButton = segment(StatusesPaneTexts::everyone, audience);
    m_contactsButton->setAccessibleName(StatusesPaneTexts::stories + QStringLiteral(": ") + StatusesPaneTexts::contacts);
    m_everyoneButton->setAccessibleName(StatusesPaneTexts::stories + QStringLiteral(": ") + StatusesPaneTexts::everyone);
    m_audience = new QButtonGroup(audience);
    m_audience->setExclusive(true);
    m_audience->addButton(m_contactsButton, 0);
    m_audience->addButton(m_everyoneButton, 1);
    // idClicked comes from a user's click and not from the setChecked() in refresh(), so redrawing
    // the choice does not select the feed again. Id 1 is the everyone button and 0 the contacts
    // one, as added above.
    connect(m_audience, &QButtonGroup::idClicked, this, [this](int id) { selectPublicFeed(id == 1); });
    audienceRow->addWidget(m_contactsButton);
    audienceRow->addWidget(m_everyoneButton);
    audienceRow->addStretch(1);
    layout->addWidget(audience);
    layout->addWidget(rule(column, false));

    // The own row is the list's first entry, 6 below the rule, and scrolls with the people.
    auto* ownHolder = new QWidget(column);
    auto* ownLayout = new QVBoxLayout(ownHolder);
    ownLayout->setContentsMargins(0, 6, 0, 0);
    ownLayout->setSpacing(0);
    m_ownRow = new StatusOwnRow(ownHolder);
    ownLayout->addWidget(m_ownRow);
    connect(m_ownRow, &StatusOwnRow::viewRequested, this, [this](const QString& author) { openViewer(author); });
    connect(m_ownRow, &StatusOwnRow::publishRequested, this, [this] { openPublish(std::nullopt); });

    // Under the own row while there are no people to list: the failed or loading feed, or
    // the empty list.
    m_listContent = new QStackedWidget(column);
    auto* stateHolder = new QWidget(m_listContent);
    auto* stateLayout = new QVBoxLayout(stateHolder);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    m_state = new SocialStateView(stateHolder);
    m_state->setFixedHeight(180);
    stateLayout->addWidget(m_state);

    m_emptyList = new QWidget(m_listContent);
    auto* emptyLayout = new QVBoxLayout(m_emptyList);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->setSpacing(8);
    m_emptyGlyph = new SymbolMark(QStringLiteral("play.circle"), withOpacity(colors.primary, 0.5), 48,
                                  KitIcons::boxFor(emptySymbolPoints), m_emptyList);
    emptyLayout->addWidget(m_emptyGlyph, 0, Qt::AlignHCenter);
    // Called this late because it also sizes m_emptyGlyph, which exists only from here on; the
    // publish button it draws was made with the header.
    drawPublishSymbol();
    auto* emptyTitle = kitLabel(StatusTexts::emptyTitle, KitTextStyle::headline, std::nullopt, colors.text, m_emptyList);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText = kitLabel(StatusTexts::emptyText, KitTextStyle::callout, std::nullopt, colors.textSecondary, m_emptyList);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    // The order matters: refresh() picks page 0 for a failed or loading feed and page 1 for the
    // empty list.
    m_listContent->addWidget(stateHolder);
    m_listContent->addWidget(m_emptyList);

    m_rows = new StatusRowModel(this);
    m_list = new StatusRowList(m_rows, column);
    // A palette keeps its colour as a value, so Base is written again whenever the theme changes.
    // The list is the receiver, which ends the connection with it.
    const auto listBase = [list = m_list] {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, ViewTheme::current().colors().background);
        list->setPalette(palette);
    };
    listBase();
    connect(&ViewTheme::current(), &ViewTheme::changed, m_list, listBase);
    // These two widgets fill the rows of kind own and state. That is why each set of rows built by
    // refresh() starts with an own row, and why a state row is added only when there are no people
    // to list.
    m_list->setEmbeds(ownHolder, m_listContent);
    connect(m_list, &StatusRowList::viewRequested, this, [this](const QString& author) { openViewer(author); });
    connect(m_list, &StatusRowList::cardRequested, this, [this](const QString& author) { openCard(author); });
    connect(m_list, &StatusRowList::viewedToggled, this, [this] { setViewedExpanded(!m_viewedExpanded); });
    connect(m_list, &StatusRowList::footerShown, this, [this] {
        if (m_section)
            m_section->loadMore();
    });
    layout->addWidget(m_list, 1);

    // A file dragged over the list opens the publish sheet with it.
    column->setAcceptDrops(true);
    // The column is a plain QWidget, so its drag events are handled in the pane's eventFilter()
    // instead of a subclass.
    column->installEventFilter(this);
    m_dropHighlight = new DropHighlight(column);
    m_dropHighlight->hide();
    return column;
}

// Empty when there is no user link or when the link reports no user; openAuthor() then takes
// nobody for the user.
std::optional<QString> StatusesPane::myId() const
{
    const std::optional<User> me = m_links.user ? m_links.user() : std::nullopt;
    return me ? std::optional<QString>(me->id) : std::nullopt;
}

QSet<QString> StatusesPane::seenIDs() const
{
    return m_section ? m_section->seenIDs() : QSet<QString>();
}

// Groups afresh on each call from the items, the seen ids and the user's id, so there is no stored
// grouping to keep up to date. The price is repeated work: refresh() groups once for the rows and
// refreshDetail() once more for the selection.
StatusGroups StatusesPane::statusGroups() const
{
    if (!m_section)
        return {};
    return StatusGroups::make(m_section->items(), seenIDs(), myId());
}

// Copies the section's state into the widgets: the own row, the header's buttons, the audience,
// then one of four forms of the list (failed, loading, nobody else, people). It runs on the
// section's signal and also by hand after local changes such as a toggled fold, so it has to give
// the same result when called twice.
void StatusesPane::refresh()
{
    if (!m_section)
        return;
    StatusesSection& store = *m_section;
    const StatusGroups groups = statusGroups();
    const std::optional<User> me = m_links.user ? m_links.user() : std::nullopt;
    const QString lifetime = m_links.lifetimeLabel ? m_links.lifetimeLabel() : QString();

    UserAvatarInput avatar;
    if (me) {
        avatar.url = me->avatarUrl;
        avatar.firstName = me->firstName;
        avatar.lastName = me->lastName;
        avatar.colorUserID = me->id;
    }
    std::optional<StatusOwnRow::Own> own;
    if (groups.mine) {
        StatusOwnRow::Own value;
        value.authorId = groups.mine->author.id;
        value.count = int(groups.mine->items.size());
        // The row shows one sum for all of the user's statuses: two items with 5 and 7 views give
        // a count of 2 and 12 views.
        for (const StatusItem& item : groups.mine->items)
            value.views += item.views;
        value.latest = groups.mine->latestDate();
        own = value;
    }
    m_ownRow->setState(avatar, own, lifetime);

    const bool muted = store.isMuted();
    m_sound->setSystemImage(muted ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2"));
    m_sound->setToolTip(muted ? StatusesPaneTexts::mutedTooltip : StatusesPaneTexts::soundTooltip);
    m_sound->setAccessibleName(m_sound->toolTip());
    const bool publishing = store.isPublishing();
    // Off while a status is being published; drawPublishSymbol() reads the same flag and shows an
    // hourglass in place of the plus.
    m_publishMenu->setEnabled(!publishing);
    drawPublishSymbol();
    (store.isPublicFeed() ? m_everyoneButton : m_contactsButton)->setChecked(true);

    const StatusesSection::State& state = store.state();
    StatusRow ownRow;
    ownRow.kind = StatusRow::Kind::own;
    StatusRow stateRow;
    stateRow.kind = StatusRow::Kind::state;
    // The failure is tested before the value, so a state that carried both would show the error
    // with its retry, not the people.
    if (const std::optional<QString> failure = state.errorMessage()) {
        QPointer<StatusesPane> self(this);
        m_state->show(StatusTexts::loadFailed(*failure), [self] {
            if (self)
                self->startRefresh();
        });
        m_state->setFixedHeight(180);
        m_listContent->setCurrentIndex(0);
        setRowsIfChanged({ownRow, stateRow});
    } else if (!state.value()) {
        // Neither a message nor an action is passed, which is the loading form. It is lower than
        // the failed one: a spinner 20 high gives a state row of 80 against 180.
        m_state->show(std::nullopt, {});
        // The spinner with 30 above and below it.
        m_state->setFixedHeight(m_state->spinner()->sizeHint().height() + 60);
        m_listContent->setCurrentIndex(0);
        setRowsIfChanged({ownRow, stateRow});
    } else {
        const std::vector<StatusItem> items = *state.value();
        // Judged by item.mine, so a feed that holds only the user's own statuses still shows the
        // empty text under the own row.
        const bool others = std::any_of(items.begin(), items.end(), [](const StatusItem& item) { return !item.mine; });
        if (!others) {
            m_listContent->setCurrentIndex(1);
            setRowsIfChanged({ownRow, stateRow});
        } else {
            refreshRows(groups);
        }
    }
    // Needed even when the rows did not change: a feed going from failed to loading keeps the same
    // two rows, so setRowsIfChanged() does nothing, although the state's widget has a new height.
    m_list->embedsChanged();
    refreshDetail();
}

// Rounds up, so that a box of 19.2 gives 20 and the symbol is not cut. drawPublishSymbol() uses
// this side both for the button's icon size and for the drawn box, so the picture is not scaled.
int StatusesPane::publishIconSide(double textScale)
{
    return int(std::ceil(KitIcons::boxFor(publishSymbolPoints * textScale)));
}

void StatusesPane::drawPublishSymbol()
{
    // The 16 pt symbol at the text scale, on its box rounded up to whole pixels, in the text
    // colour of the theme in force. The empty list's symbol grows with the text as well.
    const ViewTheme& theme = ViewTheme::current();
    const double scale = theme.textScale();
    const bool publishing = m_section && m_section->isPublishing();
    const int side = publishIconSide(scale);
    m_publishMenu->setIconSize(QSize(side, side));
    m_publishMenu->setIcon(KitIcons::drawnIcon(publishing ? QStringLiteral("hourglass") : QStringLiteral("plus.circle"),
                                               publishSymbolPoints * scale, QSizeF(side, side), theme.colors().text));
    // 48 is the size at text scale 1; at 1.25 the glyph is drawn at 60.
    if (m_emptyGlyph)
        m_emptyGlyph->setSize(int(std::ceil(48 * scale)), KitIcons::boxFor(emptySymbolPoints * scale));
}

// Called from refresh() once somebody else's status is in the feed. A group without people adds
// neither a title nor a toggle. With 3 recent and 5 viewed people the rows are own, title, 3
// people and toggle, 6 in all; with the fold open they are 11. The footer comes on top of that.
void StatusesPane::refreshRows(const StatusGroups& groups)
{
    std::vector<StatusRow> rows;
    StatusRow own;
    own.kind = StatusRow::Kind::own;
    rows.push_back(own);
    // The contact name, where the link gives one, replaces only the name; firstName and lastName
    // stay the author's own. Without the link the author's display name is used.
    auto person = [this](const StatusGroup& group) {
        StatusRow row;
        row.authorId = group.author.id;
        const QString fallback = group.author.displayName();
        row.name = m_links.contactName ? m_links.contactName(group.author.id, fallback) : fallback;
        row.avatarUrl = group.author.avatarUrl;
        row.firstName = group.author.firstName;
        row.lastName = group.author.lastName;
        row.segments = int(group.items.size());
        row.unseen = group.unseen;
        row.latest = group.latestDate();
        return row;
    };
    if (!groups.recent.empty()) {
        StatusRow title;
        title.kind = StatusRow::Kind::section;
        title.title = title.name = StatusesPaneTexts::recent;
        rows.push_back(title);
        for (const StatusGroup& group : groups.recent)
            rows.push_back(person(group));
    }
    if (!groups.viewed.empty()) {
        StatusRow toggle;
        toggle.kind = StatusRow::Kind::viewedToggle;
        toggle.title = toggle.name = StatusesPaneTexts::viewed;
        toggle.expanded = m_viewedExpanded;
        rows.push_back(toggle);
        if (m_viewedExpanded)
            for (const StatusGroup& group : groups.viewed) {
                StatusRow row = person(group);
                row.nested = true;
                rows.push_back(row);
            }
    }
    // The footer stays while a page is loading or the end is not reached. When it comes into view
    // the list asks for the next page, and the loading flag is part of the row, so the start of
    // loading counts as a change of rows.
    if (m_section && (m_section->isLoadingMore() || !m_section->reachedEnd())) {
        StatusRow footer;
        footer.kind = StatusRow::Kind::footer;
        footer.loading = m_section->isLoadingMore();
        rows.push_back(footer);
    }
    setRowsIfChanged(std::move(rows));
}

// Compares all fields of all rows by value. More views of the user's own status touch no row here,
// since the own row gets its numbers through setState(), while one person's new unseen count
// resets the model.
void StatusesPane::setRowsIfChanged(std::vector<StatusRow> rows)
{
    // A reset would take the keyboard's place and the scroll position for nothing.
    if (rows != m_rows->rows())
        m_rows->setRows(std::move(rows));
}

void StatusesPane::setViewedExpanded(bool expanded)
{
    if (m_viewedExpanded == expanded)
        return;
    // The fold is kept in the pane rather than in the model, so refresh() has to build the rows
    // again with or without the nested people.
    m_viewedExpanded = expanded;
    refresh();
}

// Brings the selection, the detail page and the split in line with the viewer. The author is asked
// for only while the viewer is open, so closing it clears the highlight in the list and in the own
// row alike.
void StatusesPane::refreshDetail()
{
    const bool open = m_viewer && m_viewer->isOpen();
    const std::optional<QString> current = open ? m_viewer->currentAuthorId() : std::nullopt;
    m_rows->setSelectedAuthor(current);
    const StatusGroups groups = statusGroups();
    // The own row is a widget and not painted from the model's selection, so it is told
    // separately.
    m_ownRow->setSelected(current && groups.mine && groups.mine->author.id == *current);
    m_emptyDetail->textLabel()->setText(
        StatusesPaneTexts::detailText(m_links.lifetimeLabel ? m_links.lifetimeLabel() : QString()));
    m_detailStack->setCurrentIndex(open ? 1 : 0);
    place();
}

bool StatusesPane::isWide() const
{
    return width() >= wideFrom;
}

// Decides between two columns and one. In a pane 800 wide without comments, room is 799 after the
// handle; 799 - 280 = 519 is enough for the viewer's 380, and the list may take 799 - 380 = 419.
// Open comments take commentsWidth and 1 for their rule off both sums. Whatever changes the pane's
// width, the comments or the viewer's openness must end here.
void StatusesPane::place()
{
    const bool open = m_viewer && m_viewer->isOpen();
    // The detail column keeps 380 of a wide pane; the minimum sizes stay small so that the
    // window may narrow into the one-column arrangement.
    // With a status's comments open the viewer keeps those 380 beside them; where the list leaves
    // no such room the viewer and its comments stand alone, as in a narrow pane (squeezed beside
    // them, the photo was a strip and its like button was cut).
    const int besideViewer = m_commentsPanel ? commentsWidth + 1 : 0;
    const int room = width() - m_splitter->handleWidth();
    const bool roomForAll = room - 280 - besideViewer >= 380;
    // With the viewer closed a wide pane keeps both columns even when the sum falls short, as the
    // detail then shows only the empty text.
    if (isWide() && (roomForAll || !open)) {
        const int listMost = std::clamp(room - 380 - besideViewer, 280, 480);
        m_listColumn->setMaximumWidth(listMost);
        m_listColumn->setVisible(true);
        m_detail->setVisible(true);
        // The split hands what the list gives up to the detail at once.
        const QList<int> sizes = m_splitter->sizes();
        // Only shrinks the list, and a list the user made narrower keeps its width. Sizes of 480
        // and 319 with a limit of 419 become 419 and 380, the same 799 together.
        if (sizes.size() == 2 && sizes[0] > listMost)
            m_splitter->setSizes({listMost, sizes[0] + sizes[1] - listMost});
    } else {
        // The limit is lifted so that the list can fill the whole pane when it stands alone.
        m_listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
        // Read before the list is hidden, because hiding it takes the focus away. On later passes
        // the list is already hidden and the condition fails, so the remembered answer is not
        // overwritten.
        if (open && m_listColumn->isVisibleTo(this))
            m_keysBackToList = m_listColumn->isAncestorOf(QApplication::focusWidget());
        m_listColumn->setVisible(!open);
        m_detail->setVisible(open);
    }
    // The exchange spends the flag, so the focus is given back once and later calls of place()
    // leave it alone.
    if (!open && std::exchange(m_keysBackToList, false) && m_listColumn->isVisibleTo(this)) {
        // The list stood aside for the viewer; what the keys were on there has them again.
        QWidget* focus = QApplication::focusWidget();
        // Focus in another window, such as an open sheet, is left where it is.
        if (!focus || focus->window() == window())
            m_list->setFocus(Qt::OtherFocusReason);
    }
}

void StatusesPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void StatusesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show event changes nothing until hideEvent() has marked the pane hidden, so the
    // initial author is not fetched again each time the window comes back.
    if (m_visible)
        return;
    m_visible = true;
    if (m_section)
        m_section->setTabVisible(true);
    if (m_viewer)
        m_viewer->setTabVisible(true);
    openInitialAuthor();
}

void StatusesPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isHidden() is true only when the pane itself was hidden. A hide event caused by a parent or
    // by the window leaves the tab counted as visible.
    if (!m_visible || !isHidden())
        return;
    m_visible = false;
    if (m_section) {
        // Dropped before the tab goes, so that a late answer does not open a viewer in a pane
        // nobody sees.
        m_section->cancelAuthor();
        m_section->setTabVisible(false);
    }
    if (m_viewer)
        m_viewer->setTabVisible(false);
}

// Takes ownership of the viewer; the one before is hidden and then destroyed by the assignment. A
// null viewer is allowed, and openViewer() and authorFetched() then use the play link.
void StatusesPane::hostViewer(std::unique_ptr<StatusPaneViewer> viewer)
{
    if (m_viewer && m_viewer->view())
        m_viewer->view()->hide();
    m_viewer = std::move(viewer);
    if (m_viewer) {
        QPointer<StatusesPane> self(this);
        m_viewer->changed = [self] {
            if (self)
                self->viewerChanged();
        };
        if (QWidget* view = m_viewer->view()) {
            // The cast holds because the constructor gave m_viewerRow a QHBoxLayout. Index 0 puts
            // the view before the rule, and its stretch of 1 gives it the width that the fixed
            // comments panel leaves.
            auto* row = static_cast<QHBoxLayout*>(m_viewerRow->layout());
            row->insertWidget(0, view, 1);
            view->show();
        }
        // A viewer hosted into a pane already on screen has missed showEvent(), so it is told
        // here.
        if (m_visible)
            m_viewer->setTabVisible(true);
    }
    refreshDetail();
}

void StatusesPane::viewerChanged()
{
    // Another status on screen (or none) closes the comments of the one before.
    if (m_comments) {
        const std::optional<StatusItem> item = m_viewer ? m_viewer->currentItem() : std::nullopt;
        if (!item || item->id != m_comments->statusId())
            closeComments();
    }
    // Comes after the comments are closed, so that the place() inside it no longer counts their
    // width.
    refreshDetail();
}

// A search through the current items that returns a copy, which stays valid when the section
// replaces its list. Empty if no item has the id.
std::optional<StatusItem> StatusesPane::itemOf(const QString& id) const
{
    if (!m_section)
        return std::nullopt;
    for (const StatusItem& item : m_section->items())
        if (item.id == id)
            return item;
    return std::nullopt;
}

// The comments belong to the status that was on screen, so they close first. The viewer gets all
// the groups along with the author to start at, whereas the play link gets that author's group
// alone; without such a group the link is not called.
void StatusesPane::openViewer(const QString& authorId)
{
    closeComments();
    const std::vector<StatusGroup> all = statusGroups().all();
    if (m_viewer) {
        m_viewer->open(all, authorId);
        return;
    }
    for (const StatusGroup& group : all)
        if (group.author.id == authorId) {
            if (m_links.play)
                m_links.play(group, this);
            return;
        }
}

void StatusesPane::openCard(const QString& userId)
{
    if (m_links.openCard)
        m_links.openCard(userId, this);
}

// An author without an id and the user themselves open no card.
void StatusesPane::openAuthor(const StatusAuthor& author)
{
    if (author.id.isEmpty())
        return;
    if (const std::optional<QString> me = myId(); me && *me == author.id)
        return;
    openCard(author.id);
}

void StatusesPane::likeStatus(const StatusItem& item)
{
    if (m_section)
        m_section->like(item);
}

// The same status again closes its comments, and another one replaces them. The section may return
// no thread, and then nothing opens and the earlier comments stay closed.
void StatusesPane::toggleComments(const StatusItem& item)
{
    if (m_comments && m_comments->statusId() == item.id) {
        closeComments();
        return;
    }
    closeComments();
    if (!m_section)
        return;
    m_comments = m_section->thread(item);
    if (!m_comments)
        return;
    QPointer<StatusesPane> self(this);
    // The panel keeps to the thread by reference, so m_comments has to outlive it; closeComments()
    // and the destructor delete the panel first for that reason.
    m_commentsPanel = new StatusCommentsPanel(*m_comments, myId(), m_links.safety, [self] {
        if (self)
            self->closeComments();
    });
    m_commentsPanel->setFixedWidth(commentsWidth);
    auto* row = static_cast<QHBoxLayout*>(m_viewerRow->layout());
    row->addWidget(m_commentsPanel);
    m_commentsRule->show();
    // Runs once m_commentsPanel is set, since place() reserves width for the comments by testing
    // that pointer.
    place();
    coveredChanged();
}

void StatusesPane::closeComments()
{
    // Callers may close without asking first, as openViewer() does; with nothing open the layout
    // is left alone.
    if (!m_comments && !m_commentsPanel)
        return;
    // Deleting the panel also empties the guarded pointer, so the place() below gives the width
    // back to the viewer.
    delete m_commentsPanel.data();
    m_comments.reset();
    m_commentsRule->hide();
    place();
    coveredChanged();
}

void StatusesPane::fillStatusMenu(QMenu& menu, const StatusItem& item)
{
    const bool canDelete = m_section && m_section->canDelete(item);
    for (StatusMenuEntry entry : statusMenuEntries(item.mine, canDelete)) {
        // Each action keeps its own copy of the item, because the section's list may have changed
        // by the time the action is chosen.
        QPointer<StatusesPane> self(this);
        switch (entry) {
        case StatusMenuEntry::share:
            menu.addAction(StatusTexts::shareToChat, this, [self, item] {
                if (self)
                    self->shareStatus(item);
            });
            break;
        case StatusMenuEntry::report:
            menu.addSeparator();
            menu.addAction(SafetyTexts::report, this, [self, item] {
                if (self)
                    self->reportStatus(item);
            });
            break;
        case StatusMenuEntry::delete_:
            menu.addAction(StatusTexts::deleteMenuTitle(item.mine), this, [self, item] {
                if (self)
                    self->confirmDelete(item);
            });
            break;
        }
    }
}

// The checks go in order: with no chat to share to there is only a toast, even for a protected
// status; a protected status then gets a notice instead of the share link; the rest goes to the
// link.
void StatusesPane::shareStatus(const StatusItem& item)
{
    if (!m_links.hasShareTargets || !m_links.hasShareTargets()) {
        setToast(StatusTexts::noChatsToShare);
        return;
    }
    QPointer<StatusesPane> self(this);
    if (item.protectedMedia114) {
        // The share sheet holds only the notice and "Готово", centred, 16 apart, 24 in.
        auto* sheet = new QDialog(window());
        sheet->setObjectName(QStringLiteral("protectedShareSheet"));
        sheet->setWindowTitle(StatusTexts::shareToChat);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        QLabel* notice = kitLabel(StatusesPaneTexts::protectedShare, KitTextStyle::body, std::nullopt,
                                  ViewTheme::current().colors().text, sheet);
        notice->setObjectName(QStringLiteral("protectedShareText"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        auto* done = new QPushButton(StatusesPaneTexts::done, sheet);
        done->setObjectName(QStringLiteral("protectedShareDone"));
        done->setDefault(true);
        connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
        column->addWidget(notice, 0, Qt::AlignHCenter);
        column->addWidget(done, 0, Qt::AlignHCenter);
        setSheetOpen(true);
        // finished comes for the button and for Escape alike, so the cover set above is lifted in
        // both cases.
        connect(sheet, &QDialog::finished, this, [self] {
            if (self)
                self->setSheetOpen(false);
        });
        sheet->open();
        return;
    }
    if (!m_links.share)
        return;
    setSheetOpen(true);
    // The link has to run this function when its sheet is done; until then the pane counts a sheet
    // as open and the viewer stays covered.
    m_links.share(item, this, [self] {
        if (self)
            self->setSheetOpen(false);
    });
}

void StatusesPane::reportStatus(const StatusItem& item)
{
    if (!m_links.safety.report)
        return;
    ReportTarget target;
    target.type = ReportTargetType::status;
    target.id = item.id;
    target.authorId = item.author.id;
    target.authorName = item.author.displayName();
    // Without a section there is nothing to send through, and the link receives an empty submit.
    StatusSafetyLinks::Submit submit = m_section ? m_section->reportSubmit(item) : StatusReportSubmit();
    QPointer<StatusesPane> self(this);
    setSheetOpen(true);
    m_links.safety.report(target, this, std::move(submit), [self, target](bool sent) {
        if (!self)
            return;
        // The cover is lifted whether or not the report was sent; only a sent one shows the toast
        // and takes the status out of the viewer.
        self->setSheetOpen(false);
        if (!sent)
            return;
        self->setToast(SafetyTexts::sent);
        self->statusReported(target);
    });
}

void StatusesPane::statusReported(const ReportTarget& target)
{
    // Targets of another type leave the viewer as it is, since only a status id means something to
    // removeStatus().
    if (target.type == ReportTargetType::status && m_viewer)
        m_viewer->removeStatus(target.id);
}

void StatusesPane::confirmDelete(const StatusItem& item)
{
    if (m_confirm)
        m_confirm->deleteLater();
    QPointer<StatusesPane> self(this);
    setSheetOpen(true);
    // Nothing is deleted by opening the dialog. Its action goes through deleteStatus() to the
    // section, and the viewer drops the status when the section sends removed, as connected in the
    // constructor.
    m_confirm = socialDeleteConfirmDialog({QUuid::createUuid(), StatusTexts::deleteConfirmTitle(item.mine),
                                           StatusTexts::deleteConfirmText(item.mine), StatusTexts::delete_,
                                           [self, item] {
                                               if (self)
                                                   self->deleteStatus(item);
                                           }},
                                          window());
    connect(m_confirm, &QDialog::finished, this, [self] {
        if (self)
            self->setSheetOpen(false);
    });
}

void StatusesPane::deleteStatus(const StatusItem& item)
{
    if (m_section)
        m_section->remove(item);
}

// Asks the section to load the feed again, unlike refresh(), which only redraws what the section
// already holds.
void StatusesPane::startRefresh()
{
    if (m_section)
        m_section->refresh();
}

void StatusesPane::selectPublicFeed(bool isPublic)
{
    // The detail column empties at once, before the other feed arrives.
    if (m_viewer)
        m_viewer->close();
    if (m_section)
        m_section->selectPublicFeed(isPublic);
    refresh();
}

void StatusesPane::setToast(std::optional<QString> text)
{
    m_toast->setMessage(text);
    m_toast->raise();
}

bool StatusesPane::isCovered() const
{
    return m_comments != nullptr || m_openSheets > 0;
}

void StatusesPane::setSheetOpen(bool open)
{
    // A count and not a flag, because sheets may overlap: with two open, closing one leaves 1 and
    // the pane is still covered. The floor of 0 keeps a surplus close from swallowing the next
    // open, which would otherwise go from -1 to 0.
    m_openSheets = std::max(0, m_openSheets + (open ? 1 : -1));
    coveredChanged();
}

void StatusesPane::coveredChanged()
{
    const bool covered = isCovered();
    // Only a change of the whole state reaches the viewer, so opening a sheet over open comments,
    // or closing it again, sends nothing.
    if (covered == m_wasCovered)
        return;
    m_wasCovered = covered;
    if (m_viewer)
        m_viewer->setCovered(covered);
}

void StatusesPane::showAuthor(const QString& authorId)
{
    // Kept even while the pane is hidden; showEvent() then starts the fetch that is left out here.
    m_initialAuthorID = authorId;
    if (m_visible)
        openInitialAuthor();
}

void StatusesPane::openInitialAuthor()
{
    if (m_initialAuthorID && m_section)
        m_section->fetchAuthor(*m_initialAuthorID);
}

void StatusesPane::authorFetched(const QString& authorId, const std::vector<StatusItem>& items)
{
    // Grouped from the fetched items and not from the section's feed, so an author who is not in
    // the list can be opened too. The seen ids and the user's id are the ones the list uses.
    const std::vector<StatusGroup> groups = StatusGroups::make(items, seenIDs(), myId()).all();
    if (m_viewer) {
        m_viewer->open(groups, authorId);
        return;
    }
    for (const StatusGroup& group : groups)
        if (group.author.id == authorId && m_links.play)
            m_links.play(group, this);
}

bool StatusesPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_listColumn)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Leaving the enter event unaccepted tells Qt that the column does not want this drag, so
        // no move or drop follows. That is why DragMove accepts without looking at the file again.
        if (!droppedStatusFile(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        m_dropTargeted = true;
        // The highlight is in no layout, so it takes the column's current size on each enter and
        // is raised above the other widgets.
        m_dropHighlight->setGeometry(m_listColumn->rect());
        m_dropHighlight->raise();
        m_dropHighlight->show();
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        m_dropTargeted = false;
        m_dropHighlight->hide();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends a drop instead of a leave, so the ring has to be taken down here as well.
        m_dropTargeted = false;
        m_dropHighlight->hide();
        drop->acceptProposedAction();
        acceptDroppedFiles(drop->mimeData());
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void StatusesPane::acceptDroppedFiles(const QMimeData* data)
{
    // Taken in every case; only a local file opens the sheet.
    if (const std::optional<QString> file = droppedStatusFile(data))
        openPublish(*file);
}

// Without a file the sheet opens with nothing chosen, as from the menu or the own row; a dropped
// file or a staged camera shot is passed in. The result comes back through the callback, where an
// empty request means that nothing is to be published.
void StatusesPane::openPublish(std::optional<QString> file)
{
    if (!m_section)
        return;
    // A new target builds a new sheet.
    if (m_publishSheet) {
        m_publishSheet->reject();
        delete m_publishSheet.data();
    }
    QPointer<StatusesPane> self(this);
    auto* sheet = new StatusPublishSheet(
        m_section->photoHint(),
        [self](std::optional<StatusPublishRequest> request) {
            if (!self)
                return;
            // The sheet goes first; the camera's copy behind it with it.
            if (StatusPublishSheet* open = self->m_publishSheet) {
                // Hidden at once but deleted later, because the sheet is still running this
                // callback.
                open->hide();
                open->deleteLater();
            }
            MacStatusMedia::discardLater(std::exchange(self->m_stagedShot, std::nullopt));
            self->setSheetOpen(false);
            if (request)
                self->publishRequest(*request);
        },
        std::move(file), window());
    sheet->setWindowModality(Qt::WindowModal);
    // Stored before open(), so the callback can find the sheet it has to close.
    m_publishSheet = sheet;
    setSheetOpen(true);
    sheet->open();
}

void StatusesPane::publishRequest(const StatusPublishRequest& request)
{
    if (!m_section) {
        MacStatusMedia::discardLater(request.file);
        return;
    }
    // The request is only a reference, so the completion keeps its own copy of the path and
    // discards the file when the section runs it. With no section the file is discarded straight
    // away.
    const QString file = request.file;
    m_section->publish(request.kind == StatusFileKind::video, request.file, request.caption, request.audience,
                       [file] { MacStatusMedia::discardLater(file); });
}

void StatusesPane::openCamera()
{
    // Only one camera sheet at a time; a second request is ignored while the first stands.
    if (!m_links.makeCamera || m_camera)
        return;
    std::unique_ptr<CameraBackend> backend = m_links.makeCamera();
    if (!backend)
        return;
    // Ownership leaves the unique_ptr here. The sheet works with a reference, and the backend is
    // deleted through the sheet's destroyed signal below.
    CameraBackend* camera = backend.release();
    QPointer<StatusesPane> self(this);
    auto* sheet = new CameraCaptureSheet(
        *camera, m_links.callInProgress ? m_links.callInProgress : std::function<bool()>([] { return false; }),
        [self](QString take) {
            if (self)
                self->acceptCameraShot(take);
        },
        [self] {
            if (self && self->m_camera) {
                self->m_camera->hide();
                self->m_camera->deleteLater();
            }
        },
        window());
    // The backend outlives the capture that drives it.
    connect(sheet, &QObject::destroyed, camera, &QObject::deleteLater);
    sheet->setWindowModality(Qt::WindowModal);
    m_camera = sheet;
    setSheetOpen(true);
    // Cancelling and taking a shot both end in deleteLater(), so the cover is tied to the sheet's
    // destruction and lifted once for either way out.
    connect(sheet, &QObject::destroyed, this, [self] {
        if (self)
            self->setSheetOpen(false);
    });
    sheet->show();
}

// Carries a shot from the camera to the publish sheet: the take is staged as a copy, the camera
// sheet goes, and the publish sheet opens with the copy. If the pane is gone when the staging
// ends, the copy is discarded, since nobody else would take it.
void StatusesPane::acceptCameraShot(const QString& take)
{
    QPointer<StatusesPane> self(this);
    MacStatusMedia::stageShotLater(take, this, [self](std::optional<QString> staged) {
        if (!self) {
            MacStatusMedia::discardLater(staged);
            return;
        }
        // Returns before the camera sheet is closed, so after a failed staging the user is still
        // at the camera.
        if (!staged) {
            self->setToast(StatusesPaneTexts::shotNotSaved);
            return;
        }
        if (self->m_camera) {
            self->m_camera->hide();
            self->m_camera->deleteLater();
        }
        const QString copy = *staged;
        // The pause gives the event loop time to delete the camera sheet before another
        // window-modal sheet opens on the same window.
        QTimer::singleShot(200, self, [self, copy] {
            if (!self) {
                MacStatusMedia::discardLater(copy);
                return;
            }
            self->openPublish(copy);
            // Recorded after openPublish(), which may first close an earlier sheet whose callback
            // discards whatever m_stagedShot holds; set before, the new copy could go with it.
            self->m_stagedShot = copy;
        });
    });
}

} // namespace qelt
