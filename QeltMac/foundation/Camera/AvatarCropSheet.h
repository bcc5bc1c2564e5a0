#pragma once
// The window-modal sheet in which the user frames a picture for the profile photo: the
// picture under a circle in a 320-point square, moved by dragging and zoomed 1-4x with
// the slider, always covering the square. "Готово" (Return) cuts the square to a JPEG of
// at most 1000 pixels in the status media folder, on the media worker, and hands its
// path to `done`; "Отмена" (Escape) and a failed cut hand none. It never closes itself.

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QPushButton;
class QSlider;

namespace qelt {

class AvatarCropArea;

// The picture of a chosen file, upright, at most AvatarCrop::maxPictureSide on its longer
// side; none when the file is no picture. Decoded on the media worker: returns at once and
// hands the picture to `loaded` on the main thread, unless `context` has gone by then.
void loadAvatarPicture(QString path, QObject* context, std::function<void(std::optional<QImage>)> loaded);

class AvatarCropSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 400;

    AvatarCropSheet(QImage picture, std::function<void(std::optional<QString> file)> done, QWidget* parent = nullptr);

    qreal zoom() const;
    void setZoom(qreal zoom);
    QPointF offset() const;
    // Moves the picture by a drag's translation from where the drag began.
    void drag(QPointF translation);
    void endDrag();

    QSlider* zoomSlider() const { return m_slider; }
    QPushButton* doneButton() const { return m_doneButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    AvatarCropArea* area() const { return m_area; }
    bool exporting() const { return m_exporting; }

    void reject() override;

private:
    void finish();

    QImage m_picture;
    std::function<void(std::optional<QString>)> m_done;
    AvatarCropArea* m_area;
    QSlider* m_slider;
    QPushButton* m_doneButton;
    QPushButton* m_cancelButton;
    bool m_exporting = false;
};

// The square itself: paints the picture at the sheet's zoom and offset under the circle
// and turns mouse drags (from 10 points on) into the sheet's offset.
class AvatarCropArea : public QWidget {
    Q_OBJECT
public:
    AvatarCropArea(const QImage& picture, QWidget* parent = nullptr);

    qreal zoom = 1;
    QPointF offset;
    std::optional<QPointF> dragStart;

    // Both keep the picture over the whole square.
    void setZoom(qreal zoom);
    void drag(QPointF translation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& m_picture;
    QImage m_shown; // the picture at most twice the square's size, for painting
    std::optional<QPointF> m_press;
};

} // namespace qelt
