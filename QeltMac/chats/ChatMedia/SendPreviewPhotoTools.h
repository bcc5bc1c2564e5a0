#pragma once
// The send preview's editing tools for the selected photo: a bar whose buttons follow
// the stage's mode (view: crop, draw, filters, reset, remove; draw: the palette, the
// widths, undo, done; crop: cancel, rotate, reset, done) and the filter strip. Tools
// are round symbol buttons, the active one white with a dark symbol. Every
// lasting change goes through the editor session's `edit`; the crop being changed lives
// here until "Готово" stores it. Main thread.

#include "ChatMedia/PhotoStageView.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qelt {

class PhotoEditorSession;
class PhotoPreviewCache;

class SendPreviewPhotoTools final : public QWidget {
    Q_OBJECT
public:
    // The stage and the session must outlive the tools.
    SendPreviewPhotoTools(PhotoEditorSession& session, PhotoStageView& stage, std::function<void()> removePhoto,
                          QWidget* parent = nullptr);

    // Where the filter tiles' pictures come from.
    void setPreviews(PhotoPreviewCache* previews);
    // The photo the tools work on (none: nothing to edit). Another photo drops a crop
    // being changed.
    void setPhoto(std::optional<int> id);
    // After the session changed: the stage, the buttons and the tiles follow.
    void refresh();

    void startCrop();
    void startDrawing();
    void toggleFilters();
    // View mode: the photo back to no edits at all; its caption stays.
    void resetEdits();
    void setBrushColor(quint32 color);
    void setBrushWidth(double width);
    void undo();
    // "Готово" in draw mode, "Отмена" in crop mode: back to view, the crop dropped.
    void leaveTool();
    void rotateCropLeft();
    void resetCrop();
    void applyCrop();
    void chooseFilter(PhotoFilter filter);
    // Return's "Готово" while a tool is shown; false in view mode.
    bool done();

    StageMode mode() const { return m_mode; }
    bool showsFilters() const { return m_showFilters; }
    const EditGeometry& cropGeometry() const { return m_cropGeometry; }
    quint32 brushColor() const { return m_brushColor; }
    double brushWidth() const { return m_brushWidth; }
    QPushButton* viewResetButton() const { return m_viewReset; }
    QPushButton* cropResetButton() const { return m_cropReset; }
    QAbstractButton* undoButton() const { return m_undo; }
    QAbstractButton* filtersButton() const { return m_filtersButton; }
    QWidget* filterStrip() const { return m_filterStrip; }
    const std::vector<QAbstractButton*>& filterTiles() const { return m_filterTiles; }

Q_SIGNALS:
    void modeChanged();

private:
    std::optional<PhotoEdits> edits() const;
    void setMode(StageMode mode);
    void present(const std::optional<PhotoEdits>& edits);
    void showBrush();
    void renderTiles(const PhotoEdits& edits);

    PhotoEditorSession& m_session;
    PhotoStageView& m_stage;
    QPointer<PhotoPreviewCache> m_previews;
    std::function<void()> m_removePhoto;
    std::optional<int> m_photo;
    StageMode m_mode = StageMode::view;
    bool m_showFilters = false;
    EditGeometry m_cropGeometry;
    quint32 m_brushColor = PhotoEditorPalette::colors[2];
    double m_brushWidth = PhotoEditorPalette::brushWidths[1];
    std::optional<EditGeometry> m_tilesFor;

    QStackedWidget* m_bars = nullptr;
    QPushButton* m_viewReset = nullptr;
    QPushButton* m_cropReset = nullptr;
    QAbstractButton* m_undo = nullptr;
    QAbstractButton* m_filtersButton = nullptr;
    std::vector<QAbstractButton*> m_swatches;
    std::vector<QAbstractButton*> m_widths;
    QWidget* m_filterStrip = nullptr;
    std::vector<QAbstractButton*> m_filterTiles;
};

} // namespace qelt
