/*
 * Checks the order, ids and selection that a send draft keeps while photos, videos and files are
 * added to it and removed. Photos are known by a running number and videos and files by the id
 * made when they were picked, so expected lists are compared through item ids. The last test works
 * on real files in a temporary home: removal hands the deletion to the media worker, which has to
 * be drained before the disk is looked at.
 */
#include "ChatMedia/SendDraft.h"

#include "Harness/TempHome.h"
#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

QUrl photoURL(int n) { return QUrl::fromLocalFile(QStringLiteral("/staged/%1.jpg").arg(n)); }

PickedFile picked(const QString& path) { return PickedFile::fromURL(QUrl::fromLocalFile(path), 10); }

QStringList ids(const SendDraft& draft)
{
    QStringList out;
    for (const SendDraft::Item& item : draft.items())
        out << item.id();
    return out;
}

} // namespace

TEST(SendDraft, PhotosThenVideosThenFilesWithTheFirstNewItemSelected)
{
    SendDraft draft;
    const PickedFile video = picked("/home/me/clip.mp4");
    const PickedFile file = picked("/home/me/doc.pdf");
    draft.append({photoURL(1), photoURL(2), photoURL(3)}, {video}, {file});

    EXPECT_EQ(ids(draft), (QStringList{"p1", "p2", "p3", video.id.toString(QUuid::WithoutBraces).toUpper(),
                                       file.id.toString(QUuid::WithoutBraces).toUpper()}));
    EXPECT_EQ(draft.selectedId(), "p1");
    // The session knows a photo by its bare number, the draft by that number behind a "p": session
    // id 1 is item "p1".
    EXPECT_EQ(draft.session().currentId(), 1);
    EXPECT_EQ(video.name, "clip.mp4");

    // A later append selects its first item, also a file; the current photo stays.
    draft.setSelectedId("p2");
    draft.session().select(2);
    const PickedFile more = picked("/home/me/more.zip");
    draft.append({}, {}, {more});
    EXPECT_EQ(draft.selectedId(), more.id.toString(QUuid::WithoutBraces).toUpper());
    // The session's current photo is a separate thing from the selected item, so selecting a file
    // does not clear it.
    EXPECT_EQ(draft.session().currentId(), 2);

    const auto before = draft.items();
    draft.append({}, {}, {});
    EXPECT_EQ(draft.items(), before);
}

TEST(SendDraft, PhotoIdsAreNeverReusedAndRemovalMovesTheSelection)
{
    SendDraft draft;
    draft.append({photoURL(1), photoURL(2), photoURL(3)}, {}, {});
    draft.remove(SendDraft::Item{SendDraft::Photo{2}});
    draft.append({photoURL(4)}, {}, {});
    // The new photo becomes p4, not p2: a freed number stays unused, so an old id can't come to
    // mean another photo.
    EXPECT_EQ(ids(draft), (QStringList{"p1", "p3", "p4"}));

    const struct {
        QString selected;
        int removed;
        std::optional<QString> after;
    } cases[] = {
        {"p4", 4, "p3"}, // the last: the new last
        {"p1", 1, "p3"}, // the first: the one moved into its place
        {"p1", 3, "p1"}, // another: kept
    };
    for (const auto& c : cases) {
        SendDraft d;
        d.append({photoURL(1), photoURL(2), photoURL(3), photoURL(4)}, {}, {});
        d.remove(SendDraft::Item{SendDraft::Photo{2}});
        // Each case starts from p1, p3, p4. With p4 selected and removed, p1, p3 remain and the
        // selection falls back to p3.
        d.setSelectedId(c.selected);
        d.remove(SendDraft::Item{SendDraft::Photo{c.removed}});
        EXPECT_EQ(d.selectedId(), c.after) << c.selected.toStdString() << " " << c.removed;
        EXPECT_EQ(d.selectedItem()->id(), *c.after);
    }

    SendDraft single;
    single.append({photoURL(1)}, {}, {});
    single.remove(SendDraft::Item{SendDraft::Photo{1}});
    EXPECT_TRUE(single.items().empty());
    EXPECT_FALSE(single.selectedItem());

    // Nothing there: nothing changes.
    SendDraft other;
    other.append({photoURL(1)}, {}, {});
    other.remove(SendDraft::Item{SendDraft::Photo{9}});
    EXPECT_EQ(ids(other), QStringList{"p1"});
}

TEST(SendDraft, TwoPicksOfOneFileAreTwoItems)
{
    SendDraft draft;
    const PickedFile a = picked("/home/me/doc.pdf");
    const PickedFile b = picked("/home/me/doc.pdf");
    draft.append({}, {}, {a, b});
    EXPECT_NE(a.id, b.id);
    // Equality of file items goes by the pick and not only by the path, otherwise this could take
    // out b as well.
    draft.remove(SendDraft::Item{SendDraft::File{a}});
    ASSERT_EQ(draft.items().size(), 1u);
    EXPECT_EQ(draft.items().front(), (SendDraft::Item{SendDraft::File{b}}));

    draft.setSelectedId(std::nullopt);
    // With no id selected the draft answers with its first item.
    EXPECT_EQ(draft.selectedItem(), draft.items().front());
}

class SendDraftFiles : public TempHomeTest {};

TEST_F(SendDraftFiles, OnlyStagedPhotosAreDeleted)
{
    const QUrl photo = stagingURL("a.jpg");
    const QUrl kept = stagingURL("b.jpg");
    const QUrl gif = stagingURL("c.gif");
    for (const QUrl& url : {photo, kept, gif})
        ASSERT_TRUE(writePrivateFile(url.toLocalFile(), "x"));

    SendDraft draft;
    draft.append({photo, kept}, {}, {PickedFile::fromURL(gif, 1)});
    draft.remove(SendDraft::Item{SendDraft::Photo{1}});
    // The GIF lies in the staging folder like the photos, but it was added as a file, and that
    // alone keeps it on disk.
    draft.remove(draft.items().back()); // the GIF's file item
    chatMediaWorker().drain();
    EXPECT_FALSE(QFileInfo::exists(photo.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(kept.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(gif.toLocalFile()));

    draft.discardFiles();
    chatMediaWorker().drain();
    EXPECT_FALSE(QFileInfo::exists(kept.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(gif.toLocalFile()));
}
