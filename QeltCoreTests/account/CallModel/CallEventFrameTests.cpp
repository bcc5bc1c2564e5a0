// A call event read straight from its frame is the event read from its value: the frame's
// reader takes the usual forms of a call's steady traffic and leaves the rest to the value's.

#include "CallModel/CallEvent.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

namespace qelt {
namespace {

// One row gives the event name, its raw JSON and which reader has to answer. It holds no expected
// event, since the value's reader, run on the same bytes, supplies the content to compare with.
struct Case {
    const char* name;
    const char* payload;
    // The flag tells who reads the payload, not whether it is well formed. A candidate that is the
    // text "x" is taken by the frame's reader, while a sender of 7, which the value's reader turns
    // into text, is left to it.
    bool readFromFrame; // false: left to the value's reader
};

// A number in place of a text does not by itself send a row to the value's reader. A callId of 7
// stays with the frame's, because it reads as no id and no text has to be made of it, but a room,
// sender or sdpMid given as a number is left. In the row that names its type twice, candidate is
// the last type and the object with "d" and index 1 is the last candidate, so neither muted nor
// the earlier sdpMid "0" may survive.
const Case cases[] = {
    // The steady traffic, as the server relays it.
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"candidate":"candidate:1 1 udp 9 10.0.0.2 5 typ host","sdpMid":"0","sdpMLineIndex":0}}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"media","muted":true,"camOff":false,"screenSharing":true}})", true},
    {"call:signal", R"({"room":"g","from":"u2","callId":"c-1","data":{"type":"offer","sdp":"v=0\r\n"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"answer","sdp":"v=0"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"netstate","state":"recovering"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"netstate","state":"ok"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"hold","on":true}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"need-offer","ice":true}})", true},
    {"call:peer-net", R"({"room":"g","userId":"u2","online":true})", true},
    {"call:peer-net", R"({"room":"g","userId":"u2","online":false,"name":"  Борис  ","callId":"c-1"})", true},
    // Odd forms either reader must read alike.
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{}}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":"x"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"candidate":null,"sdpMid":null,"sdpMLineIndex":null}}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"media","muted":"yes","camOff":1}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"offer","sdp":7}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"wave"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"kind":"hold"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":"offer"})", true},
    {"call:signal", R"({"room":"g","from":"u2"})", true},
    {"call:signal", R"({"from":null,"data":{"type":"hold","on":true}})", true},
    {"call:signal", R"({"room":{"id":"g"},"from":["u2"],"callId":"","data":{"type":"hold"}})", true},
    {"call:signal", R"({"room":"a","room":"g","fr\u006fm":"u\u0032","data":{"type":"hold","on":false},"data":{"type":"hold","on":true}})", true},
    {"call:signal", R"({"room":"g","from":"u2","callId":7,"data":{"type":"hold"}})", true},
    // A signal's type and its members repeated or escaped: the last of each counts, read
    // after the type, as the value keeps them.
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"media","muted":true,"type":"candidate","candidate":{"candidate":"c","sdpMid":"0"},"candidate":{"candidate":"d","sdpMLineIndex":1}}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"\u0074ype":"media","m\u0075ted":true,"muted":false,"camOff":true,"type":"media"}})", true},
    {"call:signal", R"({"room":"g","from":"u2","data":{"sdp":"a","type":"answer","sdp":"v=1","on":true}})", true},
    {"call:peer-net", R"({"room":"g","online":true})", true},
    {"call:peer-net", R"({"room":"g","userId":"u2","from":"u3","online":"true","name":"   "})", true},
    {"call:peer-net", R"({"room":null,"userId":"","from":null,"name":null})", true},
    // Texts that the value's reader makes of numbers, left to it.
    {"call:signal", R"({"room":"g","from":7,"data":{"type":"hold"}})", false},
    {"call:signal", R"({"room":true,"from":"u2","data":{"type":"hold"}})", false},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":3}})", false},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"candidate":5}}})", false},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"sdpMid":0}}})", false},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"sdpMLineIndex":"0"}}})", false},
    {"call:signal", R"({"room":"g","from":"u2","data":{"type":"candidate","candidate":{"sdpMLineIndex":0.5}}})", false},
    {"call:peer-net", R"({"room":"g","userId":42,"online":true})", false},
    {"call:peer-net", R"({"room":"g","userId":"u2","name":5})", false},
    // No object, other kinds of the family and names outside it.
    {"call:signal", R"(["g"])", false},
    {"call:signal", "null", false},
    {"call:peer-joined", R"({"room":"g","userId":"u2"})", false},
    {"call:peers", R"({"room":"g","peers":[]})", false},
    {"ready", R"({"callMerge":1})", false},
    {"message:new", R"({"room":"g","from":"u2"})", false},
};

TEST(CallEventFrame, AnEventReadFromItsFrameIsTheEventReadFromItsValue)
{
    // One frame parses all the rows in turn, short payloads after long ones, so anything left over
    // from an earlier row would show as a mismatch in a later one.
    JSONFrame frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.payload);
        // The bytes have a name and live to the end of the pass, so the root never outlives the
        // text it was parsed from.
        const QByteArray bytes(c.payload);
        const QString name = QString::fromLatin1(c.name);
        const JSONFrameValue root = frame.parse(bytes);
        // This holds for the rows with null and an array too: present() tells that a value was
        // parsed, not that it is an object.
        ASSERT_TRUE(root.present());
        const std::optional<CallEvent> fromFrame = CallEvent::fromNameAndFrame(name, root);
        // The check works both ways. If the frame's reader starts to take a form marked false, say
        // a userId of 42, this fails until the flag is changed, and from then on the row is also
        // compared below.
        EXPECT_EQ(fromFrame.has_value(), c.readFromFrame);
        if (fromFrame) {
            // The value's result may be empty, and an empty one equals no event, so a name taken
            // by the frame's reader alone fails here as well.
            EXPECT_EQ(*fromFrame, CallEvent::fromNameAndData(name, JSONValue::fromData(bytes)));
        }
    }
}

// The test above sets the two readers against each other, so a mistake common to both would pass
// it. Here the results are written out and both readers must give them.
TEST(CallEventFrame, TheCallIdAndTheSenderAreReadAsTheCallChecksThem)
{
    const struct {
        const char* payload;
        // An empty text, a number and null all read as no id, so later code has one form of
        // absence to handle.
        std::optional<QString> callId;
        // Null counts as not given, just like a missing key. Under call:peer-net the first row has
        // no userId, so its true comes from the "from" key alone.
        bool fromGiven;
    } rows[] = {
        {R"({"room":"g","from":"u2","callId":"c-1"})", QStringLiteral("c-1"), true},
        {R"({"room":"g","from":null,"callId":""})", std::nullopt, false},
        {R"({"room":"g","callId":7})", std::nullopt, false},
        {R"({"room":"g","userId":"u2","from":"u3","callId":null})", std::nullopt, true},
    };
    JSONFrame frame;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.payload);
        // Both names run over the same rows, which holds the two kinds to one rule for these
        // fields although their payloads differ otherwise.
        for (const char* name : {"call:signal", "call:peer-net"}) {
            const QString n = QString::fromLatin1(name);
            const CallEvent fromValue = *CallEvent::fromNameAndData(n, JSONValue::fromData(row.payload));
            EXPECT_EQ(fromValue.callId, row.callId);
            EXPECT_EQ(fromValue.fromGiven, row.fromGiven);
            // The payload becomes a temporary QByteArray that lives to the end of this statement,
            // so the event has to be complete by then and may not refer back to the frame's text.
            const std::optional<CallEvent> fromFrame = CallEvent::fromNameAndFrame(n, frame.parse(row.payload));
            ASSERT_TRUE(fromFrame);
            EXPECT_EQ(fromFrame->callId, row.callId);
            EXPECT_EQ(fromFrame->fromGiven, row.fromGiven);
        }
    }
    // A kind whose payload is not read carries neither.
    const CallEvent other = *CallEvent::fromNameAndData(u"call:merge-offer", JSONValue::fromData(R"({"callId":"c","from":"u"})"));
    // Both keys are there and well formed, so it is the kind of event, not the content, that
    // leaves the fields empty.
    EXPECT_FALSE(other.callId);
    EXPECT_FALSE(other.fromGiven);
}

} // namespace
} // namespace qelt
