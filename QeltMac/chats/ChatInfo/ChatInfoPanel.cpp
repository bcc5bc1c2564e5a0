/*
 * Builds the panel once as a fixed-width column: the top bar over a stack whose main page scrolls
 * the header, the tiles and the cards. Moves between the main page and the media page go through
 * setPage, which records the page, replaces the media widget, updates the bar and hands over the
 * keyboard focus. The constructor's order matters, because its connections and its first
 * refreshTopBar use members that makeTopBar and makeCards fill. The port is held weakly, so code
 * that runs later checks it before reading from it.
 */
#include "ChatInfo/ChatInfoPanel.h"

#include "ChatInfo/ChatInfoContactCard.h"
#include "ChatInfo/ChatInfoMediaCard.h"
#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoSettingsCard.h"
#include "ChatInfo/ChatInfoShareCard.h"
#include "ChatInfo/ChatSafetyRows.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace qelt {

namespace {

// The 56-high bar: the surface at 0.7 with a hairline along its bottom.
class TopBar : public QWidget {
public:
    explicit TopBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(ChatInfoPanel::topBarHeight);
        // A theme change needs only a repaint, as paintEvent reads the colours afresh each time.
        // The empty qOverload picks the argument-free update among its overloads.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.fillRect(rect(), withOpacity(colors.surface, 0.7));
        p.fillRect(QRect(0, height() - 1, width(), 1), colors.divider);
    }
};

} // namespace

ChatInfoPanel::ChatInfoPanel(ChatInfoPort* store, ChatPanels* panels, ChatPaneRoom* room,
                             ChatMediaPanel::ShowInChat showInChat, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_panels(panels)
    , m_showInChat(std::move(showInChat))
{
    setObjectName(QStringLiteral("chatInfoPanel"));
    // Of these 350 the cards get at most 322, after the margins of 14 that makeCards leaves on
    // either side.
    setFixedWidth(panelWidth);
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTopBar());

    m_pages = new QStackedWidget(this);
    m_main = plainScrollArea(m_pages);
    m_main->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 24);
    blocks->setSpacing(0);
    m_header = new ChatInfoHeader(store, panels, content);
    blocks->addWidget(m_header);
    m_tiles = new ChatInfoTiles(store, panels, room, content);
    blocks->addWidget(m_tiles);
    blocks->addWidget(makeCards());
    // Takes up the spare height, so that a short page keeps its blocks at the top instead of
    // spreading them out.
    blocks->addStretch(1);
    m_main->setWidget(content);
    m_pages->addWidget(m_main);
    column->addWidget(m_pages, 1);

    // Must follow makeCards, which creates m_members and m_mediaCard. The tile opens the sheet
    // that the members card owns, so there is one add-members flow for both entries.
    connect(m_tiles, &ChatInfoTiles::addRequested, m_members, &ChatInfoMembersCard::openAddMembers);
    connect(m_mediaCard, &ChatInfoMediaCard::pageRequested, this,
            [this](bool starred) { setPage(Page::mediaOf(starred)); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { fillWithBackground(*this); });
    refreshTopBar();
}

ChatInfoPanel::~ChatInfoPanel() = default;

// Null once the port has been destroyed, since m_store is a QPointer.
ChatInfoPort* ChatInfoPanel::info() const
{
    return m_store;
}

QWidget* ChatInfoPanel::makeCards()
{
    auto* block = new QWidget(this);
    m_cardsColumn = new QVBoxLayout(block);
    m_cardsColumn->setContentsMargins(14, 20, 14, 0);
    m_cardsColumn->setSpacing(18);
    m_mediaCard = new ChatInfoMediaCard(m_store, block);
    m_settings = new ChatInfoSettingsCard(m_store, m_panels, block);
    m_family = new ChatInfoFamilyCard(m_store, block);
    m_contact = new ChatInfoContactCard(m_store, block);
    m_common = new ChatInfoCommonCard(m_store, block);
    m_members = new ChatInfoMembersCard(m_store, m_panels, block);
    m_leave = new ChatInfoLeaveCard(m_store, m_panels, block);
    m_share = new ChatInfoShareCard(m_store, m_panels, block);
    // Kept in the column's order, which shownCards relies on for its top-to-bottom result. A new
    // card has to be added here to be laid out at all.
    m_cards = {m_mediaCard, m_settings, m_family, m_contact, m_common, m_members, m_leave, m_share};
    for (InfoCard* card : m_cards)
        m_cardsColumn->addWidget(card);
    return block;
}

QWidget* ChatInfoPanel::makeTopBar()
{
    auto* bar = new TopBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    // One button serves both pages: the click reads m_page at that moment, so it goes back from
    // the media page and asks to be closed from the main one. The panel does not close itself, it
    // only emits the signal.
    m_topButton = new IconButton(QStringLiteral("xmark"), closeHelp, 13, std::nullopt, [this] {
        if (m_page.media)
            setPage(Page::main());
        else
            Q_EMIT closeRequested();
    }, bar);
    row->addWidget(m_topButton);
    m_title = new QLabel(bar);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    return bar;
}

// Derives the whole bar from m_page, so setPage has to store the new page before calling this.
void ChatInfoPanel::refreshTopBar()
{
    const ViewTheme& theme = ViewTheme::current();
    followTextStyle(m_title, KitTextStyle::headline);
    setTextColor(m_title, theme.colors().text);
    const QString help = m_page.media ? backHelp : closeHelp;
    m_topButton->setSystemImage(m_page.media ? QStringLiteral("chevron.left") : QStringLiteral("xmark"));
    m_topButton->setToolTip(help);
    m_topButton->setAccessibleName(help);
    if (m_page.media) {
        m_title->setWordWrap(false);
        m_title->setText(m_page.starred ? ChatInfoMediaCard::favoritesTitle : ChatInfoMediaCard::mediaTitle);
        return;
    }
    m_title->setWordWrap(true);
    // Without a port the kind falls back to group, so the title is never left empty.
    const InfoKind kind = m_store ? InfoMenu::kindOf(m_store->route()) : InfoKind::group;
    m_title->setText(kind == InfoKind::contact ? contactTitle : kind == InfoKind::section ? sectionTitle : groupTitle);
}

// Asking for the page already shown does nothing, so its media widget and tab stay as they are.
// Going from all media to the favourites does count as a change and builds a new widget.
void ChatInfoPanel::setPage(Page page)
{
    if (page == m_page)
        return;
    // The old page is kept because the way back needs to know which entry the user came from.
    const Page before = std::exchange(m_page, page);
    // The keys that were on the page go with the person: into the media, or back to its entry.
    const QWidget* focus = QApplication::focusWidget();
    // Read before the stack changes, because hiding or removing a page makes Qt move the focus off
    // it. Focus outside the panel, such as in a text field elsewhere, is left alone.
    const bool keysHere = focus && isAncestorOf(focus);
    // A new media page for every visit, so that it starts on its first tab.
    if (m_media) {
        m_pages->removeWidget(m_media);
        // Deleted from the event loop and not at once, since this call may come from one of the
        // media page's own handlers.
        m_media->deleteLater();
        m_media = nullptr;
    }
    if (page.media && m_store) {
        m_media = new ChatMediaPanel(m_store, page.starred, m_showInChat, m_mediaContext, m_pages);
        m_pages->addWidget(m_media);
        m_pages->setCurrentWidget(m_media);
    } else {
        m_pages->setCurrentWidget(m_main);
    }
    refreshTopBar();
    if (!keysHere)
        return;
    if (m_media) {
        RowKeys::focusFirst(m_media);
    } else if (before.media) {
        // Leaving the favourites (before.starred true) focuses the favourites row, leaving all
        // media focuses the media row.
        QWidget* entry = before.starred ? m_mediaCard->favoritesRow() : m_mediaCard->mediaRow();
        entry->setFocus(Qt::TabFocusReason);
    }
}

void ChatInfoPanel::setCallStarter(ChatInfoTiles::StartCall start)
{
    m_tiles->setCallStarter(std::move(start));
}

void ChatInfoPanel::setPhotoPicker(ChatInfoHeader::PickPhoto pick)
{
    m_header->setPhotoPicker(std::move(pick));
}

void ChatInfoPanel::setOpenChat(ChatInfoCommonCard::OpenChat open)
{
    m_common->setOpenChat(std::move(open));
}

void ChatInfoPanel::setNewChatMaker(ChatInfoCommonCard::MakeNewChat make, ChatInfoCommonCard::RefreshChatList refresh)
{
    m_common->setNewChatMaker(std::move(make), std::move(refresh));
}

void ChatInfoPanel::setFamilyPage(ChatInfoFamilyCard::Page page)
{
    m_family->setPage(std::move(page));
}

void ChatInfoPanel::setNames(ConversationPeople::NameLookup names)
{
    // The header gets a copy first; moving into the members card before that would leave the
    // header an empty lookup.
    m_header->setNames(names);
    m_members->setNames(std::move(names));
}

void ChatInfoPanel::setSafety(ChatSafetyFlows* safety)
{
    // The first non-null flows win. A second call would otherwise add another set of rows to the
    // column.
    if (m_safetyRows || !safety)
        return;
    m_safetyRows = new ChatSafetyRows(m_store, m_panels, safety, this);
    m_safetyRows->placeExportIn(*m_share);
    // The stretch sits in the outer layout, not in this column, so the rows land directly under
    // the share card. They are not in m_cards, and shownCards leaves them out.
    m_cardsColumn->addWidget(m_safetyRows);
    m_tiles->setSafety(safety);
}

// isHidden reads the card's own flag, where isVisible would be false for every card while the
// media page covers them or the panel is not on screen yet.
QList<InfoCard*> ChatInfoPanel::shownCards() const
{
    QList<InfoCard*> shown;
    for (InfoCard* card : m_cards)
        if (!card->isHidden())
            shown << card;
    return shown;
}

} // namespace qelt
