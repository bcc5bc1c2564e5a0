#pragma once
// Rules of the call screen's chrome that no view owns: when the controls may hide,
// the one-to-one layout, the join and leave notices and the fixed texts.

#include "CallPorts/CallLinkReport.h"
#include "CallPorts/CallUI.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qelt {
class UserDefaults;
}

namespace qelt::CallUI::Chrome {

inline constexpr double hideAfter = 4.0;
inline constexpr double animation = 0.3;
inline constexpr int hintTimes = 2;
inline const QString hintText = QStringLiteral("Коснитесь экрана — кнопки");
inline constexpr double pipWidth = 96;
inline constexpr double pipHeight = 136;
inline constexpr double pipMargin = 12;
inline constexpr double directAvatar = 164;
inline constexpr double noticeVisibleFor = 3.0;
inline constexpr double leaveGrace = 4.0;
inline constexpr double noticeGap = 8;
inline constexpr double noticePlainBottom = 24;
inline constexpr double callControlsFallback = 258;

inline const QString minimizeLabel = QStringLiteral("Свернуть звонок");
inline const QString addLabel = QStringLiteral("Добавить участника");
inline const QString peopleLabel = QStringLiteral("Участники — позвать ещё");
inline const QString messageLabel = QStringLiteral("Открыть переписку, звонок продолжится");
inline const QString stripOpenHint = QStringLiteral("показать подробности о связи");
inline const QString peerMutedLine = QStringLiteral("Микрофон собеседника выключен");
inline const QString sheetWrite = QStringLiteral("Написать");
inline const QString sheetFullscreen = QStringLiteral("Во весь экран");
inline const QString sheetProfile = QStringLiteral("Профиль");
inline const QString sheetClose = QStringLiteral("Закрыть");
inline const QString tileActionsHint = QStringLiteral("действия с участником");
inline const QString tileFocusAction = sheetFullscreen;
inline const QString tileUnfocusAction = QStringLiteral("Показать всех");
inline const QString pipSwapAction = QStringLiteral("Поменять местами");
inline const QString pipLocalLabel = QStringLiteral("Ваша камера");

struct Inputs {
    bool direct = false;
    bool video = false;
    bool answered = false;
    bool overlayOpen = false;
    bool banner = false;
    bool held = false;
    bool waiting = false;
    bool voiceOver = false;
    friend bool operator==(const Inputs&, const Inputs&) = default;
};

bool canHide(const Inputs& inputs);
bool headerHides(bool direct, bool video);

// Counts in the device's settings how often the hint was shown.
struct HintCounter {
    static inline const QString key = QStringLiteral("call.chromeHintShown");
    UserDefaults* defaults = nullptr;

    int shown() const;
    // Whether to show the hint now; counts the showing.
    bool take() const;
};

bool isDirectView(bool active, bool engineDirect, std::optional<bool> routeDirect, int peers, int invited);

struct DirectRoles {
    bool mainIsLocal = false;
    bool hasPip = false;
    friend bool operator==(const DirectRoles&, const DirectRoles&) = default;
};
DirectRoles directRoles(bool localVideo, bool swapped);

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
// Top right, top left, bottom right, bottom left.
std::vector<Point> pipCorners(double width, double height, double bottomInset);
int nearestCorner(double x, double y, double width, double height, double bottomInset);

double directAvatarSize(double areaHeight, double width);

QString peerNoticeText(bool joined, std::optional<bool> female);

struct PeerNotice {
    qint64 id = 0;
    QString userId;
    QString name;
    std::optional<QString> avatarUrl;
    bool joined = false;
    std::optional<bool> female;

    QString text() const { return peerNoticeText(joined, female); }
    friend bool operator==(const PeerNotice&, const PeerNotice&) = default;
};

struct PeerChange {
    Peer peer;
    bool joined = false;
    friend bool operator==(const PeerChange&, const PeerChange&) = default;
};

// The last participant set of one call screen; the first set of a call, of a new
// room or of a one-to-one call is only a baseline.
struct PeerPresence {
    std::optional<QString> room;
    std::optional<std::map<QString, Peer>> known;
    // Named as present when the call was let in but not linked yet at the baseline: their
    // first arrival is no news.
    std::set<QString> expected;

    // `present`: who the server named as already in the room (read at the baseline only).
    std::vector<PeerChange> update(bool active, const std::optional<QString>& roomId, const std::vector<Peer>& peers,
                                   bool direct, const QSet<QString>& present = {});
    friend bool operator==(const PeerPresence&, const PeerPresence&) = default;
};

QString noticeName(const std::optional<QString>& name);
double noticeClearance(double bottomInset, double stack);
double noticeBottom(bool overCall, std::optional<double> clearance);

QString participants(int count);
QString groupStatus(const QString& base, bool error, bool talking, int peers);
QString peerLinkLine(LinkGrade grade);

QString chatFailed(const QString& message);
QString chatFailed(const std::exception& error);

} // namespace qelt::CallUI::Chrome
