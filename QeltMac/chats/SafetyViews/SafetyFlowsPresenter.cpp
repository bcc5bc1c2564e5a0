/*
 * Turns the state held by SafetyUI into windows, and writes the way they close back into that
 * state. A change signal leads to a method that reads the current value, opens a dialog for it, or
 * closes the dialog when the value was taken away. Both kinds of alert share one pointer, so one
 * is up at a time; a request that finds it taken stays in SafetyUI until showWaiting asks again.
 */
#include "SafetyViews/SafetyFlowsPresenter.h"

#include "SafetyStores/SafetyTexts.h"
#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"
#include "ViewKit/Toast.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// An alert asking to block a person: the cancel button first, then the destructive one.
QMessageBox* blockAlert(QWidget* over, const std::optional<QString>& name, const QString& cancel,
                        std::function<void()> confirmed, std::function<void()> gone)
{
    auto* alert = new QMessageBox(over);
    alert->setObjectName(QStringLiteral("blockAlert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(SafetyTexts::blockTitle(name));
    alert->setInformativeText(SafetyTexts::blockMessage);
    QPushButton* no = alert->addButton(cancel, QMessageBox::RejectRole);
    QPushButton* yes = alert->addButton(SafetyTexts::block, QMessageBox::DestructiveRole);
    no->setObjectName(QStringLiteral("alertCancel"));
    yes->setObjectName(QStringLiteral("alertBlock"));
    // Return and Escape both land on the cancel button, so a stray key does not block anyone.
    alert->setDefaultButton(no);
    alert->setEscapeButton(no);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, yes, confirmed, gone] {
        // The state is cleared through gone before confirmed acts. When code closes the alert with
        // done, no button was clicked, so gone runs alone.
        const bool block = alert->clickedButton() == yes;
        gone();
        if (block)
            confirmed();
    });
    alert->open();
    return alert;
}

} // namespace

SafetyFlowsPresenter::SafetyFlowsPresenter(SafetyUI& ui, QWidget& host) : QObject(&host), m_ui(ui), m_host(host)
{
    m_toast = new Toast(&host);
    m_toast->setObjectName(QStringLiteral("safetyToast"));
    connect(&ui, &SafetyUI::toastChanged, this, [this] { m_toast->setMessage(m_ui.toast()); });
    // The notice clears itself after its time; the flows forget it then.
    connect(m_toast, &Toast::messageChanged, this, [this](const std::optional<QString>& message) {
        // Only an emptied notice goes back. When SafetyUI itself emptied it, setToast finds the
        // value unchanged and the exchange ends there.
        if (!message)
            m_ui.setToast(std::nullopt);
    });
    connect(&ui, &SafetyUI::confirmBlockChanged, this, &SafetyFlowsPresenter::showConfirmation);
    connect(&ui, &SafetyUI::offerBlockChanged, this, &SafetyFlowsPresenter::showOffer);
    connect(&ui, &SafetyUI::reportingChanged, this, &SafetyFlowsPresenter::showSheet);
}

SafetyFlowsPresenter::~SafetyFlowsPresenter()
{
    // Both belong to the host's window, not to this object, so they could outlive it. Deleting a
    // null pointer does nothing.
    delete m_alert;
    delete m_sheet;
}

void SafetyFlowsPresenter::showConfirmation()
{
    const std::optional<BlockedUser> user = m_ui.confirmBlock();
    // The question was taken away elsewhere, as when setBlocks changes the account: close the
    // confirmation, but leave an offer alone.
    if (!user && m_alert && m_alertOffer == false)
        m_alert->done(QDialog::Rejected);
    if (!user || m_alert)
        return;
    m_alertOffer = false;
    SafetyUI* ui = &m_ui;
    m_alert = blockAlert(
        m_host.window(), user->name, SafetyTexts::cancel, [ui, user = *user] { ui->block(user); },
        [this, ui] {
            // The pointer is emptied before the state, because setConfirmBlock comes straight back
            // into showConfirmation, which must find no alert left to close.
            m_alert.clear();
            ui->setConfirmBlock(std::nullopt);
            showWaiting();
        });
}

void SafetyFlowsPresenter::showOffer()
{
    const std::optional<ReportTarget> target = m_ui.offerBlock();
    if (!target && m_alert && m_alertOffer)
        m_alert->done(QDialog::Rejected);
    if (!target || m_alert)
        return;
    m_alertOffer = true;
    SafetyUI* ui = &m_ui;
    const BlockedUser user{target->id, target->authorName.value_or(QString()), std::nullopt};
    m_alert = blockAlert(
        m_host.window(), target->authorName, SafetyTexts::notNow, [ui, user] { ui->block(user); },
        [this, ui] {
            m_alert.clear();
            ui->setOfferBlock(std::nullopt);
            showWaiting();
        });
}

// A flow asked for while another alert was up comes once that one has gone.
void SafetyFlowsPresenter::showWaiting()
{
    // Queued, so the closing alert's handler ends, block request included, before the next alert
    // opens. If both are waiting, the confirmation goes first and the offer comes once it has
    // closed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            showConfirmation();
            showOffer();
        },
        Qt::QueuedConnection);
}

void SafetyFlowsPresenter::showSheet()
{
    const std::optional<SocialReportItem> reporting = m_ui.reporting();
    if (!reporting) {
        // Deleted later, since this can run inside the sheet's own close callback.
        if (m_sheet)
            m_sheet->deleteLater();
        m_sheet.clear();
        m_sheetKey.clear();
        return;
    }
    // The same target keeps its sheet and what was typed there.
    if (m_sheet && m_sheetKey == reporting->id())
        return;
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheetKey = reporting->id();
    SafetyUI* ui = &m_ui;
    const ReportTarget target = reporting->target;
    auto submit = [ui, target](ReportReason reason, std::optional<QString> comment) {
        return ui->sendReport(target, reason, std::move(comment));
    };
    auto* sheet = new ReportSheet(target, SafetyUI::reportSubmit(std::move(submit)), {}, m_host.window());
    QPointer<ReportSheet> shown(sheet);
    // Cleared first, whether sent or not; a sent report then gives its notice.
    auto close = [ui, target, shown](bool sent) {
        // A replaced sheet must not end its successor: if the sheet for A closes after B was asked
        // for, the keys differ and B stays.
        if (shown && ui->reporting() && ui->reporting()->id() == reportKey(target))
            ui->setReporting(std::nullopt);
        if (sent)
            ui->reportSent(target);
    };
    sheet->setCloseAction(std::move(close));
    m_sheet = sheet;
    sheet->open();
}

} // namespace qelt
