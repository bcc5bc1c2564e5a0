/*
 * Asks where contacts come from: a vCard file, a CardDAV address book, or nowhere for now. ask()
 * shows the choice, then either a file panel or the CardDAV form, and passes on a PhoneBookSource,
 * or nullopt when the user backs out at any step. The form keeps its button, error line and text
 * in step through check(), which runs after every change of fields, m_trying or m_failure. It
 * accepts only once the sign-in probe reports no error, or when there is no probe.
 */
#include "Contacts/ContactSourceDialog.h"

#include "Contacts/CardDavBook.h"
#include "Shell/DialogAnswer.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {
// QDialog uses 0 for Rejected and 1 for Accepted, so the two choices start at 2 and stay distinct
// from closing the dialog.
constexpr int fileChosen = 2;
constexpr int davChosen = 3;
}

ContactSourceDialog::ContactSourceDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("contactSourceDialog"));
    setWindowTitle(title);
    setFixedWidth(440);
    fillWithBackground(*this);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    column->addWidget(kitLabel(title, KitTextStyle::title3, QFont::Bold, colors.text, this));
    QLabel* body = kitLabel(text, KitTextStyle::body, std::nullopt, colors.textSecondary, this);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_later = new TextButton(laterText, TextButtonLook::secondary, this);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_later);
    m_dav = new TextButton(davText, TextButtonLook::secondary, this);
    connect(m_dav, &QPushButton::clicked, this, [this] { done(davChosen); });
    buttons->addWidget(m_dav);
    m_file = new TextButton(fileText, TextButtonLook::primary, this);
    m_file->setDefault(true);
    connect(m_file, &QPushButton::clicked, this, [this] { done(fileChosen); });
    buttons->addWidget(m_file);
    column->addLayout(buttons);
}

// Returns at once; the result comes later through `answered`. `current` serves only to fill in the
// CardDAV form.
void ContactSourceDialog::ask(QWidget* window, PhoneBookSource current, MacPhoneBook::Answer answered)
{
    auto* dialog = new ContactSourceDialog(window);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The window may close while the dialog is open. The pointer then reads null, and the next
    // dialog is application-modal instead of window-modal.
    const QPointer<QWidget> over(window);
    // Mutable because `answered` is moved on into the next step's handler. It can be moved only
    // once, so this handler must not run twice.
    onDialogAnswer(dialog, [over, current, answered = std::move(answered)](int answer) mutable {
        QWidget* window = over.data();
        if (answer == davChosen) {
            auto* form = new CardDavSourceDialog(window);
            // Address and login are filled in from the present source; the password has to be
            // typed again.
            if (current.kind == PhoneBookSource::Kind::carddav) {
                form->address()->setText(current.url);
                form->login()->setText(current.login);
            }
            form->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
            onDialogAnswer(form, [form, answered = std::move(answered)](int filled) {
                // The source is read from the form's fields here, so the form must still exist
                // when its handler runs.
                answered(filled == QDialog::Accepted ? std::optional<PhoneBookSource>(form->source()) : std::nullopt);
            });
            return;
        }
        // Later, Escape and closing the window all end here.
        if (answer != fileChosen) {
            answered(std::nullopt);
            return;
        }
        QFileDialog* panel = makeOpenPanel(window, fileText, FileFolder::documents);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilter(fileFilter);
        onDialogAnswer(panel, [panel, answered = std::move(answered)](int result) {
            // The empty check guards constFirst(), which needs at least one file.
            if (result != QDialog::Accepted || panel->selectedFiles().isEmpty()) {
                answered(std::nullopt);
                return;
            }
            PhoneBookSource source;
            source.kind = PhoneBookSource::Kind::vcard;
            source.path = panel->selectedFiles().constFirst();
            answered(source);
        });
    });
}

CardDavSourceDialog::CardDavSourceDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cardDavSourceDialog"));
    setWindowTitle(title);
    setFixedWidth(440);
    fillWithBackground(*this);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(10);
    column->addWidget(kitLabel(title, KitTextStyle::title3, QFont::Bold, colors.text, this));
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(QStringLiteral("https://example.org/dav/addressbooks/anna/contacts/"));
    m_address->setAccessibleName(QStringLiteral("Адрес адресной книги"));
    m_login = new QLineEdit(this);
    m_login->setPlaceholderText(QStringLiteral("Логин"));
    m_login->setAccessibleName(QStringLiteral("Логин"));
    m_password = new QLineEdit(this);
    m_password->setPlaceholderText(QStringLiteral("Пароль"));
    m_password->setAccessibleName(QStringLiteral("Пароль"));
    m_password->setEchoMode(QLineEdit::Password);
    for (QLineEdit* field : {m_address, m_login, m_password}) {
        column->addWidget(field);
        // textChanged also fires for setText, so fields filled in by ask() enable the button
        // without any typing.
        connect(field, &QLineEdit::textChanged, this, &CardDavSourceDialog::check);
    }
    m_error = kitLabel(QString(), KitTextStyle::footnote, std::nullopt, colors.danger, this);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_connect = new TextButton(connectText, TextButtonLook::primary, this);
    m_connect->setDefault(true);
    connect(m_connect, &QPushButton::clicked, this, &CardDavSourceDialog::tryConnect);
    buttons->addWidget(m_connect);
    column->addLayout(buttons);
    for (QLineEdit* field : {m_address, m_login, m_password})
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_failure.reset();
            check();
        });
    m_probe = signInProbe();
    // check() touches the button and the error line, so its first run waits until both are made.
    // It leaves the button disabled while the fields are empty.
    check();
}

// Wraps the real sign-in as a replaceable function; it reports nullopt for success or the text to
// show for an error.
CardDavSourceDialog::Probe CardDavSourceDialog::signInProbe()
{
    return [](const PhoneBookSource& source, std::function<void(std::optional<QString>)> done) {
        MacPhoneBook::trySignIn(source, std::move(done));
    };
}

// Tries the typed details before accepting, so the dialog stays open with its text kept when
// sign-in fails.
void CardDavSourceDialog::tryConnect()
{
    // One attempt at a time: a second call during a trial, or with incomplete fields, does
    // nothing.
    if (m_trying || !m_connect->isEnabled())
        return;
    if (!m_probe) {
        accept();
        return;
    }
    // Set before check(), which then disables the button and shows the connecting text; the old
    // error disappears too.
    m_trying = true;
    m_failure.reset();
    check();
    m_probe(source(), [self = QPointer<CardDavSourceDialog>(this)](std::optional<QString> error) {
        // The dialog can be closed and destroyed before the server answers.
        if (!self)
            return;
        // Cleared before check(), or the button would stay disabled after a failure.
        self->m_trying = false;
        if (!error) {
            self->accept();
            return;
        }
        self->m_failure = std::move(error);
        self->check();
    });
}

// The single place that derives the button and the error line from the fields, m_trying and
// m_failure; call it after changing any of them.
void CardDavSourceDialog::check()
{
    const QString text = m_address->text().trimmed();
    const bool allowed = CardDavBook::allowedURL(QUrl(text, QUrl::StrictMode));
    // An empty password does not hold the button back; an address that is not allowed or an empty
    // login does.
    m_connect->setEnabled(allowed && !m_login->text().isEmpty() && !m_trying);
    m_connect->setText(m_trying ? connectingText : connectText);
    // An empty address only disables the button; it is not shown as an error, so a fresh form
    // opens without one.
    const bool bad = !text.isEmpty() && !allowed;
    // A bad address takes precedence over the last sign-in error, as there is room for one
    // message.
    m_error->setText(bad ? badAddress : m_failure.value_or(QString()));
    m_error->setVisible(bad || m_failure);
}

PhoneBookSource CardDavSourceDialog::source() const
{
    PhoneBookSource source;
    source.kind = PhoneBookSource::Kind::carddav;
    // Trimmed just as in check(), so the address handed out is the one that was tested. Login and
    // password keep their spaces, which may belong to them.
    source.url = m_address->text().trimmed();
    source.login = m_login->text();
    source.password = m_password->text();
    return source;
}

} // namespace qelt
