/*
 * Holds the main window's state and signals real changes to it. The setters go through assign(),
 * and the operations are built from the setters, so one call can send several signals in a row,
 * and a directly connected listener may run while later fields still hold their old values. The
 * order of setters within an operation is therefore part of its behaviour. Signing out leads to
 * reset(), and step() ends in open().
 */
#include "MainState/MainState.h"

#include <algorithm>

namespace qelt {

namespace {

// The field already holds the new value when the setter sends its signal. Two empty optionals are
// equal, so clearing what is clear sends nothing, and a listener that writes the same value back
// starts no loop.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

MainState::MainState(QObject* parent)
    : QObject(parent)
{
}

void MainState::setChatFilter(ChatFilter filter)
{
    if (assign(m_chatFilter, filter))
        Q_EMIT chatFilterChanged(filter);
}

void MainState::setShowChatFilters(bool shown)
{
    if (assign(m_showChatFilters, shown))
        Q_EMIT showChatFiltersChanged(shown);
}

void MainState::setSection(Section section)
{
    if (assign(m_section, section))
        Q_EMIT sectionChanged(section);
}

void MainState::setChannelDestination(std::optional<ChannelDestination> destination)
{
    if (assign(m_channelDestination, std::move(destination)))
        Q_EMIT channelDestinationChanged();
}

void MainState::setOpenChannelID(std::optional<QString> id)
{
    if (assign(m_openChannelID, std::move(id)))
        Q_EMIT openChannelIDChanged();
}

void MainState::setShowChannelCatalog(bool shown)
{
    if (assign(m_showChannelCatalog, shown))
        Q_EMIT showChannelCatalogChanged(shown);
}

void MainState::setOpenChat(std::optional<ChatRoute> route)
{
    if (assign(m_openChat, std::move(route)))
        Q_EMIT openChatChanged();
}

void MainState::setPendingInfoChatId(std::optional<QString> id)
{
    if (assign(m_pendingInfoChatId, std::move(id)))
        Q_EMIT pendingInfoChatIdChanged();
}

void MainState::open(const ChatRoute& route)
{
    setSection(Section::chats);
    setOpenChannelID(std::nullopt);
    // Only the chat id is compared. m_openChat keeps the route it was opened with, so openChat()
    // does not show the new highlight; messageToShow alone carries it.
    if (m_openChat && m_openChat->chatId == route.chatId) {
        // The pane stays; the message it is asked to show reaches it without a new pane.
        if (route.highlightMessageId || route.highlightAt)
            Q_EMIT messageToShow(route);
        return;
    }
    setOpenChat(route);
}

void MainState::openChannel(const QString& id, std::optional<ChannelDestination> destination)
{
    setSection(Section::chats);
    setOpenChat(std::nullopt);
    // The destination goes in before the id, so a listener of openChannelIDChanged already finds
    // it. Without a destination the previous one is cleared.
    setChannelDestination(std::move(destination));
    setOpenChannelID(id);
}

void MainState::send(Request request)
{
    switch (request) {
    case Request::focusSearch:
    case Request::newChat:
    case Request::archive:
        // Done before the signal, so whoever hears the request finds the chats already current.
        setSection(Section::chats);
        break;
    case Request::searchInChat:
    case Request::closeChat:
    case Request::writeInChat:
        break;
    }
    Q_EMIT requested(request);
}

void MainState::step(int offset)
{
    const auto& rows = visibleChatOrder;
    if (rows.empty())
        return;
    const qsizetype last = qsizetype(rows.size()) - 1;
    std::optional<qsizetype> position;
    if (m_openChat) {
        const auto found = std::find(rows.begin(), rows.end(), m_openChat->chatId);
        if (found != rows.end())
            position = found - rows.begin();
    }
    // With three rows and the second open, an offset of 5 gives clamp(1 + 5, 0, 2) = 2, the last
    // row. With no position, 1 gives row 0 and -1 gives row 2; 0 is not positive, so it gives the
    // last row too.
    const qsizetype target = position ? std::clamp<qsizetype>(*position + offset, 0, last) : (offset > 0 ? 0 : last);
    // Taken before open(), which may lead a listener to write the order.
    const std::optional<ChatRoute> route =
        visibleChatRoute ? visibleChatRoute(rows[size_t(target)]) : std::optional<ChatRoute>();
    // An unset callback, or a chat it has no route for, leaves everything as it was.
    if (route)
        open(*route);
}

void MainState::reset()
{
    setOpenChannelID(std::nullopt);
    setOpenChat(std::nullopt);
    setSection(Section::chats);
    visibleChatOrder.clear();
}

void MainState::setSignedIn(bool signedIn)
{
    // The reset runs on each signed-out report, changed or not, but the signal needs a change. It
    // comes after the reset, so its listeners find the chat and channel closed.
    const bool changed = assign(m_signedIn, signedIn);
    if (!signedIn)
        reset();
    if (changed)
        Q_EMIT signedInChanged(signedIn);
}

QString rawValue(MainState::Section section)
{
    // fromRawValue() reads these same strings back. A new section needs a case here and in
    // title(), and an entry in allCases, without which it is never found.
    switch (section) {
    case MainState::Section::chats: return QStringLiteral("chats");
    case MainState::Section::calls: return QStringLiteral("calls");
    case MainState::Section::statuses: return QStringLiteral("statuses");
    case MainState::Section::feed: return QStringLiteral("feed");
    case MainState::Section::people: return QStringLiteral("people");
    case MainState::Section::families: return QStringLiteral("families");
    case MainState::Section::settings: return QStringLiteral("settings");
    }
    return {};
}

template <>
std::optional<MainState::Section> fromRawValue<MainState::Section>(QStringView raw)
{
    // Comparing with rawValue() keeps both directions in step. The match is exact and
    // case-sensitive: "feed" gives Section::feed, "Feed" gives nothing.
    for (const auto section : allCases<MainState::Section>)
        if (raw == rawValue(section))
            return section;
    return std::nullopt;
}

QString title(MainState::Section section)
{
    switch (section) {
    case MainState::Section::chats: return QStringLiteral("Чаты");
    case MainState::Section::calls: return QStringLiteral("Звонки");
    case MainState::Section::statuses: return QStringLiteral("Статусы");
    case MainState::Section::feed: return QStringLiteral("Лента");
    case MainState::Section::people: return QStringLiteral("Контакты");
    case MainState::Section::families: return QStringLiteral("Фамилии");
    case MainState::Section::settings: return QStringLiteral("Настройки");
    }
    return {};
}

} // namespace qelt
