#pragma once
// The bar at the top of an open chat: the back button (only while the window shows one
// pane), the title button with the avatar, the title and the live subtitle (typing,
// else presence, else the connection's state), the call buttons and the search button.
// What the user asks for leaves as signals; the pane carries it out.

#include "ChatPane/ChatCallViews.h"
#include "ChatPane/ChatHeaderRules.h"
#include "Chats/ChatRoute.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QMenu;

namespace qelt {

class ChatAvatar;
class ChatPaneRoom;
class ChatSafetyFlows;
class IconButton;
class NetTitle;

// One line of text that shrinks to 80 % of its font before it is elided.
class ShrinkingTitle : public QWidget {
    Q_OBJECT
public:
    explicit ShrinkingTitle(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // As drawn at the current width.
    double shownScale() const;
    QString shownText() const;
    QFont shownFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont baseFont() const;

    QString m_text;
};

// The title area: a click anywhere in it, empty parts included, counts.
class ChatTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatTitleButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ChatHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 56;
    static constexpr int padding = 12;
    static constexpr int spacing = 10;

    ChatHeader(ChatRoute route, ChatPaneRoom* room, QWidget* parent = nullptr);

    const ChatRoute& route() const { return m_route; }

    void setSinglePane(bool singlePane);
    bool singlePane() const { return m_singlePane; }
    // What the call buttons ask of the application; without a place link they are hidden.
    void setCallLinks(ChatCallLinks links);
    // Whether an in-chat search takes the search button's requests; until one does it
    // is hidden.
    void setSearchAvailable(bool available);
    // The block and report flows of the "Ещё" menu; without them it offers neither.
    void setSafety(ChatSafetyFlows* safety);
    // Fills the "Ещё" menu as the chat and the block list are now; the button does so
    // each time it opens it.
    void rebuildMoreMenu();
    IconButton* moreButton() const { return m_moreButton; }
    // None until the menu is first filled.
    QMenu* moreMenu() const { return m_more; }
    static QString searchHelp();
    // The room's presence line of the peer; none for none.
    void setPresenceText(const std::optional<QString>& presence);
    // The contacts' names; the title follows each call and each `refreshTitle`.
    void setNames(ChatHeaderRules::NameLookup names);
    void refreshTitle();

    IconButton* backButton() const { return m_back; }
    ChatTitleButton* titleButton() const { return m_titleButton; }
    ShrinkingTitle* title() const { return m_title; }
    ChatAvatar* avatar() const { return m_avatar; }
    NetTitle* subtitleHost() const { return m_subtitleHost; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    const ChatHeaderRules::Subtitle& subtitle() const { return m_shownSubtitle; }
    ChatCallButtons* callButtons() const { return m_calls; }
    IconButton* searchButton() const { return m_search; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();
    void infoToggleRequested();
    void searchRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSubtitle();
    void restyle();

    ChatRoute m_route;
    QPointer<ChatPaneRoom> m_room;
    ChatHeaderRules::NameLookup m_names;
    std::optional<QString> m_presence;
    ChatHeaderRules::Subtitle m_shownSubtitle;
    bool m_singlePane = false;

    IconButton* m_back = nullptr;
    ChatTitleButton* m_titleButton = nullptr;
    ChatAvatar* m_avatar = nullptr;
    ShrinkingTitle* m_title = nullptr;
    NetTitle* m_subtitleHost = nullptr;
    QLabel* m_subtitle = nullptr;
    ChatCallButtons* m_calls = nullptr;
    IconButton* m_search = nullptr;
    IconButton* m_moreButton = nullptr;
    QMenu* m_more = nullptr;
    ChatSafetyFlows* m_safety = nullptr;
};

// The layer behind the feed: the chat's wallpaper and nothing of its own. It lets
// every click through to what lies above.
class ChatBackground : public QWidget {
    Q_OBJECT
public:
    // Makes the wallpaper view, with no arguments: the container's over its settings.
    using WallpaperMaker = std::function<QWidget*()>;

    // Shows the wallpaper the maker makes; without one the layer stays empty.
    explicit ChatBackground(const WallpaperMaker& wallpaper = {}, QWidget* parent = nullptr);

    // Takes the wallpaper view and fills the layer with it; none leaves the layer empty.
    void setWallpaper(QWidget* wallpaper);
    QWidget* wallpaper() const { return m_wallpaper; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_wallpaper;
};

} // namespace qelt
