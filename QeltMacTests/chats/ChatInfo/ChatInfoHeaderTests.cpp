// The head of the chat-info panel alone: its avatar and the avatar's preview.

#include "ChatInfo/ChatInfoHeader.h"

#include "ChatInfo/ImagePreviewSheet.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "MediaPanelFixture.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

class ChatInfoHeaderTest : public MediaPanelTest {
protected:
    std::unique_ptr<ChatInfoHeader> headerOf(const ChatRoute& route)
    {
        stores.push_back(storeOf(route));
        auto header = std::make_unique<ChatInfoHeader>(stores.back().get(), &panels);
        header->show();
        QCoreApplication::processEvents();
        return header;
    }

    ChatPanels panels;
    std::vector<std::unique_ptr<ChatInfoStore>> stores;
};

// A group whose new photo is going up, 42 % of it sent.
class UploadingInfo final : public ChatInfoStore {
public:
    using ChatInfoStore::ChatInfoStore;
    bool canChangeGroupAvatar() const override { return true; }
    bool avatarUploading() const override { return true; }
    const std::optional<double>& avatarProgress() const override { return m_progress; }

private:
    std::optional<double> m_progress = 0.42;
};

} // namespace

// While a group's photo goes up, its bar lies under the busy button, 16 in from the card's
// sides on either hand.
TEST_F(ChatInfoHeaderTest, TheUploadsBarKeepsTheDefaultPaddingFromTheCardsSides)
{
    UploadingInfo store(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs),
                        ChatInfoDependencies{db.get(), {}, QTimeZone::utc()});
    ChatInfoHeader header(&store, &panels);
    header.resize(320, 400);
    header.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(header.photoButton()->text(), ChatInfoHeader::uploadingPhotoTitle);
    EXPECT_FALSE(header.photoButton()->isEnabled());
    QProgressBar* bar = header.photoProgress();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 420);
    // The card's own sides: where the name, which spans the card, begins and ends.
    const QRect card = header.nameLabel()->geometry();
    const QRect at(bar->mapTo(&header, QPoint(0, 0)), bar->size());
    EXPECT_EQ(at.left() - card.left(), 16);
    EXPECT_EQ(card.right() - at.right(), 16);
    EXPECT_GT(at.top(), header.photoButton()->geometry().bottom());
}

TEST_F(ChatInfoHeaderTest, TheAvatarOpensOnlyWithAPictureAndSaysSoOnlyForTheRoutesOwn)
{
    auto bare = headerOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    EXPECT_FALSE(bare->avatarButton()->isEnabled());
    EXPECT_TRUE(bare->avatarButton()->toolTip().isEmpty());
    auto pictured = headerOf(ChatRoute::make(u"g2"_qs, u"Дача"_qs, std::nullopt, u"group"_qs, std::nullopt,
                                             u"https://example.org/a.jpg"_qs));
    EXPECT_TRUE(pictured->avatarButton()->isEnabled());
    EXPECT_EQ(pictured->avatarButton()->toolTip(), ChatInfoHeader::openPhotoHelp);
}

TEST_F(ChatInfoHeaderTest, TheAvatarOpensItsPreviewWhoseDoneButtonClosesIt)
{
    auto header = headerOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs, std::nullopt,
                                           u"https://example.org/a.jpg"_qs));
    QTest::mouseClick(header->avatarButton(), Qt::LeftButton);
    auto* preview = qobject_cast<ImagePreviewSheet*>(header->avatarSheet());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), u"Дача"_qs);
    QTest::mouseClick(preview->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(header->avatarSheet());

    // Without a picture the avatar opens nothing.
    auto bare = headerOf(ChatRoute::make(u"g2"_qs, u"Дача"_qs, std::nullopt, u"group"_qs));
    bare->showAvatar();
    EXPECT_FALSE(bare->avatarSheet());
}

TEST(ChatInfoHeaderPhoto, TheGroupPhotoPanelListsOnlyJpegPngWebpAndGif)
{
    // The panel's patterns, as the file dialog reads them from the filter.
    const QString filter = ChatInfoHeader::groupPhotoNameFilter;
    const qsizetype open = filter.indexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    ASSERT_TRUE(open > 0 && close > open);
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"photo.jpg", true},  {"photo.JPEG", true}, {"photo.png", true},  {"photo.webp", true},
        {"photo.gif", true},  {"photo.bmp", false}, {"photo.tiff", false}, {"photo.ico", false},
        {"photo.svg", false}, {"photo.xpm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QDir::match(patterns, QString::fromUtf8(c.name)), c.listed) << c.name;
}

} // namespace qelt
