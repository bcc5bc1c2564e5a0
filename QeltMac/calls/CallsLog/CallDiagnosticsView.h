#pragma once
// The page of the local call records ("calls.log"): the file's place and its last lines,
// to copy and send to the developers. It starts a load when first shown and on each
// refresh (every load flushes the log first, so what was written before the click is
// there); the copy button puts the snapshot's text on the clipboard. What it shows it
// owns, made for it over the log. Main thread only.

#include "CallHistory/CallDiagnosticsPort.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace qelt {

class IconButton;
class Toast;

class CallDiagnosticsView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString closeTitle = QStringLiteral("Закрыть");
    // The heading over the log's path: the file lies on this computer.
    static inline const QString fileHeading = QStringLiteral("Файл на этом компьютере");

    // `onClose` runs for "Закрыть" and Escape.
    CallDiagnosticsView(std::unique_ptr<CallDiagnosticsPort> port, std::function<void()> onClose,
                        QWidget* parent = nullptr);
    // The records as a page of the navigator it is pushed on: "Закрыть" goes back.
    static QWidget* navigatorPage(std::unique_ptr<CallDiagnosticsPort> records, QWidget* parent = nullptr);

    CallDiagnosticsPort& store() { return *m_store; }
    IconButton* refreshButton() const { return m_refresh; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* copyButton() const { return m_copy; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* tailLabel() const { return m_tail; }
    // The progress while loading, else the records.
    bool showsProgress() const;
    const std::optional<QString>& toastText() const { return m_toastText; }

    void reload();
    void copyToClipboard();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void restyle();

    const std::unique_ptr<CallDiagnosticsPort> m_store;
    const std::function<void()> m_onClose;
    bool m_started = false;
    QLabel* m_title = nullptr;
    IconButton* m_refresh = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_fileHeading = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_copy = nullptr;
    int m_copyIconSide = 16;
    QLabel* m_tailHeading = nullptr;
    QWidget* m_tailBox = nullptr;
    QLabel* m_tail = nullptr;
    Toast* m_toast = nullptr;
    std::optional<QString> m_toastText;
};

} // namespace qelt
