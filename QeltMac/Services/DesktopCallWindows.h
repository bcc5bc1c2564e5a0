#pragma once
// The call windows of the desktop until the full call screen takes their place: the
// incoming-call panel (caller, kind, decline and answer buttons; shown above the other
// windows without taking the keyboard) and a call window with the call's title, its
// status, the microphone and the hang-up, open while the call runs. The presenter opens
// and closes them for one account's coordinator. Main thread only.

#include "Services/CallCenter.h"
#include "Services/IncomingCallPresenter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace qelt {

class IncomingCallPanel final : public QWidget {
    Q_OBJECT
public:
    explicit IncomingCallPanel(IncomingCallModel& model, QWidget* parent = nullptr);

private:
    QPointer<IncomingCallModel> m_model;
};

class CallStatusWindow final : public QWidget {
    Q_OBJECT
public:
    CallStatusWindow(std::shared_ptr<CallCoordinator> coordinator, const CallUI::Route& route,
                     QWidget* parent = nullptr);
    const CallUI::Route& route() const { return m_route; }
    void setRoute(const CallUI::Route& route);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    std::weak_ptr<CallCoordinator> m_coordinator;
    CallUI::Route m_route;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_mute = nullptr;
    bool m_seenActive = false;
};

class DesktopCallPresenter final : public QObject, public CallWindowPresenter {
    Q_OBJECT
public:
    DesktopCallPresenter(CallCoordinator& coordinator, CallPresenterDependencies deps);
    ~DesktopCallPresenter() override;

    void open(const CallUI::Route& route) override;
    void showIncoming(const IncomingCallInfo& info) override;
    void closeAll() override;
    void showToast(const QString& text) override;

    IncomingCallPresenter& incoming() const { return *m_incoming; }
    CallStatusWindow* window() const { return m_window.data(); }

private:
    std::shared_ptr<CallCoordinator> m_coordinator;
    std::unique_ptr<IncomingCallPresenter> m_incoming;
    QPointer<CallStatusWindow> m_window;
};

// The presenter maker the container is given.
CallCenter::MakePresenter desktopCallWindows();

} // namespace qelt
