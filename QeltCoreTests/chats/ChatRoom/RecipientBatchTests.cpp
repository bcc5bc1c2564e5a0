// The batch over any item: each item to each fixed chat, chat by chat, item by item; a
// failure skips the rest of its chat and is worded for the user; a later run sends only
// what is missing, with the client ids of the first; a refusal stops everything.

#include "ChatRoom/RecipientBatch.h"
#include "ChatRoom/RecipientNames.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

namespace qelt::test {
namespace {

// The id is what the batch tells items apart by; the text makes the noted sends readable.
struct Post {
    QString text;
    QString id;
};

// A batch of posts whose sends are noted; `failing` chats throw `failure`.
struct Rig {
    // The batch's callbacks capture this and read the fields at each call, so a test can change
    // them between runs or in the middle of one. The rig has to outlive its batches.
    QStringList sent;
    // Keyed by chat and item id, as in "c2|a", while sent holds chat and text, as in "c2|x". A
    // repeated send of a pair would replace its entry.
    QHash<QString, QString> clientIds;
    QSet<QString> failing;
    // Has to throw: if it returned, the send would go on and be noted as delivered.
    std::function<void()> failure = [] { throw std::runtime_error("offline"); };
    bool maySend = true;
    QSet<QString> refusedChats;
    QStringList asked;
    // One gate for every send. Unset, sends finish without waiting; once finished, it lets the
    // later sends through as well.
    std::optional<SharedTask> gate;

    std::unique_ptr<RecipientBatch> batch(std::vector<Post> items)
    {
        return RecipientBatch::of<Post>(
            std::move(items), [](const Post& p) { return p.id; }, [this] { return maySend; },
            [this](QString chat) -> QCoro::Task<bool> {
                asked << chat;
                co_return !refusedChats.contains(chat);
            },
            [this](QString chat, Post post, QString clientId) -> QCoro::Task<void> {
                // A copy is awaited, and finish() on the rig's own gate releases it.
                if (gate)
                    co_await SharedTask(*gate);
                // Looked up after the gate, so what counts is the set at the moment the send
                // resumes. A failed send leaves no trace in sent or clientIds.
                if (failing.contains(chat))
                    failure();
                sent << chat + QLatin1Char('|') + post.text;
                clientIds.insert(chat + QLatin1Char('|') + post.id, clientId);
            });
    }
};

TEST(RecipientBatch, TwoItemsGoToThreeChatsInListOrderAndCountUpToSix)
{
    Rig rig;
    // The third post repeats the id "a" and is dropped in favour of the first, whose text is the
    // one sent. That leaves 2 items for 3 chats, 6 sends.
    auto batch = rig.batch({{u"первый"_qs, u"a"_qs}, {u"второй"_qs, u"b"_qs}, {u"повтор"_qs, u"a"_qs}});
    EXPECT_EQ(batch->itemIds(), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_FALSE(batch->hasStarted());
    QList<int> counts;
    QObject::connect(batch.get(), &RecipientBatch::changed, [&] {
        // The signal also comes when the count has not moved, so equal neighbours are folded. The
        // leading 0 expected below is a change told before the first delivery.
        if (counts.isEmpty() || counts.back() != batch->completedCount())
            counts << batch->completedCount();
    });
    EXPECT_TRUE(runTask(batch->run({u"c3"_qs, u""_qs, u"c1"_qs, u"c3"_qs, u"c2"_qs})));
    EXPECT_EQ(batch->targetIds(), (QStringList{u"c3"_qs, u"c1"_qs, u"c2"_qs}));
    // Every chat given is asked before anything goes out, the blank and the repeat too.
    EXPECT_EQ(rig.asked.mid(0, 5), (QStringList{u"c3"_qs, u""_qs, u"c1"_qs, u"c3"_qs, u"c2"_qs}));
    EXPECT_EQ(rig.sent, (QStringList{u"c3|первый"_qs, u"c3|второй"_qs, u"c1|первый"_qs, u"c1|второй"_qs,
                                     u"c2|первый"_qs, u"c2|второй"_qs}));
    EXPECT_EQ(counts, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(batch->totalCount(), 6);
    EXPECT_FALSE(batch->error());
    // Upper case hex only, in groups of 8-4-4-4-12; an id in lower case would fail the match.
    const QRegularExpression form(u"^recipient-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs);
    for (const QString& id : rig.clientIds)
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
}

TEST(RecipientBatch, AFailingChatIsSkippedAndTheRetrySendsOnlyWhatIsMissingWithTheSameClientIds)
{
    Rig rig;
    rig.failing = {u"c2"_qs};
    auto batch = rig.batch({{u"x"_qs, u"a"_qs}, {u"y"_qs, u"b"_qs}});
    // One failed chat makes the whole run answer false, yet c3, which comes after it, is still
    // served: 4 of 6 pairs.
    EXPECT_FALSE(runTask(batch->run({u"c1"_qs, u"c2"_qs, u"c3"_qs})));
    EXPECT_EQ(rig.sent, (QStringList{u"c1|x"_qs, u"c1|y"_qs, u"c3|x"_qs, u"c3|y"_qs}));
    EXPECT_EQ(batch->completedCount(), 4);
    EXPECT_EQ(batch->totalCount(), 6);
    EXPECT_EQ(batch->error(), RecipientBatch::networkText);
    EXPECT_FALSE(batch->isSending());
    // Taken from the batch because the rig noted nothing for c2: its send threw before the insert.
    // The id exists although the item was never delivered.
    const QString firstC2 = batch->clientId(u"c2"_qs, u"a"_qs);

    // Emptied so that the list below shows the second run alone.
    rig.failing.clear();
    rig.sent.clear();
    // The chats were fixed by the first run: another list is not taken.
    EXPECT_TRUE(runTask(batch->run({u"c9"_qs})));
    EXPECT_EQ(rig.sent, (QStringList{u"c2|x"_qs, u"c2|y"_qs}));
    EXPECT_EQ(rig.clientIds.value(u"c2|a"_qs), firstC2);
    // The count carries over between runs: 4 from the first and 2 from this one. Success also
    // clears the earlier error.
    EXPECT_EQ(batch->completedCount(), 6);
    EXPECT_FALSE(batch->error());
}

TEST(RecipientBatch, AFailureIsWordedByItsKind)
{
    // A rejection shows its own text and a server error the message from its body; anything else
    // gets the general network text, so "boom" never reaches the user.
    struct Case {
        const char* name;
        std::function<void()> failure;
        QString text;
    };
    const APIError forbidden = APIError::http(403, JSONValue::object({{"message", "Нет доступа к чату"}}));
    const Case cases[] = {
        {"refusal", [] { throw ShareRejected(u"Файл слишком большой"_qs); }, u"Файл слишком большой"_qs},
        {"server", [forbidden] { throw forbidden; },
         u"Нет доступа к чату"_qs},
        {"other", [] { throw std::runtime_error("boom"); }, RecipientBatch::networkText},
    };
    for (const Case& c : cases) {
        // A new rig and batch for each case, so no error or fixed chat list carries over from the
        // one before.
        Rig rig;
        rig.failing = {u"c1"_qs};
        rig.failure = c.failure;
        auto batch = rig.batch({{u"x"_qs, u"a"_qs}});
        EXPECT_FALSE(runTask(batch->run({u"c1"_qs})));
        EXPECT_EQ(batch->error(), c.text) << c.name;
    }
}

TEST(RecipientBatch, RefusalsSendNothingAndLeaveTheChatsOpen)
{
    {
        Rig rig;
        rig.maySend = false;
        auto batch = rig.batch({{u"x"_qs, u"a"_qs}});
        EXPECT_FALSE(runTask(batch->run({u"c1"_qs})));
        EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
        EXPECT_FALSE(batch->hasStarted());
    }
    {
        // One chat that may not receive refuses the whole first run.
        Rig rig;
        // c1 may receive, but it gets nothing either: the refusal of c2 comes before any send, so
        // no chat is left half served.
        rig.refusedChats = {u"c2"_qs};
        auto batch = rig.batch({{u"x"_qs, u"a"_qs}});
        EXPECT_FALSE(runTask(batch->run({u"c1"_qs, u"c2"_qs})));
        EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
        EXPECT_FALSE(batch->hasStarted());
        EXPECT_TRUE(rig.sent.isEmpty());
    }
    {
        Rig rig;
        // Nothing to send is no refusal: the run answers false but sets no error.
        auto batch = rig.batch({});
        EXPECT_FALSE(runTask(batch->run({u"c1"_qs})));
        EXPECT_FALSE(batch->error());
        auto none = rig.batch({{u"x"_qs, u"a"_qs}});
        // A blank id is no target, so the list is empty once filtered and the batch can still be
        // started with other chats.
        EXPECT_FALSE(runTask(none->run({u""_qs})));
        EXPECT_FALSE(none->hasStarted());
    }
}

TEST(RecipientBatch, ASecondRunWhileSendingIsRefusedAndASignOutMidwayEndsTheRun)
{
    Rig rig;
    rig.gate = SharedTask();
    auto batch = rig.batch({{u"x"_qs, u"a"_qs}, {u"y"_qs, u"b"_qs}});
    std::optional<bool> first;
    // Captures nothing and takes everything as parameters, which live in the coroutine's frame;
    // captures would be gone with the lambda object if it ended before the coroutine did.
    const auto drive = [](RecipientBatch* b, QStringList targets, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await b->run(std::move(targets));
    };
    auto running = drive(batch.get(), QStringList{u"c1"_qs, u"c2"_qs}, &first);
    ASSERT_TRUE(waitUntil([&] { return batch->isSending(); }));
    // Has to answer at once: the gate is opened further down, so a second run that queued behind
    // the first would never end here.
    EXPECT_FALSE(runTask(batch->run({u"c1"_qs})));
    rig.maySend = false; // signed out while the first send waits
    rig.gate->finish();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    // The send already under way passed its check earlier and still lands. Permission is asked
    // again before the next item, so c1 gets "x" but not "y", and c2 nothing.
    EXPECT_EQ(rig.sent, QStringList{u"c1|x"_qs});
    EXPECT_EQ(batch->completedCount(), 1);
    EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
    EXPECT_FALSE(batch->isSending());
}

// A run started and let go by whoever asked (a picker closed) keeps its batch: every pair
// still goes out, and the end is told.
TEST(RecipientBatch, AStartedRunHoldsItsBatchToTheEndAndTellsIt)
{
    Rig rig;
    rig.gate = SharedTask();
    // Shared ownership is what lets the run keep the batch alive by itself after the test drops
    // its pointer.
    std::shared_ptr<RecipientBatch> batch = rig.batch({{u"x"_qs, u"a"_qs}, {u"y"_qs, u"b"_qs}});
    std::optional<bool> ended;
    bool destroyed = false;
    QObject::connect(batch.get(), &RecipientBatch::ended, [&](bool delivered) { ended = delivered; });
    QObject::connect(batch.get(), &QObject::destroyed, [&] { destroyed = true; });
    RecipientBatch::start(batch, {u"c1"_qs, u"c2"_qs});
    ASSERT_TRUE(waitUntil([&] { return batch->isSending(); }));
    // The test's last reference. From here on only the flags set by the two connections can be
    // read, not the batch.
    batch.reset();
    EXPECT_FALSE(destroyed);
    rig.gate->finish();
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
    EXPECT_TRUE(*ended);
    EXPECT_EQ(rig.sent, (QStringList{u"c1|x"_qs, u"c1|y"_qs, u"c2|x"_qs, u"c2|y"_qs}));
    // Waited for, not checked at once, because the batch may be let go only after its end has been
    // told.
    EXPECT_TRUE(waitUntil([&] { return destroyed; }));
}

TEST(RecipientBatch, OnlyAttachmentsOnThisMachineMarkAMessageAsLocal)
{
    // The scheme decides, in any letter case. A path that starts with a slash but has no scheme is
    // one on the server, not a local file.
    const struct {
        QString url;
        bool local;
    } cases[] = {
        {u"file:///home/anna/.local/share/outbox/p.jpg"_qs, true},
        {u"FILE:///tmp/x.png"_qs, true},
        {u"https://vamo.example/uploads/chat/p.jpg"_qs, false},
        {u"/uploads/chat/p.jpg"_qs, false},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        Attachment a;
        a.url = c.url;
        m.attachments = {a};
        EXPECT_EQ(RecipientBatch::holdsLocalFile(m), c.local) << c.url.toStdString();
    }
    // No attachments, nothing local.
    EXPECT_FALSE(RecipientBatch::holdsLocalFile(ChatMessage()));
}


TEST(RecipientNames, AChatIsNamedBySystemThenLocalNameThenTitleThenFallback)
{
    // Three kinds of own name: a usable one for u7, one of white space alone for u8, and for u9 a
    // byte order mark, which Qt does not count as white space. Other peers have none.
    const auto localName = [](const QString& peer) -> std::optional<QString> {
        if (peer == u"u7")
            return u"Мама"_qs;
        if (peer == u"u8")
            return u"  \n "_qs;
        if (peer == u"u9")
            return u"\uFEFF"_qs;
        return std::nullopt;
    };
    // Blankness only decides whether a name is used; the chosen one is shown as it stands, so "
    // Семья " keeps its spaces. The group with peer u7 also shows that own names and direct peers
    // belong to direct chats alone, and an empty peer id counts as no peer.
    const struct {
        const char* name;
        QString type;
        std::optional<QString> title;
        std::optional<QString> peer;
        QString shown;
        std::optional<QString> directPeer;
    } cases[] = {
        {"the system account whatever its title", u"direct"_qs, u"Анна"_qs, u"vamo-system"_qs, u"Система"_qs,
         u"vamo-system"_qs},
        {"a direct chat by the user's own name", u"direct"_qs, u"Ольга Петрова"_qs, u"u7"_qs, u"Мама"_qs, u"u7"_qs},
        {"a blank own name falls back to the title", u"direct"_qs, u"Сергей"_qs, u"u8"_qs, u"Сергей"_qs, u"u8"_qs},
        {"a group keeps its title untrimmed", u"group"_qs, u" Семья "_qs, u"u7"_qs, u" Семья "_qs, std::nullopt},
        {"a blank title and no name", u"group"_qs, u"  "_qs, std::nullopt, u"Чат"_qs, std::nullopt},
        {"a title of line breaks and no-break spaces", u"group"_qs, u"\n\u00A0\u2028"_qs, std::nullopt, u"Чат"_qs,
         std::nullopt},
        {"a byte order mark is a name, not a blank", u"direct"_qs, u"Сергей"_qs, u"u9"_qs, u"\uFEFF"_qs, u"u9"_qs},
        {"a byte order mark is a title, not a blank", u"group"_qs, u"\uFEFF"_qs, std::nullopt, u"\uFEFF"_qs,
         std::nullopt},
        {"a direct chat with an empty peer", u"direct"_qs, std::nullopt, u""_qs, u"Чат"_qs, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatSummary chat;
        chat.id = u"c"_qs;
        chat.type = c.type;
        chat.title = c.title;
        chat.peerId = c.peer;
        EXPECT_EQ(RecipientNames::title(chat, localName), c.shown);
        EXPECT_EQ(RecipientNames::directPeerId(chat), c.directPeer);
    }
}

} // namespace
} // namespace qelt::test
