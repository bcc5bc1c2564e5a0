#pragma once
// How the state of a call becomes the call screen: the top banner, one tile per
// person, the focused tile and the grid and mini layouts. Beside `CallUI::CallScreen`,
// the controls' texts, which is a struct and cannot be reopened here.

#include "CallModel/CallServerEvent.h"
#include "CallModel/CallValues.h"
#include "CallPorts/CallUI.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qelt::CallUI::ScreenModel {

inline constexpr double restoredVisibleFor = 3.0;
inline constexpr int miniMax = 4;
inline constexpr double gridPadding = 8;
inline constexpr double gridSpacing = 8;
inline constexpr double minTileHeight = 110;
inline constexpr double bigTileHeight = 170;
inline constexpr double miniTileWidth = 104;
inline constexpr double miniTileHeight = 148;

struct Banner {
    struct Trouble {
        NetTroubleCause cause = NetTroubleCause::unknown;
        friend bool operator==(const Trouble&, const Trouble&) = default;
    };
    struct Restored {
        friend bool operator==(const Restored&, const Restored&) = default;
    };
    std::variant<Trouble, Restored> value;

    static Banner trouble(NetTroubleCause cause) { return {Trouble{cause}}; }
    static Banner restored() { return {Restored{}}; }

    QString key() const;
    bool isAlarm() const;
    QString text() const;
    friend bool operator==(const Banner&, const Banner&) = default;
};

std::optional<Banner> banner(bool held, std::optional<NetTroubleCause> cause, bool showRestored);
QString holdBanner(bool mine, bool group);
QString holdHint(bool mine);

struct Tile {
    static inline const QString localId = QStringLiteral("local");

    QString id;
    QString name;
    bool mirror = false;
    bool muted = false;
    bool speaking = false;
    bool videoOff = false;
    std::optional<InvitedPeer> pending;
    std::optional<QString> avatarUrl;
    double level = 0;

    bool isLocal() const { return id == localId; }
    bool pendingActive() const { return pending && !pending->declined && !pending->noAnswer; }
    bool hasSheet() const { return !isLocal() && !pending; }
    QString letter() const;
    QString speech() const;
    friend bool operator==(const Tile&, const Tile&) = default;
};

std::vector<Tile> tiles(bool localMuted, bool localSpeaking, bool cameraOff, const std::vector<Peer>& peers,
                        const std::vector<InvitedPeer>& invited, double localLevel,
                        const std::optional<QString>& myAvatarUrl);

// The tiles as the screen shows them: the own tile never mirrored while the own screen is shared.
std::vector<Tile> shownTiles(std::vector<Tile> tiles, bool screenSharing);

std::optional<QString> validFocus(const std::optional<QString>& focusedId, const std::vector<Tile>& tiles);

// Where the focused tile and the strip's tiles (at most four, in list order) stand in the
// tile list the layout was made from: it points into that list rather than copying tiles
// at every level update, so it is read against that same list.
struct FocusLayout {
    std::size_t focused = 0;
    std::array<std::size_t, miniMax> miniSlots{};
    std::size_t miniCount = 0;

    std::span<const std::size_t> minis() const { return {miniSlots.data(), miniCount}; }
    friend bool operator==(const FocusLayout&, const FocusLayout&) = default;
};
std::optional<FocusLayout> focusLayout(const std::vector<Tile>& tiles, const std::optional<QString>& focusedId);

struct GridLayout {
    int columns = 1;
    int rows = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    bool scroll = false;
    friend bool operator==(const GridLayout&, const GridLayout&) = default;
};
int gridColumns(int tileCount);
GridLayout gridLayout(int tileCount, double width, double height);

struct MiniLayout {
    int count = 0;
    double width = 0;
    double height = 0;
    double bannerInset() const { return count > 0 ? width + 20 : 12; }
    friend bool operator==(const MiniLayout&, const MiniLayout&) = default;
};
MiniLayout miniLayout(int others, double stageHeight);

enum class RouteKind { bluetooth, speaker, wired, receiver };
QString rawValue(RouteKind kind);
// Any device type other than the first three is the receiver.
RouteKind routeKindFromType(QStringView type);

} // namespace qelt::CallUI::ScreenModel

namespace qelt {
template <>
inline constexpr std::array<CallUI::ScreenModel::RouteKind, 4> allCases<CallUI::ScreenModel::RouteKind>{
    CallUI::ScreenModel::RouteKind::bluetooth, CallUI::ScreenModel::RouteKind::speaker,
    CallUI::ScreenModel::RouteKind::wired, CallUI::ScreenModel::RouteKind::receiver};
template <>
std::optional<CallUI::ScreenModel::RouteKind> fromRawValue<CallUI::ScreenModel::RouteKind>(QStringView raw);
} // namespace qelt
