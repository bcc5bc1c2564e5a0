// Renders the tree canvases (the living kin tree and a family's formal tree at zoom 0.3,
// 1 and 2.5, wide and at the window's narrow width), a person's summary and the tree page
// with its switch, wide and narrow, light and dark, to PNG files: TreeShots <folder>. Runs
// under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "TreeCanvas/FormalTreeCanvasView.h"
#include "TreeCanvas/LivingTreeCanvasView.h"
#include "TreeCanvas/TreeZoomControls.h"
#include "TreeCanvas/KinTreeSource.h"
#include "TreeScreen/LivingTreeView.h"
#include "TreeScreen/TreeScreen.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace {

using namespace qelt;

// Shows the widget, gives it three rounds of events for layout and painting, then grabs it. The
// format follows from the .png ending of the path. The path is printed only once the file has been
// written, so the output lists the pictures that exist.
bool saved(QWidget& widget, const QString& path)
{
    widget.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Sets only the id, names and gender; links, dates and accounts are left for the caller to fill
// in.
KinPerson kin(const QString& id, const QString& first, const QString& last, const QString& gender)
{
    KinPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.gender = gender;
    return p;
}

// Twelve persons around Анна, the same family that formalTree() builds in its own form. A child
// names its parents, while a marriage is written on both partners, so a new couple needs two
// lines: Анна points to Сергей and Сергей points back.
KinTree livingTree()
{
    KinPerson anna = kin(QStringLiteral("ego"), QStringLiteral("Анна"), QStringLiteral("Смирнова"), KinGender::female);
    KinPerson ivan = kin(QStringLiteral("p1"), QStringLiteral("Иван"), QStringLiteral("Петров"), KinGender::male);
    KinPerson maria = kin(QStringLiteral("p2"), QStringLiteral("Мария"), QStringLiteral("Петрова"), KinGender::female);
    KinPerson sergey = kin(QStringLiteral("p3"), QStringLiteral("Сергей"), QStringLiteral("Смирнов"), KinGender::male);
    KinPerson misha = kin(QStringLiteral("p4"), QStringLiteral("Миша"), QStringLiteral("Смирнов"), KinGender::male);
    KinPerson grandpa = kin(QStringLiteral("p5"), QStringLiteral("Сергей"), QStringLiteral("Петров"), KinGender::male);
    anna.fatherId = ivan.id;
    anna.motherId = maria.id;
    anna.spouseId = sergey.id;
    anna.matchedUserId = QStringLiteral("d1");
    sergey.spouseId = anna.id;
    sergey.matchedUserId = QStringLiteral("d2");
    ivan.spouseId = maria.id;
    maria.spouseId = ivan.id;
    maria.maidenName = QStringLiteral("Кузнецова");
    ivan.fatherId = grandpa.id;
    ivan.birthDate = QStringLiteral("1955-07-01");
    ivan.birthYearOnly = true;
    grandpa.birthDate = QStringLiteral("1930-07-01");
    grandpa.birthYearOnly = true;
    misha.fatherId = sergey.id;
    misha.motherId = anna.id;
    misha.birthDate = QStringLiteral("2015-03-05");
    // The rest of the family, as the formal tree shows it.
    KinPerson grandma = kin(QStringLiteral("p7"), QStringLiteral("Анна"), QStringLiteral("Петрова"), KinGender::female);
    KinPerson dmitry = kin(QStringLiteral("p8"), QStringLiteral("Дмитрий"), QStringLiteral("Петров"), KinGender::male);
    KinPerson olga = kin(QStringLiteral("p9"), QStringLiteral("Ольга"), QStringLiteral("Петрова"), KinGender::female);
    KinPerson varya = kin(QStringLiteral("p10"), QStringLiteral("Варя"), QStringLiteral("Петрова"), KinGender::female);
    KinPerson nikolai = kin(QStringLiteral("p11"), QStringLiteral("Николай"), QStringLiteral("Петров"), KinGender::male);
    KinPerson elena = kin(QStringLiteral("p12"), QStringLiteral("Елена"), QStringLiteral("Петрова"), KinGender::female);
    grandma.spouseId = grandpa.id;
    grandpa.spouseId = grandma.id;
    ivan.motherId = grandma.id;
    dmitry.fatherId = ivan.id;
    dmitry.motherId = maria.id;
    dmitry.spouseId = olga.id;
    olga.spouseId = dmitry.id;
    varya.fatherId = dmitry.id;
    varya.motherId = olga.id;
    nikolai.fatherId = grandpa.id;
    nikolai.motherId = grandma.id;
    nikolai.spouseId = elena.id;
    elena.spouseId = nikolai.id;
    // The braces copy the persons, so every link has to be set before this point; a later change
    // to a local person would not reach the tree.
    return KinTree::make({anna, ivan, maria, sergey, misha, grandpa, grandma, dmitry, olga, varya, nikolai, elena},
                         anna.id);
}

// Unlike the living tree, the persons here carry no links: these stand in a separate list of
// relations that name the persons by id.
FamilyTree formalTree()
{
    FamilyTree tree;
    const auto add = [&](const char* id, const char* first, const char* last, const char* gender, const char* birth,
                         const char* user) {
        TreePerson p;
        p.id = QString::fromUtf8(id);
        p.firstName = QString::fromUtf8(first);
        p.lastName = QString::fromUtf8(last);
        p.gender = QString::fromUtf8(gender);
        // A null birth leaves the date unset, so the tree has persons both with and without one. A
        // null user likewise means no account.
        if (birth)
            p.birthDate = DartDateTime::tryParse(QString::fromUtf8(birth), QTimeZone::utc());
        // Set for everyone, including those given a full date such as 2015-03-05.
        p.birthYearOnly = true;
        if (user)
            p.userId = QString::fromUtf8(user);
        tree.persons.push_back(p);
    };
    add("f1", "Сергей", "Петров", "male", "1930-07-01T12:00:00.000Z", nullptr);
    add("f2", "Анна", "Петрова", "female", "1933-07-01T12:00:00.000Z", nullptr);
    add("f3", "Иван", "Петров", "male", "1955-07-01T12:00:00.000Z", nullptr);
    add("f4", "Мария", "Петрова", "female", nullptr, "d3");
    add("f5", "Анна", "Смирнова", "female", nullptr, "d1");
    add("f6", "Дмитрий", "Петров", "male", nullptr, "d4");
    add("f7", "Сергей", "Смирнов", "male", nullptr, "d2");
    add("f8", "Ольга", "Петрова", "female", nullptr, "d5");
    add("f9", "Миша", "Смирнов", "male", "2015-03-05T12:00:00.000Z", nullptr);
    add("f10", "Варя", "Петрова", "female", "2018-09-01T12:00:00.000Z", nullptr);
    add("f11", "Николай", "Петров", "male", "1957-01-20T12:00:00.000Z", nullptr);
    add("f12", "Елена", "Петрова", "female", "1960-06-15T12:00:00.000Z", nullptr);
    // Each row holds its own id, the kind, and two person ids. In a parent row the parent comes
    // first and the child second: r2 makes f1 the father of f3, and r3 adds f2 as the mother. A
    // marriage needs one row only, not one for each side as in the living tree. The person ids
    // must be among those added above.
    const char* links[][4] = {{"r1", "spouse", "f1", "f2"},  {"r2", "parent", "f1", "f3"},  {"r3", "parent", "f2", "f3"},
                              {"r4", "spouse", "f3", "f4"},  {"r5", "parent", "f3", "f5"},  {"r6", "parent", "f4", "f5"},
                              {"r7", "parent", "f3", "f6"},  {"r8", "parent", "f4", "f6"},  {"r9", "spouse", "f5", "f7"},
                              {"r10", "spouse", "f6", "f8"}, {"r11", "parent", "f5", "f9"}, {"r12", "parent", "f7", "f9"},
                              {"r13", "parent", "f6", "f10"}, {"r14", "parent", "f8", "f10"}, {"r15", "parent", "f1", "f11"},
                              {"r16", "spouse", "f11", "f12"}};
    for (const auto& link : links)
        tree.relations.push_back({QString::fromUtf8(link[0]), QString::fromUtf8(link[1]), QString::fromUtf8(link[2]),
                                  QString::fromUtf8(link[3])});
    return tree;
}

// A canvas with the zoom panel over its corner, as the tree views lay them out.
struct Host {
    QWidget widget;
    TreeCanvasControl control;
    // Owned by widget, its Qt parent, so Host does not delete it.
    TreeZoomControls* controls = nullptr;
};

} // namespace

// Both layouts are computed once and reused, since neither the look nor the zoom changes them.
// Each look makes 12 canvas shots (two widths, three zooms, two trees), two summaries and two
// pages, so a full run writes 32 files. A failed one is counted and the run goes on.
int main(int argc, char** argv)
{
    // Must precede QApplication, which chooses its platform when it is constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "TreeShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    const KinTree tree = livingTree();
    const KinLayout layout = KinLayout::compute(tree, false);
    const FormalTreeLayout formal = FormalTreeLayout::compute(formalTree());
    int failures = 0;
    for (const bool dark : {false, true}) {
        // Set before any widget of this look is built, so that they all start out in its colours.
        theme.setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {1000, 480}) {
            const QString size = width < 600 ? QStringLiteral("-narrow") : QString();
            for (const double zoom : {0.3, 1.0, 2.5}) {
                // Drops needless zeros, so the zooms read 0.3, 1 and 2.5 in the names:
                // living-1-narrow-dark.png is zoom 1 at width 480.
                const QString z = QString::number(zoom);
                {
                    Host host;
                    auto* column = new QVBoxLayout(&host.widget);
                    // Without margins the canvas fills the whole host. The zoom panel is not added
                    // to the layout, so it lies over the canvas and takes no room from it.
                    column->setContentsMargins(0, 0, 0, 0);
                    auto* canvas = new LivingTreeCanvasView(&host.widget);
                    column->addWidget(canvas);
                    // The control gets its view before the zoom panel is built on it. The panel is
                    // also created after the canvas because Qt stacks later siblings on top.
                    host.control.view = canvas;
                    host.controls = new TreeZoomControls(host.control, &host.widget);
                    // Size and visibility come before the zoom, so the canvas already has its
                    // final measures when it is told where to place the tree.
                    host.widget.resize(width, 680);
                    host.widget.show();
                    canvas->setBackground(std::nullopt, 0.3);
                    canvas->updateTree(tree, layout);
                    // The tree point is the same at every zoom, and the second point is the middle
                    // of the host: (500, 340) at width 1000 and (240, 340) at width 480, with 340
                    // half of the height of 680.
                    canvas->driver().zoomTo(zoom, layout.egoCenter + QPointF(600, 600),
                                            QPointF(width / 2.0, 340));
                    canvas->didSettle();
                    // A failed save turns into 1 and a good one into 0, so failures ends as the
                    // number of files not written.
                    failures += !saved(host.widget,
                                       shots.dir.filePath(QStringLiteral("living-%1%2-%3.png").arg(z, size, look)));
                }
                {
                    Host host;
                    auto* column = new QVBoxLayout(&host.widget);
                    column->setContentsMargins(0, 0, 0, 0);
                    auto* canvas = new FormalTreeCanvasView(&host.widget);
                    column->addWidget(canvas);
                    host.control.view = canvas;
                    host.controls = new TreeZoomControls(host.control, &host.widget);
                    host.widget.resize(width, 680);
                    host.widget.show();
                    // The colours are passed in along with the layout, so they have to be read
                    // after the theme was set for this look.
                    canvas->updateLayout(formal, ViewTheme::current().colors());
                    // The horizontal place follows the width of the laid-out tree: a canvas 2000
                    // wide gives the point (1300, 500).
                    canvas->driver().zoomTo(zoom, QPointF(300, 300) + QPointF(formal.canvasSize.width() / 2, 200),
                                            QPointF(width / 2.0, 300));
                    canvas->didSettle();
                    failures += !saved(host.widget,
                                       shots.dir.filePath(QStringLiteral("formal-%1%2-%3.png").arg(z, size, look)));
                }
            }
        }
        // A copy, so the date set next stays out of the shared tree and the canvases of the second
        // look are drawn from the same data as those of the first.
        KinPerson sergey = tree.byId.value(QStringLiteral("p3"));
        sergey.birthDate = QStringLiteral("1985-02-11");
        KinPersonSummary summary(sergey, false, {});
        // The summary stands alone with no layout around it to give it a size, so it takes the
        // size its content asks for.
        summary.adjustSize();
        failures += !saved(summary, shots.dir.filePath(QStringLiteral("summary-%1.png").arg(look)));
        KinPersonSummary own(tree.byId.value(QStringLiteral("p1")), true, {});
        own.adjustSize();
        failures += !saved(own, shots.dir.filePath(QStringLiteral("summary-own-%1.png").arg(look)));
        // The page with its living and formal switch, wide and in the narrowest window beside the rail.
        for (const int width : {1000, 320}) {
            // Declared before the screen that uses it, so it is destroyed after it. Nothing is put
            // into it: these shots are of the page and its switch, not of a filled tree.
            KinTreeSource source;
            TreeScreenLinks screenLinks;
            // Answers yes each time, so the page is drawn as for a signed-in user without any
            // session behind it.
            screenLinks.signedIn = [] { return true; };
            TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Петровы"), source, nullptr, screenLinks);
            screen.resize(width, 400);
            screen.show();
            const QString size = width < 600 ? QStringLiteral("-narrow") : QString();
            failures += !saved(screen, shots.dir.filePath(QStringLiteral("screen%1-%2.png").arg(size, look)));
        }
    }
    // One missing picture is enough for exit code 1, so a script can tell a full set from a
    // partial one.
    return failures == 0 ? 0 : 1;
}
