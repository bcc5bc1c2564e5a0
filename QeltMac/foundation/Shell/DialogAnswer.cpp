#include "Shell/DialogAnswer.h"

#include <QCoro/QCoroSignal>
#include <QtWidgets/QDialog>

namespace qelt {

QCoro::Task<int> dialogAnswer(QPointer<QDialog> dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

} // namespace qelt
