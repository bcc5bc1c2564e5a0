#pragma once
// The chat-info panel of an open chat: a 56-high top bar over one of two pages, the main
// page and the media page (the conversation's media, or the user's favourites among them).
// The main page is composed of parts, each with one job, each following the store's
// signals it reads and reporting through the pane's panels (the toast, the in-chat search,
// the person card): the head, the quick actions, then the cards of media, settings, the
// family's screens, contact data, common groups, members, leaving and sharing, and the
// safety rows once the application gives its flows. Parts are built once, so hover and
// text selection survive the store's updates.

#include "ChatInfo/ChatInfoCommonCard.h"
#include "ChatInfo/ChatInfoFamilyCard.h"
#include "ChatInfo/ChatInfoHeader.h"
#include "ChatInfo/ChatInfoLeaveCard.h"
#include "ChatInfo/ChatInfoTiles.h"
#include "ChatInfo/ChatMediaPanel.h"
#include "ChatSearch/ConversationPeople.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qelt {

class ChatInfoContactCard;
class ChatInfoMediaCard;
class ChatInfoMembersCard;
class ChatInfoSettingsCard;
class ChatInfoShareCard;
class ChatInfoPort;
class ChatPaneRoom;
class ChatPanels;
class ChatSafetyFlows;
class ChatSafetyRows;
class IconButton;
class InfoCard;

class ChatInfoPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 350;
    static constexpr int topBarHeight = 56;

    struct Page {
        bool media = false;
        bool starred = false; // on the media page: only the favourites
        static Page main() { return {}; }
        static Page mediaOf(bool starred) { return {true, starred}; }
        // Two main pages are equal whatever their flag.
        friend bool operator==(const Page& a, const Page& b)
        {
            return a.media == b.media && (!a.media || a.starred == b.starred);
        }
    };

    static inline const QString closeHelp = QStringLiteral("Закрыть (Esc)");
    static inline const QString backHelp = QStringLiteral("Назад");
    static inline const QString contactTitle = QStringLiteral("О контакте");
    static inline const QString groupTitle = QStringLiteral("О группе");
    static inline const QString sectionTitle = QStringLiteral("О разделе");

    // The port outlives nothing of the panel's: its owner closes it with the panel.
    ChatInfoPanel(ChatInfoPort* store, ChatPanels* panels, ChatPaneRoom* room,
                  ChatMediaPanel::ShowInChat showInChat, QWidget* parent = nullptr);
    ~ChatInfoPanel() override;

    // --- the application's hooks, handed to the parts that use them ---
    void setCallStarter(ChatInfoTiles::StartCall start);
    void setPhotoPicker(ChatInfoHeader::PickPhoto pick);
    // Opens another chat: a common group, a new group.
    void setOpenChat(ChatInfoCommonCard::OpenChat open);
    void setNewChatMaker(ChatInfoCommonCard::MakeNewChat make, ChatInfoCommonCard::RefreshChatList refresh = {});
    void setFamilyPage(ChatInfoFamilyCard::Page page);
    // The contacts' names of people: a person's chat is named as the user knows them, and
    // so are the people of the add-members sheet.
    void setNames(ConversationPeople::NameLookup names);
    // The application's safety flows: the column ends with the export and the block and
    // report rows over them, and the call tiles' block mark follows their block list.
    void setSafety(ChatSafetyFlows* safety);
    // What the media page opens and loads its pictures with (the container's, which
    // outlives the panel); given before the media page opens.
    void setMedia(const ChatMediaContext* media) { m_mediaContext = media; }

    const Page& page() const { return m_page; }
    void setPage(Page page);
    ChatInfoPort* info() const;

    // --- the bar, the pages and the parts ---
    IconButton* topButton() const { return m_topButton; }
    QLabel* titleLabel() const { return m_title; }
    QScrollArea* mainPage() const { return m_main; }
    // The media page while it is shown; none on the main page.
    ChatMediaPanel* mediaPanel() const { return m_media; }
    ChatInfoHeader* header() const { return m_header; }
    ChatInfoTiles* tiles() const { return m_tiles; }
    ChatInfoMediaCard* mediaCard() const { return m_mediaCard; }
    ChatInfoSettingsCard* settingsCard() const { return m_settings; }
    ChatInfoFamilyCard* familyCard() const { return m_family; }
    ChatInfoContactCard* contactCard() const { return m_contact; }
    ChatInfoCommonCard* commonCard() const { return m_common; }
    ChatInfoMembersCard* membersCard() const { return m_members; }
    ChatInfoLeaveCard* leaveCard() const { return m_leave; }
    ChatInfoShareCard* shareCard() const { return m_share; }
    // None until `setSafety`.
    ChatSafetyRows* safetyRows() const { return m_safetyRows; }
    // The cards of the main page's column that show, top to bottom.
    QList<InfoCard*> shownCards() const;

Q_SIGNALS:
    // The top bar's close button on the main page.
    void closeRequested();

private:
    QWidget* makeTopBar();
    QWidget* makeCards();
    void refreshTopBar();

    QPointer<ChatInfoPort> m_store;
    QPointer<ChatPanels> m_panels;
    ChatMediaPanel::ShowInChat m_showInChat;
    const ChatMediaContext* m_mediaContext = nullptr;
    Page m_page;

    IconButton* m_topButton = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_main = nullptr;
    ChatMediaPanel* m_media = nullptr;

    ChatInfoHeader* m_header = nullptr;
    ChatInfoTiles* m_tiles = nullptr;
    QVBoxLayout* m_cardsColumn = nullptr;
    ChatInfoMediaCard* m_mediaCard = nullptr;
    ChatInfoSettingsCard* m_settings = nullptr;
    ChatInfoFamilyCard* m_family = nullptr;
    ChatInfoContactCard* m_contact = nullptr;
    ChatInfoCommonCard* m_common = nullptr;
    ChatInfoMembersCard* m_members = nullptr;
    ChatInfoLeaveCard* m_leave = nullptr;
    ChatInfoShareCard* m_share = nullptr;
    ChatSafetyRows* m_safetyRows = nullptr;
    QList<InfoCard*> m_cards;
};

} // namespace qelt
