#pragma once
// The settings hub: a sidebar of the pages beside a detail pane that shows the chosen one.
// The sidebar holds the profile card, the page rows in their groups (the administration
// group for administrators only), the two service chats with their unread counts, the
// privacy and support links, the sign-out with its question and the version. The hub keeps
// no server state: it reads what its host hands it and leaves the pages to their own views.
// Every hub starts on the appearance page. In the main window, narrower than the sidebar
// beside a page's least width, the two take turns as the other sections do: the sidebar
// until a page is chosen, then the page under a bar with "Назад". Main thread only.

#include "SettingsViews/SettingsPage.h"

#include "Account/LegalMeta.h"
#include "Account/User.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "Presentation/NetStatus.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

class QPushButton;

namespace qelt {

class LocalSettingsPort;
class NetStatusLabel;
class PaneNavigator;
class PaneStack;
class ThemePort;
class Toast;
class UserAvatar;

// What the hub reads and asks of its host; every member is required.
struct SettingsHubLinks {
    std::function<std::optional<User>()> user;
    std::function<bool()> signedIn;
    std::function<std::vector<ChatSummary>()> chats;
    // The administrator's open complaints.
    std::function<qint64()> openReports;
    std::function<NetStatus()> netStatus;
    std::function<LegalLinks()> legalLinks;
    // The page's view for the detail pane, built anew on every call.
    std::function<QWidget*(SettingsPage page, PaneNavigator& navigator)> page;
    // Opens the chat in the main window and brings that window forward.
    std::function<void(const ChatRoute& route)> openChat;
    // False when nothing on the computer took the address (no browser, say).
    std::function<bool(const QUrl& url)> openURL;
    // Starts the sign-out and returns at once; `done` runs once it has run to its end,
    // while `context` lives.
    std::function<void(QObject* context, std::function<void()> done)> logout;
    // Calls `changed` after each change of the session, the chat list, the complaints or
    // the connection, for as long as `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> follow;
    std::optional<QString> version;
    std::optional<QString> build;
};

// One line of the sidebar: the icon tile, the title, a value and a count at the right end,
// filled while selected or under the pointer.
class SidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    SidebarRow(const QString& title, const QString& icon, const QColor& tint, QWidget* parent = nullptr);

    // "99+" from 100 on; none for 0 or less.
    static std::optional<QString> badgeText(qint64 count);

    void setValue(std::optional<QString> value);
    void setBadge(qint64 count);
    void setSelected(bool selected);
    const std::optional<QString>& value() const { return m_value; }
    qint64 badge() const { return m_badge; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hover; }
    // The value and the new-messages phrase, those there, joined with ", ".
    QString accessibleValue() const;
    // The texts as drawn at the current width: the title, then the value (none when empty).
    QString shownTitle() const;
    std::optional<QString> shownValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Only the hub says which page is shown: a click never unchecks the row by itself.
    void nextCheckState() override { setChecked(m_selected); }

private:
    struct Layout {
        QRectF tile;
        QRectF title;
        QRectF value;
        QRectF badge;
        QString titleText;
        QString valueText;
    };
    Layout layOut() const;
    void describe();

    QString m_title;
    QString m_icon;
    QColor m_tint;
    std::optional<QString> m_value;
    qint64 m_badge = 0;
    bool m_selected = false;
    bool m_hover = false;
};

// The card above the groups: the avatar, the name and the hint.
class ProfileCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileCard(QWidget* parent = nullptr);

    // The shown name: the user's full name unless it is missing or only horizontal blanks.
    static QString displayName(const std::optional<User>& user);

    void setUser(const std::optional<User>& user);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QLabel* nameLabel() const { return m_name; }
    UserAvatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void restyle();

    std::optional<User> m_user;
    bool m_hasUser = false;
    UserAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_hint = nullptr;
    bool m_selected = false;
};

class SettingsHubView final : public QWidget {
    Q_OBJECT
public:
    // The sidebar's width, and more where a row's title and count would be cut short
    // (the desktop's fonts run wider than these widths were drawn for).
    static constexpr int kCompactSidebar = 230;
    static constexpr int kWideSidebar = 270;
    // A page's least width beside the sidebar, as a chat's beside the list.
    static constexpr int kPageMin = 380;
    static inline const QString backText = QStringLiteral("Назад");
    // A link the hub could not hand to a browser, with its address to type in by hand.
    static QString linkFailedText(const QString& address);
    static inline const QString logoutMessage =
        QStringLiteral("Переписка на этом компьютере будет стёрта. На телефоне ничего не изменится.");

    // The stores outlive the hub.
    SettingsHubView(bool compact, SettingsHubLinks links, LocalSettingsPort& settings, ThemePort& theme,
                    QWidget* parent = nullptr);
    ~SettingsHubView() override;

    SettingsPage page() const { return m_page; }
    void select(SettingsPage page);
    // Side by side, or (narrowed, in the main window) one at a time.
    bool isSplit() const;
    // Back to the sidebar from a page of the narrow hub.
    void back();
    QWidget* detailPane() const { return m_detail; }
    QPushButton* backButton() const { return m_back; }
    // Narrowed, the hub takes turns instead of holding the window wide.
    QSize minimumSizeHint() const override;
    void openAdminChat();
    void openSuggestionsChat();
    // Asks "Выйти из аккаунта?" over the window; its "Выйти" signs out.
    void confirmLogout();
    void logout();
    bool isLoggingOut() const { return m_loggingOut; }

    PaneNavigator& navigator() const { return *m_navigator; }
    QScrollArea* sidebar() const { return m_sidebar; }
    // Null for a page that has no row (profile).
    SidebarRow* row(SettingsPage page) const;
    SidebarRow* adminChatRow() const { return m_adminChat; }
    SidebarRow* suggestionsRow() const { return m_suggestions; }
    SidebarRow* privacyRow() const { return m_privacyLink; }
    SidebarRow* supportRow() const { return m_supportLink; }
    ProfileCard* profileCard() const { return m_card; }
    QWidget* adminGroup() const { return m_adminGroup; }
    QAbstractButton* logoutButton() const { return m_logout; }
    NetStatusLabel* netStatusLabel() const { return m_net; }
    QLabel* footer() const { return m_footer; }
    Toast* toast() const { return m_toast; }
    QMessageBox* logoutConfirmation() const { return m_confirm; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void place();
    // The sidebar's width for the current fonts: every title whole beside its count.
    void fitSidebar();
    QWidget* group(const std::optional<QString>& title, const std::vector<QWidget*>& rows);
    SidebarRow* pageRow(SettingsPage page);
    void refresh();
    void showSelection();
    bool isAdmin() const;
    void openLink(const QString& address);

    const bool m_compact;
    SettingsHubLinks m_links;
    LocalSettingsPort& m_settings;
    ThemePort& m_theme;
    std::unique_ptr<PaneNavigator> m_navigator;
    SettingsPage m_page = SettingsPage::appearance;
    bool m_loggingOut = false;

    QScrollArea* m_sidebar = nullptr;
    int m_sidebarWidth = kWideSidebar;
    QWidget* m_sidebarContent = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_detail = nullptr;
    QPointer<PaneStack> m_stack;
    QWidget* m_backBar = nullptr;
    QPushButton* m_back = nullptr;
    // Narrow: a page was chosen and shows in the sidebar's place.
    bool m_pageShown = false;
    NetStatusLabel* m_net = nullptr;
    ProfileCard* m_card = nullptr;
    std::map<SettingsPage, SidebarRow*> m_rows;
    SidebarRow* m_adminChat = nullptr;
    SidebarRow* m_suggestions = nullptr;
    SidebarRow* m_privacyLink = nullptr;
    SidebarRow* m_supportLink = nullptr;
    QWidget* m_adminGroup = nullptr;
    QAbstractButton* m_logout = nullptr;
    QLabel* m_footer = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_confirm;
};

} // namespace qelt
