#include "CallScreen/CallScreenModel.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace qelt::CallUI::ScreenModel {

namespace {

// No separator lies between U+00A1 and U+167F (Latin to Ethiopic, Cyrillic among them), so
// most names are told from blanks without a look into the Unicode tables.
bool surelyNoSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u > 0x20 && u < 0x7f) || (u > 0xa0 && u < 0x1680);
}

// Read in place: trimming would copy the text for every tile at every level update.
bool isBlank(const std::optional<QString>& text)
{
    return !text ||
           std::all_of(text->cbegin(), text->cend(), [](QChar c) { return !surelyNoSpace(c) && c.isSpace(); });
}

// Ids are compared several times at every level update, so in line and without the
// ordering comparison that QString's == runs. Ids that differ mostly differ at an end (a
// counter's last digit, a random first one): the ends are looked at first.
inline bool sameId(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    if (x == y || n == 0)
        return true;
    if (x[0] != y[0] || x[n - 1] != y[n - 1])
        return false;
    return n <= 2 || std::equal(x + 1, x + n - 1, y + 1);
}

// Negative and not-a-number sizes draw as nothing.
double size(double value)
{
    return std::isnan(value) || value < 0 ? 0 : value;
}

} // namespace

QString Banner::key() const
{
    return std::holds_alternative<Trouble>(value) ? QStringLiteral("mine") : QStringLiteral("ok");
}

bool Banner::isAlarm() const
{
    return std::holds_alternative<Trouble>(value);
}

QString Banner::text() const
{
    if (const auto* trouble = std::get_if<Trouble>(&value))
        return bannerText(trouble->cause).value_or(QString());
    return QStringLiteral("Связь восстановлена");
}

std::optional<Banner> banner(bool held, std::optional<NetTroubleCause> cause, bool showRestored)
{
    if (held)
        return std::nullopt;
    if (cause && (*cause == NetTroubleCause::noNetwork || *cause == NetTroubleCause::switchingNetwork ||
                  *cause == NetTroubleCause::noServer))
        return Banner::trouble(*cause);
    if (showRestored)
        return Banner::restored();
    return std::nullopt;
}

QString holdBanner(bool mine, bool group)
{
    if (!mine)
        return QStringLiteral("Собеседник поставил разговор на удержание");
    return group ? QStringLiteral("Звонок на удержании — вас не слышат")
                 : QStringLiteral("Звонок на удержании — собеседник вас не слышит");
}

QString holdHint(bool mine)
{
    return mine ? QStringLiteral("Продолжить — кнопка «Продолжить» внизу")
                : QStringLiteral("Подождите, собеседник скоро вернётся");
}

QString Tile::letter() const
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A whole character, so a name starting outside the basic plane keeps its letter.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString Tile::speech() const
{
    QString text = name;
    if (pending)
        return text;
    if (speaking && !muted)
        text += QStringLiteral(", говорит");
    if (muted)
        text += QStringLiteral(", микрофон выключен");
    return text;
}

std::vector<Tile> tiles(bool localMuted, bool localSpeaking, bool cameraOff, const std::vector<Peer>& peers,
                        const std::vector<InvitedPeer>& invited, double localLevel,
                        const std::optional<QString>& myAvatarUrl)
{
    std::vector<Tile> out;
    out.reserve(1 + peers.size() + invited.size());
    static const QString me = QStringLiteral("Вы");
    static const QString nameless = QStringLiteral("Участник");
    static const std::optional<QString> noAvatar;
    // Made in place, from references: a tile moved into the list, or a name chosen into a
    // temporary, would be one more copy of its texts' handles.
    out.emplace_back(Tile::localId, me, true, localMuted, localSpeaking, cameraOff, std::nullopt,
                     isBlank(myAvatarUrl) ? noAvatar : myAvatarUrl, localSpeaking && !localMuted ? localLevel : 0);
    for (const Peer& peer : peers) {
        const bool live = peer.speaking && !peer.remoteHold;
        const QString& name = isBlank(peer.name) ? nameless : *peer.name;
        out.emplace_back(peer.id, name, false, peer.remoteMuted, live, peer.remoteCameraOff || peer.remoteHold,
                         std::nullopt, peer.avatarUrl, live && !peer.remoteMuted ? peer.level : 0);
    }
    // A room holds a handful of people: a scan beats a hash made at every level update.
    const auto present = out.size();
    for (const InvitedPeer& person : invited) {
        if (std::any_of(out.begin(), out.begin() + std::ptrdiff_t(present),
                        [&](const Tile& tile) { return sameId(tile.id, person.id); }))
            continue;
        out.emplace_back(person.id, person.name, false, false, false, true, person, person.avatarUrl, 0);
    }
    return out;
}

std::vector<Tile> shownTiles(std::vector<Tile> tiles, bool screenSharing)
{
    if (screenSharing) {
        for (auto& tile : tiles) {
            if (tile.isLocal())
                tile.mirror = false;
        }
    }
    return tiles;
}

std::optional<QString> validFocus(const std::optional<QString>& focusedId, const std::vector<Tile>& tiles)
{
    if (!focusedId)
        return std::nullopt;
    const bool found =
        std::any_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return sameId(t.id, *focusedId); });
    return found ? focusedId : std::nullopt;
}

std::optional<FocusLayout> focusLayout(const std::vector<Tile>& tiles, const std::optional<QString>& focusedId)
{
    if (tiles.size() < 2 || !focusedId)
        return std::nullopt;
    const auto focused =
        std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return sameId(t.id, *focusedId); });
    if (focused == tiles.end())
        return std::nullopt;
    FocusLayout layout;
    layout.focused = std::size_t(focused - tiles.begin());
    for (std::size_t i = 0; i < tiles.size() && layout.miniCount < layout.miniSlots.size(); ++i) {
        // By id: a person listed twice is never beside their own focused tile.
        if (!sameId(tiles[i].id, *focusedId))
            layout.miniSlots[layout.miniCount++] = i;
    }
    return layout;
}

int gridColumns(int tileCount)
{
    if (tileCount < 3)
        return 1;
    return tileCount <= 6 ? 2 : 3;
}

GridLayout gridLayout(int tileCount, double width, double height)
{
    GridLayout layout;
    layout.columns = gridColumns(tileCount);
    const int counted = std::max(tileCount, 1);
    layout.rows = (counted + layout.columns - 1) / layout.columns;
    layout.tileWidth = size((width - 2 * gridPadding - (layout.columns - 1) * gridSpacing) / layout.columns);
    const double fitted = (height - 2 * gridPadding - (layout.rows - 1) * gridSpacing) / layout.rows;
    const double floor = std::min(std::max(height - 2 * gridPadding, 0.0), minTileHeight);
    layout.tileHeight = size(std::isnan(fitted) ? fitted : std::max(fitted, floor));
    layout.scroll = layout.rows * layout.tileHeight + 2 * gridPadding + std::max(layout.rows - 1, 0) * gridSpacing >
                    height + 0.5;
    return layout;
}

MiniLayout miniLayout(int others, double stageHeight)
{
    if (others <= 0)
        return {};
    MiniLayout layout;
    layout.count = std::min(others, miniMax);
    layout.height = size(std::min((stageHeight - 12) / layout.count - 8, miniTileHeight));
    layout.width = layout.height * miniTileWidth / miniTileHeight;
    return layout;
}

QString rawValue(RouteKind kind)
{
    switch (kind) {
    case RouteKind::bluetooth: return QStringLiteral("bluetooth");
    case RouteKind::speaker: return QStringLiteral("speaker");
    case RouteKind::wired: return QStringLiteral("wired");
    case RouteKind::receiver: return QStringLiteral("receiver");
    }
    return QStringLiteral("receiver");
}

RouteKind routeKindFromType(QStringView type)
{
    const auto kind = fromRawValue<RouteKind>(type);
    return kind.value_or(RouteKind::receiver);
}

} // namespace qelt::CallUI::ScreenModel

namespace qelt {
template <>
std::optional<CallUI::ScreenModel::RouteKind> fromRawValue<CallUI::ScreenModel::RouteKind>(QStringView raw)
{
    return caseWithRawValue<CallUI::ScreenModel::RouteKind>(raw);
}
} // namespace qelt
