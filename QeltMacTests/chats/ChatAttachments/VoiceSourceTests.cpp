/*
 * Checks which texts VoiceSource::make turns into a playable address and which key the result
 * carries. Server paths are resolved against the configured base, local files count only inside
 * folders the caller names, and everything else gives no source. The key is the text as given, or
 * the message's playback key when an identity is passed.
 */
#include "ChatAttachments/VoiceSource.h"

#include "Api/AppConfig.h"
#include "Chats/VoiceListeningStore.h"
#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelt;
using namespace qelt::test;

namespace {

TEST(VoiceSource, ServerAddressesBecomeSourcesOthersNone)
{
    const QString base = AppConfig::apiBaseURL();
    const struct {
        QString text;
        std::optional<QString> url;
    } table[] = {
        {"/media/v/1.m4a", base + "/media/v/1.m4a"},
        {"  /media/v/1.m4a\n", base + "/media/v/1.m4a"},
        {base + "/uploads/a.m4a", base + "/uploads/a.m4a"},
        // Spaces the strict parse refuses are percent-encoded.
        {"/uploads/голос 1.m4a", base + "/uploads/%D0%B3%D0%BE%D0%BB%D0%BE%D1%81%201.m4a"},
        // Then a "%" or "#" is a character of the name, not an escape or a fragment.
        {"/uploads/a b#1.m4a", base + "/uploads/a%20b%231.m4a"},
        {"/uploads/a b%20c.m4a", base + "/uploads/a%20b%2520c.m4a"},
        {"", std::nullopt},
        {"   \n", std::nullopt},
        // A peer names another host, plain http, or this computer's files: refused.
        {"https://elsewhere.example/v.m4a", std::nullopt},
        {"http://elsewhere.example/v.m4a", std::nullopt},
        {"file://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"file:///dev/zero", std::nullopt},
        {"//elsewhere.example/v.m4a", std::nullopt},
    };
    for (const auto& c : table) {
        const auto source = VoiceSource::make(c.text, 1200, std::nullopt);
        // Stops the test on a mismatch, since the lines below read both optionals; rows that
        // expect a refusal end at the continue.
        ASSERT_EQ(source.has_value(), c.url.has_value()) << c.text.toStdString();
        if (!source)
            continue;
        // Compared fully encoded, because the default form of toString() may show some escapes
        // decoded and hide a difference.
        EXPECT_EQ(source->url.toString(QUrl::FullyEncoded), *c.url) << c.text.toStdString();
        // Without identity the key is the text as given, untrimmed.
        EXPECT_EQ(source->key, c.text);
        EXPECT_EQ(source->knownDurationMs, 1200);
    }
}

TEST(VoiceSource, ALocalFilePlaysOnlyFromTheFoldersOfTheUsersOwnSending)
{
    TempHome home;
    const QString outbox = home.path() + "/outbox";
    QDir().mkpath(outbox);
    const QString voice = outbox + "/voice_1.m4a";
    QFile file(voice);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QString outside = home.path() + "/other.m4a";
    QFile::copy(voice, outside);
    const QString link = outbox + "/link.m4a";
    // The link itself lies in the allowed folder but leads to a file outside it.
    ASSERT_TRUE(QFile::link(outside, link));
    const QString fifo = outbox + "/fifo.m4a";
    // A named pipe has a path like a file, yet opening it for reading normally blocks until
    // something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The blanks and the line break are dropped for the URL but kept in the key.
    const QString text = "  file://" + voice + "\n";
    const auto source = VoiceSource::make(text, std::nullopt, std::nullopt, {outbox});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->url, QUrl::fromLocalFile(voice));
    EXPECT_EQ(source->key, text);
    // No folders given (a peer's message): no file at all.
    EXPECT_FALSE(VoiceSource::make("file://" + voice, std::nullopt, std::nullopt));
    // The last entry begins with the allowed folder's path, yet its ".." leads to the existing
    // file outside, so comparing the beginning of the text would not be enough.
    for (const QString& refused : {outside, link, fifo, outbox + "/missing.m4a", outbox + "/../other.m4a"})
        EXPECT_FALSE(VoiceSource::make("file://" + refused, std::nullopt, std::nullopt, {outbox})) << refused.toStdString();
}

TEST(VoiceSource, WithAnIdentityTheKeyIsTheMessagesWhateverTheSpelling)
{
    const VoiceIdentity identity{"me", "c1", "m1", "/uploads/a.m4a"};
    const auto plain = VoiceSource::make("/uploads/a.m4a", std::nullopt, identity);
    // Both the spelling and the known duration differ from the first source; neither may change
    // the key, or one message would count as two playbacks.
    const auto spaced = VoiceSource::make(" /uploads/a.m4a ", 900, identity);
    ASSERT_TRUE(plain && spaced);
    EXPECT_EQ(plain->key, playbackKey(identity));
    EXPECT_EQ(plain->key, spaced->key);
    EXPECT_EQ(spaced->identity, identity);
}

} // namespace
