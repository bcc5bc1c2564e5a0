// A CardDAV address book as the phone book, against the fake server's book: the password
// goes to the keyring and never into the preferences, the cards become entries, a refused
// login denies access, and a changed sync token announces a change.

#include "Contacts/ContactSourceDialog.h"
#include "Contacts/MacContacts.h"
#include "Contacts/MacContactsButton.h"
#include "Runtime/MacPhoneBook.h"
#include "Contacts/VCardBook.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QJsonArray>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// A phone book already pointed at the fake server's address book. The order of the members
// matters: the book is given pointers to defaults and keychain, so it is declared after them and
// destroyed before them.
struct DavBook {
    TestServer server;
    UserDefaults defaults{UserDefaults::inMemory};
    InMemorySecureStore keychain;
    MacPhoneBook book;

    explicit DavBook(const QString& password = QStringLiteral("demo-dav"))
    {
        book.setDefaults(&defaults);
        book.setKeychain(&keychain);
        PhoneBookSource source;
        source.kind = PhoneBookSource::Kind::carddav;
        source.url = server.url(QStringLiteral("/dav/anna/contacts/")).toString();
        source.login = QStringLiteral("anna");
        source.password = password;
        // Runs the choice to its end before the test body starts. A wrong password gets through
        // here as well: the refusal comes out when the entries are read.
        runTask(book.choose(source));
    }
};

// The shown top-level window of that type, waited for up to five seconds.
template<typename T>
T* shown()
{
    QDeadlineTimer deadline(std::chrono::seconds(5));
    while (!deadline.hasExpired()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                return t;
        // The windows looked for may open from queued events, so each round handles pending events
        // for at most 20 ms before looking again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // No such window came up in time; callers assert on the result before they use it.
    return nullptr;
}

// Keeps the order and any duplicates of the entries, so a test can look for one name without
// knowing where the server puts its card.
QStringList names(const std::vector<PhoneBookEntry>& entries)
{
    QStringList out;
    for (const PhoneBookEntry& e : entries)
        out << e.name;
    return out;
}

} // namespace

TEST(CardDavPhoneBook, TheBooksCardsAreTheEntriesAndThePasswordStaysInTheKeyring)
{
    DavBook dav;
    EXPECT_EQ(dav.keychain.read(MacPhoneBook::passwordKey), std::optional<QString>(QStringLiteral("demo-dav")));
    // The source the book hands out has lost the password it was chosen with; the line above finds
    // it in the keychain instead.
    EXPECT_FALSE(dav.book.source().password);
    // The preference keeps the address and the login only.
    const PhoneBookSource stored = PhoneBookSource::stored(dav.defaults);
    EXPECT_EQ(stored.kind, PhoneBookSource::Kind::carddav);
    EXPECT_EQ(stored.login, QStringLiteral("anna"));
    EXPECT_FALSE(stored.password);
    EXPECT_EQ(dav.book.currentAccess(), PhoneBookAccess::granted);

    const std::vector<PhoneBookEntry> entries = runTask(dav.book.entries());
    EXPECT_TRUE(names(entries).contains(QStringLiteral("Мама")));
    EXPECT_TRUE(names(entries).contains(QStringLiteral("Серёжа")));
    EXPECT_TRUE(names(entries).contains(QStringLiteral("Тётя Галя")));
    EXPECT_EQ(runTask(dav.book.phoneNumbers()).size(), qsizetype(entries.size()));
}

// The fixture's choice succeeds even with the wrong password, so the denial checked here comes
// from reading the entries. The spy is attached after the choice, which leaves its signals out of
// the count of one.
TEST(CardDavPhoneBook, ARefusedLoginDeniesTheBook)
{
    DavBook dav(QStringLiteral("wrong"));
    QSignalSpy changed(&dav.book, &MacPhoneBook::changed);
    EXPECT_THROW(runTask(dav.book.entries()), VCardBook::Unreadable);
    EXPECT_TRUE(dav.book.refused());
    EXPECT_EQ(dav.book.currentAccess(), PhoneBookAccess::denied);
    EXPECT_EQ(changed.count(), 1);
}

TEST(CardDavPhoneBook, ANewSyncTokenAnnouncesAChange)
{
    DavBook dav;
    runTask(dav.book.entries());
    // Reading and checking once before the spy is attached gives the book a state to compare with,
    // so that the next check, with nothing altered on the server, has to stay silent.
    runTask(dav.book.checkForChanges());
    QSignalSpy changed(&dav.book, &MacPhoneBook::changed);
    // The same book: no change.
    runTask(dav.book.checkForChanges());
    EXPECT_EQ(changed.count(), 0);
    // Adds a card on the server behind the book's back. The book learns of it at the next
    // checkForChanges, which takes the count from 0 to 1, and reading the entries again then
    // brings the new name.
    dav.server.control("POST", QStringLiteral("/__test/dav"),
                       {{QStringLiteral("login"), QStringLiteral("anna")},
                        {QStringLiteral("add"), QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Бабушка\r\nTEL:+7 999 100-00-09\r\nEND:VCARD")}});
    runTask(dav.book.checkForChanges());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(names(runTask(dav.book.entries())).contains(QStringLiteral("Бабушка")));
}

// The address is plain http to a host that is not the local machine. Storing such a source and
// reading it back gives kind none, so neither its address nor its login comes back as a usable
// source.
TEST(CardDavPhoneBook, AnAddressTheBookMayNotBeReadFromIsNotKept)
{
    UserDefaults defaults(UserDefaults::inMemory);
    PhoneBookSource source;
    source.kind = PhoneBookSource::Kind::carddav;
    source.url = QStringLiteral("http://dav.example.org/anna/");
    source.login = QStringLiteral("anna");
    source.store(defaults);
    EXPECT_EQ(PhoneBookSource::stored(defaults).kind, PhoneBookSource::Kind::none);
}

// The address decides whether an error shows, while the button needs a good address and a login.
// Thus https with an empty login gives a disabled button and no error: the form is unfinished, not
// wrong. Plain http passes for the local machine alone, and an address with a login and password
// inside it is refused even over https.
TEST(CardDavSourceDialog, ConnectsOnlyToAnAddressTheBookMayBeReadFromWithALogin)
{
    CardDavSourceDialog form;
    EXPECT_FALSE(form.connectButton()->isEnabled());
    // Two of the refused hosts merely begin with a loopback name or number and go on into another
    // domain. They fail if the form compares the start of the host instead of the whole of it. The
    // last row must stay a valid one, because the source read after the loop is built from it.
    const struct {
        const char* address;
        const char* login;
        bool enabled;
        bool error;
    } cases[] = {
        {"http://dav.example.org/anna/", "anna", false, true},
        {"https://anna:pw@dav.example.org/anna/", "anna", false, true},
        {"https://dav.example.org/anna/", "", false, false},
        {"https://dav.example.org/anna/", "anna", true, false},
        {"http://localhost:5232/anna/", "anna", true, false},
        {"http://[::1]:5232/anna/", "anna", true, false},
        {"http://127.0.0.1.example.org/anna/", "anna", false, true},
        {"http://localhost.example.org/anna/", "anna", false, true},
        {"http://127.0.0.1:5232/anna/", "anna", true, false},
    };
    // One form goes through all the rows, so the button and the error have to be worked out again
    // at each change of text, in both directions: the third row must hide the error that the
    // second one raised.
    for (const auto& c : cases) {
        form.address()->setText(QString::fromUtf8(c.address));
        form.login()->setText(QString::fromUtf8(c.login));
        EXPECT_EQ(form.connectButton()->isEnabled(), c.enabled) << c.address;
        // The form is never shown, so isVisible() would be false for the label in every row;
        // isHidden() tells whether the label itself was hidden.
        EXPECT_EQ(!form.error()->isHidden(), c.error) << c.address;
    }
    form.password()->setText(QStringLiteral("секрет"));
    EXPECT_EQ(form.password()->echoMode(), QLineEdit::Password);
    const PhoneBookSource source = form.source();
    EXPECT_EQ(source.kind, PhoneBookSource::Kind::carddav);
    EXPECT_EQ(source.url, QStringLiteral("http://127.0.0.1:5232/anna/"));
    EXPECT_EQ(source.password, std::optional<QString>(QStringLiteral("секрет")));
}

// Each answer of the source question leads on: the CardDAV choice opens its form, the
// file choice its file panel, and what was filled in there is the answer.
TEST(ContactSourceDialog, EachChoiceOpensWhatItNamesAndAnswersWhatWasChosenThere)
{
    {
        TestServer server;
        const QString address = server.url(QStringLiteral("/dav/anna/contacts/")).toString();
        // The outer optional tells whether the callback has run, the inner one whether a source
        // was chosen. A plain optional could not tell "no answer yet" from "answered with no
        // source", which is what the later button gives.
        std::optional<std::optional<PhoneBookSource>> answer;
        ContactSourceDialog::ask(nullptr, {}, [&](std::optional<PhoneBookSource> given) { answer = std::move(given); });
        ContactSourceDialog* question = shown<ContactSourceDialog>();
        ASSERT_TRUE(question);
        question->davButton()->click();
        CardDavSourceDialog* form = shown<CardDavSourceDialog>();
        ASSERT_TRUE(form) << "the CardDAV form opens";
        form->address()->setText(address);
        form->login()->setText(QStringLiteral("anna"));
        form->password()->setText(QStringLiteral("demo-dav"));
        form->connectButton()->click();
        // The form signs in to the server before it answers, so the answer arrives through the
        // event loop some time after the click. The callback writes into a local of this block,
        // which is why the block waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
        const std::optional<PhoneBookSource> chosen = *answer;
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->kind, PhoneBookSource::Kind::carddav);
        EXPECT_EQ(chosen->url, address);
        EXPECT_EQ(chosen->login, QStringLiteral("anna"));
    }
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("book.vcf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Мама\r\nTEL:+7 999 100-00-01\r\nEND:VCARD\r\n");
        // Closing writes out what QFile still buffers, so the card is on disk before the path is
        // given to the panel.
        file.close();
        std::optional<std::optional<PhoneBookSource>> answer;
        ContactSourceDialog::ask(nullptr, {}, [&](std::optional<PhoneBookSource> given) { answer = std::move(given); });
        ContactSourceDialog* question = shown<ContactSourceDialog>();
        ASSERT_TRUE(question);
        question->fileButton()->click();
        QFileDialog* panel = shown<QFileDialog>();
        ASSERT_TRUE(panel) << "the file panel opens";
        // This is the object name Qt gives the name field inside its own widget file dialog. A
        // native panel has no such child, so the test depends on Qt's dialog being the one shown.
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object,
        // as pressing the panel's open button would do.
        QMetaObject::invokeMethod(panel, "accept");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15000));
        const std::optional<PhoneBookSource> chosen = *answer;
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->kind, PhoneBookSource::Kind::vcard);
        EXPECT_EQ(chosen->path, path);
    }
    {
        std::optional<std::optional<PhoneBookSource>> answer;
        ContactSourceDialog::ask(nullptr, {}, [&](std::optional<PhoneBookSource> given) { answer = std::move(given); });
        ContactSourceDialog* question = shown<ContactSourceDialog>();
        ASSERT_TRUE(question);
        question->laterButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        // The callback has run, so the outer optional holds a value, and the inner one is empty:
        // putting the question off is an answer without a source.
        EXPECT_FALSE(*answer);
    }
}

// «Подключить» signs in to the book first: a refused password, a server not reached and an
// address that holds no book each keep the form open with what was typed and say why; the
// book's own login closes it.
TEST(CardDavSourceDialog, ClosesOnlyOnceTheBookTookTheLoginAndElseSaysWhyKeepingWhatWasTyped)
{
    TestServer server;
    // Each failure has its own text: the server refuses the password, nothing is expected to
    // listen on the port, or the server answers at a path that holds no address book. The row
    // without an error is the login that works.
    const struct {
        const char* what;
        QString address;
        QString password;
        std::optional<QString> error;
    } cases[] = {
        {"a wrong password", server.url(QStringLiteral("/dav/anna/contacts/")).toString(), QStringLiteral("wrong"),
         MacPhoneBook::refusedText},
        {"no server there", QStringLiteral("http://127.0.0.1:1/dav/anna/contacts/"), QStringLiteral("demo-dav"),
         MacPhoneBook::unreachableText},
        {"no book there", server.url(QStringLiteral("/api/echo")).toString(), QStringLiteral("demo-dav"),
         MacPhoneBook::notABookText},
        {"the book's login", server.url(QStringLiteral("/dav/anna/contacts/")).toString(), QStringLiteral("demo-dav"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardDavSourceDialog form;
        form.show();
        form.address()->setText(c.address);
        form.login()->setText(QStringLiteral("anna"));
        form.password()->setText(c.password);
        // Attached before the click so that a quick finish cannot be missed; in the failing rows
        // its count of 0 shows that the form was not closed.
        QSignalSpy finished(&form, &QDialog::finished);
        form.connectButton()->click();
        // Checked straight after the click, before the test runs the event loop again, while the
        // attempt is still under way.
        EXPECT_FALSE(form.connectButton()->isEnabled()) << "one attempt at a time";
        if (!c.error) {
            ASSERT_TRUE(finished.wait(10000));
            EXPECT_EQ(form.result(), QDialog::Accepted);
            // A form that was accepted has closed, so the checks below, which expect it open with
            // its texts and an error, do not apply to it.
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.error()->isHidden(); }, 10000));
        EXPECT_EQ(form.error()->text(), *c.error);
        EXPECT_EQ(finished.count(), 0) << "the form stays";
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.address()->text(), c.address) << "what was typed is kept";
        EXPECT_EQ(form.password()->text(), c.password);
        // The button went off when the attempt began and must come back after a failure; otherwise
        // the user would have to alter a field or reopen the form to try again.
        EXPECT_TRUE(form.connectButton()->isEnabled()) << "to try again";
    }
}

// Open, the section says why the book gives nothing (a refused CardDAV login is no missing
// source) and offers another source, filled with the book's address and login, and
// forgetting this one, without a right click.
TEST(CardDavPhoneBook, TheSectionTellsARefusedLoginAndOffersToChangeOrForgetTheSourceWithWhatWasTyped)
{
    // Walks one refused source through the section: the refusal is shown, the source question
    // opens with the known address and login, and forgetting leaves the section without a source.
    TestServer server;
    UserDefaults defaults(UserDefaults::inMemory);
    InMemorySecureStore keychain;
    auto book = std::make_shared<MacPhoneBook>();
    book->setDefaults(&defaults);
    book->setKeychain(&keychain);
    PhoneBookSource source;
    source.kind = PhoneBookSource::Kind::carddav;
    source.url = server.url(QStringLiteral("/dav/anna/contacts/")).toString();
    source.login = QStringLiteral("anna");
    source.password = QStringLiteral("wrong");
    runTask(book->choose(source));
    // The login has to be tried before the book can know it is refused. This read does that, so
    // the section built below meets a book that is already in that state.
    EXPECT_THROW(runTask(book->entries()), VCardBook::Unreadable);
    ASSERT_TRUE(book->refused());

    MacContacts contacts(book);
    MacContactsButton section(contacts, {});
    section.show();
    section.setExpanded(true);
    // Expanding the section starts a load that ends later. Waiting for denied alone could stop
    // while the load is still running, so both conditions are needed before the caption is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts.denied() && !contacts.loading(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(section.caption()->text(), MacContactsButton::refusedText);
    EXPECT_TRUE(section.chooseButton()->isVisible());
    EXPECT_TRUE(section.forgetButton()->isVisible());

    // Chosen again, the CardDAV form comes with the book's address and login.
    section.chooseButton()->click();
    ContactSourceDialog* question = shown<ContactSourceDialog>();
    ASSERT_TRUE(question);
    question->davButton()->click();
    CardDavSourceDialog* form = shown<CardDavSourceDialog>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->address()->text(), source.url);
    EXPECT_EQ(form->login()->text(), QStringLiteral("anna"));
    EXPECT_TRUE(form->password()->text().isEmpty()) << "the password is typed anew";
    // Rejecting the form must leave the refused source in place, since the forget button used next
    // needs a source to forget.
    form->reject();
    QCoreApplication::processEvents();

    section.forgetButton()->click();
    // Forgetting finishes after the click returns, so the test waits for the book's kind to become
    // none and then lets the section handle the events that follow before reading its caption.
    ASSERT_TRUE(QTest::qWaitFor([&] { return book->source().kind == PhoneBookSource::Kind::none; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(section.caption()->text(), MacContactsButton::noSourceText);
    EXPECT_TRUE(section.noSourceText.contains(QStringLiteral("CardDAV"))) << "both kinds of source named";
    EXPECT_TRUE(section.chooseButton()->isVisible());
    EXPECT_FALSE(section.forgetButton()->isVisible());
}

// A file chosen in the section's question becomes the book's source and the section shows
// what it holds; with the section gone while the question was open, the book still takes it.
TEST(CardDavPhoneBook, AFileChosenInTheSectionsQuestionBecomesTheSourceThoughTheSectionWentMeanwhile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("book.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Мама\r\nTEL:+7 999 100-00-01\r\nEND:VCARD\r\n");
    file.close();
    // The same steps run twice with fresh objects, first with the section alive to the end, then
    // with it deleted while the file panel is open.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "the section gone meanwhile" : "the section open");
        UserDefaults defaults(UserDefaults::inMemory);
        auto book = std::make_shared<MacPhoneBook>();
        book->setDefaults(&defaults);
        // Declared before the window, so it is destroyed after it: the window deletes the section,
        // its child, while the contacts the section works with still exist.
        MacContacts contacts(book);
        QWidget window;
        auto* section = new MacContactsButton(contacts, {}, &window);
        window.show();
        section->chooseButton()->click();
        ContactSourceDialog* question = shown<ContactSourceDialog>();
        ASSERT_TRUE(question);
        question->fileButton()->click();
        QFileDialog* panel = shown<QFileDialog>();
        ASSERT_TRUE(panel);
        // Deleting a child takes it out of its parent's list, so the window does not delete it a
        // second time. The panel has to outlive the section, as the lines below go on using it.
        if (closing)
            delete section;
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        QMetaObject::invokeMethod(panel, "accept");
        // The wait looks at the book and not at the section, whose pointer is dangling in the
        // second round. The choice must reach the book and its stored preferences either way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return book->source().kind == PhoneBookSource::Kind::vcard; }, 5000));
        EXPECT_EQ(book->source().path, path);
        EXPECT_EQ(PhoneBookSource::stored(defaults).path, path);
        // The section may be touched in the round that kept it; there it must have opened by
        // itself and finished loading the new source.
        if (!closing) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return section->expanded() && !contacts.loading(); }, 5000));
        }
    }
}
