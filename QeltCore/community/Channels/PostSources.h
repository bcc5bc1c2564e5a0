#pragma once
// What a post's text view takes off the text before showing it: the source lines
// ("Источник: <link>", or a bare outside link as the last line), kept as addresses for
// chips, and the links to the service's own pages, each shown once as a card with a
// button; and the colours the source chips are drawn in.

#include "Appearance/RGBAColor.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace qelt {

struct VamoLinkCards {
    struct Card {
        QUrl url;
        std::optional<QString> channelID;
        QString title;
        QString subtitle() const;
        QString buttonTitle() const;
        QString symbol() const;
        friend bool operator==(const Card&, const Card&) = default;
    };
    QString body;
    std::vector<Card> cards;

    explicit VamoLinkCards(const QString& text);
    // The address as a link to the service's own web host (https, no user, password or
    // port), or none.
    static std::optional<QUrl> internalURL(const QString& address);
};

struct PostSources {
    QString body;
    QStringList urls;

    explicit PostSources(const QString& text);
    // An http or https address with a host, no user information, and a bracketed host
    // only when it is a valid IPv6 address.
    static bool isSourceAddress(const QString& address);
};

namespace PostSourcePresentation {
struct Colors {
    RGBAColor foreground;
    RGBAColor overlay;
    RGBAColor effectiveBackground;
    friend bool operator==(const Colors&, const Colors&) = default;
};
Colors colors(const RGBAColor& text, const RGBAColor& background);
} // namespace PostSourcePresentation

} // namespace qelt
