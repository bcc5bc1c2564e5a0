// The families section and its pages over the community stores and a fake network: the
// memberships list and its states, the search's joins, the create form's
// checks and failures, a family's page with its roles, chat button and crest, the
// moderation queues, the hub strip, the subgroups list, the crest picture preparation and the
// holder that builds the section anew for each account.

#include "Events/CommunityFixture.h"
#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/InkHeight.h"
#include "Harness/TextFit.h"
#include "Harness/TextInk.h"

#include "Api/APIError.h"
#include "CommunityServices/CommunityServices.h"
#include "Families/FamiliesComponents.h"
#include "Families/FamiliesHolder.h"
#include "Families/FamiliesSection.h"
#include "Families/FamiliesText.h"
#include "Families/FamilyHub.h"
#include "Families/FamilyScreens.h"
#include "Services/FamiliesWiring.h"
#include "Services/ImagePick.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtCore/QFileInfo>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

namespace qelt::test {
namespace {

// Builds a chat as the list would carry it. What is not passed keeps ChatSummary's defaults, so
// such a chat has no last message and its row reads «Нет сообщений». A null title is a case of its
// own: chat("s2", std::nullopt, "group", "f1") is an untitled subgroup, shown as «Подгруппа».
ChatSummary chat(QString id, std::optional<QString> title, QString type, std::optional<QString> familyId,
                 qint64 unread = 0, std::optional<QString> systemKey = std::nullopt)
{
    ChatSummary c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.type = std::move(type);
    c.familyId = std::move(familyId);
    c.unread = unread;
    c.systemKey = std::move(systemKey);
    return c;
}

// The chat list, counters and openings a page reads, held by the test.
struct Account {
    // What the context's closures read at each call. A test changes a field and the next read sees
    // it, but nobody is told: a view rereads only after setChats or setUser. The closures hold a
    // pointer to this Account, so it must outlive every context made from it and every view over
    // such a context.
    std::vector<ChatSummary> chats;
    SectionUnread unread;
    // Stands in for the chat list's change signal: only its objectNameChanged is used, and the
    // name itself means nothing. The counters in `unread` have no signal of their own, so a test
    // sets them first and then calls setChats to have both reread.
    QObject changes;
    QObject userChanges;
    std::vector<ChatRoute> opened;
    std::optional<User> user;
    // Runs for each picture pick and must be set before pickCrest is called, since an empty
    // std::function throws when called. It may throw to play a failed pick, or return the path of
    // a prepared file.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, int)> picker;
    // The answer createSubgroup hands back; each test sets it before the creation it wants to
    // play.
    std::optional<ChatActionResult> created;
    // Not owned. The fixture points it at its services in SetUp; tests that make an Account of
    // their own leave it null, so they use only views that do not ask the context for families.
    CommunityServices* community = nullptr;

    // Makes a new context on each call, all of them over this one Account. Two views given
    // separate contexts therefore still see the same chats, user and counters, and their openings
    // land in the same `opened` list.
    std::shared_ptr<FamiliesContext> context()
    {
        auto c = std::make_shared<FamiliesContext>();
        c->families = [this] { return FamiliesPagesPort(community); };
        c->user = [this] { return user; };
        c->followUser = [this](QObject* receiver, std::function<void()> changed) {
            // The receiver is the connection's context object, so Qt drops the connection when the
            // view dies and a later setUser cannot call into a destroyed page.
            QObject::connect(&userChanges, &QObject::objectNameChanged, receiver, changed);
        };
        c->chats = [this] { return chats; };
        c->followChats = [this](QObject* receiver, std::function<void()> changed) {
            QObject::connect(&changes, &QObject::objectNameChanged, receiver, changed);
        };
        c->sectionUnread = [this] { return unread; };
        c->openChat = [this](const ChatRoute& route) { opened.push_back(route); };
        // Ignores both names it is given and answers before it returns. A view must therefore cope
        // with `done` running while its own call to createSubgroup is still on the stack.
        c->createSubgroup = [this](QString, QString, std::function<void(std::optional<ChatActionResult>)> done) {
            done(created);
        };
        c->imagePicker = [this]() -> std::unique_ptr<ImagePicker> {
            // The closure looks up `picker` at the moment of the pick, not when the picker object
            // is made. A test can thus fail the first pick and let the second succeed on one and
            // the same open page.
            return std::make_unique<PanelImagePicker>([this](QWidget* w, int side) { return picker(w, side); });
        };
        return c;
    }
    void setUser(std::optional<User> now)
    {
        // The value is stored before the signal goes out, because the followers read user() from
        // inside their handler; the other way round they would draw the previous user.
        user = std::move(now);
        // setObjectName emits nothing when the name stays the same, so each call makes the name
        // one longer: "" becomes "x", then "xx". That way setting an equal user still tells the
        // followers.
        userChanges.setObjectName(userChanges.objectName() + QStringLiteral("x"));
    }
    void setChats(std::vector<ChatSummary> list)
    {
        // Same order as in setUser: the list first, then the signal. The followers run before this
        // returns, so a test may check a strip or a model right after the call without turning the
        // event loop.
        chats = std::move(list);
        changes.setObjectName(changes.objectName() + QStringLiteral("x"));
    }
};

// Joins the community fixture's fake network to an Account whose families come from real
// CommunityServices. Each test queues its answers first, since a view may fetch as soon as it is
// made or shown, and then spins to let the replies arrive.
class FamiliesViewsTest : public CommunityTest {
public:
    void SetUp() override
    {
        CommunityTest::SetUp();
        // Needs the base SetUp to have run: the services are built over the fixture's client and
        // router.
        community = std::make_unique<CommunityServices>(*client, router.get());
        account.community = community.get();
    }
    void TearDown() override
    {
        // The services refer to the client, so they go before the base fixture takes its own parts
        // down. The views are locals of the test bodies and are already gone by now, so nothing
        // follows the Account's pointer to the services after this.
        community.reset();
        CommunityTest::TearDown();
    }
    std::unique_ptr<CommunityServices> community;
    Account account;
};

// The crest shows the first letter in upper case, or "?" for an empty name. The name is not
// trimmed, so " Петров" gives a blank. An empty address counts as none, just as a null one does,
// so no picture is asked for in either case.
TEST(FamilyPaintTest, CrestInitialsAndAddresses)
{
    EXPECT_EQ(familyInitial(QStringLiteral("ёлкин")), "Ё");
    EXPECT_EQ(familyInitial(QString()), "?");
    EXPECT_EQ(familyInitial(QStringLiteral(" Петров")), " ");
    EXPECT_EQ(crestAddress(QStringLiteral("https://cdn.example/c.jpg")), std::optional(QUrl("https://cdn.example/c.jpg")));
    EXPECT_FALSE(crestAddress(QString()));
    EXPECT_FALSE(crestAddress(std::nullopt));
    // A picture that is larger than the circle fills it: a non-square one is cropped, not letterboxed.
    QImage wide(200, 100, QImage::Format_RGB32);
    // A 200 x 100 picture filling a 40 x 40 circle is scaled by 0.4 to 80 x 40 and loses 20 on
    // each side. Fitted whole it would be 40 x 20, covering rows 10 to 29, and the pixels read at
    // rows 2 and 37 would not be red.
    wide.fill(Qt::red);
    QImage canvas(40, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    FamilyPaint::crest(painter, QRectF(0, 0, 40, 40), QStringLiteral("Петровы"), wide, KitColors::fromPalette(Palette::lightDefault()));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(20, 2).red(), 255);
    EXPECT_EQ(canvas.pixelColor(20, 37).red(), 255);
    // The corner lies outside the circle inscribed in the square and keeps the canvas's
    // transparency, which shows that the picture is clipped to the circle and not just drawn over
    // the square.
    EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), 0);
}

// The row or page holding a crest names the family; the crest itself says nothing.
// The join capsule: its label inset 16 on each side, at least 30 high, no taller than its
// label beyond that, at every text size.
TEST(FamilyPaintTest, TheJoinCapsuleIsItsLabelInsetSixteenAtLeastThirtyHigh)
{
    ViewTheme& theme = ViewTheme::current();
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        // The scale has to be in force before the metrics are taken, as styleFont gives the font
        // for the current scale and joinRect measures its label the same way.
        theme.setTextScale(scale);
        const QFontMetricsF metrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold));
        const QRectF join = FamilyResultDelegate::joinRect(QRectF(0, 0, 500, 80));
        EXPECT_DOUBLE_EQ(join.width(), metrics.horizontalAdvance(FamiliesText::join) + 32);
        // The 30 is a floor, not a height: a label of 17 gives a capsule of 30, and one of 34
        // gives 34 with nothing added above or below.
        EXPECT_DOUBLE_EQ(join.height(), std::max(30.0, metrics.height()));
    }
    // The theme is one object for the whole process, so a scale left at 1.5 would change the
    // measures of the tests that run after this one.
    theme.setTextScale(1.0);
}

TEST(FamilyPaintTest, TheCrestIsHiddenFromScreenReaders)
{
    QWidget holder;
    holder.setAccessibleName(QStringLiteral("Петровы"));
    auto* crest = new FamilyCrest(QStringLiteral("Петровы"), std::nullopt, 20, &holder);
    holder.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(crest);
    ASSERT_TRUE(element);
    // The crest's parent is shown and the crest with it, so the invisible state cannot come from a
    // hidden widget: it is set on purpose to make readers pass over the picture.
    EXPECT_TRUE(element->state().invisible);
    EXPECT_NE(element->role(), QAccessible::Graphic);
}

// The two buttons are painted by one widget, so the position of the click alone decides which
// callback runs. While busy, a press on either place must be dropped, or a second decision would
// go out during the first.
TEST(FamilyPaintTest, DecisionButtonsRunOnlyWhileNotBusy)
{
    int approved = 0, rejected = 0;
    DecisionButtons buttons(QStringLiteral("Принять"), QStringLiteral("Отклонить"), false, true, [&] { ++approved; },
                            [&] { ++rejected; });
    // At 300 across the two halves meet near 150, so a press at 40 falls well inside the first
    // button and one at 260 well inside the second, clear of the gap between them.
    buttons.resize(300, 36);
    buttons.show();
    // Reject first: the left half rejects.
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, QPoint(40, 18));
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, QPoint(260, 18));
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(approved, 1);
    buttons.setBusy(true);
    QTest::mouseClick(&buttons, Qt::LeftButton, {}, QPoint(40, 18));
    // Still 1 after a second press at the same place: busy swallowed it, and it was not kept for
    // later either.
    EXPECT_EQ(rejected, 1);
}

// The two painted buttons as a screen reader meets them: in the order drawn, where drawn,
// pressed as a click, and disabled while busy.
TEST(FamilyPaintTest, DecisionButtonsAreTwoButtonsToAScreenReader)
{
    int approved = 0, rejected = 0;
    DecisionButtons buttons(QStringLiteral("Принять"), QStringLiteral("Отклонить"), false, true, [&] { ++approved; },
                            [&] { ++rejected; });
    buttons.resize(300, 36);
    buttons.show();
    expectReadable(&buttons);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&buttons);
    // At least two and not exactly two, because the hidden spinner is a child as well. The painted
    // buttons come first, which is why child(0) and child(1) below can be taken as reject and
    // accept.
    ASSERT_GE(group->childCount(), 2); // and the hidden spinner
    EXPECT_EQ(accessibleNames(&buttons, QAccessible::Button),
              (QStringList{QStringLiteral("Отклонить"), QStringLiteral("Принять")}));
    QAccessibleInterface* reject = group->child(0);
    QAccessibleInterface* accept = group->child(1);
    // Accessible rectangles are in screen coordinates, so the widget's own is mapped to the screen
    // before the two are compared. childAt further down takes screen coordinates for the same
    // reason.
    const QRect shown(buttons.mapToGlobal(QPoint(0, 0)), buttons.size());
    EXPECT_TRUE(shown.contains(reject->rect()));
    EXPECT_LT(reject->rect().right(), accept->rect().left());
    EXPECT_EQ(group->childAt(accept->rect().center().x(), accept->rect().center().y()), accept);
    // The press runs the callback within the call, so the counters are checked with no event loop
    // turned in between.
    accept->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    reject->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(approved, 1);
    EXPECT_EQ(rejected, 1);
    buttons.setBusy(true);
    // The interface fetched before setBusy is asked again here: it must report the state as it is
    // now, since a screen reader keeps the object it was given and does not fetch a new one.
    EXPECT_TRUE(accept->state().disabled);
    accept->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(approved, 1);
}

// The tag names the nearest day that has events: {0, 2, 1, 3} says «завтра» although the day after
// has one too. With none of the three near days filled, the last count is shown as a bare number,
// and all zeros give no tag.
TEST(FamilyHubTest, SoonTagsAndPromptCut)
{
    const struct {
        EventDayCounts counts;
        std::optional<QString> tag;
    } cases[] = {
        {{1, 2, 0, 3}, QStringLiteral("сегодня")},
        {{0, 2, 1, 3}, QStringLiteral("завтра")},
        {{0, 0, 1, 1}, QStringLiteral("послезавтра")},
        {{0, 0, 0, 3}, QStringLiteral("3")},
        {{0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soonLabel(c.counts), c.tag);
    // 80 characters with emoji: the first 60 graphemes stay, no half of a pair.
    QString pasted;
    // Forty pairs of a letter and an emoji make 80 graphemes but 120 UTF-16 units, as the emoji
    // takes two. Sixty graphemes are 30 pairs, so 90 units stay, hence left(30 * 3). Counting
    // units instead would keep only 20 pairs at a limit of 60.
    for (int i = 0; i < 40; ++i)
        pasted += QStringLiteral("а👍");
    const QString kept = TextPromptSheet::cut(pasted, 60);
    EXPECT_EQ(kept, pasted.left(30 * 3));
    EXPECT_EQ(TextPromptSheet::cut(QStringLiteral("короткое"), 60), "короткое");
    std::optional<QString> answered = QStringLiteral("none");
    int calls = 0;
    auto* prompt = new TextPromptSheet(QStringLiteral("Новая подгруппа"), QStringLiteral("Название подгруппы"), 60,
                                       QStringLiteral("Создать"), [&](std::optional<QString> text) {
                                           answered = std::move(text);
                                           ++calls;
                                       });
    prompt->field()->setText(QStringLiteral("   "));
    // A name of spaces alone is empty once trimmed, so nothing can be confirmed. Return in the
    // field is tried as well, since it does not go through the button's disabled state by itself.
    EXPECT_FALSE(prompt->confirmButton()->isEnabled());
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    EXPECT_EQ(calls, 0);
    prompt->field()->setText(pasted);
    // The limit holds for text set from code too, not only for typing, so a pasted name can never
    // reach the answer longer than 60 graphemes.
    EXPECT_EQ(prompt->field()->text(), kept);
    prompt->field()->setText(QStringLiteral("  Дача  "));
    prompt->confirmButton()->click();
    // The spaces are cut only on the way out. The callback gets "Дача" while the field kept "
    // Дача  ", so trimming does not disturb somebody who is still typing.
    EXPECT_EQ(answered, std::optional<QString>("Дача"));
    EXPECT_EQ(calls, 1);
    // The callbacks hold references to locals of this test. Turning the event loop here lets what
    // the confirmation left pending run while those locals still exist.
    spin(5);
}

// The name is trimmed of the platform's white space and line breaks only: a byte order
// mark is a character of it, and a name of one is a name.
TEST(FamilyHubTest, ThePromptTrimsWhiteSpaceAndLineBreaksButNotAByteOrderMark)
{
    const QString mark(QChar(0xFEFF));
    std::vector<std::optional<QString>> answers;
    auto* prompt = new TextPromptSheet(QStringLiteral("Новая подгруппа"), QStringLiteral("Название подгруппы"), 60,
                                       QStringLiteral("Создать"),
                                       [&](std::optional<QString> text) { answers.push_back(std::move(text)); });
    // A line break, a space and a tab together: each is trimmed, so the name counts as empty and
    // cannot be confirmed.
    prompt->field()->setText(QStringLiteral("\n \t"));
    EXPECT_FALSE(prompt->confirmButton()->isEnabled());
    prompt->field()->setText(mark);
    EXPECT_TRUE(prompt->confirmButton()->isEnabled());
    // The mark stands between the word and the trailing white space. Trimming from the end takes
    // the space and the tab and stops at the mark, so the answer is «Дача» with the mark still on
    // it.
    prompt->field()->setText(QStringLiteral("\n Дача") + mark + QStringLiteral("\t "));
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    // Return in the field must answer once, not once for the field and once more for the confirm
    // button.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::optional<QString>(QStringLiteral("Дача") + mark));
    spin(5);
}

TEST(FamilyHubTest, TheSoonTagReadsOnItsCapsuleLightAndDark)
{
    // Two palettes whose accent is as light or as dark as the page around it. A tag in one fixed
    // colour would fail on one of them, so the ink has to be chosen against the accent in force.
    Palette pale = Palette::lightDefault();
    pale.accent = RGBAColor::fromBytes(255, 214, 102);
    Palette deep = Palette::darkDefault();
    deep.accent = RGBAColor::fromBytes(20, 40, 140);
    const struct {
        const char* name;
        Palette palette;
    } cases[] = {{"light", Palette::lightDefault()}, {"dark", Palette::darkDefault()}, {"pale", pale}, {"deep", deep}};
    const KitColors saved = ViewTheme::current().colors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTheme::current().setColors(KitColors::fromPalette(c.palette));
        FamilyHubItem item;
        item.title = QStringLiteral("Мероприятия");
        item.icon = FamilyHubItem::Icon::events;
        HubItemButton button(item);
        button.setSoon(QStringLiteral("послезавтра"));
        button.resize(button.sizeHint());
        test::TextInkRecorder device(button.size());
        button.render(&device);
        const std::optional<QColor> ink = device.inkOf(QStringLiteral("послезавтра"));
        ASSERT_TRUE(ink);
        const RGBAColor tag = RGBAColor::make(ink->redF(), ink->greenF(), ink->blueF(), ink->alphaF());
        // The ink may be partly transparent, so it is first laid over the accent and only the
        // resulting colour is measured. 4.5 is the WCAG minimum contrast for text of normal size.
        EXPECT_GE(tag.blended(c.palette.accent).contrastRatio(c.palette.accent), 4.5);
        // The tag is only painted, so the button's description is what tells a screen reader about
        // it, with a word in front to say what the day means.
        EXPECT_EQ(button.accessibleDescription(), "Скоро: послезавтра");
    }
    ViewTheme::current().setColors(saved);
}

TEST(FamilyHubTest, TheSoonTagGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The guard puts the scale back on every way out, including a failed ASSERT, which returns
    // from the test on the spot.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.5);
    FamilyHubItem item;
    item.title = QStringLiteral("Мероприятия");
    item.icon = FamilyHubItem::Icon::events;
    HubItemButton button(item);
    button.setSoon(QStringLiteral("завтра"));
    button.resize(button.sizeHint());
    test::TextInkRecorder device(button.size());
    button.render(&device);
    // The recorder keeps each drawn text with the font it was drawn in. The tag is looked up by
    // its words, so the order in which the button paints its parts does not matter.
    const auto tag = std::find_if(device.texts().begin(), device.texts().end(),
                                  [](const test::InkedText& t) { return t.text == u"завтра"; });
    ASSERT_NE(tag, device.texts().end());
    const QFont expected = theme.sizeFont(8, QFont::Bold);
    // Compared by point size with the theme's own scaled font and not with a literal, so the check
    // holds however the theme rounds 8 times 1.5.
    EXPECT_DOUBLE_EQ(tag->font.pointSizeF(), expected.pointSizeF());
    EXPECT_TRUE(tag->font.bold());
}

namespace {

// The width of the dark ink a light-themed hub button paints with no title: its symbol alone.
int hubSymbolInkWidth()
{
    // No title is set, so the symbol is the only dark ink on the button and its width can be
    // measured without knowing where it lies.
    FamilyHubItem item;
    item.icon = FamilyHubItem::Icon::events;
    HubItemButton button(item);
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    // Starting values that any inked pixel improves on. If none is found `right` stays -1 and the
    // width is given as 0, which the caller's check for more than 0 then catches.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Takes only pixels that are mostly opaque and dark, which leaves out the pale disc
            // and the faint edges of the strokes. It works in a light theme only, where the ink is
            // dark on a light ground.
            if (c.alpha() > 128 && c.lightnessF() < 0.35) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    // Both ends count, hence the 1 added: ink from column 20 to column 35 is 16 wide.
    return right < 0 ? 0 : right - left + 1;
}

} // namespace

// The symbol is set in the system font of 16, which follows the text scale as the title does.
TEST(FamilyHubTest, TheSymbolGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const KitColors saved = theme.colors();
    const auto restore = qScopeGuard([&] {
        theme.setTextScale(before);
        theme.setColors(saved);
    });
    // The light theme is set because the measuring helper looks for dark ink; in a dark theme the
    // symbol would be light and never found.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    theme.setTextScale(1.0);
    const int plain = hubSymbolInkWidth();
    theme.setTextScale(1.5);
    const int larger = hubSymbolInkWidth();
    ASSERT_GT(plain, 0);
    // The scale grows by half, but whole pixels and soft edges blur the measure, so 1.3 times is
    // enough. With 16 at first the bound is 16 * 13 / 10 = 20 in integers, where full growth would
    // give 24.
    EXPECT_GE(larger, plain * 13 / 10) << plain << " " << larger;
}

// The strip is rebuilt from the chat list each time it is told of a change: four pages of the
// family first, then at most two subgroups, then «Ещё». Here the first list holds only the
// family's own chat, so there are five buttons, and the second makes seven.
TEST(FamilyHubTest, TheStripFollowsTheListAndTheCounters)
{
    Account account;
    account.setChats({chat("fam", "Петровы", "family", "f1")});
    std::vector<FamilyHubDestination> opened;
    FamilyHubStrip strip(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), false,
                         [&](const FamilyHubDestination& d) { opened.push_back(d); });
    QStringList titles;
    for (HubItemButton* b : strip.buttons())
        titles << b->text();
    EXPECT_EQ(titles, (QStringList{"Мероприятия", "Объявления", "Голосования", "Древо", "Ещё"}));
    EXPECT_FALSE(strip.buttons().back()->badgeText());
    // Set before setChats on purpose: a counter alone tells nobody, so the strip picks up this
    // value together with the new list.
    account.unread.events = 150;
    account.setChats({chat("fam", "Петровы", "family", "f1"), chat("s1", std::nullopt, "group", "f1", 1),
                      chat("s2", "Дача", "group", "f1", 2), chat("s3", "Рецепты", "group", "f1", 4),
                      chat("s4", "Спорт", "group", "f1", 5)});
    const QList<HubItemButton*> buttons = strip.buttons();
    ASSERT_EQ(buttons.size(), 7);
    // The badge is capped to fit over the circle, while the description keeps the full 150, so a
    // screen reader hears the real number.
    EXPECT_EQ(buttons[0]->badgeText(), std::optional<QString>("99+"));
    EXPECT_EQ(buttons[0]->accessibleDescription(), "Непрочитанных: 150");
    EXPECT_EQ(buttons[4]->text(), "Подгруппа");
    // Of the four subgroups two have buttons of their own. The rest are folded under «Ещё», whose
    // badge adds up what they hide: 4 of «Рецепты» and 5 of «Спорт» make 9.
    EXPECT_EQ(buttons[6]->badgeText(), std::optional<QString>("9"));
    EXPECT_EQ(buttons[3]->accessibleDescription(), "");
    // Button 5 is «Дача», after four pages and the untitled subgroup. A subgroup leads straight to
    // its chat and not to a page of the pane.
    buttons[5]->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FamilyHubDestination::Chat>(opened[0].value));
}

// Every button is the column's 76 wide: a title that fits shows whole, a longer one is cut to
// one line ending in «…» and told whole by its tooltip; the badges stay whole inside.
TEST(FamilyHubTest, TheButtonsAre76WideWithLongTitlesCutAndWholeBadges)
{
    Account account;
    account.unread.events = 150;
    account.unread.voting = 1;
    account.setChats({chat("fam", "Петровы", "family", "f1"), chat("s1", "Дача в Сосновке", "group", "f1", 3),
                      chat("s2", "Рецепты бабушки", "group", "f1")});
    FamilyHubStrip strip(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, {});
    strip.resize(1000, strip.height());
    strip.show();
    QCoreApplication::processEvents();
    const QList<HubItemButton*> buttons = strip.buttons();
    ASSERT_EQ(buttons.size(), 7);
    const QFontMetricsF metrics(ViewTheme::current().sizeFont(11));
    int cut = 0;
    for (HubItemButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->width(), HubItemButton::kWidth);
        EXPECT_EQ(button->toolTip(), button->text());
        // Which titles fit depends on the system's font, so the branch is chosen by measuring and
        // not by a list of names. The check on `cut` at the end makes sure that the cutting branch
        // ran at all.
        const bool fits = metrics.horizontalAdvance(button->text()) <= HubItemButton::kWidth;
        if (fits) {
            EXPECT_EQ(button->shownTitle(), button->text());
        } else {
            ++cut;
            EXPECT_TRUE(button->shownTitle().endsWith(u'…'));
            // The last character is the ellipsis. What stands before it must be an untouched
            // beginning of the title, so the cut takes from the end only.
            EXPECT_TRUE(button->text().startsWith(button->shownTitle().chopped(1)));
            EXPECT_LE(metrics.horizontalAdvance(button->shownTitle()), HubItemButton::kWidth);
        }
        test::TextInkRecorder device(button->size());
        button->render(&device);
        // Checks the drawing as well as the getter: the cut title must be what is painted, not
        // just what shownTitle reports.
        EXPECT_TRUE(device.inkOf(button->shownTitle()));
        if (button->badgeText()) {
            // The badge sits over the circle's upper corner and is the part most likely to leave
            // the button, where painting would clip it; the whole of "99+" has to stay inside.
            EXPECT_TRUE(QRectF(button->rect()).contains(button->badgeRect())) << button->badgeText()->toStdString();
        }
    }
    EXPECT_EQ(buttons[0]->badgeText(), std::optional<QString>("99+"));
    // A subgroup's long title is cut, never widening its column.
    FamilyHubItem long_;
    long_.title = QStringLiteral("Очень длинное название подгруппы двоюродных братьев");
    HubItemButton one(long_);
    one.resize(one.sizeHint());
    EXPECT_EQ(one.width(), HubItemButton::kWidth);
    EXPECT_TRUE(one.shownTitle().endsWith(u'…'));
    EXPECT_GE(cut, 1) << "«Дача в Сосновке» is wider than the column";
}

// The strip is its buttons' column (2 + circle 36 + 4 + title + 2) padded 6 above and below:
// each circle's top lies 8 below the strip's, whatever room the badge over it takes.
TEST(FamilyHubTest, TheStripIsTheColumnPaddedSixAboveAndBelow)
{
    Account account;
    account.unread.events = 3;
    account.setChats({chat("fam", "Петровы", "family", "f1")});
    FamilyHubStrip strip(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, {});
    strip.resize(800, strip.height());
    strip.show();
    QCoreApplication::processEvents();
    const int title = QFontMetrics(ViewTheme::current().sizeFont(11)).height();
    // Without the title the parts add up to 56, so a title line of 14 gives a strip of 70. The
    // title's height comes from the same font as the buttons use, as it differs between systems
    // and scales.
    EXPECT_EQ(strip.height(), 6 + 2 + 36 + 4 + title + 2 + 6);
    const QList<HubItemButton*> buttons = strip.buttons();
    ASSERT_FALSE(buttons.isEmpty());
    // The badge exists because the events counter was set before the strip was made. Its place is
    // used to find the circle, which has no getter of its own here.
    const QRectF badge = buttons[0]->badgeRect();
    ASSERT_FALSE(badge.isEmpty());
    // The badge's top is 3 above the circle's.
    const QPointF circleTop = QPointF(buttons[0]->mapTo(&strip, QPoint(0, 0))) + QPointF(0, badge.top() + 3);
    // Six of padding and two of the column's own. If room were made for the badge by pushing the
    // circle down, this would grow while a strip without badges stayed at 8.
    EXPECT_EQ(circleTop.y(), 8);
}

// The titles follow the text scale, and the strip's height follows them: a larger scale
// never cuts the titles off at the strip's bottom edge.
TEST(FamilyHubTest, TheStripGrowsWithTheTextScale)
{
    Account account;
    account.setChats({chat("fam", "Петровы", "family", "f1")});
    FamilyHubStrip strip(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, {});
    strip.resize(800, strip.height());
    strip.show();
    QCoreApplication::processEvents();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // Changed while the strip is already on screen: the new height has to come from following the
    // theme and not from being built under it.
    theme.setTextScale(1.6);
    QCoreApplication::processEvents();
    const int title = QFontMetrics(theme.sizeFont(11)).height();
    EXPECT_EQ(strip.height(), 6 + 2 + 36 + 4 + title + 2 + 6);
    const QList<HubItemButton*> buttons = strip.buttons();
    ASSERT_FALSE(buttons.isEmpty());
    // The buttons must be at least as tall as they now ask to be. A strip that grew while its
    // buttons kept the old height would still cut the titles.
    EXPECT_GE(buttons[0]->height(), buttons[0]->sizeHint().height());
}

// One function sends each destination to its place: a chat is opened through the context and
// closes the pane, a page is pushed on the navigator. The chat's own hub has no navigator and
// shows the pages as sheets.
TEST(FamilyHubTest, DestinationsOpenInTheirPlaces)
{
    Account account;
    const auto context = account.context();
    bool closed = false;
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"),
                            [&] { closed = true; });
    ChatRoute route = ChatRoute::subgroup(chat("s1", "Дача", "group", "f1"), QStringLiteral("f1"));
    openFamilyHubDestination(context, {FamilyHubDestination::Chat{route}}, &navigator);
    EXPECT_TRUE(closed);
    ASSERT_EQ(account.opened.size(), 1u);
    EXPECT_EQ(account.opened[0].chatId, "s1");
    // Still only the root: the chat was handed to the account and nothing was pushed, so coming
    // back to the pane does not show a leftover page.
    EXPECT_EQ(navigator.stack().size(), 1u);
    openFamilyHubDestination(context, {FamilyHubDestination::Subgroups{"f1", "Петровы"}}, &navigator);
    EXPECT_EQ(navigator.current().title, "Подгруппы · Петровы");
    openFamilyHubDestination(context, {FamilyHubDestination::Tree{"f1", "Петровы"}}, &navigator);
    EXPECT_EQ(navigator.current().title, "Древо · Петровы");
    // Without a navigator pages do nothing; the chat still opens.
    openFamilyHubDestination(context, {FamilyHubDestination::Tree{"f1", "Петровы"}}, nullptr);
    openFamilyHubDestination(context, {FamilyHubDestination::Chat{route}}, nullptr);
    EXPECT_EQ(account.opened.size(), 2u);
    // The chat's hub shows pages as sheets of at least 720 x 600, a new one per press.
    QWidget window;
    ChatFamilyHub hub(context, QStringLiteral("f1"), QStringLiteral("Петровы"), &window);
    hub.open({FamilyHubDestination::Subgroups{"f1", "Петровы"}});
    // Held weakly, as opening the next destination may delete this sheet, and a plain pointer
    // would then dangle in the comparison below.
    QPointer<QDialog> first = hub.sheet();
    ASSERT_TRUE(first);
    EXPECT_GE(first->minimumWidth(), 720);
    EXPECT_GE(first->minimumHeight(), 600);
    EXPECT_EQ(first->windowTitle(), "Подгруппы · Петровы");
    hub.open({FamilyHubDestination::Tree{"f1", "Петровы"}});
    spin(5);
    // Passes only with a second sheet in place. If the first was deleted, first.data() is null and
    // a hub without a sheet would compare equal to it.
    EXPECT_NE(hub.sheet(), first.data());
    hub.open({FamilyHubDestination::Chat{route}});
    EXPECT_EQ(account.opened.size(), 3u);
    if (hub.sheet())
        hub.sheet()->close();
    // Lets the closing of the sheet finish while the hub and its parent window still exist; both
    // are locals that go at the end of the test.
    spin(5);
}

// The outcome alone decides the toast. False and a cancellation stay silent, true is confirmed, a
// server error shows the server's own words, and any other exception is worded as a network
// failure.
TEST(FamilyHubTest, APublishedMessageSaysHowItWent)
{
    const struct {
        std::function<QCoro::Task<bool>(QString)> publish;
        std::optional<QString> toast;
    } cases[] = {
        {[](QString) -> QCoro::Task<bool> { co_return false; }, std::nullopt},
        {[](QString) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("Объявление опубликовано")},
        {[](QString) -> QCoro::Task<bool> {
             throw APIError(APIError::Http{403, JSONValue::object({{QStringLiteral("message"), QStringLiteral("Нет доступа")}})});
             // Never reached, but needed: a co_return is what makes the lambda a coroutine.
             // Without it the throw would leave the call itself instead of reaching whoever awaits
             // the task.
             co_return false;
         },
         QStringLiteral("Ошибка: Нет доступа")},
        {[](QString) -> QCoro::Task<bool> {
             throw std::runtime_error("disk");
             co_return false;
         },
         QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.")},
        {[](QString) -> QCoro::Task<bool> {
             throw CancellationError();
             co_return false;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Wired as the account's wiring does it, for the hub and the chat pane alike.
        auto context = std::make_shared<FamiliesContext>();
        QString sent;
        context->publishAnnouncement = [&](QString text, std::function<void(QString)> toast) {
            FamiliesWiring::publishAnnouncement(
                [&, text]() {
                    // `text` is copied into the closure because it is a parameter of the outer
                    // call, which may have returned before the publishing runs. The other captures
                    // are locals that live until the spin below is over.
                    sent = text;
                    return c.publish(text);
                },
                std::move(toast));
        };
        // Left empty when no toast is shown, which an empty string could not tell from a toast
        // without words.
        std::optional<QString> shown;
        publishAnnouncement(context, QStringLiteral("Субботник"), [&](QString text) { shown = text; });
        spin(5);
        EXPECT_EQ(sent, QStringLiteral("Субботник"));
        EXPECT_EQ(shown, c.toast);
    }
}

// Takes the subgroups page through its whole course: rows and names, search, the empty notes,
// opening, and a creation refused, done and cancelled. The parts share one view, so each step
// starts from what the previous one left.
TEST(FamilyHubTest, SubgroupsSearchOpenAndCreate)
{
    Account account;
    account.setChats({chat("fam", "Петровы", "family", "f1"), chat("s1", "СЕМЕЙНЫЙ совет", "group", "f1", 250),
                      chat("s2", std::nullopt, "group", "f1")});
    bool closed = false;
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"),
                            [&] { closed = true; });
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    // The create button says «Подгруппа» beside its plus.
    EXPECT_EQ(view.createButton()->text(), "Подгруппа");
    EXPECT_FALSE(view.createButton()->icon().isNull());
    // A screen reader reads the label, with the tooltip's words as the hint.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view.createButton());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->text(QAccessible::Name), "Подгруппа");
    EXPECT_EQ(reader->text(QAccessible::Description), "Новая подгруппа");
    // Two rows from three chats: the family's own chat belongs to the family too, but it is not a
    // subgroup and is left out.
    EXPECT_EQ(view.model().rowCount(), 2);
    EXPECT_EQ(view.model().data(view.model().index(0), Qt::AccessibleDescriptionRole).toString(), "Непрочитанных: 250");
    // Both painted lines are heard: the title (or «Подгруппа») and the last message (or «Нет сообщений»).
    EXPECT_EQ(view.model().data(view.model().index(0), Qt::AccessibleTextRole).toString(),
              "СЕМЕЙНЫЙ совет, Нет сообщений");
    EXPECT_EQ(view.model().data(view.model().index(1), Qt::AccessibleTextRole).toString(), "Подгруппа, Нет сообщений");
    const struct {
        const char* query;
        int rows;
        const char* note;
    } queries[] = {{"  сем ", 1, ""}, {"Подгруппа", 0, "Ничего не найдено"}};
    for (const auto& q : queries) {
        view.search()->setText(QString::fromUtf8(q.query));
        EXPECT_EQ(view.model().rowCount(), q.rows) << q.query;
        if (q.rows == 0) {
            EXPECT_EQ(view.note()->text(), QString::fromUtf8(q.note));
        }
    }
    // The search is cleared first, as an empty list has two different notes: with a query it says
    // that nothing was found, without one that there are no subgroups yet.
    view.search()->setText(QString());
    account.setChats({chat("fam", "Петровы", "family", "f1")});
    EXPECT_EQ(view.note()->text(), "Пока нет подгрупп");
    account.setChats({chat("s1", "Дача", "group", "f1")});
    view.openRow(0);
    EXPECT_TRUE(closed);
    ASSERT_EQ(account.opened.size(), 1u);
    EXPECT_EQ(account.opened[0].familyId, std::optional<QString>("f1"));
    // A refused creation shows the core's words and can be tried again.
    account.created = ChatActionResult::failed(QStringLiteral("Ошибка сети. Проверьте подключение."));
    // This is the call that takes the prompt's answer: a name starts a creation, a null one means
    // that the prompt was cancelled. The account answers at once with what `created` holds.
    view.created(QStringLiteral("Дача-2"));
    spin(5);
    EXPECT_EQ(view.toast()->message(), std::optional<QString>("Ошибка сети. Проверьте подключение."));
    // The busy state must be dropped after a refusal too, or the create button would stay disabled
    // until the page is opened again.
    EXPECT_FALSE(view.isCreating());
    EXPECT_TRUE(view.createButton()->isEnabled());
    account.created = ChatActionResult::opened(ChatRoute::subgroup(chat("s9", "Дача-2", "group", "f1"), "f1"));
    // Reset because the row opened earlier had already set it; otherwise the check after the
    // successful creation would pass on the old value.
    closed = false;
    view.created(QStringLiteral("Дача-2"));
    spin(5);
    EXPECT_TRUE(closed);
    EXPECT_EQ(account.opened.back().chatId, "s9");
    // A cancelled prompt must not put the page into its creating state, as no answer would ever
    // come to end it.
    view.created(std::nullopt);
    EXPECT_FALSE(view.isCreating());
}

// The subgroups lie on the page's own background, as the search row above them does; the list
// paints no ground of its own.
// The symbol in a row's disc grows with the text scale; the disc keeps its 38.
TEST(FamilyHubTest, TheSubgroupDiscSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    SubgroupsModel model;
    model.setChats({chat("s1", "Дача", "group", "f1")});
    SubgroupRowDelegate delegate;
    const auto symbolHeight = [&](double scale) {
        theme.setTextScale(scale);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 360, 80);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.colors().background);
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        // The disc stands 18 in from the left (8 of the row, 10 of the content), centred.
        const QRect disc(18, 40 - 19, 38, 38);
        // The symbol is drawn in the text colour, and the match is exact. Pixels softened at the
        // edges do not count, so the height is that of the solid strokes.
        const QColor ink = theme.colors().text;
        return test::inkedRows(disc, [&](int x, int y) { return image.pixelColor(x, y).rgb() == ink.rgb(); });
    };
    const int plain = symbolHeight(1.0);
    const int large = symbolHeight(1.5);
    // Put back before the checks, since a failed ASSERT leaves the test at once and the scale
    // belongs to the whole process.
    theme.setTextScale(before);
    // Guards the comparison below: with no ink found both heights would be 0, and 0 >= 0 * 1.3
    // would pass.
    ASSERT_GT(plain, 4);
    EXPECT_GE(large, plain * 1.3);
}

// The plus beside «Подгруппа» is set in the label's font and grows with the text scale as the label does.
TEST(FamilyHubTest, TheSubgroupsCreateButtonsPlusFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    Account account;
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), {});
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    const auto plusHeight = [&](double scale) {
        theme.setTextScale(scale);
        // Both the icon and its size are asked for after the scale has changed. An icon drawn once
        // at the old size and only stretched, or kept as it was, would show here.
        const QImage image = view.createButton()->icon().pixmap(view.createButton()->iconSize(), 1.0).toImage();
        return test::inkedRows(image.rect(), [&](int x, int y) { return image.pixelColor(x, y).alpha() > 128; });
    };
    const int plain = plusHeight(1.0);
    const int large = plusHeight(1.5);
    ASSERT_GT(plain, 4);
    EXPECT_GE(large, plain * 1.3) << plain << " " << large;
}

// The plus has no font of its own: it is drawn at body text's size in the text scale, whole
// in its square.
TEST(FamilyHubTest, TheSubgroupsCreateButtonsPlusIsAtBodyTextsSize)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    Account account;
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), {});
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        QToolButton* button = view.createButton();
        const QSize side = button->iconSize();
        // The side of the square that the kit gives a symbol at the body text's size in this
        // scale. The icon may be larger than that, but not smaller, or the plus would be cut.
        const double box = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale);
        EXPECT_GE(side.width(), box) << scale;
        EXPECT_GE(side.height(), box) << scale;
        QImage shown(side, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            button->icon().paint(&painter, QRect(QPoint(0, 0), side));
        }
        QImage expected(side, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            KitIcons::paint(painter, QStringLiteral("plus"),
                            QRectF((side.width() - box) / 2, (side.height() - box) / 2, box, box),
                            theme.colors().text);
        }
        // Compares every pixel, so place, size and colour must all agree with the kit's own
        // drawing of the symbol.
        EXPECT_EQ(shown, expected) << scale;
    }
}

TEST(FamilyHubTest, TheSubgroupsListLiesOnThePagesBackground)
{
    Account account;
    account.setChats({chat("s1", "Дача", "group", "f1")});
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), {});
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    view.resize(380, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    // Six above the search field is a point outside the field and still within the page, so it
    // shows the page's own colour.
    const QPoint searchBand = view.search()->mapTo(&view, QPoint(view.search()->width() / 2, -6));
    // Ten above the list's lower edge. With a single row at the top of a 480-high page this is
    // bare ground and not part of a row.
    const QPoint listGround = view.list()->mapTo(&view, QPoint(view.list()->width() / 2, view.list()->height() - 10));
    EXPECT_EQ(shot.pixelColor(listGround), shot.pixelColor(searchBand));
}

TEST(FamilyHubTest, TheSubgroupsCreateButtonReachedByTabIsOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    Account account;
    account.setChats({chat("s1", "Дача", "group", "f1")});
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), [] {});
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    view.resize(480, 600);
    view.show();
    // Tab moves the focus only within an active window, so the test waits for activation before
    // the helper starts tabbing.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_TRUE(test::outlinedOnceTabbedTo(view.createButton(), ViewTheme::current().colors().primary));
}

// A subgroup row fills under the pointer only; the row the keys are on is outlined in the accent
// instead, and a row focused by a click shows neither.
TEST(FamilyHubTest, ASubgroupRowFillsUnderThePointerAndTheKeysRowIsOutlined)
{
    Account account;
    account.setChats({chat("s1", "Дача", "group", "f1")});
    PaneNavigator navigator([](PaneNavigator&) -> QWidget* { return new QWidget; }, QStringLiteral("root"), {});
    SubgroupsView view(account.context(), QStringLiteral("f1"), QStringLiteral("Петровы"), true, &navigator);
    view.resize(380, 480);
    const KitColors& colors = ViewTheme::current().colors();
    const QModelIndex index = view.model().index(0);
    // Focus alone is not enough for the outline. The second and the third case have the same state
    // and differ only in whether the list is being used from the keyboard, so that flag decides.
    const struct {
        const char* name;
        QStyle::State state;
        bool keyboard;
        bool filled;
        bool outlined;
    } cases[] = {
        {"under the pointer", QStyle::State_Enabled | QStyle::State_MouseOver, false, true, false},
        {"the keys' row", QStyle::State_Enabled | QStyle::State_HasFocus, true, false, true},
        {"focused by a click", QStyle::State_Enabled | QStyle::State_HasFocus, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowKeys::setKeyboardUse(view.list(), c.keyboard);
        QStyleOptionViewItem option;
        option.widget = view.list();
        option.state = c.state;
        // The delegate gives the height; the width is then set by hand, as no view lays this row
        // out.
        option.rect = QRect(QPoint(0, 0), view.list()->itemDelegate()->sizeHint(option, index));
        option.rect.setWidth(360);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.background);
        {
            QPainter painter(&image);
            view.list()->itemDelegate()->paint(&painter, option, index);
        }
        // The row's plate starts 8 in from the left. This point is 20 inside it and 3 from the
        // top, clear of the rounded corner and above the texts, so it shows the fill and nothing
        // else.
        const QColor ground = image.pixelColor(8 + 20, 3);
        EXPECT_EQ(ground != colors.background, c.filled);
        const QColor edge = image.pixelColor(8 + 1, option.rect.height() / 2);
        // The outline is thin and softened at its edges, so the colour is compared by the sum of
        // its channel differences. Below 60 counts as the accent.
        const int off = std::abs(edge.red() - colors.primary.red()) + std::abs(edge.green() - colors.primary.green())
            + std::abs(edge.blue() - colors.primary.blue());
        EXPECT_EQ(off < 60, c.outlined) << off;
    }
}

// The rule under the families' header is in the divider colour of the theme in force, also after
// a switch of theme.
TEST_F(FamiliesViewsTest, TheListsRuleIsInTheDividerColourOfTheThemeInForce)
{
    // Queued before the section is made, because the section asks for the memberships by itself.
    answer("/families/mine", 200, "[]");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    auto* rule = section.findChild<QWidget*>(QStringLiteral("familiesDivider"));
    ASSERT_TRUE(rule);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Dark, light, dark again: whichever theme was in force before, each of the later steps is a
    // real switch with the section already built, which is what a colour read only once would
    // miss.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        EXPECT_EQ(rule->palette().color(QPalette::Window), theme.colors().divider);
    }
    theme.setColors(before);
}

// The empty state's picture is decoration: a reader goes from the header to its title.
TEST_F(FamiliesViewsTest, TheEmptyStatesSymbolIsHiddenFromScreenReaders)
{
    answer("/families/mine", 200, "[]");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    ASSERT_EQ(section.shownState(), section.emptyState());
    SymbolMark* picture = nullptr;
    // The empty state may hold other symbols, on its buttons for instance, so the picture is found
    // by the name of its symbol and not by its place among the children.
    for (SymbolMark* mark : section.emptyState()->findChildren<SymbolMark*>())
        if (mark->systemImage() == u"point.3.connected.trianglepath.dotted")
            picture = mark;
    ASSERT_TRUE(picture);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(picture);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
}

// The empty state's picture is set in points like its title: it grows with the text scale.
TEST_F(FamiliesViewsTest, TheEmptyStatesSymbolFollowsTheTextScale)
{
    answer("/families/mine", 200, "[]");
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set before the section is built, so the picture starts at a known scale and the step to 1.5
    // is a change it has to follow.
    theme.setTextScale(1.0);
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    SymbolMark* picture = nullptr;
    for (SymbolMark* mark : section.emptyState()->findChildren<SymbolMark*>())
        if (mark->systemImage() == u"point.3.connected.trianglepath.dotted")
            picture = mark;
    ASSERT_TRUE(picture);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(picture->glyphSide(), KitIcons::boxFor(56 * scale));
        // The widget grows along with the glyph, 64 at scale 1 and 96 at 1.5. Were the widget to
        // stay at 64, the larger glyph would be cut by its edges.
        EXPECT_EQ(picture->width(), int(std::lround(64 * scale)));
    }
    theme.setTextScale(before);
}

// The empty state's picture is the primary colour at half strength of the theme in force, as
// its title and hint under it keep their colours, also after a switch while it shows.
TEST_F(FamiliesViewsTest, TheEmptyStatesSymbolTakesTheColourOfTheThemeInForce)
{
    answer("/families/mine", 200, "[]");
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    ASSERT_EQ(section.shownState(), section.emptyState());
    SymbolMark* picture = nullptr;
    for (SymbolMark* mark : section.emptyState()->findChildren<SymbolMark*>())
        if (mark->systemImage() == u"point.3.connected.trianglepath.dotted")
            picture = mark;
    ASSERT_TRUE(picture);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        // Both the colour and the opacity are compared, so a picture that took the new primary at
        // full strength would fail as well.
        EXPECT_EQ(picture->color(), withOpacity(theme.colors().primary, 0.5));
    }
    theme.setColors(before);
}

// Walks one section through failure, empty list and filled list, changing the fake answer before
// each new fetch. Only an approved membership can be selected. A pending and a rejected one are
// listed but disabled.
TEST_F(FamiliesViewsTest, TheSectionShowsItsStatesAndOpensOnlyApprovedFamilies)
{
    answer("/families/mine", 500, R"({"message": "Сервер недоступен"})");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    EXPECT_EQ(section.shownState(), section.errorState());
    // Changed before the retry is pressed, as the click sends the request at once.
    answer("/families/mine", 200, "[]");
    section.retryButton()->click();
    spin(10);
    EXPECT_EQ(section.shownState(), section.emptyState());
    answer("/families/mine", 200,
           R"([{"id": "m1", "role": "moderator", "status": "approved", "family": {"id": "f1", "name": "Петровы", "_count": {"memberships": 5}}},
               {"id": "m2", "role": "user", "status": "pending", "family": {"id": "f2", "name": "Смирновы"}},
               {"id": "m3", "role": "user", "status": "rejected", "family": {"id": "f3", "name": "Ивановы"}}])");
    // No button is pressed here: the section refetches because it is told that the families have
    // changed.
    context->publish(CommunityChange::families());
    community->context()->publish(CommunityChange::families());
    spin(10);
    ASSERT_EQ(section.shownState(), section.list());
    const MembershipListModel& model = section.model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(model.flags(model.index(1)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(model.flags(model.index(2)) & Qt::ItemIsEnabled);
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), "Петровы, Модератор, 5 чел.");
    // A row that is not approved is read with its status. This family came without a member count,
    // so none is spoken.
    EXPECT_EQ(model.data(model.index(1), Qt::AccessibleTextRole).toString(), "Смирновы, Участник, На модерации");
    // A list view lays its rows out lazily. Without this the rectangles asked for below could
    // still be empty and the clicks would land outside the rows.
    section.list()->doItemsLayout();
    // A click on the pending row does nothing; on the approved one the family's page opens.
    QTest::mouseClick(section.list()->viewport(), Qt::LeftButton, {}, section.list()->visualRect(model.index(1)).center());
    EXPECT_FALSE(section.selected());
    QTest::mouseClick(section.list()->viewport(), Qt::LeftButton, {}, section.list()->visualRect(model.index(0)).center());
    EXPECT_EQ(section.selected(), std::optional<QString>("f1"));
    EXPECT_TRUE(model.data(model.index(0), MembershipListModel::selectedRole).toBool());
    EXPECT_EQ(section.navigator().current().title, FamiliesText::detailTitle);
    const QUuid first = section.navigator().current().id;
    section.open(model.memberships()[0]);
    // Opening the family already shown makes a page anew, with another id and not the old page
    // kept, so its data is loaded again.
    EXPECT_NE(section.navigator().current().id, first);
    section.find();
    // The search belongs to no family, so going to it takes the mark off the list's row.
    EXPECT_FALSE(section.selected());
    EXPECT_EQ(section.navigator().current().title, FamiliesText::findTitle);
    expectReadable(&section);
}

// The memberships stand 12 in from the list's edges and 8 apart.
TEST_F(FamiliesViewsTest, TheMembershipListIsPaddedTwelveWithRowsEightApart)
{
    answer("/families/mine", 200,
           R"([{"id": "m1", "role": "moderator", "status": "approved", "family": {"id": "f1", "name": "Петровы", "_count": {"memberships": 5}}},
               {"id": "m2", "role": "user", "status": "pending", "family": {"id": "f2", "name": "Смирновы"}}])");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    ASSERT_EQ(section.shownState(), section.list());
    QListView* list = section.list();
    list->doItemsLayout();
    const MembershipListModel& model = section.model();
    const QRect first = list->visualRect(model.index(0));
    const QRect second = list->visualRect(model.index(1));
    // Measured in the list and not in its viewport, so the 12 is what the eye sees, whether it
    // comes from the viewport's margins or from the delegate.
    const QPoint inList = list->viewport()->mapTo(list, first.topLeft());
    EXPECT_EQ(inList.x(), 12);
    EXPECT_EQ(inList.y(), 12);
    // topRight() is the last pixel inside the row and not the one after it, hence the 1 taken from
    // the list's width before the inset.
    EXPECT_EQ(list->viewport()->mapTo(list, first.topRight()).x(), list->width() - 1 - 12);
    // bottom() is the row's last line of pixels as well, so 1 is added to get the first free one;
    // 8 free lines lie between the rows.
    EXPECT_EQ(second.top() - (first.bottom() + 1), 8);
}

// The families as a screen reader meets them: rows named by what they show, states too; an
// approved one opens on a press as on a click, and reads selected then; a pending one has no press.
TEST_F(FamiliesViewsTest, AScreenReaderOpensAnApprovedFamilyFromTheList)
{
    answer("/families/mine", 200,
           R"([{"id": "m1", "role": "moderator", "status": "approved", "family": {"id": "f1", "name": "Петровы", "_count": {"memberships": 5}}},
               {"id": "m2", "role": "user", "status": "pending", "family": {"id": "f2", "name": "Смирновы"}}])");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.resize(1000, 700);
    section.show();
    spin(10);
    ASSERT_EQ(section.shownState(), section.list());
    section.list()->doItemsLayout();
    expectReadable(&section);
    QAccessibleInterface* approved = findAccessible(&section, QAccessible::ListItem, QStringLiteral("Петровы, Модератор, 5 чел."));
    QAccessibleInterface* pending =
        findAccessible(&section, QAccessible::ListItem, QStringLiteral("Смирновы, Участник, На модерации"));
    ASSERT_TRUE(approved && pending) << dumpAccessibleTree(&section).toStdString();
    EXPECT_FALSE(pending->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Asked for although it is not offered, since nothing stops a client from calling it. It must
    // do no more than a click on the disabled row.
    pending->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(section.selected());
    EXPECT_FALSE(approved->state().selected);
    approved->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(section.selected(), std::optional<QString>("f1"));
    EXPECT_TRUE(approved->state().selected);
}

// Every scrolling area shown under `widget` that scrolls sideways: a page wider than its pane.
std::vector<QString> sidewaysScrolls(QWidget& widget)
{
    std::vector<QString> found;
    // Visibility is taken relative to `widget`, so areas on hidden pages are passed over. The
    // class and the object's name are kept for the failure message, to tell which area it was.
    for (QAbstractScrollArea* area : widget.findChildren<QAbstractScrollArea*>())
        if (area->isVisibleTo(&widget) && area->horizontalScrollBar()->isVisibleTo(area))
            found.push_back(QString::fromUtf8(area->metaObject()->className()) + u' ' + area->objectName());
    return found;
}

// In a window of 420 (the section beside the rail) the list and the pane take turns, each whole:
// the list on the hub and on the empty state, a page under "Назад", which brings the list back.
// Widened, both stand side by side again; narrowed with a page open, the page stays alone.
TEST_F(FamiliesViewsTest, TheNarrowSectionShowsTheListOrThePageAloneAndWhole)
{
    answer("/families/mine", 200,
           R"([{"id": "m1", "role": "moderator", "status": "approved", "family": {"id": "f1", "name": "Петровы", "_count": {"memberships": 5}}}])");
    answer("/families/f1", 200, R"({"id": "f1", "name": "Петровы", "description": "Род Петровых из Сосновки",
        "_count": {"memberships": 5, "persons": 6}, "myMembership": {"role": "moderator", "status": "approved"}})");
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // The left margin takes the place of the rail: 420 less 60 leaves the section 360, the narrow
    // width the test is about.
    layout->setContentsMargins(60, 0, 0, 0);
    auto* section = new FamiliesSection(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    layout->addWidget(section);
    window.resize(420, 700);
    window.show();
    spin(10);
    settleLayout();
    ASSERT_EQ(section->shownState(), section->list());
    EXPECT_EQ(section->width(), 360);
    EXPECT_FALSE(section->isWide());
    EXPECT_TRUE(section->listPane()->isVisible());
    EXPECT_FALSE(section->detailPane()->isVisible());
    EXPECT_EQ(section->listPane()->width(), section->width());
    // front() on an empty list would be undefined, but what is streamed after an expectation is
    // evaluated only when it fails, and then the list has at least one entry.
    EXPECT_TRUE(sidewaysScrolls(window).empty()) << sidewaysScrolls(window).front().toStdString();

    section->open(section->model().memberships()[0]);
    spin(10);
    settleLayout();
    EXPECT_FALSE(section->listPane()->isVisible());
    ASSERT_TRUE(section->detailPane()->isVisible());
    // The page takes the whole width and not what the hidden list would leave it; a splitter that
    // kept the list's share would fail here.
    EXPECT_EQ(section->detailPane()->width(), section->width());
    EXPECT_TRUE(section->backButton()->isVisible());
    ASSERT_NE(section->findChild<FamilyDetailView*>(), nullptr);
    for (const ClippedText& cut : clippedTexts(window))
        ADD_FAILURE() << cut.describe();
    EXPECT_TRUE(sidewaysScrolls(window).empty()) << sidewaysScrolls(window).front().toStdString();
    expectReadable(&window);

    // Widened the two stand side by side, the page kept; narrowed again the page stays alone.
    window.resize(1100, 700);
    settleLayout();
    EXPECT_TRUE(section->isWide());
    EXPECT_TRUE(section->listPane()->isVisible() && section->detailPane()->isVisible());
    EXPECT_FALSE(section->backButton()->isVisible());
    // Side by side the list never goes below 320, so the pages take the loss when the window
    // shrinks towards the narrow form.
    EXPECT_GE(section->listPane()->width(), 320);
    window.resize(420, 700);
    settleLayout();
    EXPECT_EQ(section->width(), 360);
    EXPECT_FALSE(section->listPane()->isVisible());
    EXPECT_TRUE(section->detailPane()->isVisible());

    QTest::mouseClick(section->backButton(), Qt::LeftButton);
    settleLayout();
    // Back does more than swap the panes: the selection is dropped and the hub becomes the current
    // page. Otherwise widening the window would show a family again that was just left.
    EXPECT_FALSE(section->selected());
    EXPECT_EQ(section->navigator().current().title, FamiliesText::hubTitle);
    EXPECT_TRUE(section->listPane()->isVisible());
    EXPECT_FALSE(section->detailPane()->isVisible());

    // Without families the empty state stands alone too, its two buttons whole.
    answer("/families/mine", 200, "[]");
    community->context()->publish(CommunityChange::families());
    spin(10);
    settleLayout();
    ASSERT_EQ(section->shownState(), section->emptyState());
    EXPECT_FALSE(section->detailPane()->isVisible());
    for (const ClippedText& cut : clippedTexts(window))
        ADD_FAILURE() << cut.describe();
    const QList<WideButton*> buttons = section->emptyState()->findChildren<WideButton*>();
    ASSERT_EQ(buttons.size(), 2);
    for (WideButton* button : buttons)
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_TRUE(sidewaysScrolls(window).empty()) << sidewaysScrolls(window).front().toStdString();
    // With no families the list pane holds the empty state, and the search has to take its place
    // in the same way as a family's page does.
    section->find();
    settleLayout();
    EXPECT_TRUE(section->detailPane()->isVisible());
    EXPECT_FALSE(section->listPane()->isVisible());
}

// The ways back shown under `widget`: the buttons whose name or help starts with "Назад".
QStringList visibleBacks(QWidget& widget)
{
    QStringList found;
    // Both the name and the tooltip are looked at, as the two kinds of back button carry their
    // words in different places. The tooltip is preferred in the result, so the header's button is
    // told from the bar's by its «(Esc)».
    for (QAbstractButton* button : widget.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&widget)
            && (button->accessibleName().startsWith(u"Назад") || button->toolTip().startsWith(u"Назад")))
            found << (button->toolTip().isEmpty() ? button->accessibleName() : button->toolTip());
    return found;
}

// Narrow, a page pushed over the family's own shows one way back, its header's, which returns
// to the family; there the bar's "Назад" to the list is back, alone.
TEST_F(FamiliesViewsTest, ANarrowPagePushedOverTheFamilyHasOneBack)
{
    answer("/families/mine", 200,
           R"([{"id": "m1", "role": "moderator", "status": "approved", "family": {"id": "f1", "name": "Петровы", "_count": {"memberships": 5}}}])");
    answer("/families/f1", 200, R"({"id": "f1", "name": "Петровы", "description": "Род Петровых из Сосновки",
        "_count": {"memberships": 5, "persons": 6}, "myMembership": {"role": "moderator", "status": "approved"}})");
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(60, 0, 0, 0);
    auto* section = new FamiliesSection(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    layout->addWidget(section);
    window.resize(420, 700);
    window.show();
    spin(10);
    settleLayout();
    section->open(section->model().memberships()[0]);
    spin(10);
    settleLayout();
    // Compared as a whole list, so a second way back anywhere in the window fails just as a
    // missing one does.
    EXPECT_EQ(visibleBacks(window), QStringList{FamiliesSection::backText});

    // A bare scaffold takes the place of a real page: what matters is a header with its own back
    // button, and this needs no further answers from the network.
    section->navigator().push(
        [](PaneNavigator& nav) -> QWidget* { return new PaneScaffold(&nav, u"Модерация"_qs, std::nullopt, nullptr, new QWidget); },
        u"Модерация"_qs);
    spin(10);
    settleLayout();
    EXPECT_EQ(visibleBacks(window), QStringList{u"Назад (Esc)"_qs});
    EXPECT_TRUE(section->detailPane()->isVisible());
    expectReadable(&window);

    // Popping brings the family's page back to the top, where the header has nowhere to go back
    // to; the way to the list has to reappear by itself.
    section->navigator().pop();
    settleLayout();
    EXPECT_EQ(visibleBacks(window), QStringList{FamiliesSection::backText});
    // Wide, the list stands beside the pages: only the header's back of a pushed page.
    window.resize(1100, 700);
    section->navigator().push(
        [](PaneNavigator& nav) -> QWidget* { return new PaneScaffold(&nav, u"Модерация"_qs, std::nullopt, nullptr, new QWidget); },
        u"Модерация"_qs);
    settleLayout();
    EXPECT_EQ(visibleBacks(window), QStringList{u"Назад (Esc)"_qs});
}

// The news of a created family can come late, when the user has moved on. It may take away the
// create form, but no other page that stands there by then.
TEST_F(FamiliesViewsTest, ACreationReplacesOnlyTheCreateFormItself)
{
    answer("/families/mine", 200, "[]");
    FamiliesSection section(FamiliesPagesPort(community.get()).myFamilies(), account.context());
    section.create();
    // Called directly, as the form would on success. The form is still the current page, so the
    // section goes back to the hub and shows the words it was given.
    section.created(FamiliesText::created);
    EXPECT_EQ(section.toast()->message(), std::optional(FamiliesText::created));
    EXPECT_EQ(section.navigator().current().title, FamiliesText::hubTitle);
    // Gone on to the search meanwhile: the toast shows, the search stays.
    section.create();
    section.find();
    section.created(FamiliesText::created);
    EXPECT_EQ(section.navigator().current().title, FamiliesText::findTitle);
}

// The create form's rule note lies on the primary colour at 12 % and the description on a
// surface box, in the theme in force, also after a switch of theme.
TEST_F(FamiliesViewsTest, TheCreateFormsPlatesAreInTheThemeInForce)
{
    CreateFamilyView view(FamiliesPagesPort(community.get()).myFamilies(), account.context(), [](QString) {}, nullptr);
    view.resize(600, 700);
    view.show();
    spin(2);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        spin(2);
        const KitColors& colors = theme.colors();
        const QImage editor = view.descriptionField()->grab().toImage();
        // Four above the lower edge and in the middle of an empty editor: no text, caret or border
        // there, only the box's ground.
        EXPECT_EQ(editor.pixelColor(editor.width() / 2, editor.height() - 4).rgb(), colors.surface.rgb());
        // The plate: the primary at 12 % over the note's ground.
        QImage plate(1, 1, QImage::Format_ARGB32_Premultiplied);
        plate.fill(view.ruleNote()->palette().color(QPalette::Window));
        {
            QPainter painter(&plate);
            // The expected colour is made by the same blending the plate goes through, since a
            // translucent primary has no fixed value of its own: it depends on the ground under
            // it.
            painter.fillRect(0, 0, 1, 1, withOpacity(colors.primary, 0.12));
        }
        const QImage note = view.ruleNote()->grab().toImage();
        // Read at the left edge, before the words begin. The 9 is a sum over three channels, about
        // 3 for each, and covers rounding in the blending.
        EXPECT_LE(distance(note.pixelColor(5, note.height() / 2), plate.pixelColor(0, 0)), 9);
    }
    theme.setColors(before);
}

// The create form open while the text scale changes takes the new sizes: the note, the
// fields and the button grow with their texts and cut none of them off.
TEST_F(FamiliesViewsTest, TheCreateFormFollowsAChangeOfTheTextScale)
{
    CreateFamilyView view(FamiliesPagesPort(community.get()).myFamilies(), account.context(), [](QString) {}, nullptr);
    view.resize(600, 900);
    view.show();
    spin(2);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(2.0);
    spin(2);
    QLabel* note = view.ruleNote();
    EXPECT_EQ(note->font().key(), theme.styleFont(KitTextStyle::subheadline).key());
    // The note wraps, so its proper height depends on its width. At double size it takes more
    // lines, and a height kept from before would hide the last ones.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_EQ(view.descriptionField()->font().key(), theme.styleFont(KitTextStyle::body).key());
    EXPECT_EQ(view.nameField()->font().key(), theme.styleFont(KitTextStyle::body).key());
    PrimaryButton* create = view.createButton();
    // Shows that at this scale the caption really needs more than the minimum height; without that
    // the next line would also pass for a button of fixed size.
    EXPECT_GT(create->sizeHint().height(), PrimaryButton::kMinHeight);
    EXPECT_EQ(create->height(), create->sizeHint().height());
}

// The name is checked before anything is sent, and the form is busy from the sending to a refusal.
// After a success it stays busy for good, as the section is about to take it away.
TEST_F(FamiliesViewsTest, TheCreateFormChecksTheNameAndWordsTheServersRefusal)
{
    account.user = User();
    account.user->lastName = QStringLiteral("Петрова");
    std::vector<QString> created;
    CreateFamilyView view(FamiliesPagesPort(community.get()).myFamilies(), account.context(), [&](QString text) { created.push_back(text); },
                          nullptr);
    view.show();
    EXPECT_EQ(view.nameField()->text(), "Петрова");
    EXPECT_TRUE(view.ruleNote()->text().contains(QStringLiteral("(«Петрова»)")));
    // Empty, blank, and a single letter between spaces: the name is trimmed before it is judged,
    // and one letter is still too short.
    for (const char* name : {"", "  ", " Я "}) {
        view.nameField()->setText(QString::fromUtf8(name));
        view.submit();
        EXPECT_EQ(view.nameForm()->error(), std::optional(FamiliesText::nameRequired));
    }
    // Counted after all three tries, so a request sent in spite of the error would show.
    EXPECT_EQ(sentTo("/families", HTTPMethod::Post), 0);
    answer(HTTPMethod::Post, "/families", 403, R"({"message": "нельзя"})");
    view.nameField()->setText(QStringLiteral("Ивановы"));
    view.submit();
    spin(10);
    EXPECT_FALSE(view.nameForm()->error());
    EXPECT_EQ(sentTo("/families", HTTPMethod::Post), 1);
    // A 403 is given the form's own explanation; the server's «нельзя» does not reach the user.
    EXPECT_EQ(view.toast()->message(), std::optional(FamiliesText::createForbidden));
    EXPECT_FALSE(view.isSaving());
    answer(HTTPMethod::Post, "/families", 200, R"({"id": "n1", "name": "Петровы"})");
    view.nameField()->setText(QStringLiteral("Петровы"));
    view.descriptionField()->setPlainText(QStringLiteral("  Род  "));
    view.submit();
    // The second submit comes while the first is still under way and must be ignored. The total of
    // 2 below is the refused request from before and one creation.
    view.submit();
    spin(10);
    EXPECT_EQ(sentTo("/families", HTTPMethod::Post), 2);
    // Searched from the end, because the refused creation went to the same path earlier and the
    // last one is wanted.
    const auto post = std::find_if(sent.rbegin(), sent.rend(), [](const SentRequest& r) {
        return r.method == HTTPMethod::Post && r.path == u"/families";
    });
    ASSERT_NE(post, sent.rend());
    // The description is sent trimmed: "  Род  " goes out as "Род".
    EXPECT_EQ(post->body, std::optional(json(R"({"name": "Петровы", "description": "Род"})")));
    EXPECT_EQ(created, (std::vector<QString>{FamiliesText::created}));
    // Still saving although the answer has come, so no further press can create the same family
    // twice before the page is replaced.
    EXPECT_TRUE(view.isSaving());
}

// Return creates from anywhere on the create page, as its default button would, but for the
// description, where it breaks the line; Return in the name field creates once.
TEST_F(FamiliesViewsTest, ReturnOnTheCreatePageCreatesButBreaksTheDescriptionsLine)
{
    account.user = User();
    account.user->lastName = QStringLiteral("Петрова");
    CreateFamilyView view(FamiliesPagesPort(community.get()).myFamilies(), account.context(), [](QString) {}, nullptr);
    view.resize(600, 700);
    view.show();
    spin(2);
    // Refused, so that the page stays and each Return may create again.
    answer(HTTPMethod::Post, "/families", 403, R"({"message": "нельзя"})");
    // `requests` is a running total and not a count for the step. The Shift step repeats the 2
    // before it because Return with Shift creates nothing.
    const struct {
        const char* step;
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
        int requests;
    } steps[] = {
        {"the description", view.descriptionField(), Qt::NoModifier, 0},
        {"the page", &view, Qt::NoModifier, 1},
        {"the keypad's Enter on the page", &view, Qt::KeypadModifier, 2},
        {"the page with Shift", &view, Qt::ShiftModifier, 2},
        {"the name field", view.nameField(), Qt::NoModifier, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.target->setFocus();
        // The keypad's key has a code of its own, Qt::Key_Enter, besides the modifier, so a page
        // that listened for Key_Return alone would miss it.
        const Qt::Key key = step.modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        QTest::keyClick(step.target, key, step.modifiers);
        spin(10);
        EXPECT_EQ(sentTo("/families", HTTPMethod::Post), step.requests);
        // The refusal must free the form before the next step, or its Return would be dropped as a
        // press during saving and the totals would stop growing.
        EXPECT_FALSE(view.isSaving());
    }
    // One line break from the first step and no other: the keys pressed elsewhere on the page did
    // not end up in the description.
    EXPECT_EQ(view.descriptionField()->toPlainText(), QStringLiteral("\n"));
}

// The note names the signed-in user's last name as it is now, also after a change while the
// form is open; the name field keeps what it was filled with, or what the user typed.
TEST_F(FamiliesViewsTest, TheCreateFormsNoteFollowsTheUsersLastName)
{
    User petrova;
    petrova.lastName = QStringLiteral("Петрова");
    account.user = petrova;
    CreateFamilyView view(FamiliesPagesPort(community.get()).myFamilies(), account.context(), [](QString) {}, nullptr);
    view.show();
    EXPECT_EQ(view.ruleNote()->text(), FamiliesText::createInfo(QStringLiteral("Петрова")));
    User ivanova = petrova;
    ivanova.lastName = QStringLiteral("Иванова");
    const struct {
        // Each step changes the user and looks at the note at once. Signed out, the note is worded
        // for an empty last name, while the name field keeps its «Петрова» through all three.
        const char* step;
        std::optional<User> user;
        QString noted;
    } steps[] = {
        {"renamed", ivanova, QStringLiteral("Иванова")},
        {"signed out", std::nullopt, QString()},
        {"back", petrova, QStringLiteral("Петрова")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        account.setUser(step.user);
        EXPECT_EQ(view.ruleNote()->text(), FamiliesText::createInfo(step.noted));
        EXPECT_EQ(view.nameField()->text(), "Петрова");
    }
    view.nameField()->setText(QStringLiteral("Ивановы"));
    account.setUser(ivanova);
    // Showing the page again could be taken for opening it, and the field filled from the user
    // once more; what was typed has to survive that.
    view.hide();
    view.show();
    EXPECT_EQ(view.ruleNote()->text(), FamiliesText::createInfo(QStringLiteral("Иванова")));
    EXPECT_EQ(view.nameField()->text(), "Ивановы");
}

// Each press of «Вступить» asks: two quick ones send two requests.
TEST_F(FamiliesViewsTest, TwoQuickPressesOnJoinSendTwoRequests)
{
    auto store = FamiliesPagesPort(community.get()).findFamily();
    FindFamilyView view(store, nullptr);
    view.resize(600, 500);
    view.show();
    answer("/families/search", 200, R"([{"id": "f2", "name": "Смирновы", "_count": {"memberships": 2}}])");
    view.field()->setText(QStringLiteral("См"));
    view.search();
    spin(10);
    ASSERT_EQ(view.model().rowCount(), 1);
    EXPECT_EQ(view.model().data(view.model().index(0), FamilyResultsModel::membersRole).toString(), "2 участника");
    // One answer set for the path serves both requests below, so the second press cannot fail for
    // want of a reply.
    answer("/families/f2/join", 204, "");
    // Both calls run before the event loop turns, so the second comes when the first has no answer
    // yet and the row does not count as joined.
    view.join(0);
    view.join(0);
    spin(10);
    EXPECT_EQ(sentTo("/families/f2/join"), 2);
    EXPECT_EQ(view.toast()->message(), std::optional(FamiliesText::joinSentMessage));
    EXPECT_TRUE(view.model().data(view.model().index(0), FamilyResultsModel::joinedRole).toBool());
}

// The found families stand in a column of at most 620 with its 16 of inset inside, on the page's
// background as the search bar is.
TEST_F(FamiliesViewsTest, TheFoundFamiliesStandInAColumnOfAtMost620OnThePagesBackground)
{
    auto store = FamiliesPagesPort(community.get()).findFamily();
    FindFamilyView view(store, nullptr);
    view.resize(1000, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    answer("/families/search", 200, R"([{"id": "f2", "name": "Смирновы", "_count": {"memberships": 2}}])");
    view.field()->setText(QStringLiteral("См"));
    view.search();
    spin(10);
    ASSERT_EQ(view.model().rowCount(), 1);
    // The pane is 1000 wide, but the column stops at 620, and its inset of 16 on each side leaves
    // 588 for the list.
    EXPECT_EQ(view.list()->width(), 620 - 2 * 16);
    const QImage shot = view.grab().toImage();
    // Eight above the field lies in the bar around it, and ten above the list's end lies below the
    // only row, so both points show ground and no content.
    const QPoint bar = view.field()->mapTo(&view, QPoint(view.field()->width() / 2, -8));
    const QPoint ground = view.list()->mapTo(&view, QPoint(view.list()->width() / 2, view.list()->height() - 10));
    EXPECT_EQ(shot.pixelColor(ground), shot.pixelColor(bar));
}

// A found family reads as its name and members, with «Вступить» inside it that joins as a
// click does; once asked, the row says so and the button is gone.
TEST_F(FamiliesViewsTest, AScreenReaderJoinsAFoundFamily)
{
    auto store = FamiliesPagesPort(community.get()).findFamily();
    FindFamilyView view(store, nullptr);
    view.resize(600, 500);
    view.show();
    answer("/families/search", 200, R"([{"id": "f2", "name": "Смирновы", "_count": {"memberships": 2}}])");
    view.field()->setText(QStringLiteral("См"));
    view.search();
    spin(10);
    expectReadable(&view);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
    ASSERT_EQ(list->role(), QAccessible::List);
    QAccessibleInterface* row = findAccessible(&view, QAccessible::ListItem, QStringLiteral("Смирновы, 2 участника"));
    ASSERT_TRUE(row) << dumpAccessibleTree(&view).toStdString();
    // The button is painted by the row's delegate and is no widget of its own; a reader meets it
    // as the row's one child.
    ASSERT_EQ(row->childCount(), 1);
    QAccessibleInterface* join = row->child(0);
    EXPECT_EQ(join->role(), QAccessible::Button);
    EXPECT_EQ(join->text(QAccessible::Name), FamiliesText::join);
    EXPECT_TRUE(row->rect().contains(join->rect()));
    answer("/families/f2/join", 204, "");
    join->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    spin(10);
    EXPECT_EQ(sentTo("/families/f2/join"), 1);
    // Asked through the same row object as before: its children follow the model, so the button
    // goes once the request has been sent and its place is taken by the description.
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(row->text(QAccessible::Description), FamiliesText::joinSent);
}

// The crest's camera badge is a disc in the primary colour of the theme in force, also after a
// switch of theme.
TEST_F(FamiliesViewsTest, TheCrestBadgeIsInThePrimaryOfTheThemeInForce)
{
    answer("/families/f1", 200,
           R"({"id": "f1", "name": "Петровы", "_count": {"memberships": 11, "persons": 0},
              "myMembership": {"role": "moderator", "status": "approved"}})");
    auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
    FamilyDetailView view(store, account.context(), nullptr);
    view.resize(700, 800);
    view.show();
    spin(10);
    ASSERT_TRUE(view.crestBadge()->isVisibleTo(&view));
    // Its camera is the semibold symbol.
    const auto* camera = view.crestBadge()->findChild<SymbolMark*>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->systemImage(), "camera.fill");
    EXPECT_EQ(camera->weight(), KitIcons::Weight::semibold);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        spin(2);
        const QImage shot = view.crestBadge()->grab().toImage();
        // The disc is 30 across, so at mid-height it spans the whole width. A point 5 from the
        // left is inside the disc and still beside the camera.
        EXPECT_EQ(shot.pixelColor(5, 15).rgb(), theme.colors().primary.rgb());
    }
    theme.setColors(before);
}

// The camera is text of 13 points: it grows with the text scale inside the fixed 30-point disc.
TEST_F(FamiliesViewsTest, TheCrestBadgesCameraFollowsTheTextScale)
{
    answer("/families/f1", 200,
           R"({"id": "f1", "name": "Петровы", "_count": {"memberships": 11, "persons": 0},
              "myMembership": {"role": "moderator", "status": "approved"}})");
    ViewTheme& theme = ViewTheme::current();
    const double scale = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(scale); });
    theme.setTextScale(1.0);
    auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
    FamilyDetailView view(store, account.context(), nullptr);
    view.resize(700, 800);
    view.show();
    spin(10);
    ASSERT_TRUE(view.crestBadge()->isVisibleTo(&view));
    // Reads the theme's colour on each call and measures only the ink of the symbol, so the disc
    // around it does not count.
    const auto cameraInk = [&] {
        const QImage shot = view.crestBadge()->grab().toImage();
        return test::inkHeight(shot, shot.rect(), theme.colors().onPrimary);
    };
    const int plain = cameraInk();
    theme.setTextScale(1.5);
    spin(2);
    ASSERT_GT(plain, 6);
    // Full growth would be 1.5 times; 1.35 leaves room for the rounding of a symbol only some ten
    // pixels high.
    EXPECT_GE(cameraInk(), plain * 1.35);
    EXPECT_EQ(view.crestBadge()->size(), QSize(30, 30));
}

TEST_F(FamiliesViewsTest, AFamilysPageFollowsTheRoleTheChatListAndTheCrest)
{
    // The badge is for moderators and administrators, the moderation button for moderators alone,
    // so an administrator with the plain role gets only the first. The role is compared exactly:
    // "Moderator" with a capital gives no rights.
    const struct {
        const char* role;
        bool admin;
        bool badge;
        bool moderation;
    } roles[] = {{"user", false, false, false}, {"moderator", false, true, true}, {"user", true, true, false},
                 {"Moderator", false, false, false}};
    for (const auto& r : roles) {
        answer("/families/f1", 200,
               QByteArray(R"({"id": "f1", "name": "Петровы", "_count": {"memberships": 11, "persons": 0},
                  "myMembership": {"role": ")") + r.role + R"(", "status": "approved"}})");
        account.user = User();
        account.user->isAdmin = r.admin;
        auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
        FamilyDetailView view(store, account.context(), nullptr);
        view.resize(700, 800);
        view.show();
        spin(10);
        EXPECT_EQ(view.titleLabel()->text(), "Петровы");
        EXPECT_EQ(view.crestBadge()->isVisibleTo(&view), r.badge) << r.role;
        // The crest stands in the middle of the page, its badge over its bottom right corner, 4 past it.
        const QRect crest(view.crest()->mapTo(&view, QPoint(0, 0)), view.crest()->size());
        const QRect badge(view.crestBadge()->mapTo(&view, QPoint(0, 0)), view.crestBadge()->size());
        EXPECT_NEAR(crest.center().x(), view.width() / 2, 1);
        // Both rectangles are mapped to the page first, since the crest and its badge need not
        // share a parent. right() and bottom() are last pixels on both sides of the comparison, so
        // they need no correction.
        EXPECT_EQ(badge.right(), crest.right() + 4);
        EXPECT_EQ(badge.bottom(), crest.bottom() + 4);
        QStringList titles;
        for (WideButton* b : view.actions())
            titles << b->text();
        EXPECT_EQ(titles.contains(FamiliesText::moderationButton), r.moderation) << r.role;
        // The account has no chat of this family in its list yet, so there is nothing for the
        // button to open.
        EXPECT_FALSE(titles.contains(FamiliesText::familyChat));
        EXPECT_EQ(view.countsLabel()->text(), "11 участников · 0 в древе");
        // The name is heavy at 24 points, as the kit's heavy weight maps it.
        EXPECT_EQ(view.nameLabel()->font().weight(), QFont::ExtraBold);
        EXPECT_EQ(view.nameLabel()->font(), ViewTheme::current().sizeFont(24, QFont::ExtraBold));
        // Its help names the family, as tooltip and as what a screen reader says.
        EXPECT_EQ(view.settingsButton()->toolTip(), "Настройки · Петровы");
        EXPECT_EQ(view.settingsButton()->accessibleName(), "Настройки · Петровы");
    }
    auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
    FamilyDetailView view(store, account.context(), nullptr);
    view.show();
    spin(10);
    // Arrives while the page is open: the chat button has to be added then, not only when the page
    // is built. The role left by the last round gives no moderation, so two actions remain.
    account.setChats({chat("c1", "Другое название", "family", "f1")});
    spin(5);
    ASSERT_EQ(view.actions().size(), 2);
    EXPECT_EQ(view.actions()[0]->text(), FamiliesText::familyChat);
    view.openChat();
    ASSERT_EQ(account.opened.size(), 1u);
    // The chat is opened under the family's name, although the list knows it by another title.
    EXPECT_EQ(account.opened[0].title, "Петровы");
    EXPECT_EQ(account.opened[0].type, "family");
}

// With no description both its text and the gap above it go, so that the counts stand 18 above the
// strip. With one there are 10 above the text and 18 below it.
TEST_F(FamiliesViewsTest, AFamilysDescriptionTakesItsGapWithIt)
{
    const struct {
        const char* description;
        // -1 is no distance but marks the row that has a description, where the two gaps are
        // measured apart.
        int countsToStrip;
    } rows[] = {{"", 18}, {"Род из Твери", -1}};
    for (const auto& r : rows) {
        answer("/families/f1", 200,
               QByteArray(R"({"id": "f1", "name": "Петровы", "description": ")") + r.description
                   + R"(", "_count": {"memberships": 2, "persons": 0}, "myMembership": {"role": "user", "status": "approved"}})");
        auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
        FamilyDetailView view(store, account.context(), nullptr);
        view.resize(700, 800);
        view.show();
        spin(10);
        const auto top = [&](QWidget* w) { return w->mapTo(&view, QPoint(0, 0)).y(); };
        auto* strip = view.findChild<QWidget*>(QStringLiteral("stripHolder"));
        ASSERT_TRUE(strip);
        const int countsBottom = top(view.countsLabel()) + view.countsLabel()->height();
        if (r.countsToStrip >= 0) {
            EXPECT_FALSE(view.descriptionLabel()->isVisibleTo(&view));
            EXPECT_EQ(top(strip) - countsBottom, r.countsToStrip);
        } else {
            QLabel* description = view.descriptionLabel();
            ASSERT_TRUE(description->isVisibleTo(&view));
            // 10 above the text, 18 between it and the strip.
            EXPECT_EQ(top(description) + description->contentsMargins().top() - countsBottom, 10);
            EXPECT_EQ(top(strip) - (top(description) + description->height()), 18);
        }
    }
}

// A failed pick and a good one on the same page. The page is busy from the press to the end of the
// upload, and the prepared copy belongs to it: once uploaded, the file is deleted.
TEST_F(FamiliesViewsTest, TheCrestIsPickedPreparedUploadedAndItsCopyRemoved)
{
    answer("/families/f1", 200,
           R"({"id": "f1", "name": "Петровы", "myMembership": {"role": "moderator", "status": "approved"}})");
    auto store = FamiliesPagesPort(community.get()).familyDetail(QStringLiteral("f1"));
    FamilyDetailView view(store, account.context(), nullptr);
    view.show();
    spin(10);
    // The co_return after the throw makes this a coroutine, so the failure comes out where the
    // page awaits the pick, as it would from the real panel.
    account.picker = [](QWidget*, int) -> QCoro::Task<std::optional<QString>> {
        throw CrestImage::Failure::unreadable();
        co_return std::nullopt;
    };
    view.pickCrest();
    spin(10);
    EXPECT_EQ(view.toast()->message(), std::optional<QString>("Ошибка: картинка не открылась"));
    EXPECT_FALSE(view.isPreparingCrest());
    // A failed pick ends before the upload: the server must not be sent an empty or stale picture.
    EXPECT_EQ(sentTo("/families/f1/avatar"), 0);
    const QString copy = folder.filePath(QStringLiteral("crest-copy.jpg"));
    QImage(10, 10, QImage::Format_RGB32).save(copy, "JPEG");
    bool busyWhilePicking = false;
    account.picker = [&](QWidget*, int side) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(side, 1200);
        // Taken inside the picker, the only moment when the pick is under way; after the spin the
        // page is free again and there would be nothing to see.
        busyWhilePicking = view.isPreparingCrest() && !view.crestBadge()->isEnabled();
        co_return copy;
    };
    answer("/families/f1/avatar", 200, R"({"id": "f1", "avatarUrl": "https://cdn.example/crest-2.jpg"})");
    view.pickCrest();
    spin(10);
    EXPECT_TRUE(busyWhilePicking);
    EXPECT_EQ(sentTo("/families/f1/avatar"), 1);
    EXPECT_EQ(view.toast()->message(), std::optional(FamiliesText::crestUpdated));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(view.crestBadge()->isEnabled());
}

// A family page's column is at most its width with its inset inside: 620 for the requests
// (16 inset), so a card of a wide pane is 588 across.
TEST_F(FamiliesViewsTest, TheRequestsColumnIsAtMost620WithItsInsetInside)
{
    answer("/families/f1/requests", 200, R"([{"id": "j2", "user": {"login": "dima"}}])");
    answer("/families/f1/tree/requests/pending", 200, "[]");
    auto store = FamiliesPagesPort(community.get()).familyModeration(QStringLiteral("f1"));
    FamilyModerationView view(store, QStringLiteral("Петровы"), nullptr);
    view.resize(1000, 700);
    view.show();
    spin(10);
    ASSERT_TRUE(view.decisionsOf("j2"));
    QWidget* card = view.decisionsOf("j2")->parentWidget();
    ASSERT_TRUE(card);
    // The card fills its column: 620 less 16 on each side is 588, although the pane offers 1000.
    EXPECT_EQ(card->width(), 620 - 2 * 16);
}

// The chosen segment of the moderation page is filled with the primary colour, the other with
// the surface, in the theme in force, also after a switch of theme.
TEST_F(FamiliesViewsTest, TheModerationSegmentsAreInTheThemeInForce)
{
    answer("/families/f1/requests", 200, "[]");
    answer("/families/f1/tree/requests/pending", 200, "[]");
    auto store = FamiliesPagesPort(community.get()).familyModeration(QStringLiteral("f1"));
    FamilyModerationView view(store, QStringLiteral("Петровы"), nullptr);
    view.resize(700, 600);
    view.show();
    spin(10);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        spin(2);
        const QImage chosen = view.tabButton(view.tab())->grab().toImage();
        // There are two segments, numbered 0 and 1, so 1 - tab() is the one not chosen whichever
        // is shown first.
        const QImage other = view.tabButton(1 - view.tab())->grab().toImage();
        EXPECT_EQ(chosen.pixelColor(4, chosen.height() / 2).rgb(), theme.colors().primary.rgb());
        EXPECT_EQ(other.pixelColor(4, other.height() / 2).rgb(), theme.colors().surface.rgb());
    }
    theme.setColors(before);
}

// A decision marks only its own card as busy. After a success the queue is fetched again and the
// card goes. After a failure the card stays, is freed, and the server's words are shown.
TEST_F(FamiliesViewsTest, ModerationCardsDecideOneAtATime)
{
    answer("/families/f1/requests", 200,
           R"([{"id": "j1", "message": "  ", "user": {"login": "olya", "lastName": "Петрова", "firstName": "Ольга"}},
               {"id": "j2", "user": {"login": "dima"}}])");
    answer("/families/f1/tree/requests/pending", 200, R"([{"id": "t1", "kind": "rename_family"}])");
    auto store = FamiliesPagesPort(community.get()).familyModeration(QStringLiteral("f1"));
    FamilyModerationView view(store, QStringLiteral("Петровы"), nullptr);
    view.resize(700, 700);
    view.show();
    spin(10);
    ASSERT_TRUE(view.decisionsOf("j1"));
    ASSERT_TRUE(view.decisionsOf("t1"));
    bool onlyThatCardBusy = false;
    answer("/families/memberships/j1/approve", 204, "");
    // Runs while the approval is in flight, the only time when the busy state can be seen. It also
    // changes the queue's answer, so that the fetch which follows the approval no longer holds j1.
    during["/families/memberships/j1/approve"] = [&] {
        onlyThatCardBusy = view.decisionsOf("j1")->isBusy() && !view.decisionsOf("j2")->isBusy();
        answer("/families/f1/requests", 200, R"([{"id": "j2", "user": {"login": "dima"}}])");
    };
    view.decide(0, QStringLiteral("j1"), true);
    spin(10);
    EXPECT_TRUE(onlyThatCardBusy);
    EXPECT_FALSE(view.decisionsOf("j1"));
    answer("/tree/requests/t1/reject", 500, R"({"message": "Сбой сервера"})");
    view.setTab(1);
    view.decide(1, QStringLiteral("t1"), false);
    spin(10);
    EXPECT_EQ(view.toast()->message(), std::optional<QString>("Сбой сервера"));
    // The pointer is asked for anew, as the cards may have been rebuilt since; one kept from
    // before the decision could be gone.
    ASSERT_TRUE(view.decisionsOf("t1"));
    EXPECT_FALSE(view.decisionsOf("t1")->isBusy());
    // The refresh button refetches only the segment shown.
    const int joins = sentTo("/families/f1/requests");
    view.refreshButton()->click();
    spin(10);
    EXPECT_EQ(sentTo("/families/f1/requests"), joins);
    // One fetch when the page opened and one for the button. The failed decision made none, or
    // there would be three.
    EXPECT_EQ(sentTo("/families/f1/tree/requests/pending"), 2);
    expectReadable(&view);
}

TEST_F(FamiliesViewsTest, ModerationCardsFitThePaneWithLongNames)
{
    answer("/families/f1/requests", 200,
           R"([{"id": "j1", "message": "Я внучка Марии Ивановны, дочь её старшего сына, живу в Твери с мужем и детьми",
                "user": {"login": "olga.petrova-vodkina-sosnovskaya-1987", "lastName": "Петрова-Водкина-Сосновская",
                         "firstName": "Ольга", "middleName": "Александровна"}}])");
    answer("/families/f1/tree/requests/pending", 200,
           R"([{"id": "t1", "kind": "add_person", "payload": {"lastName": "Петров-Водкин-Сосновский",
                "firstName": "Пётр", "middleName": "Александрович", "birthYear": 1931},
                "author": {"lastName": "Петрова-Водкина-Сосновская", "firstName": "Ольга", "middleName": "Александровна"}}])");
    auto store = FamiliesPagesPort(community.get()).familyModeration(QStringLiteral("f1"));
    FamilyModerationView view(store, QStringLiteral("Петровы"), nullptr);
    view.resize(380, 700);
    view.show();
    spin(10);
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        view.setTab(tab);
        spin(5);
        DecisionButtons* decisions = view.decisionsOf(tab == 0 ? QStringLiteral("j1") : QStringLiteral("t1"));
        ASSERT_TRUE(decisions);
        auto* scroll = qobject_cast<QScrollArea*>(decisions->parentWidget());
        // The area's viewport and content lie between it and the card, so the parents are climbed
        // until a scroll area turns up or none is left.
        for (QWidget* up = decisions; up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea*>(up);
        ASSERT_TRUE(scroll);
        // Nothing of the card is cut off on the right, and nothing scrolls sideways.
        const QRect card = decisions->parentWidget()->geometry();
        // The card's geometry is in its parent's coordinates, so the mapping starts from the
        // parent. Starting from the card itself would add its offset twice.
        const QPoint right = decisions->parentWidget()->parentWidget()->mapTo(scroll->viewport(), card.topRight());
        EXPECT_LE(right.x(), scroll->viewport()->width());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        for (QLabel* label : decisions->parentWidget()->findChildren<QLabel*>()) {
            const QPoint end = label->mapTo(scroll->viewport(), QPoint(label->width(), 0));
            EXPECT_LE(end.x(), scroll->viewport()->width()) << label->text().toStdString();
            // A label that wraps may be narrower than its hint and grow in height instead. One
            // that does not wrap loses its end as soon as it is narrower.
            if (!label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        // And each wrapped line has the height its lines take.
        for (const test::ClippedText& clipped : test::clippedTexts(view))
            ADD_FAILURE() << clipped.describe();
    }
}

// A PNG whose header claims a picture of that size in RGBA, with no picture data after it.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The CRC-32 that PNG asks for, worked out bit by bit: it starts with all ones and is inverted
    // at the end. The sum has to be right, or a reader could refuse the file for damage before it
    // looks at the claimed size.
    const auto crc = [](const QByteArray& data) {
        quint32 c = 0xffffffffu;
        for (const char byte : data) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    const auto be = [](quint32 v) {
        // PNG stores its numbers with the highest byte first: 30000 is written as 00 00 75 30,
        // whatever the byte order of the machine.
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        // The length counts the data alone, while the checksum covers the type and the data. An
        // empty chunk such as IEND therefore has length 0 and still carries a checksum.
        return be(quint32(data.size())) + type + data + be(crc(type + data));
    };
    // The length 5 is given by hand because the literal contains zero bytes, at the first of which
    // a plain conversion would stop. With the two sizes the header's data comes to the 13 bytes it
    // must have.
    const QByteArray ihdr = be(width) + be(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", QByteArray());
}

// The holder shows a section only while an account is signed in, builds it anew at each
// start and drops it once the ending account is gone, so nothing opened under one account
// shows under the next.
TEST_F(FamiliesViewsTest, TheHolderBuildsTheSectionPerAccountAndKeepsNothingAcrossSignOut)
{
    answer("/families/mine", 200, "[]");
    bool signedIn = false;
    QObject started;
    QObject ending;
    FamiliesHolderServices services;
    // No port means that nobody is signed in. The holder takes the port only when it needs one, so
    // `signedIn` has to be changed before `started` is told.
    services.families = [&]() -> std::shared_ptr<MyFamiliesPort> {
        return signedIn ? FamiliesPagesPort(community.get()).myFamilies() : nullptr;
    };
    services.accountStarted = [&](QObject* context, std::function<void()> then) {
        QObject::connect(&started, &QObject::objectNameChanged, context, std::move(then));
    };
    services.accountEnding = [&](QObject* context, std::function<void()> then) {
        QObject::connect(&ending, &QObject::objectNameChanged, context, std::move(then));
    };
    const auto tell = [](QObject& signal) { signal.setObjectName(signal.objectName() + QStringLiteral("x")); };

    FamiliesHolder holder(services, account.context());
    holder.resize(1000, 700);
    holder.show();
    EXPECT_EQ(holder.section(), nullptr);

    signedIn = true;
    tell(started);
    // A weak pointer, so that the test can see later whether the section was really destroyed and
    // not just hidden.
    QPointer<FamiliesSection> first = holder.section();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->find();
    EXPECT_EQ(first->navigator().current().title, FamiliesText::findTitle);

    // The end is told while the account is still there; the section goes only once it is gone.
    tell(ending);
    EXPECT_EQ(holder.section(), first.data());
    // The account goes only after its ending has been told, the order in which a sign-out happens.
    // The holder finds out in the turns of the event loop that follow.
    signedIn = false;
    spin(10);
    EXPECT_FALSE(first);
    EXPECT_EQ(holder.section(), nullptr);

    signedIn = true;
    tell(started);
    ASSERT_NE(holder.section(), nullptr);
    EXPECT_TRUE(holder.section()->isVisible());
    EXPECT_FALSE(holder.section()->selected());
    // The first section was left on its search page. The new one starts from its own first page,
    // with nothing taken over.
    EXPECT_NE(holder.section()->navigator().current().title, FamiliesText::findTitle);
}

// The picture panel is a modal window of its own for the whole application, not one held to
// the window it was opened from; cancelling it gives no file.
TEST(CrestImageTest, ThePicturePanelIsApplicationModalAndItsCancelGivesNothing)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Two levels on purpose: the outer one says that the pick is over, the inner one holds the
    // file. A cancelled panel gives a filled outer and an empty inner value.
    std::optional<std::optional<QString>> picked;
    // The closure outlives the coroutine that reads its captures.
    const auto pick = [&]() -> QCoro::Task<void> {
        auto picking = pickImageFile(&window, 1200);
        picked = co_await std::move(picking);
    };
    // The task is kept in a variable so that the coroutine lives until the panel has answered. Its
    // panel appears only as events are handled, hence the bounded loop that looks for it.
    auto task = pick();
    QFileDialog* panel = nullptr;
    for (int i = 0; i < 50 && !panel; ++i) {
        QCoreApplication::processEvents();
        panel = window.findChild<QFileDialog*>();
    }
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
    panel->reject();
    // At most 50 rounds, so that a panel which never answers fails the check below and does not
    // hang the run.
    for (int i = 0; i < 50 && !picked; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(picked.has_value());
    EXPECT_FALSE(picked->has_value());
}

TEST(CrestImageTest, PicturesArePreparedUprightBoundedAndPrivate)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, QSize size, const char* format,
                           QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
        QImage image(size, QImage::Format_ARGB32);
        // Blue with no opacity at all. JPEG has no transparency, so the colour behind the PNG
        // shows in what comes out: it must be white, neither black nor this hidden blue.
        image.fill(QColor(0, 0, 255, 0));
        const QString path = dir.filePath(QString::fromUtf8(name));
        QImageWriter writer(path, format);
        // The turn is only noted in the file, as a camera does, and the pixels stay 4000 x 3000.
        // The prepared copy has no such note to rely on, so it must be turned for real: upright it
        // is 3000 x 4000, which bounded by 1200 gives 900 x 1200.
        writer.setTransformation(transform);
        EXPECT_TRUE(writer.write(image)) << name;
        return path;
    };
    const struct {
        QString path;
        QSize size;
    } cases[] = {
        {write("photo.jpg", {4000, 3000}, "jpeg"), {1200, 900}},
        {write("sideways.jpg", {4000, 3000}, "jpeg", QImageIOHandler::TransformationRotate90), {900, 1200}},
        {write("small.png", {800, 600}, "png"), {800, 600}},
    };
    QStringList made;
    for (const auto& c : cases) {
        // The longer side is brought down to 1200 and the other follows: 4000 x 3000 becomes 1200
        // x 900. A smaller picture, such as 800 x 600, keeps its size and is not blown up.
        const QString prepared = CrestImage::prepare(c.path, 1200);
        made << prepared;
        QImageReader reader(prepared);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.read().size(), c.size) << c.path.toStdString();
        EXPECT_EQ(QFileInfo(prepared).fileName().size(), 46);
        // The copy may be of a private photo and lies on the disk for a while, so neither the
        // group nor other users may read it.
        EXPECT_EQ(QFile::permissions(prepared) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    }
    // A transparent picture comes out white, not black.
    EXPECT_EQ(QImage(made[2]).pixelColor(10, 10).lightness(), 255);
    EXPECT_NE(made[0], made[1]);
    // A small file that claims an enormous picture is unreadable, not an abort.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngClaiming(30000, 30000));
    }
    // Decoded in four bytes a pixel, 30000 x 30000 would need 3.6 GB. The claim has to be turned
    // down as an ordinary failure, which the page can show as a toast.
    EXPECT_THROW(CrestImage::prepare(huge, 1200), CrestImage::Failure);
    for (const QString& path : made)
        QFile::remove(path);
}

// The symbols of a wide button and of the decision buttons are set with their captions: they
// grow with the text scale as the captions do.
TEST(FamilyButtonsTest, TheSymbolsBesideTheCaptionsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The rows of `area` that hold `ink`, in the columns from the first one that holds it to 8 after.
    const auto symbolHeight = [](const QImage& image, const QRect& area, const QColor& ink) {
        const auto inked = [&](int x, int y) { return test::nearColour(image.pixelColor(x, y), ink); };
        int left = -1;
        // Goes column by column from the left and stops at the first one with ink: that is the
        // symbol's edge, as the symbol stands before the caption.
        for (int x = area.left(); x <= area.right() && left < 0; ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (inked(x, y)) {
                    left = x;
                    break;
                }
        // Only nine columns are counted, the first inked one and 8 after it. The caption further
        // right has a height of its own and would hide the symbol's.
        return left < 0 ? 0 : test::inkedRows(QRect(left, area.top(), 9, area.height()), inked);
    };
    struct Case {
        const char* name;
        std::function<int()> height;
    };
    WideButton wide(QStringLiteral("Найти"), QStringLiteral("magnifyingglass"), false, {});
    const std::vector<Case> cases{
        {"wide button",
         [&] {
             // Sized anew on each call, because the hint grows with the scale and the symbol would
             // otherwise be drawn into a button of the old height.
             wide.resize(wide.sizeHint());
             QImage image(wide.size(), QImage::Format_ARGB32);
             image.fill(Qt::white);
             wide.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
             // Three are taken off each side to leave out the border, whose ink could be taken for
             // the symbol's.
             return symbolHeight(image, image.rect().adjusted(3, 3, -3, -3), theme.colors().text);
         }},
        {"reject button",
         [&] {
             const QRectF whole(0, 0, 420, 60);
             QImage image(whole.size().toSize(), QImage::Format_ARGB32);
             image.fill(Qt::white);
             QPainter painter(&image);
             FamilyPaint::decisionButtons(painter, whole, QStringLiteral("Принять"), QStringLiteral("Отклонить"), true,
                                          false, theme.colors());
             painter.end();
             // The rectangles are asked for with the same whole area and order as were painted, so
             // the reject button is looked for where it was drawn.
             const QRect reject = FamilyPaint::decisionRects(whole, false).reject.toRect().adjusted(3, 3, -3, -3);
             return symbolHeight(image, reject, theme.colors().danger);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theme.setTextScale(1.0);
        const int base = c.height();
        theme.setTextScale(1.5);
        const int grown = c.height();
        // Back to the earlier scale before the checks: a failed ASSERT would leave the loop and
        // the test with the larger one still in force.
        theme.setTextScale(before);
        ASSERT_GT(base, 0);
        // Close to 1.5 times in both directions, within 2 pixels for rounding: a symbol of 12
        // should come to between 16 and 20.
        EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
    }
}

// An approved family's chevron is set in points like the row's texts: its ink at the row's
// trailing edge grows with the text scale.
TEST(MembershipRowTest, TheChevronFollowsTheTextScale)
{
    Membership membership;
    membership.id = QStringLiteral("m1");
    // Only an approved row carries a chevron, since only such a row opens; with another status
    // there would be nothing to measure.
    membership.status = QStringLiteral("approved");
    membership.family.id = QStringLiteral("f1");
    membership.family.name = QStringLiteral("Петровы");
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto chevronHeight = [&] {
        const QColor ink = theme.colors().textSecondary;
        QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        MembershipRowDelegate::paintRow(painter, QRectF(0, 0, 400, 80), membership, false, false, QImage());
        painter.end();
        // The chevron alone takes the 30 points before the row's 12-point inset.
        return test::inkedRows(QRect(400 - 12 - 30, 0, 30, image.height()), [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            // Nearly opaque pixels only. The canvas starts out transparent, so the soft edges of
            // the strokes keep a low alpha and are left out at both scales alike.
            return c.alpha() > 200 && test::nearColour(c, ink);
        });
    };
    theme.setTextScale(1.0);
    const int base = chevronHeight();
    theme.setTextScale(1.5);
    const int grown = chevronHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
}

// A count too long for the row is shortened on its line and neither wraps nor runs into the
// neighbouring parts. The text as drawn is compared, as membersText itself stays whole at every
// width.
TEST(MembershipRowTest, ALongMemberCountStaysOnOneLineCutWithAnEllipsis)
{
    Membership membership;
    membership.id = QStringLiteral("m1");
    membership.status = QStringLiteral("approved");
    membership.family.id = QStringLiteral("f1");
    membership.family.name = QStringLiteral("Петровы");
    membership.family.membersCount = 123456789012345;
    const QString full = *membership.membersText();
    const auto drawn = [&](int width) {
        TextInkRecorder device(QSize(width, 80));
        QPainter painter(&device);
        MembershipRowDelegate::paintRow(painter, QRectF(0, 0, width, 80), membership, false, false, QImage());
        painter.end();
        // Finds the count by its first digits, which the ellipsis leaves in place. If no such text
        // was drawn, the empty string returned fails both the wide and the narrow check.
        for (const auto& text : device.texts())
            if (text.text.startsWith(QStringLiteral("1234")))
                return text.text;
        return QString();
    };
    EXPECT_EQ(drawn(600), full);
    const QString narrow = drawn(260);
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_LT(narrow.size(), full.size());
}

// A plain button: held down, a wide button looks as it does at rest, filled or not.
TEST(WideButtonTest, APressedWideButtonLooksAsItDoesAtRest)
{
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        WideButton wide(QStringLiteral("Найти"), QStringLiteral("magnifyingglass"), filled, {});
        wide.resize(wide.sizeHint());
        const QImage rest = wide.grab().toImage();
        // setDown changes the look alone and sends no click, so the image taken next shows the
        // held state without the button's action running.
        wide.setDown(true);
        EXPECT_EQ(wide.grab().toImage(), rest);
    }
}

} // namespace
} // namespace qelt::test
