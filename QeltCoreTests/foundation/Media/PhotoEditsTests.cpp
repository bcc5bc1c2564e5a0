/*
 * Checks how the edits of a photo are kept: a filter, a geometry and one list of overlays that
 * mixes strokes and stickers, the last one on top. Ids are looked up in that list whatever the
 * kind, and the operations leave the order of the remaining overlays alone. Most tests start from
 * the same four overlays and compare ids, with stickers written as negative numbers.
 */
#include "Media/PhotoEdits.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

StrokeOverlay stroke(qint64 id)
{
    return StrokeOverlay{id, {{0.5, 0.5}}, 0xFFFFFFFF, 0.01};
}

StickerOverlay sticker(qint64 id, QString text = QStringLiteral("кот"))
{
    return StickerOverlay{id, std::move(text), 0xFFE53935, {0.5, 0.5}, 0.1, 0, false};
}

std::vector<qint64> ids(const PhotoEdits& edits)
{
    std::vector<qint64> out;
    for (const PhotoOverlay& o : edits.overlays)
        out.push_back(o.isStroke() ? o.id() : -o.id()); // stickers negative, to check the kind too
    return out;
}

PhotoEdits mixed()
{
    PhotoEdits e;
    e.overlays = {stroke(1), sticker(2), stroke(3), sticker(4)};
    return e;
}

} // namespace

TEST(PhotoEdits, EmptyOnlyWithoutAnyChange)
{
    EXPECT_TRUE(PhotoEdits{}.isEmpty());
    EXPECT_TRUE(EditGeometry{}.isIdentity());
    PhotoEdits filtered;
    filtered.filter = PhotoFilter::warm;
    PhotoEdits turned;
    turned.geometry.quarterTurns = 1;
    PhotoEdits cropped;
    // Cutting off as little as 0.001 of the height already counts as a change.
    cropped.geometry.crop = {0, 0, 1, 0.999};
    PhotoEdits labelled;
    labelled.overlays = {sticker(1)};
    for (const PhotoEdits& e : {filtered, turned, cropped, labelled})
        EXPECT_FALSE(e.isEmpty());
    EXPECT_FALSE(cropped.geometry.isIdentity());
    EXPECT_FALSE(labelled.hasStrokes());
    EXPECT_TRUE(mixed().hasStrokes());
}

TEST(PhotoEdits, UndoStrokeRemovesTheLastStrokeOnly)
{
    PhotoEdits e = mixed();
    // Stroke 3 goes, although sticker 4 lies above it.
    e.undoStroke();
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -2, -4}));
    e.undoStroke();
    EXPECT_EQ(ids(e), (std::vector<qint64>{-2, -4}));
    // No stroke is left, so this changes nothing and the stickers stay.
    e.undoStroke();
    EXPECT_EQ(ids(e), (std::vector<qint64>{-2, -4}));
}

TEST(PhotoEdits, ReplaceAndRemoveMatchIdsOfEitherKind)
{
    PhotoEdits e = mixed();
    // Id 3 belongs to a stroke. The sticker takes its slot in the list, so the kind changes and
    // the position does not.
    e.replace(sticker(3, QStringLiteral("новый")));
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -2, -3, -4}));
    EXPECT_EQ(e.overlays[2].sticker()->text, QStringLiteral("новый"));
    // An unknown id is ignored here, while commitText appends it.
    e.replace(sticker(9));
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -2, -3, -4}));

    // Now a sticker and a stroke share id 2, and remove takes both.
    e.overlays.push_back(stroke(2));
    e.remove(2);
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -3, -4}));
    e.remove(42);
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -3, -4}));
}

TEST(PhotoEdits, CommitTextTrimsSpacesAndLineFeedsOnly)
{
    struct Row { QString typed; std::optional<QString> kept; };
    // A line feed inside the text survives, and a lone tab counts as text. When nothing is left
    // after trimming, the sticker being edited is removed instead of staying behind empty.
    const Row rows[] = {
        {QStringLiteral("  кот \n"), QStringLiteral("кот")},
        {QStringLiteral(" две\nстроки\n"), QStringLiteral("две\nстроки")},
        {QStringLiteral(" \n \n"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("\t"), QStringLiteral("\t")},
    };
    for (const Row& r : rows) {
        PhotoEdits e = mixed();
        e.commitText(sticker(2, r.typed));
        if (!r.kept) {
            EXPECT_EQ(ids(e), (std::vector<qint64>{1, 3, -4})) << r.typed.toStdString();
            continue;
        }
        ASSERT_EQ(ids(e), (std::vector<qint64>{1, -2, 3, -4})) << r.typed.toStdString();
        EXPECT_EQ(e.overlays[1].sticker()->text, *r.kept);
    }
}

TEST(PhotoEdits, CommitTextOfANewStickerLandsOnTop)
{
    PhotoEdits e = mixed();
    e.commitText(sticker(5, QStringLiteral(" привет")));
    EXPECT_EQ(ids(e), (std::vector<qint64>{1, -2, 3, -4, -5}));
    EXPECT_EQ(e.overlays.back().sticker()->text, QStringLiteral("привет"));
    EXPECT_EQ(e.overlays.front().sticker(), std::nullopt);
}

} // namespace qelt
