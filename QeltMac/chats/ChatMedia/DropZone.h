#pragma once
// Over the chat while a drag that carries files, pictures or videos hovers: the
// background dimmed, a dashed frame and "Отпустите, чтобы отправить". It lets every
// pointer event through, so that the drop reaches the pane beneath; it fades in and out.

#include <QtWidgets/QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace qelt {

class DropZone final : public QWidget {
    Q_OBJECT
public:
    static inline const QString titleText = QStringLiteral("Отпустите, чтобы отправить");
    static inline const QString subtitleText = QStringLiteral("Фото, видео и файлы");

    explicit DropZone(QWidget* parent);
    // Shown or hidden with a short fade; the zone covers its parent.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    // The kit's scaled styles: title 3 semibold, and callout.
    static QFont titleFont();
    static QFont subtitleFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_shown = false;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fade = nullptr;
};

} // namespace qelt
