/*
 * Covers the state behind a photo editor: a list of photos numbered from 1 in the order added,
 * which of them is current, their edits and captions, and the plan of messages made from them.
 * Edits go in by photo id through callbacks, and photosChanged reports them. The last two tests
 * check the composed texts and the brightness computed for a palette colour.
 */
#include "Media/PhotoEditorSession.h"
#include "Media/PhotoEditorTexts.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

// No file is created behind these URLs; the tests use the session's bookkeeping alone.
std::vector<QUrl> files(int n)
{
    std::vector<QUrl> out;
    for (int i = 0; i < n; ++i)
        out.push_back(QUrl::fromLocalFile(QStringLiteral("/tmp/photo%1.jpg").arg(i)));
    return out;
}

} // namespace

TEST(PhotoEditorSession, CurrentFallsBackToTheFirstPhoto)
{
    PhotoEditorSession session;
    EXPECT_EQ(session.current(), std::nullopt);
    session.add(files(3));
    EXPECT_EQ(session.current()->id, 1);
    session.select(3);
    EXPECT_EQ(session.current()->id, 3);
    // Removing the selected last photo moves on to its neighbour 2, not back to photo 1.
    session.remove(3);
    EXPECT_EQ(session.current()->id, 2);
}

TEST(PhotoEditorSession, EditAndUpdateChangeOnlyAKnownPhoto)
{
    PhotoEditorSession session;
    session.add(files(2));
    int changed = 0;
    // Connected after the photos are added, so the count covers just the calls below. The lambda
    // runs inside the emit itself, so the count can be read right after a call.
    QObject::connect(&session, &PhotoEditorSession::photosChanged, [&] { ++changed; });
    bool called = false;
    session.edit(9, [&](PhotoEdits&) { called = true; });
    session.update(9, [&](EditorPhoto&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(changed, 0);

    session.edit(2, [](PhotoEdits& e) { e.filter = PhotoFilter::sepia; });
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(session.photos()[1].edits.filter, PhotoFilter::sepia);
    EXPECT_TRUE(session.photos()[0].edits.isEmpty());
    session.update(1, [](EditorPhoto& p) { p.caption = QStringLiteral("море"); });
    EXPECT_EQ(session.photos()[0].caption, QStringLiteral("море"));
    EXPECT_EQ(changed, 2);
}

TEST(PhotoEditorSession, HasChangesIgnoresBlankCaptions)
{
    PhotoEditorSession session;
    session.add(files(2));
    session.setCaption(1, QStringLiteral(" \n "));
    EXPECT_FALSE(session.hasChanges());
    // A byte order mark is no white space of the platform: it is something typed.
    session.setCaption(2, QStringLiteral(" \uFEFF "));
    EXPECT_TRUE(session.hasChanges());
    session.setCaption(2, QStringLiteral(" я"));
    EXPECT_TRUE(session.hasChanges());
    session.setCaption(2, QString());
    // The caption of photo 1 is still blank and that of photo 2 is empty again, so the filter
    // alone makes the change.
    session.edit(1, [](PhotoEdits& e) { e.filter = PhotoFilter::mono; });
    EXPECT_TRUE(session.hasChanges());
}

TEST(PhotoEditorSession, PlanDropsPhotosWithoutAnItem)
{
    using Plan = std::vector<CaptionPlan::Message<int>>;
    PhotoEditorSession session;
    // Items are matched to photos by position. With items 10 and 20, the caption on the second
    // photo splits the album: 10 goes without a caption and 20 becomes a message of its own.
    session.add(files(3));
    session.setCaption(2, QStringLiteral("только второе"));
    // The second failed: its caption goes with it, so the rest stay one album.
    EXPECT_EQ(session.plan<int>({10, std::nullopt, 30}), (Plan{{{10, 30}, std::nullopt}}));
    // Fewer items than photos: only the photos with one are planned.
    EXPECT_EQ(session.plan<int>({10, 20}), (Plan{{{10}, std::nullopt}, {{20}, QStringLiteral("только второе")}}));
    EXPECT_EQ(session.plan<int>({}), Plan{});
}

TEST(PhotoEditorTexts, ComposedTexts)
{
    using namespace PhotoEditorTexts;
    EXPECT_EQ(sendCount(0), QStringLiteral("Отправить"));
    EXPECT_EQ(sendCount(-2), QStringLiteral("Отправить"));
    EXPECT_EQ(sendCount(3), QStringLiteral("Отправить, 3 фото"));
    // The index counts from 0, the text from 1.
    EXPECT_EQ(thumb(0, 1, false), QStringLiteral("Фото 1 из 1"));
    EXPECT_EQ(thumb(1, 5, true), QStringLiteral("Фото 2 из 5, выбрано"));
    EXPECT_EQ(recipient(QStringLiteral("Мама")), QStringLiteral("Кому: Мама"));
    EXPECT_EQ(filter(PhotoFilter::mono, false), QStringLiteral("Фильтр «Ч/Б»"));
    EXPECT_EQ(filter(PhotoFilter::sepia, true), QStringLiteral("Фильтр «Сепия», выбран"));
    // A colour or brush width added to the palette needs a name as well, or the counts differ.
    EXPECT_EQ(colorNames.size(), PhotoEditorPalette::colors.size());
    EXPECT_EQ(brushNames.size(), PhotoEditorPalette::brushWidths.size());
}

TEST(PhotoEditorPalette, LuminanceIgnoresAlpha)
{
    // The channels are weighted as they stand, without a gamma step: 0.2126 * 229 + 0.7152 * 57 +
    // 0.0722 * 53 is about 93.28, which over 255 gives 0.366. Fully transparent white counts as 1,
    // like opaque white.
    const std::pair<quint32, double> rows[] = {
        {0xFFFFFFFF, 1}, {0xFF000000, 0}, {0x00FFFFFF, 1}, {0xFFE53935, 0.3660}, {0xFF00FF00, 0.7152}};
    for (auto [colour, want] : rows)
        EXPECT_NEAR(PhotoEditorPalette::luminance(colour), want, 5e-4) << std::hex << colour;
}

} // namespace qelt
