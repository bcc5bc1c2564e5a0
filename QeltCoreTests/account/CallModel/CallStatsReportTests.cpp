/*
 * Pins how call statistics become log text and how reports compare. One table sends JSON values of
 * different kinds through callLogText; the second test builds the same report in two insertion
 * orders, then changes the type of one number, so that equality, qHash and QSet membership have to
 * agree on content.
 */
#include "CallModel/CallStatsReport.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

TEST(CallStatsReportTests, LogTextOfEachKind)
{
    // Text is printed without quotes, also inside arrays, and object keys come out sorted: room is
    // listed first here, yet peers is printed first.
    const std::pair<JSONValue, const char*> cases[] = {
        {JSONValue(QStringLiteral("a b")), "a b"},
        {JSONValue::array({}), "[]"},
        {JSONValue(JSONObject{}), "{}"},
        {JSONValue(3.0), "3"},
        {JSONValue(0.25), "0.25"},
        {JSONValue(1e20), "1e+20"},
        {JSONValue(-7), "-7"},
        {JSONValue(false), "false"},
        {JSONValue(), "null"},
        {JSONValue::array({1, true, nullptr}), "[1, true, null]"},
        {JSONValue::object({{QStringLiteral("room"), "r1"}, {QStringLiteral("peers"), JSONValue::array({"u2"})}}),
         "{peers: [u2], room: r1}"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(callLogText(value), QString::fromUtf8(expected)) << expected;
}

TEST(CallStatsReportTests, ReportsCompareAndHashByContentNotOrder)
{
    CallStatsReport a{QStringLiteral("RTCInboundRTPAudioStream_1"), QStringLiteral("inbound-rtp"), {}};
    CallStatsReport b = a;
    a.values.insert(QStringLiteral("kind"), JSONValue("audio"));
    a.values.insert(QStringLiteral("packetsReceived"), JSONValue(120));
    a.values.insert(QStringLiteral("jitter"), JSONValue(0.004));
    b.values.insert(QStringLiteral("jitter"), JSONValue(0.004));
    b.values.insert(QStringLiteral("packetsReceived"), JSONValue(120));
    b.values.insert(QStringLiteral("kind"), JSONValue("audio"));
    EXPECT_EQ(a, b);
    // Equal reports must hash alike under one seed, or a QSet could keep both.
    EXPECT_EQ(qHash(a, 5), qHash(b, 5));

    CallStatsReport c = a;
    c.values.insert(QStringLiteral("packetsReceived"), JSONValue(120.0)); // a double, not an integer
    EXPECT_NE(a, c);
    // a and b collapse into one entry and c stays apart, which gives 2.
    EXPECT_EQ((QSet<CallStatsReport>{a, b, c}).size(), 2);
    EXPECT_EQ((QSet<CallUser>{{QStringLiteral("u1"), QStringLiteral("Анна")}, {QStringLiteral("u1"), QStringLiteral("Анна")}}).size(), 1);
}

} // namespace
