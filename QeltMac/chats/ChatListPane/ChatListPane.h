#pragma once
// The chats column of the main window: the header (title menu of filters and family
// chats, search and new-chat buttons, more menu) or the archive header, a rule, and
// the loading or failure area, the list or the empty notice; with the confirmation of
// a chat action, the leave-channel question and the toast.
//
// The search window and the new-chat picker belong to the window's requests: the
// buttons send them through MainState, whose listeners open them. Archive mode lives
// in a ChatListPaneState that outlasts the pane, so the archive command is kept while
// the list is not on screen (a narrow window showing a chat).

#include "ChatListPane/ChatListContext.h"
#include "ChatListPane/ChatListRules.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qelt {

class ChatListModel;
class ChatRowDelegate;
class IconButton;
class NetTitle;
class MainState;
class Toast;

// The pane's state that belongs to the window rather than to one pane: archive mode,
// and the chat open last (the keyboard comes back to its row when it closes).
class ChatListPaneState final : public QObject {
    Q_OBJECT
public:
    // Follows the state's archive requests and open chats from now on.
    explicit ChatListPaneState(MainState& state, QObject* parent = nullptr);

    bool inArchive() const { return m_inArchive; }
    void setInArchive(bool inArchive);
    const std::optional<QString>& lastOpenChat() const { return m_lastOpenChat; }

Q_SIGNALS:
    void inArchiveChanged(bool inArchive);

private:
    bool m_inArchive = false;
    std::optional<QString> m_lastOpenChat;
};

// The question of a chat action or of leaving a channel: the destructive button
// first, "Отмена" second; Esc cancels.
class ListConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    ListConfirmDialog(const QString& title, const QString& text, const QString& button, QWidget* parent);
    QPushButton* destructiveButton() const { return m_destructive; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_destructive;
    QPushButton* m_cancel;
};

class ChatListPane final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kArchiveHint = QStringLiteral(
        "Новые сообщения не достают чат из архива. Чтобы вернуть чат в список, щёлкните по нему правой кнопкой и "
        "выберите «Из архива».");
    static inline const QString kLoadFailed = QStringLiteral("Ошибка сети. Проверьте подключение.");

    ChatListPane(const ChatListContext& context, ChatListPaneState& paneState, QWidget* parent = nullptr);
    ~ChatListPane() override;

    void runMore(MoreItem item, const ChatSummary& chat);
    void markAllRead();
    void retry();

    // For tests and the screenshots.
    ListContent content() const { return m_content; }
    bool loadFailed() const { return m_loadFailed; }
    bool inArchive() const { return m_paneState.inArchive(); }
    const std::optional<PendingMore>& confirming() const { return m_confirming; }
    const std::optional<ListChannel>& leaveChannel() const { return m_leaveChannel; }
    ListConfirmDialog* confirmDialog() const { return m_confirmDialog; }
    ListConfirmDialog* leaveDialog() const { return m_leaveDialog; }
    // Made at its first use.
    Toast* toast();
    QListView* listView() const { return m_list; }
    ChatListModel* model() const { return m_model; }
    ChatRowDelegate* delegate() const { return m_delegate; }
    QLabel* emptyLabel() const
    {
        const_cast<ChatListPane*>(this)->emptyPage();
        return m_emptyText;
    }
    QPushButton* emptyNewChatButton() const
    {
        const_cast<ChatListPane*>(this)->emptyPage();
        return m_emptyNewChat;
    }
    QPushButton* retryButton() const
    {
        const_cast<ChatListPane*>(this)->failurePage();
        return m_retry;
    }
    IconButton* searchButton() const { return m_search; }
    IconButton* newChatButton() const { return m_newChat; }
    IconButton* archiveBackButton() const { return m_back; }
    QToolButton* titleButton() const { return m_title; }
    NetTitle* netTitle() const { return m_netTitle; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* titleMenu() const { return m_titleMenu; }
    QMenu* moreMenu() const { return m_moreMenu; }
    QWidget* archiveHeader() const { return m_archiveHeader; }
    QWidget* mainHeader() const { return m_mainHeader; }
    // The context menu built for a row (the last one opened).
    QMenu* rowMenu() const { return m_rowMenu; }
    // Builds and opens the row's context menu at the point of the list's viewport.
    QMenu* openRowMenu(int row, QPoint at = {});
    void activateRow(int row);
    QTimer& midnightTimer() { return m_midnight; }
    // The local day changed: every stamp is painted again; the timer's action.
    void dayChanged();
    // The window's chat order follows the rows after the current turn; this brings it
    // up to them now.
    void syncChatOrderNow() { flushChatOrder(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The focus given to the pane goes to its rows, on the chat open last.
    void focusInEvent(QFocusEvent* event) override;

private:
    void buildHeader();
    void buildContent();
    static QIcon moreIcon();
    void restyleHeader();
    void restyleList();
    QWidget* failurePage();
    QWidget* emptyPage();
    void recompute();
    bool hasOwnChannels() const;
    void chatsChanged();
    // The row a new message will make of its chat, laid out while its write is under
    // way: only where it will show at once, on screen.
    void prepareLiveRow(const ChatSummary& chat);
    // Follows a change of the list row by row; false when it cannot (the archive,
    // another filter state, a change that names everything or does not fit the rows).
    bool applyChange(const ChatListChange& change);
    void track(const std::optional<std::vector<ChatSummary>>& chats);
    // The list is about to change the summary in place: its row takes a copy first.
    void chatChanging(const ChatSummary& chat);
    // The listed rows hold the summaries of the list the keeper keeps, when they held
    // another list's.
    void lendUnchangedRows(const std::vector<ChatSummary>& chats, const std::shared_ptr<const void>& keeper);
    // The index in the window's chat order of the chat row at `row`.
    int chatIndexAt(int row) const;
    // How many rows that are not chats a row moving from `from` to `to` passed (negative upwards).
    int nonChatsBetween(int from, int to) const;
    void syncArchiveEntry();
    // Brings the window's chat order up to the rows: the edits of the changes followed
    // since the last time, or the whole order when someone else wrote it meanwhile.
    void flushChatOrder();
    void updateContent();
    // The open row selected and every row painted again (the open one changed).
    void markOpenRow();
    void selectOpenRow();
    // The chats of the rows, in their order, written over the given order in the room it
    // already has: a start shows the pane over an order of its whole list just made.
    void refillVisibleOrder(std::vector<QString>& order) const;
    // Whether the order names the rows' chats, in their order.
    bool orderHoldsRows(const std::vector<QString>& order) const;
    // The route of the chat's row as the list shows it now; none when no row shows it.
    std::optional<ChatRoute> shownRoute(const QString& chatId) const;
    void fillTitleMenu();
    void fillMoreMenu();
    void chooseMenuEntry(const HeaderMenuEntry& entry);
    void chooseChatEntry(const ChatMenuEntry& entry, const ChatSummary& chat);
    void chooseChannelEntry(ChannelSwipeAction action, const ListChannel& channel);
    void performChannel(ChannelSwipeAction action, const QString& channelId);
    void setConfirming(std::optional<PendingMore> pending);
    void setLeaveChannel(std::optional<ListChannel> channel);
    void showToast(const std::optional<QString>& text);
    void runAction(ListAction action);
    void startLoad();
    void armMidnight();

    ChatListContext m_context;
    ChatListPaneState& m_paneState;
    bool m_loadFailed = false;
    // Counts the times the list was forgotten: a load that ends after one tells nothing.
    quint64 m_listResets = 0;
    std::optional<PendingMore> m_confirming;
    std::optional<ListChannel> m_leaveChannel;
    ListContent m_content = ListContent::load;
    quint64 m_showing = 0;
    qsizetype m_chatRows = 0;
    // What the rows hold of each chat of the list, for following changes row by row.
    struct ChatTrack {
        bool listed = false;
        bool archived = false; // archived and personal: counted by the archive entry
        bool unread = false;
        bool pinned = false;
        qint64 time = 0;
    };
    QHash<QString, ChatTrack> m_tracks;
    // Whose list the rows hold summaries of.
    std::weak_ptr<const void> m_lentFrom;
    // Where the rows hold the tracked chat, as the rows' order sorts it.
    static ChatListRowRef trackedKey(const QString& id, const ChatTrack& track);
    // The first row that may be a chat's: the archive entry comes before them.
    int firstChatRow() const;
    // The window's chat order is read only by the next and previous chat commands: a
    // change followed row by row edits it after the current turn, so that moving one
    // row of a long list does not wait for thousands of summaries to shift. A chat put in
    // or moved is named by its id and copied from its row then: every change of the rows
    // edits the order first.
    struct OrderEdit {
        enum class Kind { erase, insert, move } kind = Kind::erase;
        int at = 0;
        int to = 0;
        QString chatId;
    };
    std::vector<OrderEdit> m_orderEdits;
    qsizetype m_orderEditsFrom = 0;
    QTimer m_orderTimer;
    bool m_tracksValid = false;
    // Where the last coming row stood, and what placed it: a conversation's next message
    // lands on the same row, and Qt's measure of a row costs more than its drawing's start.
    struct ComingRowPlace {
        int row = -1;
        int rows = 0;
        int firstChat = 0;
        int scroll = 0;
        QSize viewport;
        QRect rect;
        friend bool operator==(const ComingRowPlace& a, const ComingRowPlace& b)
        {
            return a.row == b.row && a.rows == b.rows && a.firstChat == b.firstChat && a.scroll == b.scroll
                   && a.viewport == b.viewport;
        }
    };
    ComingRowPlace m_comingRowPlace;
    QRect comingRowRect(int row);
    // What the rows were last taken from whole.
    struct TakenFrom {
        quint64 chatsRevision = 0;
        std::vector<ListChannel> channels;
        ChatFilter filter = ChatFilter::all;
        QSet<QString> favorites;
        bool inArchive = false;
    };
    std::optional<TakenFrom> m_takenFrom;
    qint64 m_archived = 0;
    qint64 m_archivedUnread = 0;

    QWidget* m_header = nullptr;
    QWidget* m_mainHeader = nullptr;
    QWidget* m_archiveHeader = nullptr;
    QToolButton* m_title = nullptr;
    NetTitle* m_netTitle = nullptr;
    QMenu* m_titleMenu = nullptr;
    QToolButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    QWidget* m_rule = nullptr;
    IconButton* m_search = nullptr;
    IconButton* m_newChat = nullptr;
    IconButton* m_back = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
    QListView* m_list = nullptr;
    ChatListModel* m_model = nullptr;
    ChatRowDelegate* m_delegate = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyNewChat = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMenu> m_rowMenu;
    QPointer<ListConfirmDialog> m_confirmDialog;
    QPointer<ListConfirmDialog> m_leaveDialog;
    QTimer m_midnight;
};

} // namespace qelt
