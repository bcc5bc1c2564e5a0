/*
 * Holds the broadcast wire format to its byte-level contract: a four-byte big-endian length, then
 * a JSON body of at most 2097152 bytes. Hand-built frames and frames from packet go into a
 * Decoder, whose append keeps unfinished bytes between calls and returns the messages that the
 * call completed. Failures arrive as WireError, DecodingError or JSONParseError, and the tests
 * tell them apart. Picture bodies are read twice, once by the plain JSON reader and once through a
 * Decoder, and both outcomes must match down to the failure text. The last table checks which
 * session descriptors count as valid.
 */
#include "ScreenBroadcast/BroadcastWire.h"

#include "Values/DecodingError.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace qelt {

namespace {

using Message = BroadcastWire::Message;
using WireError = BroadcastWire::WireError;

const QUuid kToken = QUuid::fromString(QStringLiteral("0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b"));

// Frames any bytes at all, so tests can feed the decoder bodies that packet would not produce. The
// header may start uninitialized because qToBigEndian fills all four bytes.
QByteArray frameOf(const QByteArray& body)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), header.data());
    return header + body;
}

// Gives the kind of a WireError, or nullopt when append succeeds. Messages are dropped, and any
// other exception passes through and fails the calling test, so a JSON error cannot be mistaken
// for a wire error.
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
    // The token is written in upper case although kToken was parsed from lower case, and a missing
    // picture leaves out the jpeg key instead of writing null.
    const QByteArray body = R"({"kind":"hello","token":"0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B"})";
    EXPECT_EQ(frame, frameOf(body));
    EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(body.size()));

    // Just over the limit once Base64 has grown the picture by a third.
    const Message big{Message::Kind::video, kToken, QByteArray(1572807 + 3, 'x')};
    // 1572810 bytes become 2097080 Base64 characters, and the 73 characters of JSON around them
    // make a body of 2097153 bytes, one over the limit.
    try {
        BroadcastWire::packet(big);
        ADD_FAILURE() << "an oversized body was framed";
    } catch (const WireError& e) {
        EXPECT_EQ(e.kind(), WireError::Kind::invalidLength);
    }
    // Three bytes less take away one Base64 group of four characters, so the body is 2097149 bytes
    // and fits. The 4 added to maxPayload is the header, which the limit does not count.
    const Message largest{Message::Kind::video, kToken, QByteArray(1572807, 'x')};
    EXPECT_LE(BroadcastWire::packet(largest).size(), BroadcastWire::maxPayload + 4);
}

// The same stream split at every offset, and fed a byte at a time, gives the same
// messages in the same order as in one piece.
TEST(BroadcastWire, SplitsAnywhereGiveTheSameMessages)
{
    // The picture holds a zero byte and bytes that are not valid UTF-8, so it survives only if it
    // is carried as binary. Its length is given explicitly because a C string would end at the
    // first zero.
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
    // Both ends are included: at split 0 the first append gets nothing, and at stream.size() the
    // second does, so an empty append must be harmless.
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
    // Three header bytes must not fail, as the length is still unknown; the fourth settles it,
    // before any byte of the body has come.
    for (const Case& c : cases) {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(c.length, header.data());
        BroadcastWire::Decoder decoder;
        EXPECT_EQ(wireFailure(decoder, header.left(3)), std::nullopt);
        EXPECT_EQ(wireFailure(decoder, header.mid(3)), c.failure) << c.length;
        if (c.failure) { // the frame stays at the head: every later call fails the same way
            EXPECT_EQ(wireFailure(decoder, QByteArray("x")), c.failure);
        }
    }

    BroadcastWire::Decoder decoder;
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(2097152), header.data());
    // The frame lacks its last 10 bytes, so the decoder holds it without complaint.
    ASSERT_EQ(wireFailure(decoder, header + QByteArray(2097152 - 10, ' ')), std::nullopt);
    const qsizetype before = decoder.buffered();
    // These bytes would complete the frame and leave 65537 more behind it. The expected failure is
    // about size: the body is only spaces, so reading it first would raise a JSON error, which
    // wireFailure does not catch.
    EXPECT_EQ(wireFailure(decoder, QByteArray(65536 + 11, ' ')), WireError::Kind::invalidLength);
    EXPECT_EQ(decoder.buffered(), before); // the new bytes were not kept
}

TEST(BroadcastWire, OnlyVideoCarriesAPicture)
{
    const QByteArray token = R"("token":"0f8e3a52-1c2d-4e5f-9a7b-6c5d4e3f2a1b")";
    // A video needs a picture that is not empty, and the other kinds must have none. For them an
    // empty string still counts as a picture, while null counts as absent, and unknown keys such
    // as "extra" are ignored.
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
    // Here the JSON itself is sound but a value in it cannot be used, which gives DecodingError.
    // The text with "ж" is 8 characters but 9 bytes long, so a length check that counts characters
    // would let it through. The token must be a bare UUID, without braces.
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
    // Text that is not JSON at all fails with a different type, so callers can tell broken syntax
    // from an unusable value.
    BroadcastWire::Decoder decoder;
    EXPECT_THROW(decoder.append(frameOf("not json")), JSONParseError);
}

namespace {

// What reading one body gives: the message, or the failure as text.
using Outcome = std::variant<Message, QString>;

// Runs one reading and turns the three expected failures into text with a prefix for their type,
// so that two readings compare with a plain ==. The prefix keeps equal descriptions of different
// error types apart. Anything else, such as the logic_error from decoderReading, escapes and fails
// the test.
template<typename Read>
Outcome outcomeOf(Read read)
{
    try {
        return read();
    } catch (const DecodingError& e) {
        return QStringLiteral("decoding: ") + e.description();
    } catch (const JSONParseError& e) {
        return QStringLiteral("json: ") + e.description();
    } catch (const WireError& e) {
        return QStringLiteral("wire: ") + e.description();
    }
}

// The body read whole by the JSON reader, and checked as the decoder checks a frame.
Outcome ordinaryReading(const QByteArray& body)
{
    return outcomeOf([&] {
        Message message = Message::fromJSON(JSONValue::fromData(body));
        const bool isVideo = message.kind == Message::Kind::video;
        // The same rule as in OnlyVideoCarriesAPicture, repeated here because fromJSON alone is
        // followed by no such check on this path.
        if (isVideo ? !message.jpeg || message.jpeg->isEmpty() : message.jpeg.has_value())
            throw WireError(WireError::Kind::invalidMessage);
        return message;
    });
}

std::string describe(const Outcome& outcome)
{
    if (const QString* failure = std::get_if<QString>(&outcome))
        return failure->toStdString();
    const Message& m = std::get<Message>(outcome);
    return rawValue(m.kind).toStdString() + (m.jpeg ? " with " + std::to_string(m.jpeg->size()) + " bytes" : "");
}

Outcome decoderReading(const QByteArray& body)
{
    return outcomeOf([&] {
        BroadcastWire::Decoder decoder;
        std::vector<Message> messages = decoder.append(frameOf(body));
        // One complete frame must give exactly one message. Throwing a type that outcomeOf does
        // not catch keeps a wrong count from passing as an ordinary read failure.
        if (messages.size() != 1)
            throw std::logic_error("not one message");
        return messages.front();
    });
}

} // namespace

namespace {

// Fills the picture with a fixed pattern: 11, 48, 85 and so on, modulo 256. As 37 is odd, all 256
// byte values occur before the pattern repeats, so a lost or shifted piece shows up in the
// comparison.
QByteArray pictureOf(qsizetype size)
{
    QByteArray picture(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 37 + 11) & 0xFF);
    return picture;
}

// Bodies of every layout around texts of the picture, clean and spoiled.
std::vector<QByteArray> pictureBodies(const QByteArray& picture)
{
    // Both tests pass a size divisible by three, so the clean text has no padding: 300 bytes give
    // 400 characters, 6000 give 8000. Chopping two bytes or one from the picture then gives
    // endings with "==" and "=".
    const QByteArray clean = picture.toBase64();
    const qsizetype n = clean.size();
    QByteArray middlePad = clean;
    middlePad[n / 2] = '=';
    QByteArray foreign = clean;
    foreign[n - 67] = '*';
    QByteArray control = clean;
    control[70] = '\x01';
    // A JSON string may write "/" as "\/", so this text must still decode to the same picture
    // although its raw characters are not plain Base64.
    QByteArray escaped = clean;
    escaped.replace("/", "\\/");
    const QByteArray texts[] = {
        clean, picture.chopped(2).toBase64(), picture.chopped(1).toBase64(), "", "AAAA", "AA==", "AAE=", "AAE",
        clean.chopped(2), middlePad, foreign, control, escaped, clean + "ж", clean.chopped(4) + "A=A=", clean + "====",
        clean.chopped(4) + "\\u0041AAA",
    };
    // $T and $S stand for the token and the picture text. Several layouts would mislead a search
    // for the jpeg key that ignores JSON structure: the key inside a nested object, at the end of
    // a longer key after an escaped quote, inside a note's text, or given twice. Others break only
    // after the picture, so a picture that decodes well must not hide a bad end.
    const QByteArray layouts[] = {
        R"({"kind":"video","token":"$T","jpeg":"$S"})",
        R"({"jpeg":"$S","kind":"video","token":"$T"})",
        R"({"kind":"video","jpeg":"$S","token":"$T"})",
        R"({"kind": "video", "token": "$T", "jpeg": "$S"})",
        R"({"kind":"video","token":"$T","jpeg":"$S" })",
        R"({"kind":"video","token":"$T","jpeg":"$S","extra":[1,{"a":null}]})",
        R"({"kind":"video","token":"$T","jpeg":"$S")",
        R"({"kind":"video","token":"$T","jpeg":"$S"}x)",
        R"({"kind":"video","token":"$T","jpeg":"$S","jpeg":"AAAA"})",
        R"({"kind":"video","token":"$T","jpeg":"AAAA","jpeg":"$S"})",
        R"({"kind":"video","token":"$T","x":{"jpeg":"$S"}})",
        R"({"kind":"video","token":"$T","a\"jpeg":"$S"})",
        R"({"kind":"video","token":"$T","note":"\u0041","jpeg":"$S"})",
        R"({"kind":"video","token":"$T","jpeg":"$S","note":"\"jpeg\""})",
        R"({"kind":"hello","token":"$T","jpeg":"$S"})",
        R"({"kind":"video","token":"not-a-token","jpeg":"$S"})",
        R"({"kind":"video","jpeg":"$S"})",
        R"({"kind":"video","token":"$T","padding":")" + QByteArray(300, 'p') + R"(","jpeg":"$S"})",
        R"(["jpeg":"$S"])",
    };
    std::vector<QByteArray> out;
    for (const QByteArray& layout : layouts) {
        for (const QByteArray& text : texts) {
            QByteArray body = layout;
            // replace changes body in place and returns it, so the second call works on the result
            // of the first.
            out.push_back(body.replace("$T", "0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B").replace("$S", text));
        }
    }
    return out;
}

} // namespace

// Picture frames do not take the JSON reader's road for their text; whatever the layout
// of the body, the decoder must read exactly what that road reads, failures included.
TEST(BroadcastWire, PictureFramesReadAsTheWholeBodyReads)
{
    const QByteArray picture = pictureOf(300);
    int pictures = 0;
    for (const QByteArray& body : pictureBodies(picture)) {
        const Outcome expected = ordinaryReading(body);
        const Outcome got = decoderReading(body);
        ASSERT_TRUE(got == expected) << describe(got) << " instead of " << describe(expected) << " for "
                                     << body.left(120).constData();
        pictures += std::holds_alternative<Message>(expected) && std::get<Message>(expected).jpeg == picture;
    }
    // Without this count the test would also pass if both readings failed on every body.
    EXPECT_GE(pictures, 8); // the table holds readable layouts of the whole picture
}

// The picture of a large frame is decoded as it arrives, in pieces of any size; between
// other frames it reads as the whole body reads, and a failing frame stays at the head.
TEST(BroadcastWire, LargePicturesReadInPiecesAsTheWholeBodyReads)
{
    const QByteArray picture = pictureOf(6000);
    const Message hello{Message::Kind::hello, kToken, std::nullopt};
    const Message paused{Message::Kind::paused, kToken, std::nullopt};
    int pictures = 0;
    // A piece of 1 splits every Base64 group and every escape, 3 and 1001 fall out of step with
    // groups of four, and 65536 delivers the picture frame and the one after it in a single
    // append.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(1001), qsizetype(65536)}) {
        for (const QByteArray& body : pictureBodies(picture)) {
            if (piece == 1 && body.size() < 8000)
                continue; // the short ones say nothing new a byte at a time
            SCOPED_TRACE(std::to_string(piece) + " " + body.left(60).toStdString());
            const Outcome expected = ordinaryReading(body);
            BroadcastWire::Decoder decoder;
            // A message read beforehand shows that the decoder starts the picture frame cleanly
            // after earlier use, and the paused frame behind it shows that the picture takes no
            // bytes beyond its own frame.
            ASSERT_EQ(decoder.append(BroadcastWire::packet(hello)), std::vector<Message>{hello});
            const QByteArray stream = frameOf(body) + BroadcastWire::packet(paused);
            std::vector<Message> got;
            std::optional<QString> failure;
            qsizetype at = 0;
            for (; at < stream.size() && !failure; at += piece) {
                // The returned hello only marks success; the messages themselves go to got. Only a
                // text outcome stops the loop.
                const Outcome step = outcomeOf([&] {
                    const std::vector<Message> some = decoder.append(stream.mid(at, piece));
                    got.insert(got.end(), some.begin(), some.end());
                    return hello;
                });
                if (const QString* f = std::get_if<QString>(&step))
                    failure = *f;
            }
            if (const Message* m = std::get_if<Message>(&expected)) {
                ASSERT_FALSE(failure) << failure->toStdString();
                ASSERT_EQ(got, (std::vector<Message>{*m, paused}));
                EXPECT_EQ(decoder.buffered(), 0);
                pictures += m->jpeg == picture;
            } else {
                // The failure may surface at any piece, even before the body is complete, but its
                // text must be the one the whole body gives.
                ASSERT_TRUE(failure) << "read, where the whole body fails: " << describe(expected);
                EXPECT_EQ(*failure, std::get<QString>(expected));
                EXPECT_TRUE(got.empty());
                // One more byte must bring the same failure again, so the decoder may neither skip
                // the bad frame nor report it differently the second time.
                const Outcome again = outcomeOf([&] {
                    decoder.append(QByteArray(1, ' '));
                    return hello;
                });
                EXPECT_TRUE(again == expected) << describe(again);
            }
        }
    }
    // Four piece sizes, each with at least the 8 readable bodies that the previous test asks for.
    // The skip for single bytes does not touch them, as the whole picture alone takes 8000
    // characters.
    EXPECT_GE(pictures, 4 * 8);
}

TEST(BroadcastSessionDescriptor, ValidityTable)
{
    const Date now = Date::fromMilliseconds(1'700'000'000'000);
    // Builds a descriptor created ageSeconds before now; a negative age puts its creation in the
    // future. The cast to whole microseconds may lose a fraction, but the cases just past a limit
    // lie 1000 microseconds beyond it.
    const auto made = [&](double ageSeconds, QString name) {
        return BroadcastSessionDescriptor{kToken, std::move(name),
                                          Date{now.microsecondsSinceEpoch - qint64(ageSeconds * 1e6)}};
    };
    const QString good = QStringLiteral("vb-1234567890123456.sock"); // 24 bytes
    // Both age limits are inclusive: up to 5 seconds ahead of the clock and up to 120 seconds old.
    // A name needs the "vb-" prefix and the ".sock" ending, at most 24 bytes, and no slash, ".."
    // or control character; letters outside ASCII are allowed.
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

    // The odd 123 milliseconds make the round trip fail if the JSON form keeps whole seconds only.
    const BroadcastSessionDescriptor d{kToken, good, Date::fromMilliseconds(1'700'000'000'123)};
    const JSONValue json = d.toJSON();
    EXPECT_EQ(json["token"].stringValue(), QStringLiteral("0F8E3A52-1C2D-4E5F-9A7B-6C5D4E3F2A1B"));
    EXPECT_EQ(BroadcastSessionDescriptor::fromJSON(JSONValue::fromData(json.encoded())), d);
}

} // namespace qelt
