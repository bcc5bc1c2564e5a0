/*
 * Turns the chat list, the badge and two flags into an ordered list of menu rows, and the badge
 * alone into a short label and an icon name. It keeps nothing between calls, so the result depends
 * on the arguments alone.
 */
#include "Shell/TrayMenu.h"

namespace qelt {

using Kind = TrayMenuItem::Kind;

namespace {

TrayMenuItem item(Kind kind, QString title = {}, QString chatId = {}, bool checked = false)
{
    return {kind, std::move(title), std::move(chatId), checked};
}

} // namespace

std::vector<TrayMenuItem> TrayMenu::items(const std::vector<ChatSummary>& chats, std::optional<qint64> badge,
                                          bool signedIn, bool doNotDisturb)
{
    std::vector<TrayMenuItem> items;
    // Signed out, the list and the badge are not looked at: the menu has just opening and
    // quitting.
    if (!signedIn) {
        items.push_back(item(Kind::open, QStringLiteral("Открыть VAMO")));
        items.push_back(item(Kind::separator));
        items.push_back(item(Kind::quit, QStringLiteral("Выйти из VAMO")));
        return items;
    }
    // A missing badge, zero and a negative number all read as nothing unread.
    const qint64 count = badge.value_or(0);
    items.push_back(item(Kind::text, count < 1 ? QStringLiteral("Новых сообщений нет")
                                               : QStringLiteral("Непрочитанных: ") + QString::number(count)));
    // Points into the caller's list, which outlives this call. The first maxChats matches are
    // taken in list order; chats with a systemKey or nothing unread use up no place.
    std::vector<const ChatSummary*> unread;
    for (const ChatSummary& chat : chats)
        if (!chat.systemKey && chat.unread >= 1 && int(unread.size()) < maxChats)
            unread.push_back(&chat);
    // The separator comes only with chats after it, so two never stand side by side.
    if (!unread.empty()) {
        items.push_back(item(Kind::separator));
        for (const ChatSummary* chat : unread)
            items.push_back(item(Kind::chat,
                             chat->title.value_or(QStringLiteral("Чат")) + QStringLiteral(" — ") +
                                 QString::number(chat->unread),
                             chat->id));
    }
    items.push_back(item(Kind::separator));
    items.push_back(item(Kind::open, QStringLiteral("Открыть VAMO")));
    items.push_back(item(Kind::doNotDisturb, QStringLiteral("Не беспокоить"), {}, doNotDisturb));
    items.push_back(item(Kind::separator));
    items.push_back(item(Kind::quit, QStringLiteral("Выйти из VAMO")));
    return items;
}

QString TrayMenu::label(std::optional<qint64> badge)
{
    const qint64 count = badge.value_or(0);
    if (count < 1)
        return {};
    // 999 is still written out; 1000 becomes "999+".
    return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

QString TrayMenu::iconName(std::optional<qint64> badge)
{
    return badge.value_or(0) < 1 ? QStringLiteral("mail-read") : QStringLiteral("mail-unread");
}

} // namespace qelt
