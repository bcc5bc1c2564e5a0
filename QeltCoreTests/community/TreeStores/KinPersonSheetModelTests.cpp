/*
 * Checks that a KinPersonSheetModel shows the matches of its newest name search, whatever order
 * the answers come in. FakeSearch records each query and suspends it until the test emits that
 * query's answer, so an answer can arrive late or after the names were cleared.
 */
#include "Trees/KinPersonSheetModel.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace qelt {

namespace {

// Searches that answer when told, in any order.
struct FakeSearch : QObject {
    Q_OBJECT
public:
    std::vector<QString> queries;
    std::map<QString, std::vector<KinUserMatch>> answers;
    void answer(const QString& query) { Q_EMIT answered(query); }
    // The returned function and its suspended searches use this object, so it must outlive the
    // model; the test declares it first for that reason.
    KinPersonSheetModel::Search function()
    {
        return [this](QString query) -> QCoro::Task<std::vector<KinUserMatch>> {
            queries.push_back(query);
            // One signal wakes every waiting search. Those whose query differs go back to waiting,
            // which lets the test finish them in any order.
            while (true) {
                const QString done = co_await qCoro(this, &FakeSearch::answered);
                if (done == query)
                    break;
            }
            // Read only after the wake-up, so the test fills the map before it emits. A query
            // without an entry gives an empty list.
            co_return answers[query];
        };
    }
Q_SIGNALS:
    void answered(const QString& query);
};

KinUserMatch match(const char* id)
{
    return KinUserMatch{QString::fromLatin1(id), {}, {}, {}, {}, {}, {}};
}

void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(KinPersonSheetModel, OnlyTheLatestSearchIsShown)
{
    FakeSearch fake;
    auto model = std::make_shared<KinPersonSheetModel>(
        KinPersonDraft::make(KinPersonDraft::Add{{KinRelation::son}, std::nullopt}), fake.function());
    model->draft().lastName = QStringLiteral("Пет");
    model->namesChanged();
    model->draft().lastName = QStringLiteral("Петр");
    model->namesChanged();
    // Each namesChanged() starts its search at once, without waiting for the event loop or for the
    // earlier search.
    EXPECT_EQ(fake.queries, (std::vector<QString>{"Пет", "Петр"}));
    EXPECT_TRUE(model->isSearching());
    fake.answers[QStringLiteral("Петр")] = {match("a"), match("b"), match("c"), match("d"), match("e"), match("f")};
    fake.answers[QStringLiteral("Пет")] = {match("old")};
    fake.answer(QStringLiteral("Петр"));
    spin();
    fake.answer(QStringLiteral("Пет")); // late answer of the older names
    spin();
    EXPECT_FALSE(model->isSearching());
    ASSERT_EQ(model->matches().size(), 6u);
    // All six matches are kept but only the first four are visible, so index 3 is "d".
    EXPECT_EQ(model->visibleMatches().size(), 4u);
    EXPECT_EQ(model->visibleMatches()[3].id, QStringLiteral("d"));
    model->pick(match("b"));
    EXPECT_TRUE(model->isPicked(match("b")));

    // Clearing the names empties the list at once; an answer still coming is ignored.
    model->draft().lastName = QStringLiteral("Петро");
    model->namesChanged();
    model->draft().lastName.clear();
    model->draft().firstName.clear();
    model->namesChanged();
    EXPECT_TRUE(model->matches().empty());
    EXPECT_FALSE(model->isSearching());
    fake.answers[QStringLiteral("Петро")] = {match("z")};
    fake.answer(QStringLiteral("Петро"));
    spin();
    EXPECT_TRUE(model->matches().empty());
}

} // namespace qelt

#include "KinPersonSheetModelTests.moc"
