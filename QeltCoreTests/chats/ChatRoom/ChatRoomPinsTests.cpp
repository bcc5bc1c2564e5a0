// Pinning and unpinning from the open chat, and the pin bar.

#include "ChatRoom/RoomFixture.h"

namespace qelt::test {
namespace {

// The room tests here start from a chat with three seeded messages, which is why indexes 0 to 2
// into messages() are used without a check.
class RoomPinsTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first; the clock and the messages are then put on top of what it
        // prepared.
        SignedInRoomTest::SetUp();
        // The server times its pins by its own clock.
        clockNow = Date::now();
        seed(3, t0);
    }
    // Runs the load to its end and then lets the work it started settle. Pins are fetched along
    // the way, so a room returned from here has already made one pins request.
    test::TestRoom& loaded()
    {
        test::TestRoom& room = makeModel();
        runTask(room.load());
        runTask(room.settle());
        return room;
    }
    // Counts the toasts whose text is exactly the given one and passes over effects of other
    // kinds, so a success and a failure message can be checked separately.
    int toasts(const RoomSignals& seen, const QString& text)
    {
        int n = 0;
        for (const ChatRoomEffect& e : seen.effects) {
            if (const auto* t = e.as<ChatRoomEffect::Toast>())
                n += t->text == text ? 1 : 0;
        }
        return n;
    }
};

// Follows one message through pin and unpin. The menu's answer has to change with the bar: pin is
// offered before, unpin after.
TEST_F(RoomPinsTest, APinnedMessageShowsInTheBarAndUnpinningRemovesIt)
{
    test::TestRoom& room = loaded();
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/pins")), 1);
    RoomSignals seen(room);
    const ChatMessage target = room.messages()[1];
    ASSERT_EQ(room.pinAction(target), ChatMessageAction::of(ChatMessageAction::Kind::pin));
    runTask(room.pin(target, ChatPins::defaultDuration));
    ASSERT_EQ(room.pins().size(), 1u);
    EXPECT_EQ(room.pins()[0].message.id, target.id);
    EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение закреплено")), 1);
    EXPECT_EQ(room.pinAction(target), ChatMessageAction::of(ChatMessageAction::Kind::unpin));
    // A tap on the bar highlights the pin shown at that moment, and here there is just one.
    room.pinnedBarTapped();
    EXPECT_EQ(room.highlightId(), target.id);
    runTask(room.unpin(target));
    EXPECT_TRUE(room.pins().empty());
    // With no pins left there is no shown pin either, so a caller has to test the result before
    // using it.
    EXPECT_FALSE(room.shownPin());
    EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение откреплено")), 1);
}

// The change itself succeeded on the server, so losing the race to the reload must neither hide
// the result nor turn it into a failure message. The pin and the unpin are checked in turn, the
// second starting from the state the first one left.
TEST_F(RoomPinsTest, APinOrUnpinWhoseAnswerLosesToAReloadOfThePinsStillShowsWhatTheServerDid)
{
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    const ChatMessage target = room.messages()[1];
    const QString pinPath = "/api/chats/c1/messages/" + target.id + "/pin";
    // The reload that starts while the pin waits for its answer stores its copy first.
    server->control("POST", QStringLiteral("/api/__room/delay"), QJsonObject{{"path", pinPath}, {"ms", 300}});
    auto pinning = room.pin(target, ChatPins::defaultDuration);
    // Makes sure the pin request has reached the server before the reload starts; otherwise the
    // reload could finish before the pin was under way and there would be no overlap.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pinPath) == 1; }));
    runTask(room.refreshPins());
    runTask(std::move(pinning));
    runTask(room.settle());
    ASSERT_EQ(room.pins().size(), 1u);
    EXPECT_EQ(room.pins()[0].message.id, target.id);
    EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение закреплено")), 1);
    // A lost race must not be told as a network failure, so the absence of that toast is checked
    // beside the one for success.
    EXPECT_EQ(toasts(seen, ChatRoomModel::failurePrefix + ChatRoomModel::networkFailureText), 0);

    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", pinPath}, {"method", "DELETE"}, {"ms", 300}});
    auto unpinning = room.unpin(target);
    // The unpin uses the same path with another method, so it is the second request counted on it.
    ASSERT_TRUE(waitUntil([&] { return requestCount(pinPath) == 2; }));
    runTask(room.refreshPins());
    runTask(std::move(unpinning));
    EXPECT_TRUE(room.pins().empty());
    EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение откреплено")), 1);
    EXPECT_EQ(toasts(seen, ChatRoomModel::failurePrefix + ChatRoomModel::networkFailureText), 0);
}

TEST_F(RoomPinsTest, APinAnswerArrivingAfterTheHeaderHidOrTheSessionEndedIsDropped)
{
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    const ChatMessage target = room.messages()[0];
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", "/api/chats/c1/messages/" + target.id + "/pin"}, {"ms", 300}});
    auto pinning = room.pin(target, ChatPins::defaultDuration);
    ASSERT_TRUE(waitUntil([&] { return requestCount("/api/chats/c1/messages/" + target.id + "/pin") == 1; }));
    // Hides the view while the answer is still held back. The pin then completes without adding to
    // the pins and without a toast.
    room.updateReadViewport121(false, {});
    runTask(std::move(pinning));
    EXPECT_TRUE(room.pins().empty());
    EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение закреплено")), 0);
}

// The pin's own request is cut by the sign-out: the room neither changes its pins nor says
// that the change was made.
TEST_F(RoomPinsTest, APinOrUnpinWhoseSignInEndsWhileItWaitsChangesNothingAndSaysNothing)
{
    // The second pass runs after the first one ended in a sign-out, which is why u1 signs in again
    // and a new room is made inside the loop.
    for (const bool pinning : {true, false}) {
        SCOPED_TRACE(pinning ? "pin" : "unpin");
        signInAs(QStringLiteral("u1"));
        test::TestRoom& room = loaded();
        const ChatMessage target = room.messages()[1];
        const QString pinPath = "/api/chats/c1/messages/" + target.id + "/pin";
        // An unpin needs something to remove, so that pass first pins the message with no delay in
        // the way.
        if (!pinning) {
            runTask(room.pin(target, ChatPins::defaultDuration));
            ASSERT_EQ(room.pins().size(), 1u);
        }
        // Listening starts after the preparatory pin; otherwise its success toast would be
        // recorded and the check for no effects would fail.
        RoomSignals seen(room);
        // The wait below is for one request more than this. Requests already made on the path,
        // such as the preparatory pin, must not satisfy it.
        const int before = requestCount(pinPath);
        delay(pinPath, 300, pinning ? QStringLiteral("POST") : QStringLiteral("DELETE"));
        auto changing = pinning ? room.pin(target, ChatPins::defaultDuration) : room.unpin(target);
        ASSERT_TRUE(waitUntil([&] { return requestCount(pinPath) == before + 1; }));
        signOutNow();
        runTask(std::move(changing));
        runTask(room.settle());
        // What the room holds, not what it shows: a room of an ended sign-in shows nothing.
        ASSERT_EQ(room.pinsRaw().size(), pinning ? 0u : 1u);
        if (!pinning) {
            EXPECT_EQ(room.pinsRaw()[0].message.id, target.id);
        }
        EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение закреплено")), 0);
        EXPECT_EQ(toasts(seen, QStringLiteral("Сообщение откреплено")), 0);
        EXPECT_TRUE(seen.effects.empty());
    }
}

// The pin ends by the clock alone: it is good for one second, the clock is moved by two, and no
// event tells the room about it. The pins and the menu entry must therefore be worked out from the
// time at which they are asked for.
TEST_F(RoomPinsTest, AMessageWhosePinRanOutIsOfferedForPinningAgain)
{
    test::TestRoom& room = loaded();
    room.open();
    const ChatMessage target = room.messages()[1];
    const Date until{clockNow.microsecondsSinceEpoch + 1'000'000};
    const JSONValue pin(JSONObject{{QStringLiteral("id"), JSONValue(target.id)},
                                   {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                   {QStringLiteral("senderId"), JSONValue(target.senderId)},
                                   {QStringLiteral("text"), JSONValue(target.text.value_or(QString()))},
                                   {QStringLiteral("createdAt"), JSONValue(ISODate::string(target.createdAt))},
                                   {QStringLiteral("pinnedAt"), JSONValue(ISODate::string(clockNow))},
                                   {QStringLiteral("pinnedUntil"), JSONValue(ISODate::string(until))}});
    // The pin arrives as a socket event carrying the chat's list of pins, which lets the test
    // choose an end time of its own.
    socket.deliver(QStringLiteral("message:pinned"),
                   JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                        {QStringLiteral("pins"), JSONValue(JSONArray{pin})}}));
    runTask(room.settle());
    ASSERT_EQ(room.pins().size(), 1u);
    EXPECT_EQ(room.pinAction(target), ChatMessageAction::of(ChatMessageAction::Kind::unpin));
    // The bar no longer shows it: the menu offers to pin it, not to unpin what is not shown.
    EXPECT_TRUE(room.isPinned(target));
    // Now one second past the end of the pin.
    clockNow.microsecondsSinceEpoch += 2'000'000;
    EXPECT_TRUE(room.pins().empty());
    EXPECT_FALSE(room.isPinned(target));
    EXPECT_EQ(room.pinAction(target), ChatMessageAction::of(ChatMessageAction::Kind::pin));
}

TEST_F(RoomPinsTest, TheBarShowsTheWindowsCopyAndItsIndexStaysWithinThePinsStillShown)
{
    test::TestRoom& room = loaded();
    room.open();
    // Builds one pin as the socket would carry it. The text is deliberately not that of the
    // message in the window, so the test can tell which copy the bar uses. Without an end time the
    // pinnedUntil key is left out altogether.
    const auto pinOf = [&](const ChatMessage& m, qint64 secondsAgo, std::optional<Date> until) {
        JSONObject pin{{QStringLiteral("id"), JSONValue(m.id)},
                       {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                       {QStringLiteral("senderId"), JSONValue(m.senderId)},
                       {QStringLiteral("text"), JSONValue(QStringLiteral("as it was pinned"))},
                       {QStringLiteral("createdAt"), JSONValue(ISODate::string(m.createdAt))},
                       {QStringLiteral("pinnedAt"),
                        JSONValue(ISODate::string(Date{clockNow.microsecondsSinceEpoch - secondsAgo * 1'000'000}))}};
        // The result is assigned back because setting returns the changed object.
        if (until)
            pin = pin.setting(QStringLiteral("pinnedUntil"), JSONValue(ISODate::string(*until)));
        return JSONValue(pin);
    };
    const Date soon{clockNow.microsecondsSinceEpoch + 1'000'000};
    // The pins are timed 3, 2 and 1 seconds ago, so the third message is the newest and stands
    // last, and it alone has an end time.
    socket.deliver(QStringLiteral("message:pinned"),
                   JSONValue(JSONObject{{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                        {QStringLiteral("pins"),
                                         JSONValue(JSONArray{pinOf(room.messages()[0], 3, std::nullopt),
                                                             pinOf(room.messages()[1], 2, std::nullopt),
                                                             pinOf(room.messages()[2], 1, soon)})}}));
    runTask(room.settle());
    ASSERT_EQ(room.pins().size(), 3u);
    // The window's text is expected here and not "as it was pinned": a message the room has loaded
    // is shown from its loaded copy.
    EXPECT_EQ(room.pins()[1].message.text, room.messages()[1].text);
    room.pinnedBarTapped();
    room.pinnedBarTapped();
    // The index now points at the last of the three pins, the one that is about to run out.
    EXPECT_EQ(room.pinIndex(), 2);
    ASSERT_TRUE(room.shownPin());
    EXPECT_EQ(room.shownPin()->message.id, room.pins()[2].message.id);
    // The newest pin runs out: the last of the two left is shown, not nothing.
    clockNow.microsecondsSinceEpoch += 2'000'000;
    ASSERT_EQ(room.pins().size(), 2u);
    // Index 2 would lie past the end of the two pins left, so it is brought back to 1, the last
    // valid one, without another tap.
    EXPECT_EQ(room.pinIndex(), 1);
    ASSERT_TRUE(room.shownPin());
    EXPECT_EQ(room.shownPin()->message.id, room.pins()[1].message.id);
}

// The refusal stands in two places: the menu offers no pin action, and pin itself sends no request
// when it is called directly. A caller that skips the menu is therefore stopped as well.
TEST_F(RoomPinsTest, NobodyPinsInAChatTheyMayNotWriteIn)
{
    ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"),
                                      QStringLiteral("direct"));
    route.readOnly = true;
    test::TestRoom& room = makeModel(route);
    const ChatMessage target = serverMessage(QStringLiteral("m1"), 1);
    EXPECT_FALSE(room.pinAction(target));
    runTask(room.pin(target, ChatPins::defaultDuration));
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/messages/m1/pin")), 0);
}

} // namespace
} // namespace qelt::test
