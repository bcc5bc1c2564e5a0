/*
 * Collects a new login or a password pair in window-modal sheets, asks before a sign-out, and
 * supplies labels, a button and a base widget to the pages. Input leaves a sheet by one route: a
 * button, Return or Escape reaches finish(), which closes the dialog and then calls the callback
 * once. SecurityActions binds those callbacks to a shared SecurityPort, so the change starts on
 * the port rather than in the sheet. The port's answer comes back through its answered signal,
 * which SecurityPageFrame::follow() turns into a notice.
 */
#include "SecurityPages/SecurityForms.h"

#include "Account/SecurityPort.h"
#include "Account/SecurityTexts.h"
#include "Appearance/Palette.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Prepares the dialog and returns its column with the heading already in it; the caller appends
// fields and buttons below. The dialog owns the layout, so it must not have one before this call.
// With 20 at each side, the fixed width of 380 leaves 340 for the content.
QVBoxLayout* formColumn(QDialog* dialog, const QString& title)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(380);
    // Both follow a switch of theme while the sheet is open, as with the system's look.
    fillWithBackground(*dialog);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(title, dialog);
    followTextStyle(heading, KitTextStyle::title3, QFont::DemiBold);
    setTextColor(heading, &KitColors::text);
    column->addWidget(heading);
    return column;
}

// A secret field also tells input methods not to predict or keep what is typed, which the masked
// echo alone would not do.
QLineEdit* lineEdit(QWidget* parent, bool secret)
{
    auto* field = new QLineEdit(parent);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    return field;
}

} // namespace

ChangeLoginSheet::ChangeLoginSheet(QString login, std::function<void(QString)> onSave, std::function<void()> onCancel,
                                   QWidget* parent)
    : QDialog(parent), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("changeLoginForm"));
    QVBoxLayout* column = formColumn(this, SecurityTexts::changeLoginTitle);
    m_field = lineEdit(this, false);
    m_field->setObjectName(QStringLiteral("newLogin"));
    m_field->setText(login);
    column->addWidget(new FormField(SecurityTexts::newLogin, QStringLiteral("at"), m_field, this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new TextButton(SecurityTexts::cancel, TextButtonLook::secondary, this);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take over Return from the save button.
    cancel->setAutoDefault(false);
    m_save = new TextButton(SecurityTexts::save, TextButtonLook::primary, this);
    m_save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(m_save);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &ChangeLoginSheet::reject);
    // Return in the field presses the default button: one save, not two.
    connect(m_save, &QPushButton::clicked, this, [this] { finish(m_field->text()); });
}

// The single exit of the sheet. An empty login is still a value, so saving an empty field goes to
// m_onSave; only nullopt means cancelled.
void ChangeLoginSheet::finish(std::optional<QString> login)
{
    if (m_finished)
        return;
    // Set before closing, so that a second click or a reject() arriving during the close returns
    // above and no callback runs twice.
    m_finished = true;
    // The base versions are named on purpose: a plain reject() would come back to the override
    // below and from there to finish(), leaving the dialog open. With WA_DeleteOnClose the
    // deletion is deferred to the event loop, so the callbacks can still be read afterwards.
    if (login)
        QDialog::accept();
    else
        QDialog::reject();
    // Either callback may be empty, as the cancel one is in SecurityActions::changeLogin(), and
    // calling an empty std::function throws.
    if (login && m_onSave)
        m_onSave(std::move(*login));
    else if (!login && m_onCancel)
        m_onCancel();
}

// Escape and closing the window arrive here through QDialog, the cancel button through its
// connection, so all of them count as cancelled.
void ChangeLoginSheet::reject()
{
    finish(std::nullopt);
}

ChangePasswordForm::ChangePasswordForm(std::function<void(std::optional<Pair>)> done, QWidget* parent)
    : QDialog(parent), m_done(std::move(done))
{
    setObjectName(QStringLiteral("changePasswordForm"));
    QVBoxLayout* column = formColumn(this, SecurityTexts::changePasswordTitle);
    m_current = lineEdit(this, true);
    m_current->setObjectName(QStringLiteral("currentPassword"));
    m_new = lineEdit(this, true);
    m_new->setObjectName(QStringLiteral("newPassword"));
    column->addWidget(new FormField(SecurityTexts::currentPassword, QStringLiteral("lock"), m_current, this));
    column->addWidget(new FormField(SecurityTexts::newPassword, QStringLiteral("lock.rotation"), m_new, this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new TextButton(SecurityTexts::cancel, TextButtonLook::secondary, this);
    cancel->setAutoDefault(false);
    m_confirm = new TextButton(SecurityTexts::change, TextButtonLook::primary, this);
    // Not the default: Return is handled per field below, so a disabled default cannot
    // swallow it and an enabled one cannot send twice.
    m_confirm->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    column->addLayout(row);
    // The button needs text in both fields: "a" and "" keep it disabled, "a" and "b" enable it.
    // Nothing is trimmed, so a single space counts as text.
    const auto refresh = [this] { m_confirm->setEnabled(!m_current->text().isEmpty() && !m_new->text().isEmpty()); };
    connect(m_current, &QLineEdit::textChanged, this, refresh);
    connect(m_new, &QLineEdit::textChanged, this, refresh);
    // The fields start empty without emitting textChanged, so the first state has to be set by
    // hand.
    refresh();
    connect(cancel, &QPushButton::clicked, this, &ChangePasswordForm::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(Pair{m_current->text(), m_new->text()}); });
    m_current->installEventFilter(this);
    m_new->installEventFilter(this);
}

// Sees the keys of both password fields before the fields do. Return and the keypad's Enter are
// handled here, and all other events go on unchanged.
bool ChangePasswordForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return in the new password hands over what is there; in the current one it
            // presses "Сменить" as Return does anywhere in the form, only while it is enabled.
            if (watched == m_new || m_confirm->isEnabled())
                finish(Pair{m_current->text(), m_new->text()});
            // Consumed even when nothing was handed over, so a Return in the current password with
            // the button disabled ends here and does not travel on to the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closes first and reports second, like the login sheet, but through one callback: it gets the
// pair, or nullopt when cancelled.
void ChangePasswordForm::finish(std::optional<Pair> pair)
{
    if (m_finished)
        return;
    m_finished = true;
    if (pair)
        QDialog::accept();
    else
        QDialog::reject();
    if (m_done)
        m_done(std::move(pair));
}

void ChangePasswordForm::reject()
{
    finish(std::nullopt);
}

// Opens the question without blocking and returns at once; the answer arrives later through
// `confirmed`, which must not be empty. The box deletes itself after closing, so a caller who
// keeps the pointer needs a QPointer.
QMessageBox* SecurityConfirmation::ask(QWidget* over, const QString& title, const QString& message,
                                       const QString& yes, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(over);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    // A device is named as it reported itself: shown as written. The box's own format reaches only its main text.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(SecurityTexts::cancel, QMessageBox::RejectRole);
    QPushButton* ok = box->addButton(yes, QMessageBox::DestructiveRole);
    ok->setObjectName(QStringLiteral("confirmYes"));
    // Return and Escape both lead to cancel, so the destructive action needs a deliberate choice
    // of its button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The clicked button is compared because the result code of a box with custom buttons does not
    // tell them apart in a documented way.
    QObject::connect(box, &QMessageBox::finished, box, [box, ok, confirmed] {
        if (box->clickedButton() == ok)
            confirmed();
    });
    box->open();
    return box;
}

// The sheet opens with the current login filled in. The callback holds the port by shared_ptr and
// knows nothing of the page; cancelling needs no action, so that callback stays empty.
QDialog* SecurityActions::changeLogin(QWidget* over, std::shared_ptr<SecurityPort> security)
{
    auto* sheet = new ChangeLoginSheet(
        security->currentLogin(), [security](QString login) { security->changeLogin(std::move(login)); }, {}, over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QDialog* SecurityActions::changePassword(QWidget* over, std::shared_ptr<SecurityPort> security)
{
    auto* form = new ChangePasswordForm(
        [security](std::optional<ChangePasswordForm::Pair> pair) {
            // None means the form was cancelled, and then the port is not called.
            if (pair)
                security->changePassword(pair->first, pair->second);
        },
        over);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();
    return form;
}

QMessageBox* SecurityActions::signOutEverywhere(QWidget* over, const QString& title, const QString& message,
                                                std::shared_ptr<SecurityPort> security)
{
    return SecurityConfirmation::ask(over, title, message, SecurityTexts::signOutEverywhere,
                                     [security] { security->signOutEverywhere(); });
}

// Plain text keeps a string with "<b>" in it on screen as written instead of being taken for
// markup.
QLabel* SecurityPageParts::label(const QString& text, KitTextStyle style, QColor color, QWidget* parent,
                                 std::optional<QFont::Weight> weight)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    followTextStyle(label, style, weight);
    // A theme colour is kept through a switch of theme.
    setTextColor(label, color);
    return label;
}

QLabel* SecurityPageParts::oneLine(const QString& text, KitTextStyle style, QColor color, QWidget* parent,
                                   std::optional<QFont::Weight> weight)
{
    auto* label = new ElidedLabel(QString(), parent);
    followTextStyle(label, style, weight);
    setTextColor(label, color);
    label->setFullText(text);
    return label;
}

// Computed from the theme in force at the moment of the call; the returned colour does not follow
// a later switch, so a caller that must follow asks again, as everywhereButton() does.
QColor SecurityPageParts::readableDanger()
{
    const Palette& palette = ViewTheme::current().colors().palette;
    return kitColor(Palette::readable(palette.danger, palette.card, 4.5));
}

QPushButton* SecurityPageParts::everywhereButton(QWidget* parent, std::function<QColor()> color)
{
    auto* everywhere = new QPushButton(SecurityTexts::signOutEverywhere, parent);
    everywhere->setObjectName(QStringLiteral("signOutEverywhere"));
    everywhere->setFlat(true);
    everywhere->setCursor(Qt::PointingHandCursor);
    // A style sheet holds a fixed colour, so it is written anew on each theme change. HexArgb
    // keeps the opacity: opaque pure red becomes #ffff0000.
    const auto paint = [everywhere, color = std::move(color)] {
        everywhere->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                      .arg((color ? color() : readableDanger()).name(QColor::HexArgb)));
    };
    paint();
    // The button is the connection's context, so the theme object, which outlives it, stops
    // calling once the button is deleted.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, everywhere, paint);
    return everywhere;
}

// Taking an item out of a layout leaves its widget alive under its parent, so both are deleted.
// Rows must be widgets added directly, as the widgets of a nested layout would stay behind.
// Deletion is immediate: do not call this from a signal handler of a widget inside a row.
void SecurityPageParts::clear(QVBoxLayout* rows)
{
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The pointers turn null when a window has deleted itself, so this removes a window that still
// exists or does nothing.
SecurityPageFrame::~SecurityPageFrame()
{
    delete m_dialog;
    delete m_sheet;
}

// Needs m_toast to be set; the page has to create it before any signal can lead here.
void SecurityPageFrame::say(const QString& text)
{
    m_toast->setMessage(text);
}

void SecurityPageFrame::follow(SecurityPort& security)
{
    // The page is the context, so the connection ends with it while the shared port may live on.
    connect(&security, &SecurityPort::answered, this,
            [this](SecurityAction, const SecurityResult& result) { say(result.message()); });
}

} // namespace qelt
