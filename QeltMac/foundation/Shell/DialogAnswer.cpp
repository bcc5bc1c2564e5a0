#include "Shell/DialogAnswer.h"

#include <QCoro/QCoroSignal>
#include <QtWidgets/QDialog>

namespace qelt {

QCoro::Task<int> dialogAnswer(QPointer<QDialog> dialog, bool wholeApplication)
{
    if (!dialog)
        co_return QDialog::Rejected;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // open() holds the dialog to its window; a dialog for the whole application is shown so.
    if (wholeApplication) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    } else {
        dialog->open();
    }
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

} // namespace qelt
