#pragma once
// The chat-info column of an open chat, for now only its media page: a column of fixed
// width over the trailing edge of the chat pane, below its header, that shows the
// conversation media panel in the normal or the favourites mode. It makes the chat-info
// store when it opens and lets it go when it closes; while open it keeps the store's
// messages in step with the room and its starred marks with the app-wide notice.

#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatInfo/ChatMediaPanel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;

namespace qelt {

class ChatRoomModel;
class ChatPaneRoom;

class ChatInfoSide : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 350;
    static inline const QString mediaTitle = QStringLiteral("Медиа, ссылки и документы");
    static inline const QString favoritesTitle = QStringLiteral("Избранные");
    static inline const QString closeText = QStringLiteral("Закрыть");

    static inline const QString messageGoneText =
        QStringLiteral("Не удалось открыть это сообщение — возможно, его удалили");

    using MakeDependencies = std::function<ChatInfoDependencies()>;

    // Takes the user to the item's message in the room: pages back until it is loaded,
    // then highlights it; the room tells when it cannot be found.
    static ChatMediaPanel::ShowInChat seekInRoom(ChatRoomModel* room);

    // `host` is the pane it lies over, `below` the widget whose bottom it starts at.
    ChatInfoSide(ChatRoute route, MakeDependencies dependencies, ChatPaneRoom* room,
                 ChatMediaPanel::ShowInChat showInChat, QWidget* host, QWidget* below = nullptr);
    ~ChatInfoSide() override;

    bool isOpen() const { return m_store != nullptr; }
    void setOpen(bool open);
    void toggle() { setOpen(!isOpen()); }
    bool favorites() const { return m_favorites; }
    void setFavorites(bool favorites);

    ChatInfoStore* store() const { return m_store; }
    ChatMediaPanel* panel() const { return m_panel; }
    QAbstractButton* modeButton(bool favorites) const;

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void rebuildPanel();
    void scheduleReload();

    ChatRoute m_route;
    MakeDependencies m_dependencies;
    QPointer<ChatPaneRoom> m_room;
    ChatMediaPanel::ShowInChat m_showInChat;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_below;
    ChatInfoStore* m_store = nullptr;
    ChatMediaPanel* m_panel = nullptr;
    QAbstractButton* m_mediaButton = nullptr;
    QAbstractButton* m_favoritesButton = nullptr;
    bool m_favorites = false;
    bool m_reloadPending = false;
};

} // namespace qelt
