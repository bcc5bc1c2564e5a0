/*
 * Checks how broadcast messages are framed, how the decoder takes them back out of a byte stream,
 * and when a session descriptor is valid. packet() puts a four-byte length before a JSON body;
 * Decoder::append() returns the messages completed so far and keeps an unfinished frame for the
 * next call. A bad length, or a picture that does not suit the kind, gives a WireError, while a
 * body the JSON reader cannot decode gives that reader's own exception.
 */
#include "ScreenBroadcast/BroadcastWire.h"

#include "Values/DecodingError.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace qelt {

namespace {

using Message = BroadcastWire::Message;
using WireError = BroadcastWire::WireError;

const QUuid kToken = QUuid::fromString(QStringLiteral("0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b"));

// Built without packet(), so packet() can be compared with it and broken bodies can reach the
// decoder.
QByteArray frameOf(const QByteArray& body)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), header.data());
    return header + body;
}

// Gives nullopt when append() does not throw, which includes a frame still waiting for bytes. The
// decoder is a reference so that its buffer lasts between calls. Exceptions other than WireError
// pass through and fail the test.
std::optional<WireError::Kind> wireFailure(BroadcastWire::Decoder& decoder, const QByteArray& bytes)
{
    try {
        decoder.append(bytes);
    } catch (const WireError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

TEST(BroadcastWire, PacketIsTheBigEndianLengthThenTheBody)
{
    const Message hello{Message::Kind::hello, kToken, std::nullopt};
    const QByteArray frame = BroadcastWire::packet(hello);
    const QByteArray body = R"({"kind":"hello","token":"0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B"})";
    EXPECT_EQ(frame, frameOf(body));
    EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(body.size()));

    // Just over the limit once Base64 has grown the picture by a third.
    const Message big{Message::Kind::video, kToken, QByteArray(1572807 + 3, 'x')};
    // 1572810 / 3 * 4 is 2097080 Base64 characters, and the 73 bytes of JSON around them make
    // 2097153, one over the limit of 2097152.
    try {
        BroadcastWire::packet(big);
        ADD_FAILURE() << "an oversized body was framed";
    } catch (const WireError& e) {
        EXPECT_EQ(e.kind(), WireError::Kind::invalidLength);
    }
    // 1572807 / 3 * 4 is 2097076, which with the same 73 bytes gives 2097149 and fits. The limit
    // does not count the length header, hence the 4.
    const Message largest{Message::Kind::video, kToken, QByteArray(1572807, 'x')};
    EXPECT_LE(BroadcastWire::packet(largest).size(), BroadcastWire::maxPayload + 4);
}

// The same stream split at every offset, and fed a byte at a time, gives the same
// messages in the same order as in one piece.
TEST(BroadcastWire, SplitsAnywhereGiveTheSameMessages)
{
    // The picture's length is given as 14 because QByteArray would otherwise stop at the zero
    // byte; the 14th byte is the literal's own terminator.
    const std::vector<Message> sent{
        {Message::Kind::hello, kToken, std::nullopt},
        {Message::Kind::video, kToken, QByteArray("\xff\xd8 picture \x00\x01", 14)},
        {Message::Kind::paused, kToken, std::nullopt},
        {Message::Kind::stopped, kToken, std::nullopt},
    };
    QByteArray stream;
    for (const Message& m : sent)
        stream += BroadcastWire::packet(m);
    {
        BroadcastWire::Decoder decoder;
        EXPECT_EQ(decoder.append(stream), sent);
        EXPECT_EQ(decoder.buffered(), 0);
    }
    // Both ends are included, so an empty chunk is covered too, as are cuts inside a header and
    // exactly between two frames.
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        BroadcastWire::Decoder decoder;
        std::vector<Message> got = decoder.append(stream.left(split));
        const std::vector<Message> rest = decoder.append(stream.mid(split));
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got, sent) << split;
    }
    BroadcastWire::Decoder decoder;
    std::vector<Message> got;
    for (const char byte : stream) {
        const std::vector<Message> some = decoder.append(QByteArray(1, byte));
        got.insert(got.end(), some.begin(), some.end());
    }
    EXPECT_EQ(got, sent);
}

TEST(BroadcastWire, LengthsAreCheckedAsSoonAsTheHeaderIsThere)
{
    struct Case {
        quint32 length;
        std::optional<WireError::Kind> failure;
    } cases[] = {
        {0, WireError::Kind::invalidLength},
        {2097153, WireError::Kind::invalidLength},
        {2097152, std::nullopt}, // waits for its body
    };
    for (const Case& c : cases) {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(c.length, header.data());
        BroadcastWire::Decoder decoder;
        // Three header bytes are too few to judge, so nothing fails yet; the fourth settles it
        // before a body byte is seen.
        EXPECT_EQ(wireFailure(decoder, header.left(3)), std::nullopt);
        EXPECT_EQ(wireFailure(decoder, header.mid(3)), c.failure) << c.length;
        if (c.failure) { // the frame stays at the head: every later call fails the same way
            EXPECT_EQ(wireFailure(decoder, QByteArray("x")), c.failure);
        }
    }

    BroadcastWire::Decoder decoder;
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(2097152), header.data());
    ASSERT_EQ(wireFailure(decoder, header + QByteArray(2097152 - 10, ' ')), std::nullopt);
    const qsizetype before = decoder.buffered();
    // Ten more bytes would complete the body, yet the append is refused whole: 2097146 buffered
    // and 65547 new make 2162693, one more than a largest frame of 2097156 plus 65536. A body of
    // spaces would have failed in the JSON reader, so invalidLength shows that the size is checked
    // first.
    EXPECT_EQ(wireFailure(decoder, QByteArray(65536 + 11, ' ')), WireError::Kind::invalidLength);
    EXPECT_EQ(decoder.buffered(), before); // the new bytes were not kept
}

TEST(BroadcastWire, OnlyVideoCarriesAPicture)
{
    const QByteArray token = R"("token":"0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b")";
    // A video needs at least one picture byte, so an empty or absent jpeg is refused. The hello
    // and paused rows refuse a jpeg string, even an empty one, while null counts as absent and an
    // unknown key is ignored.
    struct Case {
        QByteArray body;
        bool accepted;
    } cases[] = {
        {R"({"kind":"video",)" + token + R"(,"jpeg":""})", false},
        {R"({"kind":"video",)" + token + "}", false},
        {R"({"kind":"hello",)" + token + R"(,"jpeg":"AAAA"})", false},
        {R"({"kind":"paused",)" + token + R"(,"jpeg":""})", false},
        {R"({"kind":"stopped",)" + token + R"(,"jpeg":null,"extra":1})", true},
        {R"({"kind":"video",)" + token + R"(,"jpeg":"AAE="})", true},
        {R"({"kind":"video",)" + token + R"(,"jpeg":"AA=="})", true},
    };
    for (const Case& c : cases) {
        BroadcastWire::Decoder decoder;
        const auto failure = wireFailure(decoder, frameOf(c.body));
        EXPECT_EQ(failure, c.accepted ? std::nullopt : std::optional(WireError::Kind::invalidMessage)) << c.body.constData();
    }
}

TEST(BroadcastWire, UnreadableBodiesFailWithTheJSONReadersError)
{
    const QByteArray token = R"("token":"0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b")";
    // These bodies are well-formed JSON with wrong values or the wrong shape. In the row with "ж"
    // that letter takes two UTF-8 bytes, so the picture text has 8 characters but 9 bytes, and
    // counting characters alone would not show it as broken.
    const QByteArray bodies[] = {
        R"({"kind":"shout",)" + token + "}",
        R"({"kind":"hello","token":"not-a-uuid"})",
        R"({"kind":"hello","token":"{0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b}"})",
        R"({"kind":"hello"})",
        R"({"kind":1,)" + token + "}",
        R"({"kind":"video",)" + token + R"(,"jpeg":"AAE"})",  // no padding
        R"({"kind":"video",)" + token + R"(,"jpeg":"A*E="})",
        R"({"kind":"video",)" + token + R"(,"jpeg":"AA=A"})",
        R"({"kind":"video",)" + token + R"(,"jpeg":"===="})",
        R"({"kind":"video",)" + token + R"(,"jpeg":"AAAAAж=="})",
        R"({"kind":"video",)" + token + R"(,"jpeg":5})",
        "[1]",
    };
    for (const QByteArray& body : bodies) {
        BroadcastWire::Decoder decoder;
        EXPECT_THROW(decoder.append(frameOf(body)), DecodingError) << body.constData();
    }
    BroadcastWire::Decoder decoder;
    EXPECT_THROW(decoder.append(frameOf("not json")), JSONParseError);
}

TEST(BroadcastSessionDescriptor, ValidityTable)
{
    const Date now = Date::fromMilliseconds(1'700'000'000'000);
    const auto made = [&](double ageSeconds, QString name) {
        return BroadcastSessionDescriptor{kToken, std::move(name),
                                          Date{now.microsecondsSinceEpoch - qint64(ageSeconds * 1e6)}};
    };
    const QString good = QStringLiteral("vb-1234567890123456.sock"); // 24 bytes
    // The age may run from -5 (dated in the future) to 120 seconds, both included; a millisecond
    // beyond either end is refused. A name may take 24 bytes: 3 for "vb-", 16 digits and 5 for
    // ".sock" just fit. The name with the zero byte needs its explicit length of 9, or it would
    // end at the zero.
    struct Case {
        double age;
        QString name;
        bool valid;
    } cases[] = {
        {-5, good, true},
        {120, good, true},
        {-5.001, good, false},
        {120.001, good, false},
        {0, QStringLiteral("vb-12345678901234567.sock"), false}, // 25 bytes
        {0, QStringLiteral("vb-a/b.sock"), false},
        {0, QStringLiteral("vb-..x.sock"), false},
        {0, QStringLiteral("x-abc.sock"), false},
        {0, QStringLiteral("vb-abc.sok"), false},
        {0, QStringLiteral("vb-ж.sock"), true},
        // A zero byte would cut the name to "vb-" as a C string; other control bytes too.
        {0, QString::fromUtf16(u"vb-\u0000.sock", 9), false},
        {0, QStringLiteral("vb-a\nb.sock"), false},
        {0, QStringLiteral("vb-a\x7f.sock"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(made(c.age, c.name).valid(now), c.valid) << c.age << " " << c.name.toStdString();

    // The odd 123 milliseconds show that the date keeps its fraction of a second through the
    // encoded text and back.
    const BroadcastSessionDescriptor d{kToken, good, Date::fromMilliseconds(1'700'000'000'123)};
    const JSONValue json = d.toJSON();
    EXPECT_EQ(json["token"].stringValue(), QStringLiteral("0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B"));
    EXPECT_EQ(BroadcastSessionDescriptor::fromJSON(JSONValue::fromData(json.encoded())), d);
}

} // namespace qelt
