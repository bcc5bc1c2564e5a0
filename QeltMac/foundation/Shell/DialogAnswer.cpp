#include "Shell/DialogAnswer.h"

#include <QCoro/QCoroSignal>
#include <QtWidgets/QDialog>

namespace qelt {

namespace {

// The dialog deleted by its answer, not by its close; open() holds the dialog to its window,
// a dialog for the whole application is shown so.
void present(QDialog& dialog, bool wholeApplication)
{
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    if (wholeApplication) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
    } else {
        dialog.open();
    }
}

} // namespace

QCoro::Task<int> dialogAnswer(QPointer<QDialog> dialog, bool wholeApplication)
{
    if (!dialog)
        co_return QDialog::Rejected;
    present(*dialog, wholeApplication);
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

void onDialogAnswer(QPointer<QDialog> dialog, std::function<void(int)> answered, bool wholeApplication)
{
    if (!dialog)
        return;
    QObject::connect(
        dialog.data(), &QDialog::finished, dialog.data(),
        [dialog = dialog.data(), answered = std::move(answered)](int result) {
            // Later: the answer may still read what was filled in.
            dialog->deleteLater();
            if (answered)
                answered(result);
        },
        Qt::SingleShotConnection);
    present(*dialog, wholeApplication);
}

} // namespace qelt
