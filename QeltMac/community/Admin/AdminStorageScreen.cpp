/*
 * Builds the storage page from two cards, each a stack showing one state at a time, and keeps both
 * in step with the console port. A button or a showing of the page asks the port for something;
 * the port signals a change, and refreshDisk or refreshCleanup then reads the port's state afresh
 * and picks the stack's page. No fetched report is kept in a member, so the port stays the one
 * source. What the page does hold is the open confirmation box, which together with a running
 * cleanup decides whether the run button can be pressed.
 */
#include "Admin/AdminStorageScreen.h"

#include "Admin/AdminPorts.h"
#include "Admin/AdminShared.h"

#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// A spinner page, a failure page (its label returned) and a page of rows (its column returned).
QStackedWidget* states(QWidget* parent, QLabel*& failure, QVBoxLayout*& rows, bool withBlank)
{
    // The order of adding fixes the page numbers that refreshDisk and refreshCleanup select:
    // spinner 0, failure 1, rows 2. With the blank page in front each moves up by one, to 1, 2 and
    // 3, and 0 is the blank. A page added in between would shift those after it.
    auto* stack = new QStackedWidget(parent);
    if (withBlank)
        stack->addWidget(new QWidget(stack));
    auto* spinner = new QWidget(stack);
    auto* spinnerColumn = new QVBoxLayout(spinner);
    spinnerColumn->setContentsMargins(14, 18, 14, 18);
    spinnerColumn->addWidget(new KitSpinner(20, spinner), 0, Qt::AlignCenter);
    stack->addWidget(spinner);
    failure = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, ViewTheme::current().colors().danger, stack);
    failure->setWordWrap(true);
    failure->setContentsMargins(14, 12, 14, 12);
    stack->addWidget(failure);
    auto* shown = new QWidget(stack);
    rows = new QVBoxLayout(shown);
    rows->setContentsMargins(14, 12, 14, 12);
    rows->setSpacing(6);
    stack->addWidget(shown);
    return stack;
}

} // namespace

AdminStorageScreen::AdminStorageScreen(std::shared_ptr<AdminConsolePort> console, PaneNavigator* navigator,
                                       QWidget* parent)
    : QWidget(parent), m_console(std::move(console))
{
    setObjectName(QStringLiteral("adminStorage"));
    auto* page = new HubPage(760);

    auto* files = new HubSection(AdminTexts::storageFiles, std::nullopt, page->column());
    m_disk = states(files->card(), m_diskFailure, m_diskRows, false);
    files->addRow(m_disk);
    page->addBlock(files);

    auto* cleanup = new HubSection(AdminTexts::cleanupTitle, AdminTexts::cleanupHint, page->column());
    auto* buttons = new QWidget(cleanup->card());
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(8);
    m_preview = new TextButton(AdminTexts::cleanupPreview, TextButtonLook::secondary, buttons);
    m_preview->setObjectName(QStringLiteral("cleanupPreview"));
    m_run = new TextButton(AdminTexts::cleanupRun, TextButtonLook::destructive, buttons);
    m_run->setObjectName(QStringLiteral("cleanupRun"));
    row->addWidget(m_preview);
    row->addWidget(m_run);
    row->addStretch(1);
    cleanup->addRow(buttons);
    m_cleanup = states(cleanup->card(), m_cleanupFailure, m_cleanupRows, true);
    cleanup->addRow(m_cleanup);
    page->addBlock(cleanup);

    IconButton* refresh = AdminRefreshButton::make(this, [this] { m_console->reloadDiskUsage(); });
    // The button is the connection's context, so the connection ends with the button and the
    // captured pointer is not used after it.
    connect(m_console.get(), &AdminConsolePort::diskReloaded, refresh, [refresh] { AdminRefreshButton::ended(refresh); });
    connect(m_preview, &QPushButton::clicked, this, [this] { m_console->previewCleanup(); });
    connect(m_run, &QPushButton::clicked, this, &AdminStorageScreen::confirmRun);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, AdminTexts::storageTitle, std::nullopt, refresh, page, this));

    connect(m_console.get(), &AdminConsolePort::diskChanged, this, &AdminStorageScreen::refreshDisk);
    connect(m_console.get(), &AdminConsolePort::cleanupChanged, this, &AdminStorageScreen::refreshCleanup);
    // The signals tell only of changes from now on. These two calls show what the port already
    // holds, so a page built after a load starts with its figures.
    refreshDisk();
    refreshCleanup();
}

AdminStorageScreen::~AdminStorageScreen()
{
    // The pointer is null once a closed box has deleted itself, and deleting null does nothing.
    delete m_dialog;
}

void AdminStorageScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the Idle state starts a load, so showing the page again during a load, or after its
    // result or failure, asks for nothing.
    if (std::holds_alternative<FetchState<DiskUsageReport>::Idle>(m_console->disk().state))
        m_console->loadDiskUsage();
}

int AdminStorageScreen::diskState() const
{
    return m_disk->currentIndex();
}

int AdminStorageScreen::cleanupState() const
{
    return m_cleanup->currentIndex();
}

void AdminStorageScreen::fill(QVBoxLayout* rows, QStringList lines)
{
    // takeAt hands back the layout item alone, so the label has to be deleted as well, and before
    // the item it is reached through.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const KitColors& colors = ViewTheme::current().colors();
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = kitLabel(lines[i], i == 0 ? KitTextStyle::body : KitTextStyle::subheadline,
                               i == 0 ? std::optional(QFont::DemiBold) : std::nullopt,
                               i == 0 ? colors.text : withOpacity(colors.text, 0.8), rows->parentWidget());
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(label);
    }
}

namespace {
// Reads the lines back from the labels on the page, so the answer is what was last filled in, even
// while another page of the stack is shown.
QStringList labels(const QVBoxLayout* rows)
{
    QStringList lines;
    for (int i = 0; i < rows->count(); ++i) {
        if (const auto* label = qobject_cast<const QLabel*>(rows->itemAt(i)->widget()))
            lines << label->text();
    }
    return lines;
}
} // namespace

QStringList AdminStorageScreen::diskLines() const
{
    return labels(m_diskRows);
}

QStringList AdminStorageScreen::cleanupLines() const
{
    return labels(m_cleanupRows);
}

void AdminStorageScreen::refreshDisk()
{
    const FetchState<DiskUsageReport>& disk = m_console->disk();
    // The failure is tested first, so the rows are filled only when there is no message. With
    // neither a message nor a value the spinner stands, whether or not a load was asked for.
    if (const auto message = disk.errorMessage()) {
        m_diskFailure->setText(*message);
        m_disk->setCurrentIndex(1);
        return;
    }
    const std::optional<DiskUsageReport> report = disk.value();
    if (!report) {
        m_disk->setCurrentIndex(0);
        return;
    }
    QStringList lines{AdminTexts::files(report->totalFiles, report->totalBytes)};
    if (report->diskFreeBytes && report->diskTotalBytes)
        lines << AdminTexts::diskFree(*report->diskFreeBytes, *report->diskTotalBytes);
    if (!report->uploadDir.isEmpty())
        lines << report->uploadDir;
    for (const DirUsage& dir : report->dirs) {
        // A protected folder with an empty name reads as a dash, " · ", its files and bytes, then
        // " · " and the protected mark.
        QString line = (dir.dir.isEmpty() ? QStringLiteral("—") : AdminTexts::folder(dir.dir)) + QStringLiteral(" · ")
            + AdminTexts::files(dir.files, dir.bytes);
        if (dir.isProtected)
            line += QStringLiteral(" · ") + AdminTexts::storageProtected;
        lines << line;
    }
    fill(m_diskRows, lines);
    m_disk->setCurrentIndex(2);
}

void AdminStorageScreen::refreshCleanup()
{
    const FetchState<CleanupReport>& cleanup = m_console->cleanup();
    const bool running = cleanup.isLoading();
    m_preview->setEnabled(!running);
    // An open confirmation box also holds the run button, so a change signalled while the box is
    // up does not enable it again.
    m_run->setEnabled(!running && !m_dialog);
    if (const auto message = cleanup.errorMessage()) {
        m_cleanupFailure->setText(*message);
        m_cleanup->setCurrentIndex(2);
        return;
    }
    if (running) {
        m_cleanup->setCurrentIndex(1);
        return;
    }
    const std::optional<CleanupReport> report = cleanup.value();
    if (!report) {
        m_cleanup->setCurrentIndex(0);
        return;
    }
    QStringList lines = AdminTexts::cleanupLines(*report);
    // This goes in as the second line, so cleanupLines must have given at least one. A real run
    // with 0 candidates does not get it, nor does a skipped check.
    if (report->dryRun && report->candidates == 0 && !report->skipped)
        lines.insert(1, AdminTexts::cleanupNothing);
    for (const CleanupCandidate& file : report->sample)
        lines << AdminTexts::candidate(file);
    fill(m_cleanupRows, lines);
    m_cleanup->setCurrentIndex(3);
}

void AdminStorageScreen::confirmRun()
{
    // This method is public and can be called past the disabled button, so it tests the same two
    // conditions itself.
    if (m_dialog || m_console->cleanup().isLoading())
        return;
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(AdminTexts::cleanupConfirm);
    box->setInformativeText(AdminTexts::cleanupConfirmDetail);
    QPushButton* yes = box->addButton(AdminTexts::cleanupDelete, QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirmYes"));
    QPushButton* cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Return and Escape both land on the cancelling button, so deleting takes a deliberate choice
    // of the other one.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        if (m_dialog != box)
            return;
        // The pointer is cleared before the refresh because refreshCleanup reads it to decide on
        // the run button; the other way round the button would stay disabled after a cancel.
        m_dialog.clear();
        refreshCleanup();
        if (box->clickedButton() != yes)
            return;
        m_console->runCleanup();
    });
    m_dialog = box;
    m_run->setEnabled(false);
    box->open();
}

} // namespace qelt
