#pragma once
// Shows the safety flows over the main window's content: the block confirmation and
// the offer to block after a report as alerts, the report sheet, and the outcome
// notice at the bottom. Made once, over the window's content, for the one SafetyUI.

#include "SafetyViews/ReportSheet.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

namespace qelt {

class SafetyUI;
class Toast;

class SafetyFlowsPresenter final : public QObject {
    Q_OBJECT
public:
    SafetyFlowsPresenter(SafetyUI& ui, QWidget& host);
    ~SafetyFlowsPresenter() override;

    // What is shown now (tests and screenshots).
    QMessageBox* alert() const { return m_alert; }
    ReportSheet* sheet() const { return m_sheet; }
    Toast* toast() const { return m_toast; }

private:
    void showConfirmation();
    void showOffer();
    void showSheet();
    void showWaiting();

    SafetyUI& m_ui;
    QWidget& m_host;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_alert;
    // The alert shown is the offer after a report, not the confirmation.
    bool m_alertOffer = false;
    QPointer<ReportSheet> m_sheet;
    QString m_sheetKey;
};

} // namespace qelt
