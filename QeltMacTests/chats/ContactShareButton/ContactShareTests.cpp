/*
 * Takes a contact from the form through the confirmation to the written card, clicking the real
 * dialogs. The choose() helper does the shared part: it opens the form, fills it, presses the
 * choose button and returns the confirmation, which each test then answers. The card is written
 * some time after that answer, so the tests wait for its address in `accepted` or for the failure
 * box. Where nothing may be written, they wait a little and then look for cards in the folder.
 */
#include "ContactShareButton/ContactShare.h"

#include "Chats/ContactCard110.h"
#include "Harness/TempHome.h"
#include "Media/TempMedia.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qelt {
namespace {

using namespace qelt::test;

// Buttons are told apart by their visible text. The first match in child order wins, and null
// means that there is none.
QPushButton* buttonOf(QWidget* box, const QString& text)
{
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// `share` is declared last because it takes the window and its callback appends to `accepted`:
// both exist before it and outlive it.
class ContactSharing : public TempHomeTest {
protected:
    ContactSharing()
    {
        window.show();
    }

    // Opens the form, fills it and chooses; answers the confirmation shown then.
    QMessageBox* choose(const QString& given, const QString& family, const QString& phone, const QString& email)
    {
        share.start();
        ContactForm* form = share.form();
        EXPECT_TRUE(form);
        // ASSERT macros cannot be used in a function that returns a value, so a missing form is
        // answered with null, which the callers assert on.
        if (!form)
            return nullptr;
        EXPECT_TRUE(form->dialog()->isVisible());
        QPushButton* chooseButton = buttonOf(form->dialog(), ContactForm::chooseText);
        EXPECT_TRUE(chooseButton);
        // This has to be looked at before the fields are filled. Later, a single filled field is
        // enough to enable the button: one test gives only a phone, another only a name.
        EXPECT_FALSE(chooseButton->isEnabled()) << "nobody to share yet";
        form->givenName()->setText(given);
        form->familyName()->setText(family);
        form->phone()->setText(phone);
        form->email()->setText(email);
        EXPECT_TRUE(chooseButton->isEnabled());
        chooseButton->click();
        // click() works synchronously: when it returns, the form is already hidden and the
        // confirmation can be asked for.
        EXPECT_FALSE(form->dialog()->isVisible());
        return share.confirmation();
    }

    // A folder that does not exist lists nothing, so this is empty too when no card has ever been
    // staged.
    QStringList cards() const { return QDir(tempMediaPath()).entryList({"contact_*.vcf"}, QDir::Files); }

    QWidget window;
    QList<QUrl> accepted;
    ContactShare share{&window, [this](const QUrl& url) { accepted.append(url); }};
};

TEST_F(ContactSharing, AConfirmedPersonIsWrittenAsANewPrivateCardEachTime)
{
    for (int round = 1; round <= 2; ++round) {
        // The family name is given with spaces around it; the confirmation and the card must both
        // show it trimmed.
        QMessageBox* box = choose(u"Анна"_qs, u" Петрова "_qs, u"+7 900 123-45-67"_qs, u"anna@example.org"_qs);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), ContactShare::confirmTitle);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->informativeText(), u"Анна Петрова\n+7 900 123-45-67\nanna@example.org"_qs);
        EXPECT_TRUE(buttonOf(box, ContactShare::cancelText));
        buttonOf(box, ContactShare::continueText)->click();
        // The second round waits for a second address, so each confirmation has to hand over a
        // file of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == round; }, 10000));
    }
    ASSERT_NE(accepted[0], accepted[1]) << "the same person twice gives two files";
    for (const QUrl& url : accepted) {
        const QFileInfo file(url.toLocalFile());
        EXPECT_TRUE(isInTempMedia(file.filePath()));
        EXPECT_TRUE(file.fileName().startsWith("contact_"));
        EXPECT_EQ(file.suffix(), "vcf");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits: 0600 lets only the owner
        // read and write the card.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile in(file.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The card is compared byte by byte with one built from the trimmed names, the phone
        // marked as "cell" and the email without a label.
        const ContactCard expected{u"Анна"_qs, u"Петрова"_qs, {{"cell", "+7 900 123-45-67"}}, {{"", "anna@example.org"}}};
        EXPECT_EQ(in.readAll(), expected.toVCard());
        // What a chat shows of a received card reads it back.
        const std::optional<ContactCard110> shown = ContactCard110::read(file.filePath());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->name, u"Анна Петрова"_qs);
        EXPECT_EQ(shown->phones, QStringList{u"+7 900 123-45-67"_qs});
    }
}

// The closed form waits for its deferred deletion; a start meanwhile still opens a form.
TEST_F(ContactSharing, AStartRightAfterAFormClosedOpensANewOne)
{
    share.start();
    ContactForm* first = share.form();
    ASSERT_TRUE(first);
    // This text must not turn up in the second form, which would mean that the old form had been
    // reused.
    first->phone()->setText(u"112"_qs);
    first->dialog()->reject();
    share.start();
    ContactForm* second = share.form();
    ASSERT_TRUE(second);
    // The first form still waits for its deletion, so its address cannot have been given to the
    // second and comparing the pointers is meaningful.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->dialog()->isVisible());
    EXPECT_TRUE(second->phone()->text().isEmpty());
}

TEST_F(ContactSharing, ANumberWithoutANameIsSharedAndACancelWritesNothing)
{
    QMessageBox* box = choose({}, {}, u"112"_qs, {});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), u"\n112"_qs) << "the name's line stays, empty";
    buttonOf(box, ContactShare::cancelText)->click();
    // A card would be written only after the click returns, so its absence means something only
    // after a wait.
    QTest::qWait(50);
    EXPECT_TRUE(accepted.isEmpty());
    EXPECT_TRUE(cards().isEmpty());

    // Closing the form writes nothing either.
    share.start();
    share.form()->dialog()->reject();
    QTest::qWait(20);
    EXPECT_TRUE(accepted.isEmpty());
    EXPECT_TRUE(cards().isEmpty());
}

TEST_F(ContactSharing, ACardThatCannotBeWrittenShowsTheFailureAndHandsNothing)
{
    // The folder is a link to elsewhere: it is refused, so nothing can be staged.
    QDir().mkpath(QFileInfo(tempMediaPath()).absolutePath());
    // The link's parent folder has to exist and the media folder itself must not, or the link
    // below could not be made.
    QDir().mkpath(home.path() + "/elsewhere");
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", tempMediaPath()));
    QMessageBox* box = choose(u"Анна"_qs, {}, {}, {});
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), u"Анна"_qs);
    buttonOf(box, ContactShare::continueText)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return share.failure() != nullptr; }, 10000));
    EXPECT_EQ(share.failure()->text(), ContactShare::failedText);
    EXPECT_EQ(share.failure()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(accepted.isEmpty());
    // Had the write followed the link, the card would lie in this folder.
    EXPECT_TRUE(QDir(home.path() + "/elsewhere").isEmpty());
}

} // namespace
} // namespace qelt
