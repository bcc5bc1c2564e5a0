#pragma once
// Waiting for a dialog's answer from a coroutine.

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>

class QDialog;

namespace qelt {

// Opens the dialog and waits for its answer (the result it finished with). The dialog is
// deleted after the answer, not on close: the answer resumes the waiting coroutine on a
// later turn of the event loop, and a dialog deleted by then (WA_DeleteOnClose) would drop
// that resumption with it, and the choice made in it.
// `wholeApplication`: the dialog holds every window of the application, not only its own.
QCoro::Task<int> dialogAnswer(QPointer<QDialog> dialog, bool wholeApplication = false);

// As dialogAnswer, returning at once: answered() gets the result once, the dialog is
// deleted after it; a dialog gone unanswered gives nothing.
void onDialogAnswer(QPointer<QDialog> dialog, std::function<void(int)> answered, bool wholeApplication = false);

} // namespace qelt
