#pragma once
// "Хранилище сервера": how much the server's uploads take, folder by folder, and how
// full its disk is; the cleanup of files nothing refers to any more, checked first
// and run after a confirmation, with the server's report.

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace qelt {

class AdminConsolePort;
class PaneNavigator;

class AdminStorageScreen final : public QWidget {
    Q_OBJECT
public:
    AdminStorageScreen(std::shared_ptr<AdminConsolePort> console, PaneNavigator* navigator, QWidget* parent = nullptr);
    ~AdminStorageScreen() override;

    // 0 spinner, 1 failure, 2 the figures (tests).
    int diskState() const;
    // 0 nothing asked yet, 1 spinner, 2 failure, 3 the report (tests).
    int cleanupState() const;
    QLabel* diskFailure() const { return m_diskFailure; }
    QLabel* cleanupFailure() const { return m_cleanupFailure; }
    // The figures shown, one line each: the folders, then the report.
    QStringList diskLines() const;
    QStringList cleanupLines() const;
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* runButton() const { return m_run; }
    QMessageBox* dialog() const { return m_dialog; }
    // Asks before anything is deleted; confirmed, the cleanup runs and the figures reload.
    void confirmRun();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshDisk();
    void refreshCleanup();
    void fill(QVBoxLayout* rows, QStringList lines);

    std::shared_ptr<AdminConsolePort> m_console;
    QStackedWidget* m_disk = nullptr;
    QLabel* m_diskFailure = nullptr;
    QVBoxLayout* m_diskRows = nullptr;
    QStackedWidget* m_cleanup = nullptr;
    QLabel* m_cleanupFailure = nullptr;
    QVBoxLayout* m_cleanupRows = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_run = nullptr;
    QPointer<QMessageBox> m_dialog;
};

} // namespace qelt
