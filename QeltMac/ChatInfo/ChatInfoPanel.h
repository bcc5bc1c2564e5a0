#pragma once
// The chat-info panel of an open chat: a 56-high top bar over one of two pages, the main
// page (the card of the person or group, the quick actions and the section rows) and the
// media page (the conversation's media, or the user's favourites among them). It reads and
// changes the chat through the store it is given, and reports through the pane's panels
// (the toast, the in-chat search, closing the column). Sections are built once and
// follow the store's signals, so hover and text selection survive its updates.

#include "ChatInfo/ChatMediaPanel.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatSearch/ConversationPeople.h"
#include "SafetyStores/SafetyTexts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qelt {

class ChatPaneRoom;
class ChatPanels;
class ChatSafetyFlows;
class ChatSafetyRows;
class HoverRow;
class IconButton;
class KitSpinner;
class MemberListView;
class NewChatStore;
class PaneNavigator;
class SearchField;
class InfoCard;
class InfoNavigationRow;
class InfoTintedRow;
class InfoToggleRow;
class UserAvatar;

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

    enum class Tile { call, video, add, search };

    static inline const QString closeHelp = QStringLiteral("Закрыть (Esc)");
    static inline const QString backHelp = QStringLiteral("Назад");
    static inline const QString contactTitle = QStringLiteral("О контакте");
    static inline const QString groupTitle = QStringLiteral("О группе");
    static inline const QString sectionTitle = QStringLiteral("О разделе");
    static inline const QString mediaTitle = QStringLiteral("Медиа, ссылки и документы");
    static inline const QString favoritesTitle = QStringLiteral("Избранные");
    static inline const QString noneValue = QStringLiteral("Нет");
    static inline const QString settingsFooter =
        QStringLiteral("Избранные чаты — под кнопкой «Избранные» над списком чатов.");
    static inline const QString notificationsTitle = QStringLiteral("Уведомления");
    static inline const QString pinTitle = QStringLiteral("Закрепить чат");
    static inline const QString favoriteTitle = QStringLiteral("В избранном");
    static inline const QString openPhotoHelp = QStringLiteral("Открыть фото");
    static inline const QString changePhotoTitle = QStringLiteral("Изменить фото группы");
    static inline const QString uploadingPhotoTitle = QStringLiteral("Загружаем фото…");
    static inline const QString callsLaterText = QStringLiteral("Скоро в версии для Linux");
    static inline const QString& callsBlockedText = SafetyTexts::callsBlocked;

    // Starts a call of the chat; none: calls are not in this version yet.
    using StartCall = std::function<void(const ChatRoute& route, bool video)>;
    // Asks for a picture and hands its path on; the default opens a file dialog.
    using PickPhoto = std::function<void(QWidget* over, std::function<void(QString path)> chosen)>;
    // Opens another chat in the main window.
    using OpenChat = std::function<void(const ChatRoute& route)>;
    // A new chat store over the application's client, for the new chat sheet; none: the
    // row that starts a chat with the person is not offered.
    using MakeNewChat = std::function<std::unique_ptr<NewChatStore>()>;
    // Runs when a new chat sheet goes, so that the chat list shows what it made.
    using RefreshChatList = std::function<void()>;
    // The chat was left: the main window closes it when it is the open one.
    using LeftChat = std::function<void(const QString& chatId)>;
    // The family screens of a family chat's rows.
    enum class FamilyScreen { settings, tree, subgroups };
    // The page of a family screen, shown as a sheet; none: the family rows are not offered.
    using FamilyPage = std::function<QWidget*(FamilyScreen screen, const QString& familyId,
                                              const QString& familyName, PaneNavigator& navigator)>;

    static inline const QString addedPrefix = QStringLiteral("Добавлено в чат: ");
    static inline const QString shareSheetTitle = QStringLiteral("Отправить контакт в…");
    static inline const QString shareTitle = QStringLiteral("Поделиться контактом");
    static inline const QString leaveTitle = QStringLiteral("Выйти из группы");
    static inline const QString leavingTitle = QStringLiteral("Выходим…");
    static inline const QString leaveAlertTitle = QStringLiteral("Выйти из группы?");
    static inline const QString leaveAlertText =
        QStringLiteral("Вы перестанете получать новые сообщения. Сохранённая история останется на этом компьютере.");
    static inline const QString leaveButtonTitle = QStringLiteral("Выйти");
    static inline const QString familySettingsTitle = QStringLiteral("Настройки фамилии");
    static inline const QString familyTreeTitle = QStringLiteral("Фамильное древо");
    static inline const QString subgroupsTitle = QStringLiteral("Подгруппы");
    // The row's title, which also titles the screen's sheet.
    static QString familyTitle(FamilyScreen screen);

    static inline const QString contactDataHeader = QStringLiteral("Данные контакта");
    static inline const QString loginLabel = QStringLiteral("Имя в VAMO");
    static inline const QString cardLoadingText = QStringLiteral("Загружаем…");
    static inline const QString cardHiddenText = QStringLiteral("Человек не открыл дополнительную информацию");
    static inline const QString createGroupTitle = QStringLiteral("Создать группу с контактом");
    static inline const QString memberSearchPlaceholder = QStringLiteral("Поиск участников");
    static inline const QString addMembersTitle = QStringLiteral("Добавить участников");
    static inline const QString nobodyFoundText = QStringLiteral("Никого не нашлось");
    static inline const QString membersUnavailableText =
        QStringLiteral("Список участников сейчас недоступен. Проверьте интернет и откройте экран ещё раз.");
    static inline const QString openProfileTitle = QStringLiteral("Открыть профиль");
    static inline const QString cancelTitle = QStringLiteral("Отмена");

    // What the member list shows for the store's members, the search text and the expansion.
    // Counts stand for the lists the rows are cut from, so that a keystroke copies
    // nothing but what it shows.
    struct MemberRows {
        bool loaded = false; // the store has a member list
        std::size_t allCount = 0;
        std::size_t filteredCount = 0;
        std::vector<ChatMember> shown;
        bool searching = false;
        // The list is collapsed and cut: the expand row shows.
        bool cut() const { return loaded && filteredCount > shown.size(); }
    };
    static MemberRows memberRows(const std::optional<ChatMembers>& members, const QString& query, bool expanded,
                                 const ChatInfoRules::MemberSearchIndex* index = nullptr);
    // The member search field shows from 8 members, and stays while a text is typed, so
    // that a filter never hides behind a field that went.
    static bool showsMemberSearch(std::size_t allCount, const QString& query)
    {
        return allCount >= std::size_t(ChatInfoRules::membersSearchFrom) || !query.isEmpty();
    }
    // The member dialog's title: the name, and " · Админ группы" for an owner or admin.
    static QString memberTitle(const ChatMember& member);
    // "Написать" and the first name, trimmed.
    static QString writeButtonTitle(const ChatMember& member);

    // The label and symbol of a card's field.
    static QString fieldLabel(PublicProfileRow::Kind kind);
    static QString fieldSymbol(PublicProfileRow::Kind kind);
    // The person of a chat with them, for a new chat that starts with them picked.
    static UserSearchResult contactPerson(const ChatRoute& route, const std::optional<PublicProfile>& card);

    // The store outlives nothing of the panel's: its owner closes it with the panel.
    ChatInfoPanel(ChatInfoStore* store, ChatPanels* panels, ChatPaneRoom* room,
                  ChatMediaPanel::ShowInChat showInChat, QWidget* parent = nullptr);
    ~ChatInfoPanel() override;

    void setCallStarter(StartCall start) { m_startCall = std::move(start); }
    void setPhotoPicker(PickPhoto pick) { m_pickPhoto = std::move(pick); }
    void setOpenChat(OpenChat open) { m_openChat = std::move(open); }
    void setNewChatMaker(MakeNewChat make, RefreshChatList refresh = {});
    void setLeftChat(LeftChat left) { m_leftChat = std::move(left); }
    void setFamilyPage(FamilyPage page);
    // The contacts' names of people: a person's chat is named as the user knows them, and
    // so are the people of the add-members sheet.
    void setNames(ConversationPeople::NameLookup names);
    // The application's safety flows: the column ends with the export and the block and
    // report rows over them, and the block mark follows their block list.
    void setSafety(ChatSafetyFlows* safety);
    ChatSafetyRows* safetyRows() const { return m_safetyRows; }

    const Page& page() const { return m_page; }
    void setPage(Page page);

    ChatInfoStore* store() const { return m_store; }
    // The peer blocked by the user: the block list's answer, the server's card while the
    // panel has no safety flows; never for a chat without a peer.
    bool isPeerBlocked() const;

    // --- what the panel shows, for its tests and the screenshots ---
    IconButton* topButton() const { return m_topButton; }
    QLabel* titleLabel() const { return m_title; }
    QScrollArea* mainPage() const { return m_main; }
    // The media page while it is shown; none on the main page.
    ChatMediaPanel* mediaPanel() const { return m_media; }
    QAbstractButton* avatarButton() const { return m_avatarButton; }
    UserAvatar* avatar() const { return m_avatar; }
    QPushButton* photoButton() const { return m_photoButton; }
    QProgressBar* photoProgress() const { return m_photoProgress; }
    QLabel* nameLabel() const { return m_name; }
    // The lines under the name, those shown, top to bottom.
    QList<QLabel*> cardLines() const;
    QAbstractButton* tile(Tile tile) const;
    double tileOpacity(Tile tile) const;
    HoverRow* mediaRow() const { return m_mediaRow; }
    HoverRow* favoritesRow() const { return m_favoritesRow; }
    InfoNavigationRow* mediaEntry() const { return m_mediaEntry; }
    InfoNavigationRow* favoritesEntry() const { return m_favoritesEntry; }
    InfoCard* settingsCard() const { return m_settings; }
    InfoToggleRow* notificationsRow() const { return m_notifications; }
    InfoToggleRow* pinRow() const { return m_pin; }
    InfoToggleRow* favoriteRow() const { return m_favoriteSwitch; }
    InfoCard* contactCard() const { return m_contact; }
    InfoCard* commonCard() const { return m_common; }
    // The rows of the common groups card: the create row when offered, then one per group.
    QList<HoverRow*> commonRows() const;
    InfoCard* membersCard() const { return m_membersCard; }
    SearchField* memberSearch() const { return m_memberSearch; }
    MemberListView* memberList() const { return m_memberList; }
    HoverRow* addMembersRow() const { return m_addMembersRow; }
    HoverRow* expandRow() const { return m_expandRow; }
    QLabel* nobodyLabel() const { return m_nobody; }
    QLabel* unavailableLabel() const { return m_unavailable; }
    KitSpinner* membersSpinner() const { return m_membersSpinner; }
    const QString& memberQuery() const { return m_memberQuery; }
    bool membersExpanded() const { return m_membersExpanded; }
    // The member dialog while it is shown.
    QMessageBox* memberDialog() const;

    // The member's actions, from the dialog and the context menu.
    void showMemberDialog(const ChatMember& member);
    void openDirect(const ChatMember& member);
    void openProfile(const QString& userId);

    // The call tiles' action.
    void startCall(bool video);

    // --- the sheets, the alert and what runs when they end ---
    // The add-members sheet over a new store of the chat's.
    void openAddMembers();
    // None: closed without adding; else how many were added.
    void finishAddMembers(std::optional<int> added);
    // The chat picker for the person's contact.
    void openSharing();
    void finishSharing(std::optional<ChatSummary> chosen);
    // The new chat sheet with the person picked.
    void createGroupWithContact();
    void finishNewGroup(std::optional<ChatRoute> created);
    // The large avatar's preview.
    void showAvatar();
    void hideAvatar();
    // A family screen as a sheet; another one replaces it.
    void openFamilyScreen(FamilyScreen screen);
    void closeFamilyScreen();
    // The leave confirmation, and the leave it confirms (one request at a time).
    void confirmLeave();
    void leaveGroup();
    bool leaving() const { return m_leaving; }
    // The group photo button's action: a picture is chosen, uploaded, and the outcome told.
    void changeGroupPhoto();

    QDialog* addMembersSheet() const { return m_addMembersSheet; }
    QDialog* sharingSheet() const { return m_sharingSheet; }
    QDialog* newGroupSheet() const { return m_newGroupSheet; }
    QDialog* avatarSheet() const { return m_avatarSheet; }
    QDialog* familySheet() const { return m_familySheet; }
    QMessageBox* leaveAlert() const;
    InfoCard* familyCard() const { return m_familyCard; }
    QList<HoverRow*> familyRows() const { return m_familyRows; }
    InfoCard* leaveCard() const { return m_leaveCard; }
    HoverRow* leaveRow() const { return m_leaveRow; }
    InfoTintedRow* leaveLabel() const { return m_leaveLabel; }
    InfoCard* shareCard() const { return m_shareCard; }
    HoverRow* shareRow() const { return m_shareRow; }
    // The cards of the main page's column that show, top to bottom.
    QList<InfoCard*> shownCards() const;

Q_SIGNALS:
    // The top bar's close button on the main page.
    void closeRequested();

private:
    QWidget* makeTopBar();
    QWidget* makeCard();
    QWidget* makeTiles();
    QWidget* makeRows();
    void refreshTopBar();
    void refreshCard();
    void refreshAvatar();
    void refreshTiles();
    void refreshRows();
    void rebuildContact();
    void rebuildCommon();
    QWidget* makeMembers(QWidget* parent);
    void refreshMembers();
    void showMemberMenu(const ChatMember& member, const QPoint& globalPos);
    void toast(const std::optional<QString>& text);
    void refreshLeave();
    void setLeaving(bool leaving);
    static QCoro::Task<void> runLeave(QPointer<ChatInfoPanel> self, QPointer<ChatInfoStore> store,
                                      QPointer<ChatPanels> panels, LeftChat left);

    QPointer<ChatInfoStore> m_store;
    QPointer<ChatPanels> m_panels;
    QPointer<ChatPaneRoom> m_room;
    ChatMediaPanel::ShowInChat m_showInChat;
    StartCall m_startCall;
    PickPhoto m_pickPhoto;
    OpenChat m_openChat;
    MakeNewChat m_makeNewChat;
    RefreshChatList m_refreshChatList;
    LeftChat m_leftChat;
    FamilyPage m_familyPage;
    ConversationPeople::NameLookup m_names;
    bool m_leaving = false;
    QPointer<QDialog> m_addMembersSheet;
    QPointer<QDialog> m_sharingSheet;
    QPointer<QDialog> m_newGroupSheet;
    QPointer<QDialog> m_avatarSheet;
    QPointer<QDialog> m_familySheet;
    QPointer<QMessageBox> m_leaveAlert;
    ChatSafetyFlows* m_safety = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    ChatSafetyRows* m_safetyRows = nullptr;
    QString m_memberQuery;
    bool m_membersExpanded = false;
    // The search index of the store's member list, made again when the list changes.
    ChatInfoRules::MemberSearchIndex m_memberIndex;
    bool m_memberIndexStale = true;
    QPointer<QMessageBox> m_memberDialog;
    Page m_page;

    IconButton* m_topButton = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_main = nullptr;
    ChatMediaPanel* m_media = nullptr;

    QAbstractButton* m_avatarButton = nullptr;
    UserAvatar* m_avatar = nullptr;
    QPushButton* m_photoButton = nullptr;
    QProgressBar* m_photoProgress = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_phone = nullptr;
    QLabel* m_presence = nullptr;
    QList<QAbstractButton*> m_tiles;

    HoverRow* m_mediaRow = nullptr;
    HoverRow* m_favoritesRow = nullptr;
    InfoNavigationRow* m_mediaEntry = nullptr;
    InfoNavigationRow* m_favoritesEntry = nullptr;
    InfoCard* m_settings = nullptr;
    InfoToggleRow* m_notifications = nullptr;
    InfoToggleRow* m_pin = nullptr;
    InfoToggleRow* m_favoriteSwitch = nullptr;
    InfoCard* m_contact = nullptr;
    QWidget* m_contactRows = nullptr;
    InfoCard* m_common = nullptr;
    QWidget* m_commonRows = nullptr;
    InfoCard* m_membersCard = nullptr;
    SearchField* m_memberSearch = nullptr;
    QWidget* m_searchDivider = nullptr;
    HoverRow* m_addMembersRow = nullptr;
    QWidget* m_addDivider = nullptr;
    MemberListView* m_memberList = nullptr;
    QWidget* m_expandDivider = nullptr;
    HoverRow* m_expandRow = nullptr;
    InfoNavigationRow* m_expandLabel = nullptr;
    QLabel* m_nobody = nullptr;
    KitSpinner* m_membersSpinner = nullptr;
    QLabel* m_unavailable = nullptr;
    InfoCard* m_familyCard = nullptr;
    QList<HoverRow*> m_familyRows;
    InfoCard* m_leaveCard = nullptr;
    HoverRow* m_leaveRow = nullptr;
    InfoTintedRow* m_leaveLabel = nullptr;
    InfoCard* m_shareCard = nullptr;
    HoverRow* m_shareRow = nullptr;
    QList<InfoCard*> m_cards;
};

} // namespace qelt
