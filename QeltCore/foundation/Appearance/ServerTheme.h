#pragma once
// The server's colour themes as they arrive: one theme, a whole list decoded
// tolerantly (an element without a string id is skipped, any other bad member takes
// its default), the family a theme belongs to, and the realtime theme events.

#include "Appearance/Palette.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

namespace qelt {

struct ServerTheme {
    // The id sent to /themes/apply/ to follow the server's default theme.
    static inline const QString applyDefaultId = QStringLiteral("default");

    QString id;
    QString name;
    bool isDefault = false;
    bool isPreset = false;
    PaletteJSON paletteJSON;
    std::optional<QString> createdById;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Family keys of the preset themes by name, for palettes that name none.
    static const QHash<QString, QString>& familyByName();

    // Throws DecodingError when the element is no object or has no string "id".
    static ServerTheme fromJSON(const JSONValue& json);
    // The themes of a list, in order, skipping elements that are no theme; throws
    // DecodingError when the value is no array.
    static QList<ServerTheme> decodeList(const JSONValue& json);
    // The same from bytes; also throws JSONParseError on malformed JSON.
    static QList<ServerTheme> decodeList(const QByteArray& data);

    // The palette's family trimmed, else the family of the name in the table.
    std::optional<QString> family() const;
    // The palette with the theme's id, name and family.
    Palette palette() const;
    // Exactly when the palette's mode is "dark".
    bool isDark() const { return paletteJSON.mode == QLatin1String("dark"); }
    // The palette's id is the palette's, else the name is the palette's name.
    bool isCurrent(const Palette& palette) const;

    friend bool operator==(const ServerTheme&, const ServerTheme&) = default;
};

// The family of a palette's family text (trimmed; blank counts as none) or, without
// one, of a name in the table of preset names (exact; no name, no family).
std::optional<QString> themeFamily(const std::optional<QString>& paletteFamily, const std::optional<QString>& name);

struct ThemeEventPayload {
    std::optional<QString> id;         // the id as lenient text
    std::optional<QString> idIfString; // the id only when the data gave a string
    std::optional<QString> name;
    // The "palette" member, else (when it is missing or null) the payload itself; none
    // when the member is no object.
    std::optional<PaletteJSON> paletteJSON;

    // Throws DecodingError when the data is no object.
    static ThemeEventPayload fromJSON(const JSONValue& json);
    // The palette with the payload's id, name and family; none without a palette, or
    // when the palette names no readable primary colour (a rename carries no colours,
    // and the default colours it would read as are not the theme's).
    std::optional<Palette> palette() const;
    std::optional<QString> family() const
    {
        return themeFamily(paletteJSON ? paletteJSON->family : std::nullopt, name);
    }

    friend bool operator==(const ThemeEventPayload&, const ThemeEventPayload&) = default;
};

struct ThemeEvent {
    struct DefaultChanged {
        std::optional<ThemeEventPayload> payload;
        friend bool operator==(const DefaultChanged&, const DefaultChanged&) = default;
    };
    struct Updated {
        std::optional<ThemeEventPayload> payload;
        friend bool operator==(const Updated&, const Updated&) = default;
    };
    struct Created {
        std::optional<ThemeEventPayload> payload;
        friend bool operator==(const Created&, const Created&) = default;
    };
    struct Deleted {
        std::optional<QString> id;
        friend bool operator==(const Deleted&, const Deleted&) = default;
    };
    using Value = std::variant<DefaultChanged, Updated, Created, Deleted>;

    static inline const QStringList names = {QStringLiteral("theme:default"), QStringLiteral("theme:updated"),
                                             QStringLiteral("theme:created"), QStringLiteral("theme:deleted")};

    Value value;

    // The event of a name (exact) and its data; none for any other name. Data that is
    // missing or does not read gives the event without payload or id.
    static std::optional<ThemeEvent> fromNameAndData(QStringView name, const std::optional<JSONValue>& data);

    friend bool operator==(const ThemeEvent&, const ThemeEvent&) = default;
};

} // namespace qelt
