#pragma once
// A short dark notice near the bottom of its host that clears the host's text after
// 3 s. The host owns the text; the toast owns only the timer.

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace qelt {

// What a change of the shown text does to the timer.
enum class ToastTimerStep { none, start, restart, stop };
ToastTimerStep toastTimerStep(const std::optional<QString>& before, const std::optional<QString>& after);

class Toast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 3000;

    // Lays itself over `host` and follows its size.
    explicit Toast(QWidget* host);

    const std::optional<QString>& message() const { return m_message; }
    // An empty text is shown too; none hides the notice.
    void setMessage(const std::optional<QString>& message);

    QTimer& timer() { return m_timer; }
    QLabel* label() const { return m_label; }
    // Where the notice sits in a host of `hostSize` when its text needs `textSize`.
    static QRect noticeRect(QSize hostSize, QSize textSize);

Q_SIGNALS:
    // Every change, the timer's clearing included.
    void messageChanged(const std::optional<QString>& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void animate(bool in);

    QWidget* m_host;
    QLabel* m_label;
    std::optional<QString> m_message;
    QTimer m_timer;
    QVariantAnimation* m_animation;
    double m_progress = 0; // 0 hidden, 1 fully in
};

} // namespace qelt
