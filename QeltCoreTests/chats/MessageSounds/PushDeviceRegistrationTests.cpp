// This computer registered as a push device against the fake server: once per user,
// token and sound, with the sound's sync state following the answers.

#include "MessageSounds/PushDeviceRegistration.h"

#include "Push/EndpointFixture.h"

#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;
using State = MessageSoundSyncState;

namespace {

const QString token = QString(64, QLatin1Char('a'));

class PushDeviceRegistrationTest : public EndpointTest {
protected:
    std::optional<QString> user;
    MessageSoundChoice choice = MessageSoundChoice::vamoBell;
    std::unique_ptr<PushDeviceRegistration> devices;

    void SetUp() override
    {
        EndpointTest::SetUp();
        devices = std::make_unique<PushDeviceRegistration>(
            *client, PushDeviceRegistration::Links{[this] { return user; }, [this] { return choice; }});
    }
    void TearDown() override
    {
        devices.reset();
        EndpointTest::TearDown();
    }
    void signInUser(const QString& id)
    {
        signIn(id);
        user = id;
    }
    QJsonArray posts()
    {
        QJsonArray out;
        for (const auto& e : featureLog(QStringLiteral("devices"))) {
            if (e.toObject()[QStringLiteral("method")].toString() == u"POST")
                out.append(e);
        }
        return out;
    }
    bool settled()
    {
        return waitUntil([&] { return devices->sync() != State::sending; });
    }
};

} // namespace

TEST_F(PushDeviceRegistrationTest, TokenText)
{
    EXPECT_EQ(PushDeviceRegistration::tokenText(QByteArray(32, char(0xAB))), QStringLiteral("ab").repeated(32));
    const APIRequest request = PushDeviceRegistration::registration(token, MessageSoundChoice::silent);
    EXPECT_EQ(request.path, QStringLiteral("/devices"));
    EXPECT_EQ(request.body.as<APIRequest::Body::JSON>()->value,
              JSONValue::object({{"fcmToken", QStringLiteral("mac:") + token}, {"platform", "macos"},
                                 {"apnsToken", token}, {"messageSound", "silent"}}));
}

TEST_F(PushDeviceRegistrationTest, OncePerUserTokenAndSound)
{
    devices->setPushToken(token); // signed out: nothing
    QTest::qWait(50);
    EXPECT_EQ(posts().size(), 0);

    signInUser(QStringLiteral("u1"));
    devices->registerPushToken();
    EXPECT_EQ(devices->sync(), State::sending);
    devices->registerPushToken(); // the first is still under way
    ASSERT_TRUE(settled());
    EXPECT_EQ(devices->sync(), State::confirmed);
    devices->registerPushToken();
    QTest::qWait(50);
    QJsonArray sent = posts();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["body"].toObject()["messageSound"].toString(), "vamo_bell_103.wav");
    EXPECT_EQ(sent[0].toObject()["user"].toString(), "u1");

    // Another sound goes out again.
    choice = MessageSoundChoice::vamoDrops;
    devices->registerPushToken();
    EXPECT_EQ(devices->sync(), State::sending);
    ASSERT_TRUE(settled());
    sent = posts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].toObject()["body"].toObject()["messageSound"].toString(), "vamo_drops_103.wav");
}

TEST_F(PushDeviceRegistrationTest, AnswersAndFailures)
{
    signInUser(QStringLiteral("u1"));
    server->control("POST", QStringLiteral("/api/__features/devices-answer"),
                    QJsonObject{{"answer", QJsonObject{{"ok", false}, {"messageSound", "vamo_bell_103.wav"}}}});
    devices->setPushToken(token);
    ASSERT_TRUE(settled());
    EXPECT_EQ(devices->sync(), State::failed);
    EXPECT_TRUE(devices->registeredKey()); // refused, not a transport failure: not sent again
    devices->registerPushToken();
    QTest::qWait(50);
    EXPECT_EQ(posts().size(), 1);

    server->control("POST", QStringLiteral("/api/__features/devices-answer"), QJsonObject{{"answer", QJsonObject{{"ok", true}}}});
    choice = MessageSoundChoice::silent;
    devices->registerPushToken();
    ASSERT_TRUE(settled());
    EXPECT_EQ(devices->sync(), State::pendingBackend);

    // A transport failure clears the key, so the same registration goes out again.
    server->force("/api/devices", answer(500, "down"));
    choice = MessageSoundChoice::system;
    devices->registerPushToken();
    ASSERT_TRUE(settled());
    EXPECT_EQ(devices->sync(), State::failed);
    EXPECT_FALSE(devices->registeredKey());
    server->control("POST", QStringLiteral("/api/__features/devices-answer"), QJsonObject{});
    devices->registerPushToken();
    ASSERT_TRUE(settled());
    EXPECT_EQ(devices->sync(), State::confirmed);
}

TEST_F(PushDeviceRegistrationTest, LogoutWithdrawsByTokenAndTheNextSignInRegistersAgain)
{
    signInUser(QStringLiteral("u1"));
    devices->setPushToken(token);
    ASSERT_TRUE(settled());
    runTask(devices->unregisterPushToken());
    EXPECT_FALSE(devices->registeredKey());
    QJsonArray deletes;
    for (const auto& e : featureLog(QStringLiteral("devices"))) {
        if (e.toObject()[QStringLiteral("method")].toString() != u"POST")
            deletes.append(e);
    }
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].toObject()["body"].toObject(), (QJsonObject{{"fcmToken", QStringLiteral("mac:") + token}}));

    devices->registerPushToken();
    ASSERT_TRUE(settled());
    EXPECT_EQ(posts().size(), 2);
}

TEST_F(PushDeviceRegistrationTest, WithoutATokenNothingIsSent)
{
    signInUser(QStringLiteral("u1"));
    devices->registerPushToken();
    runTask(devices->unregisterPushToken());
    QTest::qWait(50);
    EXPECT_EQ(featureLog(QStringLiteral("devices")).size(), 0);
    EXPECT_EQ(devices->sync(), State::local);
}

TEST_F(PushDeviceRegistrationTest, QuickSoundChangesRegisterOneAfterAnotherInTheirOrder)
{
    signInUser(QStringLiteral("u1"));
    devices->setPushToken(token);
    choice = MessageSoundChoice::vamoDrops;
    devices->registerPushToken();
    choice = MessageSoundChoice::system;
    devices->registerPushToken();
    ASSERT_TRUE(waitUntil([&] { return posts().size() == 3 && devices->sync() != State::sending; }));
    const QJsonArray sent = posts();
    QStringList sounds;
    for (const auto& e : sent)
        sounds << e.toObject()["body"].toObject()["messageSound"].toString();
    EXPECT_EQ(sounds, (QStringList{"vamo_bell_103.wav", "vamo_drops_103.wav", "default"}));
    // The last one's answer is the one shown.
    EXPECT_EQ(devices->sync(), State::confirmed);
}
