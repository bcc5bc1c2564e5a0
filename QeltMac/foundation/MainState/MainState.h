#pragma once
// The one shared state of the main window: whether an account is signed in, the
// section shown, the chat or channel open in the detail pane, the chat list's filter, the filter panel and channel
// catalog flags, the chat whose information panel waits to open, and the rows the
// chat list shows. Menu commands reach the panes through its one-shot requests,
// which nobody queues: a request sent while no pane listens is lost.
//
// Main thread only. Every published field has a getter, a setter and a signal
// sent on every assignment that changes it.

#include "Chats/ChatFilterKind.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"
#include "MainState/ChannelDestination.h"
#include "Values/EnumCases.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class MainState final : public QObject {
    Q_OBJECT

public:
    enum class Section { chats, calls, statuses, feed, people, families, settings };
    Q_ENUM(Section)
    // writeInChat: the open chat's composer takes the keys (a chat reached from elsewhere,
    // already open, keeps the focus where it was otherwise).
    enum class Request { focusSearch, searchInChat, newChat, archive, closeChat, writeInChat };
    Q_ENUM(Request)

    explicit MainState(QObject* parent = nullptr);

    // MARK: Published fields

    // Fed by the composition at every status the session reports. Each report of not
    // signed in resets, whether a main window is on screen or not, so an account never
    // inherits the last one's chat.
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    ChatFilter chatFilter() const { return m_chatFilter; }
    void setChatFilter(ChatFilter filter);
    bool showChatFilters() const { return m_showChatFilters; }
    void setShowChatFilters(bool shown);
    Section section() const { return m_section; }
    void setSection(Section section);
    const std::optional<ChannelDestination>& channelDestination() const { return m_channelDestination; }
    void setChannelDestination(std::optional<ChannelDestination> destination);
    const std::optional<QString>& openChannelID() const { return m_openChannelID; }
    void setOpenChannelID(std::optional<QString> id);
    bool showChannelCatalog() const { return m_showChannelCatalog; }
    void setShowChannelCatalog(bool shown);
    const std::optional<ChatRoute>& openChat() const { return m_openChat; }
    void setOpenChat(std::optional<ChatRoute> route);
    const std::optional<QString>& pendingInfoChatId() const { return m_pendingInfoChatId; }
    void setPendingInfoChatId(std::optional<QString> id);

    // Plain: written by the chat list, read only by step(); nobody is told. The chats' ids
    // (a route each was 256 bytes, a quarter of a megabyte for a thousand chats); the list
    // tells the route of one through visibleChatRoute, from the row it shows now.
    std::vector<QString> visibleChatOrder;
    std::function<std::optional<ChatRoute>(const QString& chatId)> visibleChatRoute;

    // MARK: Operations

    // Shows the chat in the detail pane, closing an open channel. The chat that is
    // already open keeps its route (and its pane); a route that names a message
    // to show is then handed to that pane through messageToShow.
    void open(const ChatRoute& route);
    void openChannel(const QString& id, std::optional<ChannelDestination> destination = std::nullopt);
    // Switches to the chats for the requests that the chat list handles, then sends.
    void send(Request request);
    // The chat `offset` rows from the open one in visibleChatOrder, clamped at both
    // ends; with no open chat (or one filtered out) the first row for a positive
    // offset, else the last.
    void step(int offset);
    // The signed-out starting point: no chat or channel, the chats, no chat order.
    // The filter and the panel flags stay.
    void reset();

Q_SIGNALS:
    void signedInChanged(bool signedIn);
    void chatFilterChanged(qelt::ChatFilter filter);
    void showChatFiltersChanged(bool shown);
    void sectionChanged(qelt::MainState::Section section);
    void channelDestinationChanged();
    void openChannelIDChanged();
    void showChannelCatalogChanged(bool shown);
    void openChatChanged();
    void pendingInfoChatIdChanged();
    // One-shot, delivered at once to whoever listens now.
    void requested(qelt::MainState::Request request);
    // open() was given the chat that is already open with a message to show.
    void messageToShow(const qelt::ChatRoute& route);

private:
    bool m_signedIn = false;
    ChatFilter m_chatFilter = ChatFilter::all;
    bool m_showChatFilters = false;
    Section m_section = Section::chats;
    std::optional<ChannelDestination> m_channelDestination;
    std::optional<QString> m_openChannelID;
    bool m_showChannelCatalog = false;
    std::optional<ChatRoute> m_openChat;
    std::optional<QString> m_pendingInfoChatId;
};

template <>
inline constexpr std::array<MainState::Section, 7> allCases<MainState::Section>{
    MainState::Section::chats,  MainState::Section::calls,    MainState::Section::statuses,
    MainState::Section::feed,   MainState::Section::people,   MainState::Section::families,
    MainState::Section::settings};

QString rawValue(MainState::Section section);
template <> std::optional<MainState::Section> fromRawValue<MainState::Section>(QStringView raw);
QString title(MainState::Section section);

} // namespace qelt
