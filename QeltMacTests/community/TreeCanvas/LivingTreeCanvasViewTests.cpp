/*
 * Checks the family tree canvas through its public state: which cards are visible, where they
 * stand, which bitmap each shows and how often cards were drawn. A tree and its layout go in
 * through updateTree, the driver then zooms and pans, and a hand-stepped clock decides when
 * movement counts as settled. Card taps and menu choices come back through onAction, which the
 * fixture records. The last tests put a fake image source under a real photo cache to follow a
 * photo from its load to the redrawn card.
 */
#include "TreeCanvas/LivingTreeCanvasView.h"

#include "Harness/AccessibleTree.h"
#include "ManualZoomClock.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "TreeCanvas/TreeCanvasItems.h"
#include "Trees/TreeText.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace qelt {

namespace {

// The surname is the same for everyone, so expected full names below read as first name plus
// "Петрова", for men too.
KinPerson person(const QString& id, const QString& first, const QString& gender)
{
    KinPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = QStringLiteral("Петрова");
    p.gender = gender;
    return p;
}

// Анна with her parents, her husband and their son.
KinTree family(const QString& sonName = QStringLiteral("Илья"))
{
    KinPerson anna = person(QStringLiteral("ego"), QStringLiteral("Анна"), KinGender::female);
    KinPerson father = person(QStringLiteral("f"), QStringLiteral("Иван"), KinGender::male);
    KinPerson mother = person(QStringLiteral("m"), QStringLiteral("Мария"), KinGender::female);
    KinPerson husband = person(QStringLiteral("h"), QStringLiteral("Сергей"), KinGender::male);
    KinPerson son = person(QStringLiteral("s"), sonName, KinGender::male);
    // Links are ids. Spouses point at each other, while parents are named only on the child, so
    // both sides of each marriage have to be set here.
    anna.fatherId = father.id;
    anna.motherId = mother.id;
    father.spouseId = mother.id;
    mother.spouseId = father.id;
    anna.spouseId = husband.id;
    husband.spouseId = anna.id;
    son.fatherId = husband.id;
    son.motherId = anna.id;
    // The menu and label tests lean on these fields: the linked account and the year 1950 are both
    // read out for the husband.
    husband.matchedUserId = QStringLiteral("u-sergey");
    husband.birthDate = QStringLiteral("1950-05-04");
    husband.createdByUserId = QStringLiteral("u-sergey");
    return KinTree::make({anna, father, mother, husband, son}, anna.id);
}

// Order matters: the canvas keeps using the clock it is given, so the clock is declared first and
// destroyed last, and the layout is computed from the tree declared above it.
struct Fixture {
    test::ManualZoomClock clock;
    LivingTreeCanvasView canvas{nullptr, &clock};
    KinTree tree = family();
    KinLayout layout = KinLayout::compute(tree, false);
    std::vector<std::pair<KinCardAction, QString>> actions;
    Fixture()
    {
        canvas.onAction = [this](KinCardAction a, const KinPerson& p) { actions.emplace_back(a, p.id); };
    }
    void show()
    {
        // The size is set only here, so a test can hand over a tree before the canvas has a real
        // size. The view's centre is then (500, 350), the point many tests zoom about.
        canvas.resize(1000, 700);
        canvas.show();
    }
    // Cards are addressed by their position in persons(), which belongs to the current tree. Look
    // it up again after updateTree; -1 means the id is not there.
    int indexOf(const QString& id) const
    {
        for (int i = 0; i < int(canvas.persons().size()); ++i)
            if (canvas.persons()[size_t(i)].id == id)
                return i;
        return -1;
    }
};

} // namespace

TEST(LivingTreeCanvasView, TakesATreeOnceAndCentresOnTheEgoAtTheFirstRealSize)
{
    Fixture f;
    EXPECT_FALSE(f.canvas.contentBounds());
    f.canvas.updateTree(f.tree, f.layout); // no size yet: not centred
    EXPECT_FALSE(f.canvas.isCentered());
    EXPECT_EQ(f.canvas.contentBounds(), QRectF(QPointF(600, 600), f.layout.canvasSize));
    EXPECT_EQ(f.canvas.persons().size(), 5u);
    f.show();
    EXPECT_TRUE(f.canvas.isCentered());
    EXPECT_EQ(f.canvas.driver().zoom(), 1.0);
    // Content is laid out with a 600-point border, so a layout point is shifted by (600, 600)
    // before it is compared with what lies under the view's centre.
    EXPECT_EQ(f.canvas.driver().contentPoint(QPointF(500, 350)), f.layout.egoCenter + QPointF(600, 600));
    EXPECT_EQ(f.canvas.visibleIndices().size(), 5u);
    const int renders = f.canvas.renderCount();
    EXPECT_EQ(renders, 5);

    KinLayout other = f.layout; // an equal tree: the new layout is not even looked at
    // A size of 1 × 1 would show up in contentBounds if the canvas took this layout.
    other.canvasSize = QSizeF(1, 1);
    f.canvas.updateTree(family(), other);
    EXPECT_EQ(f.canvas.contentBounds(), QRectF(QPointF(600, 600), f.layout.canvasSize));

    // Puts content point (900, 900) at the view's top left corner, away from the centred position,
    // so that centring again would change the offset.
    f.canvas.driver().zoomTo(1, QPointF(900, 900), QPointF(0, 0));
    const QPointF offset = f.canvas.driver().offset();
    const int before = f.canvas.renderCount();
    const KinTree second = family(QStringLiteral("Пётр"));
    f.canvas.updateTree(second, KinLayout::compute(second, false));
    EXPECT_EQ(f.canvas.driver().offset(), offset); // a new tree is not centred again
    // Unchanged persons keep their bitmaps: only the renamed son can be drawn again.
    EXPECT_LE(f.canvas.renderCount() - before, 1);
}

// Each person's card stands where the scene puts that person's box, at each zoom and
// after a new tree with another set of persons.
TEST(LivingTreeCanvasView, EachCardStandsAtItsOwnPersonsBox)
{
    Fixture f;
    f.show();
    // Positions are compared relative to the first card, so the pan and the border cancel out and
    // only box distances times zoom remain. Rects go by index and boxes by id, which exposes a
    // card standing at another person's box. An ASSERT in here leaves only the lambda, not the
    // test.
    const auto expectAtBoxes = [&](const KinTree& tree, const KinLayout& layout, double zoom) {
        const KinScene scene = KinScene::make(layout, tree, zoom);
        const auto& persons = f.canvas.persons();
        const auto& rects = f.canvas.screenRects();
        ASSERT_EQ(rects.size(), persons.size());
        ASSERT_GE(persons.size(), 2u);
        const QRectF first = scene.boxes.value(persons[0].id);
        for (size_t i = 0; i < persons.size(); ++i) {
            SCOPED_TRACE(persons[i].id.toStdString() + " at zoom " + std::to_string(zoom));
            ASSERT_TRUE(scene.boxes.contains(persons[i].id));
            const QRectF box = scene.boxes.value(persons[i].id);
            EXPECT_NEAR(rects[i].width(), box.width() * zoom, 1e-6);
            EXPECT_NEAR(rects[i].height(), box.height() * zoom, 1e-6);
            EXPECT_NEAR(rects[i].left() - rects[0].left(), (box.left() - first.left()) * zoom, 1e-6);
            EXPECT_NEAR(rects[i].top() - rects[0].top(), (box.top() - first.top()) * zoom, 1e-6);
        }
    };
    f.canvas.updateTree(f.tree, f.layout);
    expectAtBoxes(f.tree, f.layout, 1);
    // Zooming and then panning must leave the relative places as the scene has them, with each
    // distance halved at zoom 0.5.
    f.canvas.driver().zoomTo(0.5, QPointF(900, 900), QPointF(0, 0));
    f.canvas.driver().pan(QPointF(7, 3));
    expectAtBoxes(f.tree, f.layout, f.canvas.driver().zoom());
    // A daughter besides the son: the persons and their boxes are others now.
    std::vector<KinPerson> grown = f.tree.all();
    KinPerson daughter = person(QStringLiteral("d"), QStringLiteral("Вера"), KinGender::female);
    daughter.fatherId = QStringLiteral("h");
    daughter.motherId = QStringLiteral("ego");
    // The grown list goes through KinTree::make and a fresh layout, since both the indices and the
    // boxes may change with one more person.
    grown.push_back(daughter);
    const KinTree second = KinTree::make(grown, QStringLiteral("ego"));
    const KinLayout secondLayout = KinLayout::compute(second, false);
    f.canvas.updateTree(second, secondLayout);
    ASSERT_EQ(f.canvas.persons().size(), 6u);
    expectAtBoxes(second, secondLayout, f.canvas.driver().zoom());
}

TEST(LivingTreeCanvasView, BucketsFollowHalfZoomSteps)
{
    // The zoom is rounded up to the next half and held between 0.5 and 2.5: 0.51 gives 1.0 and
    // 1.01 gives 1.5, while 3 stays at 2.5. Exact halves keep their own bucket.
    const std::pair<double, double> cases[] = {{0.3, 0.5}, {0.31, 0.5}, {0.5, 0.5}, {0.51, 1.0},
                                               {1.0, 1.0}, {1.01, 1.5}, {2.5, 2.5}, {3, 2.5}};
    for (const auto& [zoom, bucket] : cases)
        EXPECT_EQ(LivingTreeCanvasView::renderBucket(zoom), bucket) << zoom;
}

TEST(LivingTreeCanvasView, MovingKeepsShownBitmapsAndTheSettleSharpensInSmallBatches)
{
    Fixture f;
    f.show();
    f.canvas.updateTree(f.tree, f.layout);
    const int first = f.canvas.renderCount();
    // Zoom 1 × 1.2 is 1.2, which rounds up to bucket 1.5. Until the motion settles, the cards go
    // on showing their bitmaps of bucket 1.0, scaled.
    f.canvas.driver().magnify(1.2, QPointF(500, 350)); // bucket 1.5 is needed now, but it moves
    EXPECT_TRUE(f.canvas.driver().isMoving());
    EXPECT_EQ(f.canvas.renderCount(), first);
    for (int i : f.canvas.visibleIndices())
        EXPECT_EQ(f.canvas.activeSlot(i)->shownBucket, 1.0);
    f.clock.advance(TreeZoomDriver::motionSettle); // at rest every stale card on screen is drawn sharp
    EXPECT_EQ(f.canvas.renderCount(), first + int(f.canvas.visibleIndices().size()));
    for (int i : f.canvas.visibleIndices())
        EXPECT_EQ(f.canvas.activeSlot(i)->shownBucket, 1.5);
    // Lets work queued on the event loop run before the list of cards still to sharpen is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.canvas.pendingSharpen().empty());

    // Movement during a batch drops what is left.
    f.canvas.driver().zoomTo(2.2, QPointF(900, 900), QPointF(500, 350));
    // The settle and the batch are called directly, without the clock, so that the pan falls
    // exactly between them. Zoom 2.2 needs bucket 2.5, so the cards shown are stale when the
    // settle comes.
    f.canvas.didSettle();
    f.canvas.driver().pan(QPointF(1, 0));
    f.canvas.sharpenBatch();
    EXPECT_TRUE(f.canvas.pendingSharpen().empty());

    f.canvas.backingScaleDidChange(); // another screen: nothing drawn before is kept
    EXPECT_EQ(f.canvas.images().count(), 0);
    for (int i : f.canvas.visibleIndices())
        EXPECT_FALSE(f.canvas.activeSlot(i)->shownKey);
}

TEST(LivingTreeCanvasView, CompactCardsAreHitBesideTheirEdgeAndOverlapsGoToTheLaterCard)
{
    Fixture f;
    f.show();
    f.canvas.updateTree(f.tree, f.layout);
    // Holds the ego's centre at the view's centre, where the small card has room on both sides for
    // the hit checks.
    f.canvas.driver().zoomTo(0.3, f.layout.egoCenter + QPointF(600, 600), QPointF(500, 350));
    const int ego = f.indexOf(QStringLiteral("ego"));
    const QRectF card = f.canvas.screenRects()[size_t(ego)];
    EXPECT_NEAR(card.width(), 46 * 0.3, 0.01);
    EXPECT_EQ(f.canvas.cardIndex(card.center()), ego);
    // The card is 13.8 points wide here. With 5.1 more on each side the target is 24 points wide,
    // so 5 beyond the edge hits and 5.3 misses.
    EXPECT_EQ(f.canvas.cardIndex(QPointF(card.right() + 5, card.center().y())), ego); // within 5.1 points
    EXPECT_FALSE(f.canvas.cardIndex(QPointF(card.right() + 5.3, card.center().y())));
    EXPECT_FALSE(f.canvas.cardIndex(QPointF(2, 2)));
    // A tap is reported as the show action with the person's id, not with the card's index.
    f.canvas.didTapCard(ego);
    ASSERT_EQ(f.actions.size(), 1u);
    EXPECT_EQ(f.actions[0], std::make_pair(KinCardAction::show, QStringLiteral("ego")));
}

TEST(LivingTreeCanvasView, TheMenusHeaderShowsANameWithAnAmpersandAsWritten)
{
    Fixture f;
    f.tree = family(QStringLiteral("Илья & Ко"));
    // The fixture computed its layout from the default family, so a replaced tree needs its own
    // layout before both go to the canvas.
    f.layout = KinLayout::compute(f.tree, false);
    f.show();
    f.canvas.updateTree(f.tree, f.layout);
    std::unique_ptr<QMenu> menu = f.canvas.menuForCard(f.indexOf(QStringLiteral("s")));
    ASSERT_TRUE(menu);
    // Doubled, the menu draws one "&" and takes no letter as a shortcut.
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Илья && Ко Петрова"));
    EXPECT_EQ(menu->title(), QStringLiteral("Илья && Ко Петрова"));
}

TEST(LivingTreeCanvasView, TheMenuOffersEditOrProposeByOwnership)
{
    struct Case {
        // No value means that no isOwn callback is installed; the menu then offers editing, as it
        // does for a person of one's own.
        std::optional<bool> own;
        QString second;
        KinCardAction action;
    };
    const Case cases[] = {{std::nullopt, TreeText::edit, KinCardAction::edit},
                          {true, TreeText::edit, KinCardAction::edit},
                          {false, TreeText::propose, KinCardAction::propose}};
    for (const Case& c : cases) {
        Fixture f;
        f.show();
        f.canvas.updateTree(f.tree, f.layout);
        if (c.own)
            f.canvas.isOwn = [own = *c.own](const KinPerson&) { return own; };
        const int husband = f.indexOf(QStringLiteral("h"));
        std::unique_ptr<QMenu> menu = f.canvas.menuForCard(husband);
        ASSERT_TRUE(menu);
        const QList<QAction*> items = menu->actions();
        // The entries are a disabled header with the name, a separator, the show item, and then
        // either edit or propose.
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Сергей Петрова"));
        EXPECT_FALSE(items[0]->isEnabled());
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text(), TreeText::show);
        EXPECT_EQ(items[3]->text(), c.second);
        // Each item shows its symbol.
        const auto shows = [](QAction* action, const char* symbol) {
            // Icons cannot be compared directly, so both are drawn at 16 points and their pixels
            // compared.
            return !action->icon().isNull()
                   && action->icon().pixmap(16).toImage()
                          == TreeMenuItem::symbolIcon(QString::fromLatin1(symbol)).pixmap(16).toImage();
        };
        EXPECT_TRUE(shows(items[2], "person.text.rectangle"));
        EXPECT_TRUE(shows(items[3], c.action == KinCardAction::edit ? "pencil" : "bubble.left"));
        if (!c.own.value_or(true)) {
            EXPECT_EQ(items[3]->toolTip(), TreeText::proposeSubtitle);
        }
        items[3]->trigger();
        ASSERT_EQ(f.actions.size(), 1u);
        EXPECT_EQ(f.actions[0].first, c.action);
        // An index beyond the tree gives no menu at all.
        EXPECT_FALSE(f.canvas.menuForCard(99));
    }
}

TEST(LivingTreeCanvasView, CardsOnScreenAreReadInRowsWithYearAndAccount)
{
    Fixture f;
    f.show();
    f.canvas.updateTree(f.tree, f.layout);
    const std::vector<CanvasItemInfo> items = f.canvas.accessibleItems();
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 1; i < items.size(); ++i) {
        const QRectF& a = items[i - 1].viewRect;
        const QRectF& b = items[i].viewRect;
        // Tops at most 8 points apart count as one row, read from left to right; otherwise the
        // higher card comes first. Tops of 100 and 106 share a row, 100 and 109 do not.
        EXPECT_TRUE(a.top() < b.top() - 8 || (std::abs(a.top() - b.top()) <= 8 && a.left() <= b.left()));
    }
    KinPerson husband = f.tree.byId.value(QStringLiteral("h"));
    EXPECT_EQ(f.canvas.accessibleLabel(husband),
              QStringLiteral("Сергей Петрова, 1950, ") + TreeText::linkedToAccount);
    // Hiding the year removes only that part of the label; the linked account is still read. A
    // person without a name is read as a dash.
    husband.showBirthYearInTree = false;
    EXPECT_EQ(f.canvas.accessibleLabel(husband), QStringLiteral("Сергей Петрова, ") + TreeText::linkedToAccount);
    EXPECT_EQ(f.canvas.accessibleLabel(KinPerson{}), TreeText::dash);
    test::expectReadable(&f.canvas);

    // A card only in the margin beyond the view is drawn but not read.
    f.canvas.driver().zoomTo(1, f.layout.egoCenter + QPointF(600, 600), QPointF(-120, 350));
    EXPECT_LT(f.canvas.accessibleItems().size(), f.canvas.visibleIndices().size() + 1);
    for (const CanvasItemInfo& item : f.canvas.accessibleItems())
        EXPECT_TRUE(item.viewRect.intersects(QRectF(0, 0, 1000, 700)));
}

TEST(LivingTreeCanvasView, WithoutATreeNothingIsDrawnOrHit)
{
    Fixture f;
    f.show();
    f.canvas.redraw();
    EXPECT_TRUE(f.canvas.visibleIndices().empty());
    EXPECT_FALSE(f.canvas.cardIndex(QPointF(500, 350)));
    EXPECT_TRUE(f.canvas.accessibleItems().empty());
    EXPECT_EQ(f.canvas.backgroundScale(), 1.0);
    // The background follows the driver's zoom even when there is no tree to draw.
    f.canvas.driver().zoomTo(2, QPointF(0, 0), QPointF(0, 0));
    EXPECT_EQ(f.canvas.backgroundScale(), 2.0);
}

namespace {

// Photos that arrive at once, a blue square for every address.
class InstantImages final : public KitImageSource {
public:
    int loads = 0;
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override
    {
        // The answer comes before load returns, so code that asks must cope with being called back
        // inside its own request. The count shows whether requests were shared.
        ++loads;
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        deliver(image);
    }
};

} // namespace

TEST(LivingTreeCanvasView, APhotoSharedByTwoPeopleRedrawsBothCards)
{
    InstantImages images;
    KitImageSource* before = KitImageSource::current();
    KitImageSource::setCurrent(&images);
    {
        // The cache is declared before the fixture because the canvas holds a plain pointer to it
        // and must go first. The inner block ends both before the previous image source is put
        // back.
        const std::unique_ptr<KinPhotoCache> photos = KinPhotoCache::overKitImages();
        Fixture f;
        f.canvas.setPhotos(photos.get());
        KinTree tree = f.tree;
        for (const QString& id : {QStringLiteral("f"), QStringLiteral("m")}) {
            KinPerson p = tree.byId.value(id);
            p.avatarUrl = QStringLiteral("http://media.test/shared-parents.jpg");
            tree.put(p);
        }
        f.show();
        f.canvas.updateTree(tree, KinLayout::compute(tree, false));
        const int father = f.indexOf(QStringLiteral("f"));
        const int mother = f.indexOf(QStringLiteral("m"));
        // The source answers at once, but the cache prepares the photo later, so the keys read
        // here still belong to cards drawn without it.
        const auto fatherBefore = *f.canvas.activeSlot(father)->shownKey;
        const auto motherBefore = *f.canvas.activeSlot(mother)->shownKey;
        QElapsedTimer waited;
        waited.start();
        // Goes on while either card still has its old key. Redrawing only the card that asked
        // first would run into the five seconds and fail below.
        while ((f.canvas.activeSlot(father)->shownKey == fatherBefore
                || f.canvas.activeSlot(mother)->shownKey == motherBefore)
               && waited.elapsed() < 5000)
            QTest::qWait(5);
        EXPECT_NE(f.canvas.activeSlot(father)->shownKey, fatherBefore);
        EXPECT_NE(f.canvas.activeSlot(mother)->shownKey, motherBefore);
        EXPECT_EQ(images.loads, 1); // one load for the one address
    }
    KitImageSource::setCurrent(before);
}

TEST(LivingTreeCanvasView, APhotoThatLeftMemoryBeforeTheDrawingIsDrawnAgainWhenItComesBack)
{
    InstantImages images;
    KitImageSource* before = KitImageSource::current();
    KitImageSource::setCurrent(&images);
    {
        const std::unique_ptr<KinPhotoCache> photos = KinPhotoCache::overKitImages();
        Fixture f;
        f.canvas.setPhotos(photos.get());
        KinTree tree = f.tree;
        KinPerson father = tree.byId.value(QStringLiteral("f"));
        father.avatarUrl = QStringLiteral("http://media.test/father.jpg");
        tree.put(father);
        photos->image(father.avatarUrl); // in memory before the tree comes
        QElapsedTimer waited;
        waited.start();
        // The photo has to be ready before updateTree, so that the first drawing already has it
        // and the key read below is that of the card with its photo.
        while (!photos->isReady(father.avatarUrl) && waited.elapsed() < 5000)
            QTest::qWait(5);
        f.show();
        f.canvas.updateTree(tree, KinLayout::compute(tree, false));
        const int index = f.indexOf(QStringLiteral("f"));
        const auto shown = f.canvas.activeSlot(index)->shownKey;
        ASSERT_TRUE(shown);
        // The photo leaves memory, then the card must be drawn again (another screen).
        photos->clear();
        // Drops the drawn bitmaps, so the next redraw has to draw the card while the photo is
        // gone.
        f.canvas.backingScaleDidChange();
        f.canvas.redraw();
        EXPECT_FALSE(f.canvas.activeSlot(index)->shownKey); // drawn without it, not kept as the photo's card
        EXPECT_FALSE(f.canvas.images().entry(*shown));
        waited.restart();
        // From here the test only waits: the card must get its photo back without another call on
        // the canvas or the cache.
        while (!f.canvas.activeSlot(index)->shownKey && waited.elapsed() < 5000)
            QTest::qWait(5);
        // The same key as before means the card counts as the same picture again, photo included.
        EXPECT_EQ(f.canvas.activeSlot(index)->shownKey, shown); // the photo is back on the card
    }
    KitImageSource::setCurrent(before);
}

} // namespace qelt
