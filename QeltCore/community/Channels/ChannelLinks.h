#pragma once
// Channel links: the service's web address "https://<host>/api/channels/link/<id>" and
// the application's own "vamo://channel/<id>", each with "post" and "comment" in the
// query; built for sharing and read back when a link is handed over or clicked.
// Identifiers are 1 to 100 ASCII letters, digits, "_" or "-", so one is always a single
// path segment. The web host is a build value (QELT_SHARE_HOST).

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct ChannelLinks {
    struct Destination {
        QString channelId;
        std::optional<QString> postId;
        std::optional<QString> commentId;
        friend bool operator==(const Destination&, const Destination&) = default;
    };

    static QString webHost();
    static bool validID(QStringView text);
    static std::optional<QUrl> shareURL(const QString& id);
    static std::optional<QUrl> contentURL(const QString& channelId, const QString& postId,
                                          const std::optional<QString>& commentId = std::nullopt);
    // The readers take the link's text: a parsed QUrl has already decoded escapes of plain
    // characters, and an escape in an identifier refuses the link.
    // The channel of a plain channel link (either form, no query).
    static std::optional<QString> channelID(const QString& address);
    // The channel, post and comment of a channel, post or comment link.
    static std::optional<Destination> destination(const QString& address);

    ChannelLinks() = delete;
};

} // namespace qelt
