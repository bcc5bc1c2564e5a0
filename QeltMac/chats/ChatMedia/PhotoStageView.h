#pragma once
// The large picture of the send preview: one picked photo with its edits drawn, on which
// the user paints strokes or drags the crop rectangle. It never changes the edits itself:
// a finished stroke goes to `onStroke`, each crop drag step to `onCropChange`, and the
// host feeds the results back. Main thread.

#include "Media/PhotoEditorTexts.h"
#include "Media/PhotoStage.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

enum class StageMode { view, draw, crop };

class PhotoStageView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double inset = 12;
    static constexpr double cropMargin = 28;
    // View points round a crop handle that still grab it.
    static constexpr double grabReach = 20;
    static constexpr double minCropSize = 0.1;

    explicit PhotoStageView(QWidget* parent = nullptr);

    // A different picture, or its filter, makes the filtered copy anew; nothing else does.
    void setImage(const QImage& image);
    void setEdits(const PhotoEdits& edits);
    void setMode(StageMode mode);
    // Shown in crop mode only; redraws only there.
    void setCropGeometry(const EditGeometry& geometry);
    // For the next stroke; no redraw.
    void setBrush(quint32 color, double width);

    const PhotoEdits& edits() const { return m_edits; }
    StageMode mode() const { return m_mode; }
    const EditGeometry& cropGeometry() const { return m_cropGeometry; }
    const std::optional<StrokeOverlay>& liveStroke() const { return m_liveStroke; }
    // The picture inset by 12 on each side, the whole crop shown; none without a picture or room.
    std::optional<StageFit> stageFit() const;
    // The whole turned picture, uncropped, inset by 28.
    std::optional<StageFit> cropFit() const;
    // How often the filter ran, and redraws asked for (both for tests).
    int filterRuns() const { return m_filterRuns; }
    int redrawsAsked() const { return m_redraws; }

    std::function<void(const StrokeOverlay&)> onStroke;
    std::function<void(const EditGeometry&)> onCropChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<StageFit> fitWithin(double margin, const EditGeometry& geometry) const;
    const QImage* filteredImage();
    void drawCropStage(QPainter& painter, const QImage& picture);
    static void drawPicture(QPainter& painter, const StageFit& fit, const QImage& picture, const PhotoEdits& edits,
                            const std::optional<PhotoStage::LiveStroke>& live);
    void redraw();
    void showCursor();

    QImage m_image;
    PhotoEdits m_edits;
    StageMode m_mode = StageMode::view;
    EditGeometry m_cropGeometry;
    quint32 m_brushColor = PhotoEditorPalette::colors[2];
    double m_brushWidth = PhotoEditorPalette::brushWidths[1];
    QImage m_filtered;
    std::optional<PhotoFilter> m_filteredFor;
    std::optional<StrokeOverlay> m_liveStroke;
    std::optional<CropHandle> m_handle;
    std::optional<QPointF> m_lastDrag;
    int m_filterRuns = 0;
    int m_redraws = 0;
};

} // namespace qelt
