#pragma once
// The tray menu: the unread count, up to eight chats with unread messages, opening
// the window, do-not-disturb and quitting. A pure model, so that it is tested without
// a tray host; TrayIcon shows it where the desktop has one.

#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct TrayMenuItem {
    enum class Kind { text, separator, chat, open, doNotDisturb, quit };
    Kind kind = Kind::text;
    QString title;
    QString chatId;
    bool checked = false;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

namespace TrayMenu {
inline constexpr int maxChats = 8;

std::vector<TrayMenuItem> items(const std::vector<ChatSummary>& chats, std::optional<qint64> badge, bool signedIn,
                                bool doNotDisturb);
// The count beside the icon: nothing below 1, "999+" from 1000.
QString label(std::optional<qint64> badge);
// The desktop theme's icon: read mail with nothing unread, unread mail from 1.
QString iconName(std::optional<qint64> badge);
} // namespace TrayMenu

} // namespace qelt
