/*
 * Checks the model behind the diagram of a call's connection: from the state and measurements of
 * each peer to grades, notes, initials and spoken text. voiceLeg judges one peer, and build
 * combines the peers with the network cause, the server's answer and the channel into a report,
 * from which overall, signalFar and spokenLabel are derived. The last tests cover the figures
 * shown to the user, with rounding and values that do not fit an integer.
 */
#include "CallPorts/CallLinkReport.h"
#include "CallPorts/LinkDiagramTexts.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

namespace {

using CS = CallConnectionState;
using Input = CallLinkReport::PeerInput;

// The expected texts are UTF-8 literals, many of them Cyrillic, so they are decoded explicitly.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(CallLinkReportTests, GradesRankAndColour)
{
    // Severity rises from ringing through unknown to weak, so a leg that cannot be judged outranks
    // one that still rings.
    EXPECT_EQ(worst(LinkGrade::unknown, LinkGrade::ringing), LinkGrade::unknown);
    EXPECT_EQ(worst(LinkGrade::weak, LinkGrade::unknown), LinkGrade::weak);
    EXPECT_EQ(worst(LinkGrade::good, LinkGrade::good), LinkGrade::good);
    EXPECT_EQ(worst(LinkGrade::good, LinkGrade::broken), LinkGrade::broken);
    EXPECT_EQ(argb(LinkGrade::broken), 0xFFE5534Bu);
    EXPECT_EQ(fromRawValue<LinkGrade>(u"weak"), LinkGrade::weak);
    EXPECT_EQ(fromRawValue<LinkGrade>(u"Weak"), std::nullopt);
}

TEST(CallLinkReportTests, VoiceLegRules)
{
    const LinkProbe plain{0.01, 40, VoicePath::direct, true, false};
    // High loss with no sound arriving. The same probe is reused below to show when silence is a
    // fault and when it is expected.
    const LinkProbe silentLoss{0.2, std::nullopt, VoicePath::relay, false, false};
    // Rows settle which rule wins. A failed connection beats hold, hold beats the peer's recovery,
    // and recovery beats the probe whether it is missing or good. A loss of 0.05 with a 300 ms
    // delay is noted as delay, while 0.06 with the same delay is noted as loss, so loss is judged
    // first and 0.05 is still within bounds.
    const struct {
        Input input;
        // Hold on this side. With it the silent probe grades good, not broken, because no sound is
        // expected.
        bool onHold;
        LinkGrade grade;
        const char* note;
        // Marks an expected silence: hold on either side or the peer's microphone being off. It
        // stays false in the row where sound should arrive and does not, and true for a held peer
        // whose connection failed.
        bool silent;
    } cases[] = {
        {{t("Анна"), CS::failed, false, true, false, false, plain}, false, LinkGrade::broken,
         "Голос до собеседника не проходит — восстанавливаем", true},
        {{{}, CS::connecting, false, false, false, false, {}}, false, LinkGrade::unknown, "Соединяемся — пока судить не по чему", false},
        {{{}, CS::connected, false, true, true, false, {}}, false, LinkGrade::good,
         "Соединение есть, собеседник поставил разговор на удержание", true},
        {{{}, CS::connected, false, false, true, false, {}}, false, LinkGrade::weak, "Собеседник восстанавливает свою связь", false},
        {{{}, CS::connected, false, false, false, false, {}}, false, LinkGrade::good,
         "Соединение установлено, качество ещё измеряем", false},
        {{{}, CS::connected, false, false, false, false, silentLoss}, false, LinkGrade::broken,
         "Соединение есть, а звук от собеседника не приходит", false},
        {{{}, CS::connected, true, false, false, false, silentLoss}, false, LinkGrade::good,
         "Соединение хорошее, микрофон собеседника выключен", true},
        {{{}, CS::connected, false, false, false, false, silentLoss}, true, LinkGrade::good, "Голос идёт ровно", true},
        {{{}, CS::connected, false, false, true, false, plain}, false, LinkGrade::weak, "Собеседник восстанавливает свою связь", false},
        {{{}, CS::connected, false, false, false, false, LinkProbe{0.05, 300, VoicePath::relay, true, true}}, false,
         LinkGrade::weak, "Звук идёт долго — собеседник отвечает с задержкой", false},
        {{{}, CS::connected, false, false, false, false, LinkProbe{0.06, 300, VoicePath::relay, true, true}}, false,
         LinkGrade::weak, "Часть звука теряется по дороге — голос может прерываться", false},
        {{{}, CS::connected, false, false, false, false, LinkProbe{{}, {}, VoicePath::direct, {}, false}}, false,
         LinkGrade::good, "Соединение установлено, качество ещё измеряем", false},
        {{{}, CS::connected, false, false, false, false, plain}, false, LinkGrade::good, "Голос идёт ровно", false},
    };
    for (const auto& c : cases) {
        const VoiceLeg leg = CallLinkReport::voiceLeg(c.input, c.onHold);
        EXPECT_EQ(leg.grade, c.grade) << c.note;
        EXPECT_EQ(leg.note, t(c.note));
        EXPECT_EQ(leg.silent, c.silent) << c.note;
        // The short form has to agree with the full leg, or the grade would depend on which of the
        // two a caller uses.
        EXPECT_EQ(CallLinkReport::peerGrade(c.input, c.onHold), c.grade);
        // Without a probe the path is unknown, whatever the connection state.
        EXPECT_EQ(leg.path, c.input.probe ? c.input.probe->path : VoicePath::unknown);
    }
    // A name of nothing but whitespace counts as absent and gets the general word; other names are
    // trimmed.
    EXPECT_EQ(CallLinkReport::voiceLeg({t("  \t "), CS::fresh, false, false, false, false, {}}, false).name, t("Собеседник"));
    EXPECT_EQ(CallLinkReport::voiceLeg({t(" Анна "), CS::fresh, false, false, false, false, {}}, false).name, t("Анна"));
}

TEST(CallLinkReportTests, BuildWithoutParticipants)
{
    const CallLinkReport report = CallLinkReport::build(NetTroubleCause::media, true, NetKind::wifi, false, false, {});
    EXPECT_EQ(report.peerLabel, t("Собеседник"));
    // With nobody in the call there is still one placeholder node to draw, while voice stays
    // empty.
    ASSERT_EQ(report.nodes.size(), 1u);
    EXPECT_EQ(report.nodes[0], (PeerNode{t("?"), t("Собеседник"), LinkGrade::unknown, LinkGrade::ringing}));
    EXPECT_TRUE(report.voice.empty());
    EXPECT_FALSE(report.serverIdle);
    EXPECT_EQ(report.signalNote, t("Вызов принят сервером, ждём собеседника"));
    EXPECT_EQ(report.overall(), LinkGrade::ringing);
    EXPECT_EQ(report.signalFar(), LinkGrade::ringing);
    EXPECT_EQ(report.spokenLabel(), t("Связь. Вызов принят сервером, ждём собеседника"));

    const CallLinkReport offline = CallLinkReport::build(NetTroubleCause::noNetwork, false, NetKind::none, false, false, {});
    EXPECT_EQ(offline.signalNear, LinkGrade::broken);
    EXPECT_EQ(offline.signalNote, t("На компьютере нет сети — позвонить и согласовать не получится"));
    EXPECT_EQ(offline.selfGrade, LinkGrade::broken);
    // With no network here nothing can be said about the server, so it is unknown and not broken.
    EXPECT_EQ(offline.serverGrade, LinkGrade::unknown);
    EXPECT_EQ(CallLinkReport::build(NetTroubleCause::unknown, false, {}, false, false, {}).signalNote,
              t("Отправляем вызов — сервер пока не ответил"));

    CallLinkReport bare;
    bare.signalNear = LinkGrade::good;
    // A good near side alone does not make the call good: with no peers the far side is unknown,
    // and that decides.
    EXPECT_EQ(bare.overall(), LinkGrade::unknown);
    EXPECT_EQ(bare.signalFar(), LinkGrade::unknown);
}

TEST(CallLinkReportTests, BuildWithParticipants)
{
    const LinkProbe direct{0.0, 20, VoicePath::direct, true, false};
    // Boря's entry differs only in its sixth value. It breaks his node further down, though his
    // state and probe are as good as the others'.
    const std::vector<Input> peers{{t("анна петрова"), CS::connected, false, false, false, false, direct},
                                   {t("Боря"), CS::connected, false, false, false, true, direct},
                                   {{}, CS::connected, false, false, false, false, direct}};
    const CallLinkReport report = CallLinkReport::build(NetTroubleCause::noServer, true, NetKind::mobile, false, true, peers);
    EXPECT_EQ(report.peerLabel, t("Собеседники (3)"));
    EXPECT_EQ(report.signalNote, t("Нет связи с нашим сервером — восстанавливаем"));
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(report.nodes.size(), 3u);
    EXPECT_EQ(report.nodes[0], (PeerNode{t("АП"), t("анна петрова"), LinkGrade::good, LinkGrade::good}));
    EXPECT_EQ(report.nodes[1], (PeerNode{t("Б"), t("Боря"), LinkGrade::broken, LinkGrade::broken}));
    EXPECT_EQ(report.nodes[2], (PeerNode{t("?"), t("Собеседник"), LinkGrade::good, LinkGrade::good}));
    EXPECT_TRUE(report.serverIdle);
    EXPECT_TRUE(report.narrowChannel);
    // Neither the broken node nor the broken far signal lowers this grade; it reflects the voice
    // legs and the channel.
    EXPECT_EQ(report.overall(), LinkGrade::weak); // every leg good, but the channel is narrow
    EXPECT_EQ(report.signalFar(), LinkGrade::broken);
    // Only the peer in trouble is named after the note; the two good ones are left out.
    EXPECT_EQ(report.spokenLabel(), t("Связь. Нет связи с нашим сервером — восстанавливаем. Боря: связь нарушена"));
    // A single peer is labelled by name, and the count appears for several.
    EXPECT_EQ(CallLinkReport::build(NetTroubleCause::media, true, {}, false, false, {peers[0]}).peerLabel, t("анна петрова"));
}

TEST(CallLinkReportTests, InitialsAndTexts)
{
    // Takes the first character of the first two words, in upper case, so a third word is ignored.
    // A character is what the reader sees: a letter with its combining accent or a joined emoji
    // stays whole. Upper case may lengthen it, as "ßa b" gives SS and B. Ideographic and no-break
    // spaces separate words too.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {t("  анна мария петрова  "), "АМ"}, {std::nullopt, "?"}, {t(" \u3000 "), "?"}, {t("Вера"), "В"},
        {t("straße"), "S"}, {t("ßa b"), "SSB"}, {t("e\u0301va bob"), "E\u0301B"}, {t("👩‍👩‍👧 семья"), "👩‍👩‍👧С"},
        {t("a\u00a0b"), "AB"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(initialsOf(name), t(expected)) << expected;

    VoiceLeg relayed;
    relayed.path = VoicePath::relay;
    EXPECT_EQ(relayed.pathText(), t("Голос идёт через промежуточный сервер"));
    EXPECT_EQ(LinkDiagramTexts::title, t("Как идёт связь"));
    EXPECT_EQ(LinkDiagramTexts::restored, t("Связь восстановлена"));
}

TEST(CallLinkReportTests, Numbers)
{
    // Sets only the two measurements, so the text cannot depend on other fields of the leg.
    const auto numbers = [](std::optional<double> loss, std::optional<double> rtt) {
        VoiceLeg leg;
        leg.loss = loss;
        leg.rttMs = rtt;
        return leg.numbers();
    };
    // 0.4 % would round to 0 %, so words replace the figure.
    EXPECT_EQ(numbers(0.004, {}), t("Потерь почти нет"));
    // Halves round up: 12.5 % becomes 13 and 87.5 ms becomes 88. Rounding to even would give 12
    // for the first.
    EXPECT_EQ(numbers(0.125, 87.5), t("Задержка 88 мс · Потери 13 %"));
    EXPECT_EQ(numbers({}, 12.4), t("Задержка 12 мс"));
    EXPECT_EQ(numbers({}, {}), t("Чисел пока нет"));
}

// Measurements that are not finite, or beyond the integer range, convert to no undefined value.
TEST(CallLinkReportTests, NumbersOfUnrepresentableMeasurements)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    VoiceLeg leg;
    // NaN and infinity count as no measurement, so the result is the same as for an empty leg.
    leg.loss = nan;
    leg.rttMs = inf;
    EXPECT_EQ(leg.numbers(), t("Чисел пока нет"));
    leg.loss = 0.5;
    // Finite but far beyond 64 bits. Converting such a double directly is undefined in C++, so the
    // text shows the largest qint64 instead.
    leg.rttMs = 1e300;
    EXPECT_EQ(leg.numbers(), t("Задержка 9223372036854775807 мс · Потери 50 %"));
}

} // namespace
