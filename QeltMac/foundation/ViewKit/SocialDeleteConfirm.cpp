/*
 * Builds a message box from the pane's question, opens it without waiting for the answer and
 * returns it at once; the answer arrives later through the box's buttonClicked signal.
 */
#include "ViewKit/SocialDeleteConfirm.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

QMessageBox* socialDeleteConfirmDialog(SocialDeleteConfirm confirm, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, confirm.title, confirm.title, QMessageBox::NoButton, parent);
    box->setObjectName(confirm.id.toString(QUuid::WithoutBraces));
    box->setTextFormat(Qt::PlainText);
    if (!confirm.message.isEmpty())
        box->setInformativeText(confirm.message);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(confirm.button, QMessageBox::DestructiveRole);
    // Return cancels, so a stray key press deletes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The action lives in this connection, as long as the box does. An empty one is skipped, since
    // calling it would throw.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [remove, action = std::move(confirm.action)](QAbstractButton* button) {
                         if (button == remove && action)
                             action();
                     });
    box->open();
    return box;
}

} // namespace qelt
