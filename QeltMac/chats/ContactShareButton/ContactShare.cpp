/*
 * Takes a person's details in a dialog, asks for confirmation, then saves them as a vCard file and
 * passes its URL to the host's callback. start() opens the form, the form's chosen signal leads to
 * confirm(), and the continue button there leads to share(), which waits for writeCard(). Only the
 * body of writeCard()'s job runs on the media worker. The dialogs delete themselves on close, so
 * ContactShare holds them through QPointers and reads a null pointer as "not shown".
 */
#include "ContactShareButton/ContactShare.h"

#include "Media/TempMedia.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

ContactForm::ContactForm(QWidget* window)
    : QObject(window)
    , m_dialog(new QDialog(window))
{
    m_dialog->setWindowTitle(title);
    // Window modality needs a parent to be modal to; without one the form holds the whole
    // application.
    m_dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The form goes with its dialog.
    connect(m_dialog, &QObject::destroyed, this, &QObject::deleteLater);
    auto* layout = new QFormLayout(m_dialog);
    const auto field = [&](const QString& label) {
        auto* edit = new QLineEdit(m_dialog);
        edit->setAccessibleName(label);
        layout->addRow(label, edit);
        return edit;
    };
    m_given = field(givenNameText);
    m_family = field(familyNameText);
    m_phone = field(phoneText);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = field(emailText);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto* buttons = new QDialogButtonBox(m_dialog);
    QPushButton* choose = buttons->addButton(chooseText, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    layout->addRow(buttons);
    // Someone to share: a name, a number or an address.
    const auto update = [this, choose] {
        // card() trims, so a phone field holding three spaces gives no phone and leaves the button
        // disabled.
        const ContactCard c = card();
        choose->setEnabled(!c.displayName().isEmpty() || !c.phones.isEmpty() || !c.emails.isEmpty());
    };
    for (QLineEdit* edit : {m_given, m_family, m_phone, m_email})
        connect(edit, &QLineEdit::textChanged, this, update);
    // textChanged has not fired yet, so this first call sets the button's state for the blank
    // form.
    update();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Read before accept(), which closes a dialog that deletes itself and owns the fields.
        // accept() also emits finished, so ContactShare has already let go of the form when chosen
        // arrives.
        const ContactCard c = card();
        m_dialog->accept();
        Q_EMIT chosen(c);
    });
    connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::reject);
}

ContactCard ContactForm::card() const
{
    ContactCard card;
    card.givenName = m_given->text().trimmed();
    card.familyName = m_family->text().trimmed();
    // Each list gets at most one entry, and a blank field adds none: update() relies on that when
    // it tests the lists for emptiness.
    if (const QString phone = m_phone->text().trimmed(); !phone.isEmpty())
        card.phones.append({QStringLiteral("cell"), phone});
    if (const QString email = m_email->text().trimmed(); !email.isEmpty())
        card.emails.append({QString(), email});
    return card;
}

ContactShare::ContactShare(QWidget* window, std::function<void(const QUrl&)> accept)
    : QObject(window)
    , m_window(window)
    , m_accept(std::move(accept))
{
}

QMessageBox* ContactShare::confirmation() const { return m_confirmation; }

QMessageBox* ContactShare::failure() const { return m_failure; }

void ContactShare::start()
{
    // A second start while the form is open changes nothing and keeps what was typed.
    if (m_form)
        return;
    m_form = new ContactForm(m_window);
    connect(m_form, &ContactForm::chosen, this, &ContactShare::confirm);
    // A closed form is only on its way out: the next start makes a new one.
    connect(m_form->dialog(), &QDialog::finished, this, [this, form = m_form.data()] {
        // Compared first, so that an older form finishing late cannot clear the pointer to a newer
        // one.
        if (m_form == form)
            m_form = nullptr;
    });
    m_form->dialog()->open();
}

void ContactShare::confirm(const ContactCard& card)
{
    // One question at a time: a new person replaces the one still being asked about.
    if (m_confirmation)
        m_confirmation->close();
    auto* box = new QMessageBox(QMessageBox::Question, QString(), confirmTitle, QMessageBox::NoButton, m_window);
    box->setInformativeText(card.summary());
    box->setTextFormat(Qt::PlainText);
    // The card is a contact's own name and number: shown as written. The box's own format reaches only its main text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton* go = box->addButton(continueText, QMessageBox::AcceptRole);
    box->addButton(cancelText, QMessageBox::RejectRole);
    box->setDefaultButton(go);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The question holds the whole application, not only the chat's window.
    box->setWindowModality(Qt::ApplicationModal);
    m_confirmation = box;
    // The card is copied into the handler because the caller's reference ends with confirm(). The
    // box is compared with m_confirmation so that a click on a replaced question shares nothing.
    // The task from share() is dropped here, and the coroutine runs on by itself.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, go, card](QAbstractButton* button) {
        if (button == go && box == m_confirmation)
            share(card);
    });
    // Shown, not opened: open() would make it modal to its window only.
    box->show();
}

QCoro::Task<std::optional<QUrl>> ContactShare::writeCard(ContactCard card)
{
    // The closure owns the card, and writeCard() is static, so the job touches no ContactShare and
    // may outlast it.
    std::function<std::optional<QUrl>()> job = [card = std::move(card)]() -> std::optional<QUrl> {
        if (tempMediaDirectory().isEmpty())
            return std::nullopt;
        const QUrl url = tempMediaURL(QStringLiteral("contact"), QStringLiteral("vcf"));
        if (!writePrivateFile(url.toLocalFile(), card.toVCard()))
            return std::nullopt;
        return url;
    };
    auto writing = onChatMediaWorker(std::move(job));
    co_return co_await std::move(writing);
}

QCoro::Task<void> ContactShare::share(ContactCard card)
{
    // The wait below can outlive this object, so the members are used only after self is checked.
    QPointer<ContactShare> self(this);
    auto writing = writeCard(std::move(card));
    const std::optional<QUrl> file = co_await std::move(writing);
    if (!self)
        co_return;
    if (file) {
        if (m_accept)
            m_accept(*file);
        co_return;
    }
    // Reached when no file was written; the callback is left uncalled and the user gets this
    // notice.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), failedText, QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_failure = box;
    box->show();
}

} // namespace qelt
