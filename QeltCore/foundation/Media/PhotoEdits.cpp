/*
 * Changes and queries the edits of one photo, above all its list of overlays, which holds stickers
 * and strokes together. Overlays are found by id, except that undo takes the last stroke in the
 * list. Finished text goes through commitText, which adds, replaces or removes the sticker.
 */
#include "Media/PhotoEdits.h"

#include <algorithm>

namespace qelt {

std::optional<StickerOverlay> PhotoOverlay::sticker() const
{
    // A copy: changing it leaves the overlay alone until it is passed to replace().
    if (const auto* s = std::get_if<StickerOverlay>(&value))
        return *s;
    return std::nullopt;
}

qint64 PhotoOverlay::id() const
{
    return std::visit([](const auto& o) { return o.id; }, value);
}

bool PhotoEdits::isEmpty() const
{
    return geometry.quarterTurns == 0 && geometry.crop == NRect::full() && filter == PhotoFilter::none
           && overlays.empty();
}

bool PhotoEdits::hasStrokes() const
{
    return std::any_of(overlays.begin(), overlays.end(), [](const PhotoOverlay& o) { return o.isStroke(); });
}

void PhotoEdits::undoStroke()
{
    const auto last = std::find_if(overlays.rbegin(), overlays.rend(), [](const PhotoOverlay& o) { return o.isStroke(); });
    // The base of a reverse iterator lies one past its element, hence the step. With stroke,
    // stroke, sticker, the second stroke goes and the sticker stays.
    if (last != overlays.rend())
        overlays.erase(std::next(last).base());
}

void PhotoEdits::replace(const StickerOverlay& sticker)
{
    const auto found = std::find_if(overlays.begin(), overlays.end(),
                                    [&](const PhotoOverlay& o) { return o.id() == sticker.id; });
    // Assigned in place, so the overlay keeps its position in the list; an unknown id changes
    // nothing.
    if (found != overlays.end())
        *found = PhotoOverlay(sticker);
}

void PhotoEdits::remove(qint64 id)
{
    std::erase_if(overlays, [id](const PhotoOverlay& o) { return o.id() == id; });
}

void PhotoEdits::commitText(const StickerOverlay& sticker)
{
    // Only spaces and line feeds: a tab the user typed is kept.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\n'; };
    qsizetype from = 0, to = sticker.text.size();
    while (from < to && blank(sticker.text[from]))
        ++from;
    while (to > from && blank(sticker.text[to - 1]))
        --to;
    // Text left blank deletes an existing sticker, and a new one is never added.
    if (from == to) {
        remove(sticker.id);
        return;
    }
    StickerOverlay trimmed = sticker;
    trimmed.text = sticker.text.mid(from, to - from);
    const bool present = std::any_of(overlays.begin(), overlays.end(),
                                     [&](const PhotoOverlay& o) { return o.id() == sticker.id; });
    if (present)
        replace(trimmed);
    else
        overlays.emplace_back(std::move(trimmed));
}

} // namespace qelt
