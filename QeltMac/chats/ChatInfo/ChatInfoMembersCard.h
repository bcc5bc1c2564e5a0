#pragma once
// The members of a group or family chat in the chat-info panel: the search field (from 8
// members), the add row and its sheet, the painted list (the first 10 until expanded or
// searched), and a member's dialog and menu, which write to them or open their profile.

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/InfoRows.h"
#include "ChatSearch/ConversationPeople.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class QMessageBox;

namespace qelt {

class ChatInfoPort;
class ChatPanels;
class InfoNavigationRow;
class KitSpinner;
class MemberListView;
class SearchField;

class ChatInfoMembersCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString searchPlaceholder = QStringLiteral("Поиск участников");
    static inline const QString addMembersTitle = QStringLiteral("Добавить участников");
    static inline const QString addedPrefix = QStringLiteral("Добавлено в чат: ");
    static inline const QString nobodyFoundText = QStringLiteral("Никого не нашлось");
    static inline const QString unavailableText =
        QStringLiteral("Список участников сейчас недоступен. Проверьте интернет и откройте экран ещё раз.");
    static inline const QString openProfileTitle = QStringLiteral("Открыть профиль");

    // What the list shows for the store's members, the search text and the expansion.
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
    // The search field shows from 8 members, and stays while a text is typed, so that a
    // filter never hides behind a field that went.
    static bool showsMemberSearch(std::size_t allCount, const QString& query)
    {
        return allCount >= std::size_t(ChatInfoRules::membersSearchFrom) || !query.isEmpty();
    }
    // The member dialog's title: the name, and " · Админ группы" for an owner or admin.
    static QString memberTitle(const ChatMember& member);
    // "Написать" and the first name, trimmed.
    static QString writeButtonTitle(const ChatMember& member);

    ChatInfoMembersCard(ChatInfoPort* store, ChatPanels* panels, QWidget* parent = nullptr);

    // The contacts' names of the people the add-members sheet finds.
    void setNames(ConversationPeople::NameLookup names);

    // The member's actions, from the dialog and the context menu.
    void showMemberDialog(const ChatMember& member);
    void showMemberMenu(const ChatMember& member, const QPoint& globalPos);
    void openDirect(const ChatMember& member);
    void openProfile(const QString& userId);

    // The add-members sheet over a new store of the chat's.
    void openAddMembers();
    // None: closed without adding; else how many were added.
    void finishAddMembers(std::optional<int> added);

    // --- what it shows, for the tests and the screenshots ---
    SearchField* search() const { return m_search; }
    MemberListView* list() const { return m_list; }
    HoverRow* addMembersRow() const { return m_addRow; }
    HoverRow* expandRow() const { return m_expandRow; }
    QLabel* nobodyLabel() const { return m_nobody; }
    QLabel* unavailableLabel() const { return m_unavailable; }
    KitSpinner* spinner() const { return m_spinner; }
    const QString& query() const { return m_query; }
    bool expanded() const { return m_expanded; }
    // The member dialog while it is shown.
    QMessageBox* memberDialog() const;
    QDialog* addMembersSheet() const { return m_addSheet; }

private:
    QWidget* makeList();
    void refresh();

    QPointer<ChatInfoPort> m_store;
    QPointer<ChatPanels> m_panels;
    ConversationPeople::NameLookup m_names;
    QString m_query;
    bool m_expanded = false;
    // The search index of the store's member list, made again when the list changes.
    ChatInfoRules::MemberSearchIndex m_index;
    bool m_indexStale = true;
    QPointer<QMessageBox> m_memberDialog;
    QPointer<QDialog> m_addSheet;

    SearchField* m_search = nullptr;
    QWidget* m_searchDivider = nullptr;
    HoverRow* m_addRow = nullptr;
    QWidget* m_addDivider = nullptr;
    MemberListView* m_list = nullptr;
    QWidget* m_expandDivider = nullptr;
    HoverRow* m_expandRow = nullptr;
    InfoNavigationRow* m_expandLabel = nullptr;
    QLabel* m_nobody = nullptr;
    KitSpinner* m_spinner = nullptr;
    QLabel* m_unavailable = nullptr;
};

} // namespace qelt
