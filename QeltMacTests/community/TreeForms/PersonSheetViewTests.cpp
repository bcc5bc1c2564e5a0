/*
 * Checks the sheet that proposes a new or changed person for a family's tree, from typing through
 * submit to the request the server receives. open() without a person gives the adding form, with
 * one the editing form. A submit is answered later through the event loop, so tests call settle()
 * before they look at the result. The outcome is read at two ends: the done and cancelled lists
 * that the sheet's callbacks fill, and the server's count and log of requests.
 */
#include "TreeForms/PersonSheetView.h"

#include "Account/AccountFixture.h"
#include "CommunityKit/CommunityContext.h"
#include "CommunityKit/CommunityKitFixture.h"
#include "Harness/AccessibleTree.h"
#include "Typing.h"
#include "SocketRouting/SocketEventRouter.h"
#include "TreeForms/BirthDateField.h"
#include "TreeForms/QMultilineField.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeForms/TreeSheetFooter.h"
#include "TreeStorePorts/TreeStorePorts.h"
#include "TreeStores/FormalTreeStore.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QJsonArray>
#include <cmath>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

using namespace qelt;
using namespace qelt::test;

namespace {

// Holds the family id "fam" that SetUp gives the store. The two must agree, or sent() would count
// nothing and a forced answer would miss its request.
const QString requestsPath = QStringLiteral("/api/families/fam/tree/requests");

class PersonSheetViewTest : public AccountTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // Made after the sign-in, and handed the address of router. router is declared above
        // context and store, so it is destroyed after them.
        context = CommunityContext::make(*client, &router);
        store = std::make_unique<StoreFormalTree>(
            std::make_unique<FormalTreeStore>(context, TreeAPI(*client), QStringLiteral("fam")));
    }
    std::unique_ptr<PersonSheetView> open(std::optional<TreePerson> person)
    {
        // Both callbacks hand back the id given here, which lets a test check that a result
        // belongs to its sheet. They record and do not close anything.
        auto sheet = std::make_unique<PersonSheetView>(
            *store, std::move(person), sheetId, [this](const QUuid& id, const QString& text) { done.emplace_back(id, text); },
            [this](const QUuid& id) { cancelled.push_back(id); });
        sheet->show();
        return sheet;
    }
    // Runs the event loop in 10 ms steps for about four seconds at most, and returns whether the
    // condition was met.
    template<typename F>
    bool settle(F ready)
    {
        for (int i = 0; i < 400 && !ready(); ++i)
            QTest::qWait(10);
        return ready();
    }
    // Limited to POST, so reading the list of requests would not count as a proposal.
    int sent() { return requestCount(requestsPath, QStringLiteral("POST")); }
    // The body of the last proposal, as the trees' own log keeps it.
    QJsonObject lastSent()
    {
        // Searched from the end, so the newest proposal wins. The index is signed: an empty log
        // starts at -1 and skips the loop. The empty object returned then has no "kind", so a
        // comparison with it fails instead of crashing.
        const QJsonArray log = server->control("GET", QStringLiteral("/api/__trees/log"))[u"log"].toArray();
        for (qsizetype i = log.size() - 1; i >= 0; --i)
            if (log[i].toObject()[u"method"].toString() == u"POST"
                && log[i].toObject()[u"path"].toString().endsWith(u"/tree/requests"))
                return log[i].toObject()[u"body"].toObject();
        return {};
    }

    PushedSocket socket;
    SocketEventRouter router{socket};
    std::shared_ptr<CommunityContext> context;
    std::unique_ptr<StoreFormalTree> store;
    QUuid sheetId = QUuid::createUuid();
    std::vector<std::pair<QUuid, QString>> done;
    std::vector<QUuid> cancelled;
};

// userId is set, and the tests expect the linked-account line and its seal for him.
TreePerson ivan()
{
    TreePerson p;
    p.id = QStringLiteral("f3");
    p.firstName = QStringLiteral("Иван");
    p.lastName = QStringLiteral("Петров");
    p.middleName = QStringLiteral("Сергеевич");
    p.gender = QStringLiteral("male");
    p.userId = QStringLiteral("u3");
    return p;
}

} // namespace

TEST_F(PersonSheetViewTest, AnEmptySubmitMarksBothNamesAndSendsNothing)
{
    auto sheet = open(std::nullopt);
    EXPECT_EQ(sheet->size(), QSize(PersonSheetView::width, PersonSheetView::height));
    EXPECT_FALSE(sheet->personCard());
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Добавить в древо"));
    EXPECT_EQ(sheet->footer()->submitButton()->text(), QStringLiteral("Отправить заявку"));
    EXPECT_FALSE(sheet->lastNameField()->error()); // no errors before a submit
    test::typeText(sheet->lastNameEdit(), QStringLiteral("   ")); // blanks are empty
    sheet->submit();
    // The error is an optional: empty means no mark, so the earlier check differs from one for an
    // empty text.
    EXPECT_EQ(sheet->lastNameField()->error(), std::optional<QString>(QStringLiteral("Обязательно")));
    EXPECT_EQ(sheet->firstNameField()->error(), std::optional<QString>(QStringLiteral("Обязательно")));
    // The submit was refused before any saving began, which is why the footer has nothing to wait
    // for.
    EXPECT_FALSE(sheet->isSaving());
    // Typing a first name takes its error away at once; the other stays.
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Ольга"));
    EXPECT_FALSE(sheet->firstNameField()->error());
    EXPECT_TRUE(sheet->lastNameField()->error());
    // Gives a request that was wrongly started time to arrive before zero is checked.
    QTest::qWait(30);
    EXPECT_EQ(sent(), 0);
    test::expectReadable(sheet.get());
}

// The seal before "Связан с аккаунтом в приложении" is set with that footnote: it grows with
// the text scale as the footnote does.
TEST_F(PersonSheetViewTest, TheLinkedSealFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set before the sheet opens, so the 1.5 pass changes the scale under a sheet that is already
    // built.
    theme.setTextScale(1.0);
    auto sheet = open(ivan());
    auto* seal = sheet->findChild<QWidget*>(QStringLiteral("sealMark"));
    ASSERT_TRUE(seal);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        // The seal found above is kept through both passes, so it must resize in place and not be
        // replaced.
        theme.setTextScale(scale);
        // Its size is 13 at scale 1.0 and 19.5 at 1.5; the box for that is rounded up to whole
        // pixels.
        const int side = int(std::ceil(KitIcons::boxFor(13 * scale)));
        EXPECT_EQ(seal->size(), QSize(side, side));
    }
    theme.setTextScale(before);
}

TEST_F(PersonSheetViewTest, TheGenderShowsTheMaidenNameAndTheBirthReadsAsPicked)
{
    auto sheet = open(std::nullopt);
    // Index 0 is male, 1 female and 2 not stated; the last is chosen until the user picks.
    const auto chip = [&](int i) { return sheet->genderChips().at(size_t(i)); };
    ASSERT_EQ(sheet->genderChips().size(), 3u);
    EXPECT_EQ(chip(0)->text(), QStringLiteral("Мужской"));
    EXPECT_EQ(chip(2)->text(), QStringLiteral("Не указан"));
    EXPECT_TRUE(chip(2)->isSelected());
    EXPECT_FALSE(sheet->maidenNameField()->isVisibleTo(sheet.get()));
    QTest::mouseClick(chip(1), Qt::LeftButton);
    EXPECT_EQ(sheet->draft().gender, QStringLiteral("female"));
    EXPECT_TRUE(sheet->maidenNameField()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->maidenNameEdit()->placeholderText(), QStringLiteral("фамилия до замужества"));
    QTest::mouseClick(chip(0), Qt::LeftButton);
    EXPECT_FALSE(sheet->maidenNameField()->isVisibleTo(sheet.get()));

    EXPECT_EQ(sheet->birthField()->inputs().value, QStringLiteral("—"));
    // These bounds differ from the kin sheet's, which starts at 1900 and opens thirty years before
    // today.
    EXPECT_EQ(sheet->birthField()->inputs().firstYear, 1850);
    EXPECT_EQ(sheet->birthField()->inputs().initialYear, 1980);
    sheet->pickBirthYear(1931);
    EXPECT_EQ(sheet->birthField()->inputs().value, QStringLiteral("1931 (год)"));
    EXPECT_TRUE(sheet->draft().birthYearOnly);
    // The full date after a bare year must clear birthYearOnly, or the field would go on showing
    // the year alone.
    sheet->pickBirthDate(CalendarMonth::Day::fromYearMonthDay(1931, 2, 9));
    EXPECT_EQ(sheet->birthField()->inputs().value, QStringLiteral("09.02.1931"));
    EXPECT_FALSE(sheet->draft().birthYearOnly);
    test::typeText(sheet->bioField()->editor(), QStringLiteral("Жил в Туле"));
    EXPECT_EQ(sheet->draft().bio, QStringLiteral("Жил в Туле"));
}

TEST_F(PersonSheetViewTest, EditingShowsThePersonsCardAndSendsTheChangeOnce)
{
    auto sheet = open(ivan());
    ASSERT_TRUE(sheet->personCard());
    EXPECT_TRUE(sheet->personCard()->accessibleName().contains(QStringLiteral("Иван Сергеевич Петров")));
    EXPECT_TRUE(sheet->personCard()->accessibleName().contains(QStringLiteral("Связан с аккаунтом в приложении")));
    // One element: the card's own lines are not read a second time.
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(sheet->personCard());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::StaticText);
    // No children for a reader, since the card's name already carries both the person's name and
    // the linked-account line.
    EXPECT_EQ(card->childCount(), 0);
    EXPECT_FALSE(test::findAccessible(sheet.get(), QAccessible::StaticText, QStringLiteral("Связан с аккаунтом в приложении")));
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Изменить данные"));
    EXPECT_EQ(sheet->footer()->submitButton()->text(), QStringLiteral("Отправить изменение"));
    EXPECT_EQ(sheet->middleNameEdit()->text(), QStringLiteral("Сергеевич"));
    // Nothing was edited, and the sheet still sends it: an unchanged form is not refused.
    sheet->submit();
    sheet->submit(); // a second submit while one runs is ignored
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_TRUE(sheet->footer()->isLoading());
    // Waits for the confirmation, so a second request, had one been started, would have had time
    // to be counted too.
    ASSERT_TRUE(settle([&] { return !done.empty(); }));
    EXPECT_EQ(sent(), 1);
    EXPECT_EQ(done[0].first, sheetId);
    EXPECT_EQ(done[0].second, QStringLiteral("Заявка отправлена модератору на рассмотрение"));
    EXPECT_EQ(lastSent()[u"kind"].toString(), QStringLiteral("edit_person"));
    // Until the opener closes it, the footer keeps spinning.
    EXPECT_TRUE(sheet->footer()->isLoading());
}

TEST_F(PersonSheetViewTest, AFailedProposalKeepsWhatWasTypedAndSaysWhy)
{
    auto sheet = open(std::nullopt);
    test::typeText(sheet->lastNameEdit(), QStringLiteral("Петрова"));
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Ольга"));
    // Answers the next POST with 403. The retry at the end counts on this forced answer being used
    // up by the first submit.
    server->force(requestsPath, answer(403, R"({"message": "Вы не участник фамилии"})", QStringLiteral("POST")));
    sheet->submit();
    // Waits for saving to end and not for done, which a failed proposal leaves empty.
    ASSERT_TRUE(settle([&] { return !sheet->isSaving(); }));
    EXPECT_TRUE(done.empty());
    // Fatal, because the next line dereferences the message.
    ASSERT_TRUE(sheet->toast()->message());
    EXPECT_EQ(*sheet->toast()->message(), QStringLiteral("Вы не участник фамилии"));
    EXPECT_FALSE(sheet->footer()->isLoading());
    EXPECT_EQ(sheet->lastNameEdit()->text(), QStringLiteral("Петрова"));
    EXPECT_EQ(sheet->draft().firstName, QStringLiteral("Ольга"));
    // A later submit may succeed.
    sheet->submit();
    // Nothing was typed again, so the retry succeeds from the names the sheet kept.
    ASSERT_TRUE(settle([&] { return !done.empty(); }));
    EXPECT_EQ(lastSent()[u"kind"].toString(), QStringLiteral("add_person"));
}

TEST_F(PersonSheetViewTest, TheTitleBarsCloseControlCancelsAndClosesItWhateverTheOpenerDoes)
{
    auto sheet = open(std::nullopt);
    // The window handle exists because open() has already shown the sheet.
    sheet->windowHandle()->close();
    // Comparing the whole list also catches a cancel reported twice for one close.
    EXPECT_EQ(cancelled, std::vector<QUuid>{sheetId});
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(PersonSheetViewTest, CancellingDuringASubmitStillDeliversItsConfirmationWithItsId)
{
    auto sheet = open(std::nullopt);
    test::typeText(sheet->lastNameEdit(), QStringLiteral("Петров"));
    test::typeText(sheet->firstNameEdit(), QStringLiteral("Пётр"));
    sheet->submit();
    // Comes while the proposal is still under way: the sheet reports the cancel but does not take
    // the request back.
    sheet->reject(); // Escape or "Отмена"
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0], sheetId);
    // The sheet is gone before the answer arrives, so the confirmation cannot depend on it. The
    // callback writes to the fixture, which is still alive.
    sheet.reset(); // the opener closed it
    ASSERT_TRUE(settle([&] { return !done.empty(); }));
    // The id tells an opener which sheet the late confirmation is for, even if another has been
    // opened since.
    EXPECT_EQ(done[0].first, sheetId);
}
