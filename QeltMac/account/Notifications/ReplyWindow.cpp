/*
 * Takes a one-line reply and passes it to the callback it was built with. Return in the field and
 * a click on the button both end in submit(), which hands over the text first and closes the
 * dialog after.
 */
#include "Notifications/ReplyWindow.h"

#include "ViewKit/FormControls.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace qelt {

ReplyWindow::ReplyWindow(const QString& chatTitle, Send send, QWidget* parent)
    : QDialog(parent, Qt::Window), m_sendText(std::move(send))
{
    // The dialog deletes itself once closed, accept() included, so a caller must not hold a plain
    // pointer to it past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(chatTitle.trimmed().isEmpty() ? QStringLiteral("Ответ") : chatTitle);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Сообщение"));
    m_field->setAccessibleName(QStringLiteral("Сообщение"));
    m_field->setMinimumWidth(320);
    m_send = new TextButton(QStringLiteral("Отправить"), TextButtonLook::primary, this);
    m_send->setDefault(true);
    m_send->setEnabled(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_send);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_send->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_field, &QLineEdit::returnPressed, this, &ReplyWindow::submit);
    connect(m_send, &QPushButton::clicked, this, &ReplyWindow::submit);
}

void ReplyWindow::submit()
{
    const QString text = m_field->text();
    // Return gets here even while the button is disabled, so blank text is tested again.
    if (text.trimmed().isEmpty())
        return;
    if (m_sendText)
        m_sendText(text);
    accept();
}

} // namespace qelt
