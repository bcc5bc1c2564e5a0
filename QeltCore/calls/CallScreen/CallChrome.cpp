#include "CallScreen/CallChrome.h"

#include "Api/APIError.h"
#include "Settings/UserDefaults.h"

#include <algorithm>
#include <set>

namespace qelt::CallUI::Chrome {

bool canHide(const Inputs& in)
{
    if (in.direct && !in.video)
        return false;
    return in.answered && !in.overlayOpen && !in.banner && !in.held && !in.waiting && !in.voiceOver;
}

bool headerHides(bool direct, bool video)
{
    return direct && video;
}

int HintCounter::shown() const
{
    return defaults ? int(defaults->integer(key)) : 0;
}

bool HintCounter::take() const
{
    const int count = shown();
    if (count <= 1 && defaults)
        defaults->set(key, count + 1);
    return count < hintTimes;
}

bool isDirectView(bool active, bool engineDirect, std::optional<bool> routeDirect, int peers, int invited)
{
    const bool direct = active ? engineDirect : routeDirect.value_or(false);
    return direct && peers + invited < 2;
}

DirectRoles directRoles(bool localVideo, bool swapped)
{
    return {localVideo && swapped, localVideo};
}

std::vector<Point> pipCorners(double width, double height, double bottomInset)
{
    const double right = width - (pipWidth + pipMargin);
    const double bottom = std::max(pipMargin, height - bottomInset - (pipHeight + pipMargin));
    return {{right, pipMargin}, {pipMargin, pipMargin}, {right, bottom}, {pipMargin, bottom}};
}

int nearestCorner(double x, double y, double width, double height, double bottomInset)
{
    const auto corners = pipCorners(width, height, bottomInset);
    int best = 0;
    double bestDistance = 0;
    for (int i = 0; i < int(corners.size()); ++i) {
        const double dx = corners[i].x - x;
        const double dy = corners[i].y - y;
        const double distance = dx * dx + dy * dy;
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

double directAvatarSize(double areaHeight, double width)
{
    return std::clamp(std::min(areaHeight * 0.55, width * 0.5), 64.0, directAvatar);
}

QString peerNoticeText(bool joined, std::optional<bool> female)
{
    if (!female)
        return joined ? QStringLiteral("Подключился(-ась)") : QStringLiteral("Вышел(-ла)");
    if (*female)
        return joined ? QStringLiteral("Подключилась") : QStringLiteral("Вышла");
    return joined ? QStringLiteral("Подключился") : QStringLiteral("Вышел");
}

std::vector<PeerChange> PeerPresence::update(bool active, const std::optional<QString>& roomId,
                                             const std::vector<Peer>& peers, bool direct, const QSet<QString>& present)
{
    if (!active) {
        room.reset();
        known.reset();
        expected.clear();
        return {};
    }
    std::map<QString, Peer> next;
    std::vector<QString> order;
    for (const Peer& peer : peers) {
        if (next.emplace(peer.id, peer).second)
            order.push_back(peer.id);
    }
    const bool sameRoom = room == roomId;
    auto earlier = std::move(known);
    room = roomId;
    known = next;
    if (!earlier || !sameRoom || direct) {
        expected.clear();
        for (const QString& id : present) {
            if (!next.contains(id))
                expected.insert(id);
        }
        return {};
    }

    std::vector<PeerChange> changes;
    for (const QString& id : order) {
        if (!earlier->contains(id) && !expected.erase(id))
            changes.push_back({next.at(id), true});
    }
    // The map walks its keys in ascending text order.
    for (const auto& [id, peer] : *earlier) {
        if (!next.contains(id))
            changes.push_back({peer, false});
    }
    return changes;
}

QString noticeName(const std::optional<QString>& name)
{
    const QString trimmed = name ? name->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("Участник") : trimmed;
}

double noticeClearance(double bottomInset, double stack)
{
    double clearance = bottomInset + noticeGap;
    if (stack > 0)
        clearance += stack + noticeGap;
    return clearance;
}

double noticeBottom(bool overCall, std::optional<double> clearance)
{
    if (!overCall)
        return noticePlainBottom;
    return clearance.value_or(callControlsFallback);
}

QString participants(int count)
{
    const int hundreds = ((count % 100) + 100) % 100;
    const int tens = hundreds % 10;
    QString word;
    if (hundreds >= 11 && hundreds <= 14)
        word = QStringLiteral("участников");
    else if (tens == 1)
        word = QStringLiteral("участник");
    else if (tens >= 2 && tens <= 4)
        word = QStringLiteral("участника");
    else
        word = QStringLiteral("участников");
    return QString::number(count) + u' ' + word;
}

QString groupStatus(const QString& base, bool error, bool talking, int peers)
{
    if (talking && !error)
        return participants(peers + 1) + QStringLiteral(" · ") + base;
    return base;
}

QString peerLinkLine(LinkGrade grade)
{
    QString word;
    switch (grade) {
    case LinkGrade::good:
        word = QStringLiteral("хорошая");
        break;
    case LinkGrade::weak:
        word = QStringLiteral("средняя");
        break;
    case LinkGrade::broken:
        word = QStringLiteral("плохая");
        break;
    case LinkGrade::unknown:
    case LinkGrade::ringing:
        word = QStringLiteral("пока измеряем");
        break;
    }
    return QStringLiteral("Связь с этим участником: ") + word;
}

QString chatFailed(const QString& message)
{
    return QStringLiteral("Не удалось открыть переписку: ") + message;
}

QString chatFailed(const std::exception& error)
{
    if (const auto* api = dynamic_cast<const APIError*>(&error))
        return chatFailed(api->userMessage());
    return chatFailed(QStringLiteral("Ошибка сети. Проверьте подключение."));
}

} // namespace qelt::CallUI::Chrome
