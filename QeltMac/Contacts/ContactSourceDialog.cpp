/*
 * Builds the question and runs it as a coroutine in two steps: first the dialog, then, only if its
 * file button was pressed, a file panel. Declining the dialog and cancelling the panel look the
 * same to the caller, which gets no source. The chosen file is not opened here; only its path is
 * passed on.
 */
#include "Contacts/ContactSourceDialog.h"

#include "ViewKit/FilePanels.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QPointer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {
// Differs from QDialog::Rejected (0) and QDialog::Accepted (1), so the file button cannot be
// confused with a standard result.
constexpr int fileChosen = 2;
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
    // Ends with the same result as pressing Escape, so ask() needs no separate case for it.
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_later);
    m_file = new TextButton(fileText, TextButtonLook::primary, this);
    m_file->setDefault(true);
    connect(m_file, &QPushButton::clicked, this, [this] { done(fileChosen); });
    buttons->addWidget(m_file);
    column->addLayout(buttons);
}

QCoro::Task<std::optional<PhoneBookSource>> ContactSourceDialog::ask(QWidget* window)
{
    QPointer<ContactSourceDialog> dialog = new ContactSourceDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Returns at once; the answer arrives with the finished signal awaited below, without a nested
    // event loop.
    dialog->open();
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (answer != fileChosen)
        co_return std::nullopt;
    QPointer<QFileDialog> panel = makeOpenPanel(window, fileText, FileFolder::documents);
    // Limits the choice to one existing file, which is why taking the first selected path is
    // enough.
    panel->setFileMode(QFileDialog::ExistingFile);
    // The filter also offers all files, so the path may have any extension.
    panel->setNameFilter(fileFilter);
    panel->open();
    const int result = co_await qCoro(panel.data(), &QFileDialog::finished);
    // The order matters: the panel is asked for its files only after it is known to exist still
    // and to have been accepted.
    if (!panel || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
        co_return std::nullopt;
    PhoneBookSource source;
    source.kind = PhoneBookSource::Kind::vcard;
    source.path = panel->selectedFiles().constFirst();
    co_return source;
}

} // namespace qelt
