#pragma once
// Shown over the chat while a picked video is compressed for sending: what happens, how
// far the current pass has come, and "Отменить" (also Esc). It never closes itself: the
// chat closes it when the preparation ends, whatever the outcome.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qelt {

class VideoPreparationJob;

class VideoPrepSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString titleText = QStringLiteral("Готовим видео…");
    static inline const QString explanationText = QStringLiteral(
        "Делаем ролик легче, чтобы он ушёл даже при слабом интернете. Это займёт немного времени.");
    static inline const QString cancelText = QStringLiteral("Отменить");
    static constexpr int sheetWidth = 420;

    explicit VideoPrepSheet(VideoPreparationJob& job, QWidget* parent = nullptr);

    // The value rounded half away from zero, then "%": 41.5 gives "42%".
    static QString percentText(double percent);

    QProgressBar* bar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Esc cancels as the button does; the sheet stays until the chat closes it.
    void reject() override;
    void cancel();

private:
    void follow();

    QPointer<VideoPreparationJob> m_job;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace qelt
