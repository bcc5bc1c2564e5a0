/*
 * Turns connection states and probe readings into a graded, worded report of a call's links.
 * build() grades the signalling path first, then makes one voice leg per participant through
 * voiceLeg(), and finally derives the nodes from those legs, so voice and nodes share the order of
 * the peers. signalFar(), overall() and spokenLabel() only read the finished report. Grades are
 * combined by severity() through worst(), not by their order in the enum.
 */
#include "CallPorts/CallLinkReport.h"

#include "Values/Trimming.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

const QString someone = QStringLiteral("Собеседник");

QString nameOf(const std::optional<QString>& name)
{
    // A missing name and one made only of white space both end as the placeholder.
    QString clean = trimmed(name.value_or(QString()));
    return clean.isEmpty() ? someone : clean;
}

// A character (grapheme) counts as white space when all its scalars are.
bool isWhiteSpace(QStringView grapheme)
{
    // Decoding to UCS-4 first keeps a surrogate pair together as one scalar.
    for (const char32_t scalar : grapheme.toUcs4()) {
        if (!isTrimmedWhiteSpace(scalar))
            return false;
    }
    // The loop finds nothing to object to in an empty grapheme, so without this test it would
    // count as white space.
    return !grapheme.isEmpty();
}

// Rounded half away from zero; none for a value that is not a number, and the integer
// range's end for one beyond it (converting those would be undefined).
std::optional<QString> roundedText(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // Slightly below 2^63 (about 9.223e18), so each value that reaches the cast below fits a
    // qint64.
    constexpr double limit = 9.2e18;
    if (rounded >= limit)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded <= -limit)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(qint64(rounded));
}

} // namespace

QString rawValue(VoicePath path)
{
    switch (path) {
    case VoicePath::unknown: return QStringLiteral("unknown");
    case VoicePath::direct: return QStringLiteral("direct");
    case VoicePath::relay: return QStringLiteral("relay");
    }
    // Reached only by a value outside the enum; with no default case, a compiler can warn when a
    // new enumerator is left out.
    return {};
}

template <>
std::optional<VoicePath> fromRawValue<VoicePath>(QStringView raw)
{
    return caseWithRawValue<VoicePath>(raw);
}

QString rawValue(LinkGrade grade)
{
    switch (grade) {
    case LinkGrade::unknown: return QStringLiteral("unknown");
    case LinkGrade::good: return QStringLiteral("good");
    case LinkGrade::ringing: return QStringLiteral("ringing");
    case LinkGrade::weak: return QStringLiteral("weak");
    case LinkGrade::broken: return QStringLiteral("broken");
    }
    return {};
}

template <>
std::optional<LinkGrade> fromRawValue<LinkGrade>(QStringView raw)
{
    return caseWithRawValue<LinkGrade>(raw);
}

// The enum declares `unknown` first, so comparing enumerators directly would rank it below `good`.
// A value outside the enum is treated as `unknown`.
int severity(LinkGrade grade)
{
    switch (grade) {
    case LinkGrade::good: return 0;
    case LinkGrade::ringing: return 1;
    case LinkGrade::unknown: return 2;
    case LinkGrade::weak: return 3;
    case LinkGrade::broken: return 4;
    }
    return 2;
}

quint32 argb(LinkGrade grade)
{
    // Packed as alpha, red, green and blue, one byte each; the leading FF makes every colour
    // opaque.
    switch (grade) {
    case LinkGrade::unknown: return 0xFF9A96AE;
    case LinkGrade::good: return 0xFF4CC38A;
    case LinkGrade::ringing: return 0xFFF5C518;
    case LinkGrade::weak: return 0xFFE9B44C;
    case LinkGrade::broken: return 0xFFE5534B;
    }
    return 0xFF9A96AE;
}

LinkGrade worst(LinkGrade a, LinkGrade b)
{
    return severity(b) > severity(a) ? b : a;
}

QString initialsOf(const std::optional<QString>& name)
{
    const QString text = trimmed(name.value_or(QString()));
    QString letters;
    int taken = 0;
    bool atWordStart = true;
    // Walks whole graphemes, so an emoji or a letter with a combining mark is never cut in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (taken < 2 && start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; the rest of the text is then the
        // last grapheme.
        if (end < 0)
            end = text.size();
        const QStringView grapheme = QStringView(text).mid(start, end - start);
        start = end;
        if (isWhiteSpace(grapheme)) {
            atWordStart = true;
            continue;
        }
        if (atWordStart) {
            // Only the first grapheme after white space is taken: "анна мария петрова" gives "АМ"
            // and the loop stops. Graphemes are counted in `taken` because upper-casing can
            // lengthen the text, as "ß" becomes "SS".
            letters += grapheme.toString().toUpper();
            ++taken;
            atWordStart = false;
        }
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

QString VoiceLeg::pathText() const
{
    switch (path) {
    case VoicePath::direct: return QStringLiteral("Голос идёт напрямую");
    case VoicePath::relay: return QStringLiteral("Голос идёт через промежуточный сервер");
    case VoicePath::unknown: return QStringLiteral("Путь голоса пока неизвестен");
    }
    return {};
}

QString VoiceLeg::numbers() const
{
    QStringList parts;
    // A delay that is not finite adds no part, just like a missing one.
    if (rttMs) {
        if (const auto text = roundedText(*rttMs))
            parts << QStringLiteral("Задержка ") + *text + QStringLiteral(" мс");
    }
    if (loss && std::isfinite(*loss)) {
        // Loss is a fraction: 0.004 reads as almost none, while 0.034 becomes 3.4 and is shown as
        // 3 %.
        if (*loss < 0.01)
            parts << QStringLiteral("Потерь почти нет");
        else if (const auto text = roundedText(*loss * 100))
            parts << QStringLiteral("Потери ") + *text + QStringLiteral(" %");
    }
    if (parts.isEmpty())
        return QStringLiteral("Чисел пока нет");
    return parts.join(QStringLiteral(" · "));
}

VoiceLeg CallLinkReport::voiceLeg(const PeerInput& peer, bool onHold)
{
    VoiceLeg leg;
    leg.name = nameOf(peer.name);
    // Must be set before the switch, which uses it to tell expected silence from a voice that
    // fails to arrive.
    leg.silent = onHold || peer.remoteMuted || peer.remoteHold;
    const auto set = [&leg](LinkGrade grade, const char* note) {
        leg.grade = grade;
        leg.note = QString::fromUtf8(note);
    };
    const std::optional<LinkProbe>& probe = peer.probe;
    // The order of the tests decides the verdict. When connected, a remote hold outranks any probe
    // finding, and missing sound outranks recovery and strain. A muted peer whose sound is not
    // arriving is `silent`, so it skips the broken verdict and is judged by the tests that follow.
    switch (peer.state) {
    case CallConnectionState::disconnected:
    case CallConnectionState::failed:
    case CallConnectionState::closed:
        set(LinkGrade::broken, "Голос до собеседника не проходит — восстанавливаем");
        break;
    case CallConnectionState::fresh:
    case CallConnectionState::connecting:
        set(LinkGrade::unknown, "Соединяемся — пока судить не по чему");
        break;
    case CallConnectionState::connected:
        if (peer.remoteHold)
            set(LinkGrade::good, "Соединение есть, собеседник поставил разговор на удержание");
        else if (!probe) {
            if (peer.remoteRecovering)
                set(LinkGrade::weak, "Собеседник восстанавливает свою связь");
            else
                set(LinkGrade::good, "Соединение установлено, качество ещё измеряем");
        } else if (probe->voiceArriving == false && !leg.silent)
            set(LinkGrade::broken, "Соединение есть, а звук от собеседника не приходит");
        else if (peer.remoteRecovering)
            set(LinkGrade::weak, "Собеседник восстанавливает свою связь");
        else if (probe->strained)
            set(LinkGrade::weak, probe->loss && *probe->loss > 0.05
                                     ? "Часть звука теряется по дороге — голос может прерываться"
                                     : "Звук идёт долго — собеседник отвечает с задержкой");
        else if (!probe->loss && !probe->rttMs)
            set(LinkGrade::good, "Соединение установлено, качество ещё измеряем");
        else
            set(LinkGrade::good, peer.remoteMuted ? "Соединение хорошее, микрофон собеседника выключен" : "Голос идёт ровно");
        break;
    }
    // The readings are copied whatever the grade, so even a broken leg can show its path and
    // numbers.
    if (probe) {
        leg.path = probe->path;
        leg.loss = probe->loss;
        leg.rttMs = probe->rttMs;
    }
    return leg;
}

CallLinkReport CallLinkReport::build(NetTroubleCause cause, bool serverAcked, std::optional<NetKind> net, bool onHold,
                                     bool poorLink, const std::vector<PeerInput>& peers)
{
    CallLinkReport report;
    // The cause is tested before the acknowledgement: without a network or server the near link is
    // broken even if the call was acknowledged earlier. Other causes leave the choice to
    // `serverAcked`.
    if (cause == NetTroubleCause::noNetwork) {
        report.signalNear = LinkGrade::broken;
        // The desktop edition's wording: the device is a computer.
        report.signalNote = QStringLiteral("На компьютере нет сети — позвонить и согласовать не получится");
    } else if (cause == NetTroubleCause::noServer) {
        report.signalNear = LinkGrade::broken;
        report.signalNote = QStringLiteral("Нет связи с нашим сервером — восстанавливаем");
    } else if (serverAcked) {
        report.signalNear = LinkGrade::good;
        report.signalNote = peers.empty() ? QStringLiteral("Вызов принят сервером, ждём собеседника")
                                          : QStringLiteral("Вызов и согласование проходят");
    } else {
        report.signalNear = LinkGrade::unknown;
        report.signalNote = QStringLiteral("Отправляем вызов — сервер пока не ответил");
    }
    report.selfGrade = cause == NetTroubleCause::noNetwork ? LinkGrade::broken : LinkGrade::good;
    report.serverGrade = serverAcked ? LinkGrade::good : LinkGrade::unknown;

    report.voice.reserve(peers.size());
    for (const PeerInput& peer : peers)
        report.voice.push_back(voiceLeg(peer, onHold));

    if (peers.empty())
        report.peerLabel = someone;
    else if (peers.size() == 1)
        report.peerLabel = nameOf(peers.front().name);
    else
        report.peerLabel = QStringLiteral("Собеседники (") + QString::number(peers.size()) + u')';

    // Indexes `voice` by peer, so all legs must already be there, in the same order.
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const PeerInput& peer = peers[i];
        // A participant's lost server link breaks both its line and its dot, whatever the
        // acknowledgement says. The voice leg keeps its own grade, so overall() is not lowered by
        // it.
        const LinkGrade line = peer.serverLost ? LinkGrade::broken : serverAcked ? LinkGrade::good : LinkGrade::unknown;
        report.nodes.push_back(PeerNode{initialsOf(peer.name), report.voice[i].name,
                                        peer.serverLost ? LinkGrade::broken : report.voice[i].grade, line});
    }
    // With nobody there yet a placeholder node stands in, so a built report has at least one node;
    // its line rings once the server has acknowledged the call.
    if (peers.empty())
        report.nodes.push_back(
            PeerNode{QStringLiteral("?"), someone, LinkGrade::unknown, serverAcked ? LinkGrade::ringing : LinkGrade::unknown});

    // all_of is true for an empty list, so a call without voice legs has to be excluded first.
    report.serverIdle = !report.voice.empty()
        && std::all_of(report.voice.begin(), report.voice.end(), [](const VoiceLeg& leg) { return leg.path == VoicePath::direct; });
    report.net = net;
    report.narrowChannel = poorLink;
    return report;
}

LinkGrade CallLinkReport::signalFar() const
{
    if (nodes.empty())
        return LinkGrade::unknown;
    // `good` has the lowest severity, so starting from it never hides a node's grade.
    LinkGrade grade = LinkGrade::good;
    for (const PeerNode& node : nodes)
        grade = worst(grade, node.line);
    return grade;
}

LinkGrade CallLinkReport::overall() const
{
    // Once there are voice legs they alone decide, and signalling trouble does not count. A narrow
    // channel lowers only `good` to `weak`; for one `unknown` leg the result stays `unknown`.
    if (!voice.empty()) {
        LinkGrade grade = LinkGrade::good;
        for (const VoiceLeg& leg : voice)
            grade = worst(grade, leg.grade);
        if (grade == LinkGrade::good && narrowChannel)
            return LinkGrade::weak;
        return grade;
    }
    // Healthy signalling alone, with neither voice nor nodes, is no proof of a good call and gives
    // `unknown`.
    if (nodes.empty())
        return signalNear == LinkGrade::good || signalNear == LinkGrade::ringing ? LinkGrade::unknown : signalNear;
    // For example, an acknowledged call with no peers has a `good` near side and a `ringing`
    // placeholder line, so the result is `ringing`.
    return worst(signalNear, signalFar());
}

QString CallLinkReport::spokenLabel() const
{
    QString label = QStringLiteral("Связь. ") + signalNote;
    // Names only participants whose dot is weak or broken; `unknown` and `ringing` dots go
    // unmentioned.
    for (const PeerNode& node : nodes) {
        if (node.dot == LinkGrade::weak || node.dot == LinkGrade::broken)
            label += QStringLiteral(". ") + node.name + QStringLiteral(": связь нарушена");
    }
    return label;
}

} // namespace qelt
