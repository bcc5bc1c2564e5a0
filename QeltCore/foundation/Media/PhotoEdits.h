#pragma once
// How one photo is edited before it is sent: crop and quarter turns, freehand strokes and
// text or emoji stickers, and a colour filter. Every position and length is normalised
// (0 to 1 across width and height, origin top-left, y down), so one edit fits the photo at
// any resolution. The crop lives in the rotated photo; stroke points and sticker centres
// in the source photo, so they stay on their spot when the photo turns or is cropped;
// stroke widths and sticker sizes are fractions of the source's shorter side.

#include "Media/PhotoFilter.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace qelt {

struct NPoint {
    double x = 0, y = 0;
    friend bool operator==(const NPoint&, const NPoint&) = default;
};

struct NRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    static constexpr NRect full() { return {0, 0, 1, 1}; }
    friend bool operator==(const NRect&, const NRect&) = default;
};

struct PxRect {
    qint64 left = 0, top = 0, right = 0, bottom = 0;
    qint64 width() const { return right - left; }
    qint64 height() const { return bottom - top; }
    friend bool operator==(const PxRect&, const PxRect&) = default;
};

struct EditGeometry {
    // Clockwise quarter turns; the geometry operations keep it in 0...3.
    int quarterTurns = 0;
    NRect crop = NRect::full();
    bool isIdentity() const { return quarterTurns == 0 && crop == NRect::full(); }
    friend bool operator==(const EditGeometry&, const EditGeometry&) = default;
};

struct StrokeOverlay {
    qint64 id = 0;
    // In drawing order; a single point is a dot.
    std::vector<NPoint> points;
    quint32 color = 0xFFFFFFFF; // ARGB
    double width = 0;
    friend bool operator==(const StrokeOverlay&, const StrokeOverlay&) = default;
};

struct StickerOverlay {
    qint64 id = 0;
    // Lines separated by line feeds, drawn one under the other.
    QString text;
    quint32 color = 0xFFFFFFFF; // ARGB
    NPoint center;
    double size = 0;
    // Degrees, relative to the picture.
    double rotation = 0;
    bool emoji = false;
    friend bool operator==(const StickerOverlay&, const StickerOverlay&) = default;
};

// One stroke or sticker; ids are unique across both kinds within a photo.
struct PhotoOverlay {
    std::variant<StrokeOverlay, StickerOverlay> value;

    PhotoOverlay(StrokeOverlay stroke) : value(std::move(stroke)) {}
    PhotoOverlay(StickerOverlay sticker) : value(std::move(sticker)) {}

    bool isStroke() const { return std::holds_alternative<StrokeOverlay>(value); }
    std::optional<StickerOverlay> sticker() const;
    qint64 id() const;
    friend bool operator==(const PhotoOverlay&, const PhotoOverlay&) = default;
};

struct PhotoEdits {
    EditGeometry geometry;
    PhotoFilter filter = PhotoFilter::none;
    // Drawing order: later overlays lie on top.
    std::vector<PhotoOverlay> overlays;

    // An empty edit is sent through the ordinary image processing, without rendering.
    bool isEmpty() const;
    bool hasStrokes() const;
    // Drops the last stroke; stickers, also later ones, stay.
    void undoStroke();
    // Puts the sticker in place of the first overlay of either kind with its id.
    void replace(const StickerOverlay& sticker);
    void remove(qint64 id);
    // The result of typing on a sticker: trimmed of spaces and line feeds at both ends; an
    // emptied sticker disappears, a new one lands on top of everything.
    void commitText(const StickerOverlay& sticker);
    friend bool operator==(const PhotoEdits&, const PhotoEdits&) = default;
};

} // namespace qelt
