#pragma once
// The global search window: one query over the user's chats (filtered here), channels
// and people (the shared discovery search) and the messages of all chats (a search
// store of its own, with category chips and paging), and the recent queries while
// nothing is typed. Choosing a chat, a channel or a message remembers the query,
// opens it in the main window and closes the window; a person opens the person card
// above it.

#include "ChatListPane/ChatListContext.h"
#include "ChatSearch/ChatSearchContext.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ChatSearch/GlobalSearchPort093.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qelt {

class ChatListModel;
class ChatRowDelegate;
class SearchHitList;
class SearchRowsSource;

// What the results area shows, in order; each block only under its condition.
struct GlobalSearchBlocks {
    bool recents = false;
    std::vector<ChatSummary> chats;
    std::vector<FoundChannel> channels;
    std::vector<UserSearchResult> people;
    bool loading = false;
    std::optional<QString> error;
    std::vector<MessageSearchHit> hits;
    bool loadingMore = false;
    bool continueSearch = false;
    bool notFound = false;

    struct Input {
        QString text;
        bool categoryChosen = false;
        std::optional<std::vector<ChatSummary>> chats;
        DiscoveryFetch<FoundChannel> channels;
        DiscoveryFetch<UserSearchResult> people;
        bool loading = false;
        bool loadingMore = false;
        bool searched = false;
        bool scanIncomplete = false;
        std::optional<QString> error;
        std::vector<MessageSearchHit> hits;
    };
    static GlobalSearchBlocks compose(const Input& input);
};

class MacGlobalSearch final : public QDialog {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("Поиск в VAMO");

    // Takes the client's request session now: the message search answers for it only.
    MacGlobalSearch(ChatSearchContext context, QWidget* parent = nullptr);
    ~MacGlobalSearch() override;

    GlobalSearchPort093& messages() { return *m_messages; }
    const QStringList& recents() const { return m_recents; }
    const std::optional<QString>& person() const { return m_person; }
    QLineEdit* field() const { return m_field; }
    QDialog* personCard() const { return m_card; }
    // The found chats: one list painted by the chat list's row painter.
    QListView* chatRows() const { return m_chatRows; }
    QStringList chatRowIds() const;
    // The found messages: one list painted row by row.
    SearchHitList* hitRows() const { return m_hitRows; }
    GlobalSearchBlocks blocks() const;

    // Records the current query as the newest recent one and stores the list.
    void rememberQuery();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void edited(const QString& text);
    void submit();
    void clearField();
    void chooseRecent(const QString& query);
    void openChat(const ChatSummary& chat);
    void openChannel(const FoundChannel& channel);
    void openHit(const MessageSearchHit& item);
    void showPerson(const UserSearchResult& user, const QString& name);
    void scheduleRebuild();
    void rebuild();
    void restyleChips();
    void checkLastHit();
    void orderResults();
    void keepInView(QAbstractItemView* list, const QModelIndex& current);
    void closedDown();

    ChatSearchContext m_context;
    std::unique_ptr<GlobalSearchPort093> m_messages;
    QStringList m_recents;
    std::optional<QString> m_person;
    QLineEdit* m_field = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_results = nullptr;
    std::unique_ptr<SearchRowsSource> m_rowSource;
    std::unique_ptr<ChatListContext> m_rowContext;
    ChatListModel* m_chatModel = nullptr;
    ChatRowDelegate* m_chatDelegate = nullptr;
    QListView* m_chatRows = nullptr;
    QWidget* m_chatBox = nullptr; // holds m_chatRows
    std::vector<std::pair<std::optional<GlobalSearchCategory093>, QToolButton*>> m_chips;
    SearchHitList* m_hitRows = nullptr;
    QPointer<QDialog> m_card;
    bool m_rebuildQueued = false;
    bool m_closed = false;
};

} // namespace qelt
