/*
 * Runs MacShareModel against a share folder on disk and a fake preparer that can hold, fail or
 * report progress for an item. A test starts the model with the folder's snapshot, hands it
 * incoming items as a load would, picks chats and sends, then reads the jobs written in the
 * folder. Preparing goes on after send() returns, so the tests spin the event loop until a
 * condition holds or five seconds pass. The copies lie in the staging folder until the job is
 * handed over.
 */
#include "Extension/MacShareModel.h"
#include "Share/ShareRules.h"

#include "ShareTestParts.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Signs in u1 with three chats, the last with a title of blanks only. The model is declared last,
// so it is destroyed first, while the folder, preparer and counter its dependencies were built
// from still exist.
class MacShareModelTest : public ::testing::Test {
protected:
    MacShareModelTest()
    {
        folder.signIn(QStringLiteral("u1"), {shareChat(QStringLiteral("a"), QStringLiteral("Анна"), QStringLiteral("direct")),
                                             shareChat(QStringLiteral("b"), QStringLiteral("Семья")),
                                             shareChat(QStringLiteral("c"), QStringLiteral(" \t"))});
        model = std::make_unique<MacShareModel>(folder.deps(media, &handOffs));
        model->start(folder.snapshot());
    }
    // Starts the window's load and hands it the items.
    std::vector<ShareIncoming> load(std::vector<std::pair<QString, ShareKind>> names)
    {
        // beginCopying() opens the load and names the staging folder, and setIncoming() ends it.
        // While the copying runs, canSend() is false.
        const std::optional<QString> staging = model->beginCopying();
        EXPECT_TRUE(staging);
        std::vector<ShareIncoming> items;
        for (const auto& [name, kind] : names)
            items.push_back(folder.stage(*staging, name, kind));
        model->setIncoming(items, std::nullopt, {}, 0);
        return items;
    }

    ShareFolder folder;
    FakePreparer media;
    int handOffs = 0;
    std::unique_ptr<MacShareModel> model;
};

} // namespace

TEST(MacShareModelAccess, WhoIsSignedInComesFromTheChatList)
{
    struct Case {
        const char* what;
        bool jobs;
        std::optional<QString> user; // none: no chat list file
        bool signedIn;
    } cases[] = {
        {"no share folder", false, QStringLiteral("u1"), false},
        {"no chat list", true, std::nullopt, false},
        {"nobody in the list", true, QString(), false},
        {"a user without chats", true, QStringLiteral("u1"), true},
    };
    for (const Case& c : cases) {
        ShareFolder folder;
        // Without signIn() there is no chat list at all, which differs from a list whose user is
        // empty, though both end signed out.
        if (c.user)
            folder.signIn(*c.user, {});
        FakePreparer media;
        int handOffs = 0;
        MacShareModel::Dependencies deps = folder.deps(media, &handOffs);
        if (!c.jobs)
            deps.jobs.reset();
        MacShareModel model(std::move(deps));
        EXPECT_TRUE(std::holds_alternative<MacShareModel::Checking>(model.access())) << c.what;
        model.start(folder.snapshot());
        EXPECT_EQ(std::holds_alternative<MacShareModel::SignedIn>(model.access()), c.signedIn) << c.what;
        // Signed out, no staging folder is made and nothing is loaded.
        EXPECT_EQ(model.beginCopying().has_value(), c.signedIn) << c.what;
    }
}

TEST_F(MacShareModelTest, TitlesSelectionAndWhenSendingIsPossible)
{
    EXPECT_EQ(model->title(QStringLiteral("c")), QStringLiteral("Чат"));
    ChatSummary spaced = shareChat(QStringLiteral("x"), QStringLiteral("  Ира  "));
    EXPECT_EQ(MacShareModel::title(spaced), QStringLiteral("  Ира  "));
    // A title of line breaks is kept, while the space and tab of chat c fall back to the default.
    // A caption judges blanks otherwise: there a line break counts as blank too.
    ChatSummary breaks = shareChat(QStringLiteral("y"), QStringLiteral("\n\n"));
    EXPECT_EQ(MacShareModel::title(breaks), QStringLiteral("\n\n"));

    model->toggle(QStringLiteral("a"));
    model->toggle(QStringLiteral("b"));
    model->toggle(QStringLiteral("c"));
    model->toggle(QStringLiteral("b"));
    EXPECT_EQ(model->selected(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(model->selectedTitles(), (QStringList{QStringLiteral("Анна"), QStringLiteral("Чат")}));

    EXPECT_FALSE(model->canSend()) << "nothing to send";
    model->setCaption(QStringLiteral(" \n "));
    EXPECT_FALSE(model->canSend()) << "a blank caption";
    model->setCaption(QStringLiteral(" \uFEFF "));
    EXPECT_TRUE(model->canSend()) << "a caption of a byte order mark is text";
    model->setCaption(QStringLiteral(" \n "));
    model->setIncoming({}, QStringLiteral(" x "), {}, 0);
    EXPECT_TRUE(model->canSend()) << "a shared text of one letter";
    model->beginCopying();
    EXPECT_FALSE(model->canSend()) << "while copying";
    model->setIncoming({}, QStringLiteral("x"), {}, 0);
    model->setProgress(ShareProgress{0, QString()});
    EXPECT_FALSE(model->canSend()) << "while sending";
}

// A named file not taken gets its own line; what has no name is still counted.
TEST_F(MacShareModelTest, NamedFilesNotTakenGetALineEachAndTheRestACount)
{
    const QStringList named{QStringLiteral("«нет.png»: такого файла нет."),
                            QStringLiteral("«Документы» — это папка, а отправить можно только файлы.")};
    // The count covers the named files too: 3 failed less 2 named leaves 1 for the general line.
    // With 2 failed nothing is left over, so that line is dropped.
    model->setIncoming({}, std::nullopt, {}, 3, named);
    EXPECT_EQ(model->problems(), named + QStringList{QStringLiteral("Один файл прочитать не удалось.")});
    EXPECT_FALSE(model->error());
    model->setIncoming({}, std::nullopt, {}, 2, named);
    EXPECT_EQ(model->problems(), named);
}

TEST_F(MacShareModelTest, LoadsThatBringNothingOrOnlyProblems)
{
    QSignalSpy errors(model.get(), &MacShareModel::errorChanged);
    // With neither items, text nor problems there is nothing to show, so the error also ends the
    // share: dismissing it closes as cancelled.
    model->setIncoming({}, std::nullopt, {}, 0);
    EXPECT_EQ(model->error(), ShareTexts::nothingToSend);
    EXPECT_TRUE(model->closeAfterError());
    model->dismissError();
    EXPECT_EQ(model->closing(), MacShareModel::Closing::cancelled);

    MacShareModel other(folder.deps(media, &handOffs));
    other.start(folder.snapshot());
    // A size is shown in units of 1024 * 1024 bytes: 26'214'400 / 1'048'576 = 25,0, and a missing
    // name becomes «Файл». Two oversized files and one line for the 2 unreadable ones make the 3
    // problems. Unlike an empty load, they raise no error.
    other.setIncoming({}, std::nullopt, {{QStringLiteral("a.iso"), 30'000'000}, {std::nullopt, 26'214'400}}, 2);
    EXPECT_FALSE(other.error());
    EXPECT_EQ(other.problems().size(), 3);
    EXPECT_EQ(other.problems()[1], QStringLiteral("«Файл» весит 25,0 МБ — можно отправить файл до 23 МБ."));
    EXPECT_EQ(other.problems()[2], QStringLiteral("Не удалось прочитать файлов: 2."));
    // A typed caption alone still goes, as a text-only job.
    other.toggle(QStringLiteral("b"));
    other.setCaption(QStringLiteral("привет"));
    ASSERT_TRUE(other.canSend());
    QSignalSpy closing(&other, &MacShareModel::closingChanged);
    other.send();
    // The signal may already have come during send(), and wait() sees just later ones, so the spy
    // is looked at first.
    ASSERT_TRUE(!closing.isEmpty() || closing.wait(5000));
    const std::vector<ShareJob> jobs = folder.jobs.all();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].messages.size(), 1u);
    EXPECT_EQ(jobs[0].messages[0].text, QStringLiteral("привет"));
}

TEST_F(MacShareModelTest, ASendPreparesEachItemWritesTheJobAndHandsItOver)
{
    // Each item now waits until released is raised, which lets the loop below look at the progress
    // of one item at a time.
    media.holdEach = true;
    const std::vector<ShareIncoming> items =
        load({{QStringLiteral("a.jpg"), ShareKind::image}, {QStringLiteral("b.mp4"), ShareKind::video},
              {QStringLiteral("c.pdf"), ShareKind::file}});
    const QString staging = *model->staging();
    model->toggle(QStringLiteral("b"));
    model->toggle(QStringLiteral("a"));
    model->setCaption(QStringLiteral("подпись"));
    model->send();
    ASSERT_TRUE(model->progress());
    EXPECT_EQ(*model->progress(), (ShareProgress{0, ShareTexts::preparingOf(1, 3)}));
    model->send(); // refused while one runs

    struct Step {
        double reported;
        double fraction;
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(media.calls.size()) == i + 1; }, 5000));
        EXPECT_DOUBLE_EQ(model->progress()->fraction, double(i) / 3);
        EXPECT_EQ(model->progress()->label, ShareTexts::preparingOf(i + 1, 3));
        // Item 2 of 3 covers the span from 1/3 to 2/3, so a report r gives (1 + r) / 3 with r held
        // to 0..1: 0.5 gives 0.5 and 2 gives 2/3. A lower report after a higher one moves the
        // fraction back.
        if (i == 1) {
            // Within an item: clamped, a bad number as nothing.
            for (Step s : {Step{0.5, 1.5 / 3}, Step{-1, 1.0 / 3}, Step{std::nan(""), 1.0 / 3}, Step{2, 2.0 / 3}}) {
                media.calls[1].progress(s.reported);
                QTest::qWait(0);
                QCoreApplication::processEvents();
                EXPECT_DOUBLE_EQ(model->progress()->fraction, s.fraction) << s.reported;
            }
        }
        ++media.released;
    }
    QSignalSpy closing(model.get(), &MacShareModel::closingChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handOffs == 1; }, 5000));
    // Handing over and closing are two steps: first the full bar and its label stand with staging
    // already removed, and closing is set afterwards.
    EXPECT_EQ(*model->progress(), (ShareProgress{1.0, MacShareModel::handedOffLabel}));
    EXPECT_FALSE(QDir(staging).exists());
    EXPECT_FALSE(model->closing());
    ASSERT_TRUE(!closing.isEmpty() || closing.wait(5000));
    EXPECT_EQ(model->closing(), MacShareModel::Closing::handedOff);

    const std::vector<ShareJob> jobs = folder.jobs.all();
    ASSERT_EQ(jobs.size(), 1u);
    const ShareJob& job = jobs[0];
    EXPECT_EQ(job.userId, QStringLiteral("u1"));
    EXPECT_EQ(job.id, job.id.toLower());
    EXPECT_EQ(job.chatIds, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // An exact time can match only if the job takes it from a fixed clock, not from the real one.
    EXPECT_EQ(job.createdAt, Date::fromMicroseconds(1'800'000'000'000'000));
    EXPECT_TRUE(job.sent.isEmpty());
    EXPECT_TRUE(job.uploads.empty());
    EXPECT_FALSE(job.leaseUntil);
    // The photo carries the caption, the video and the PDF stand alone.
    ASSERT_EQ(job.messages.size(), 3u);
    EXPECT_EQ(job.messages[0].text, QStringLiteral("подпись"));
    // The prepared file now lies with the job, which is why staging could go without losing it.
    EXPECT_TRUE(QFile::exists(folder.jobs.fileURL(job.id, QStringLiteral("prep_0.bin"))));
}

TEST_F(MacShareModelTest, AFailedOrCancelledSendKeepsTheShareOpenWithItsItems)
{
    const std::vector<ShareIncoming> items =
        load({{QStringLiteral("a.jpg"), ShareKind::image}, {QStringLiteral("b.jpg"), ShareKind::image}});
    const QString staging = *model->staging();
    model->toggle(QStringLiteral("a"));
    struct Case {
        const char* what;
        // Throws for index 1, the second of two items, so the first has been prepared by then and
        // there is something to clean up.
        std::function<void(int)> fail;
        // What the user is told: the text of a ShareRejected as it stands, a general one for
        // another exception, none for a cancellation.
        std::optional<QString> error;
    } cases[] = {
        {"worded refusal", [](int i) { if (i == 1) throw ShareRejected(QStringLiteral("слишком большое")); },
         QStringLiteral("слишком большое")},
        {"other failure", [](int i) { if (i == 1) throw std::runtime_error("disk"); }, ShareTexts::prepareFailed},
        {"cancellation", [](int i) { if (i == 1) throw CancellationError(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        media.calls.clear();
        media.failAt = c.fail;
        model->send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSending(); }, 5000)) << c.what;
        EXPECT_FALSE(model->progress()) << c.what;
        EXPECT_EQ(model->error(), c.error) << c.what;
        // Cleared so that a message left from one case cannot pass for the result of the next.
        model->setError(std::nullopt);
        // What this attempt prepared is gone; the incoming copies stay.
        EXPECT_FALSE(QFile::exists(staging + QStringLiteral("/prep_0.bin"))) << c.what;
        EXPECT_TRUE(QFile::exists(items[0].url)) << c.what;
        EXPECT_FALSE(model->closing()) << c.what;
        EXPECT_TRUE(folder.jobs.all().empty()) << c.what;
    }
}

TEST_F(MacShareModelTest, ACancelStopsTheSendAndALateReportBringsNothingBack)
{
    media.holdEach = true;
    load({{QStringLiteral("a.jpg"), ShareKind::image}});
    model->toggle(QStringLiteral("a"));
    model->send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.calls.size() == 1; }, 5000));
    // Progress goes at once, but the send itself may still be winding down, which is why
    // isSending() is waited for below.
    model->cancelSending();
    EXPECT_FALSE(model->progress());
    // Comes after the cancel; were it taken in, progress would be set again and the share would
    // look busy.
    media.calls[0].progress(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSending(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->progress());
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(folder.jobs.all().empty());
    EXPECT_TRUE(model->staging());
}
