#include "Support/AfterPaint.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <vector>

using namespace qelt;

namespace {

void turns()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// A call waits behind a lowest-priority event posted before it (as Qt posts a paint) and
// behind every normal call, also one posted after it; one whose owner went is dropped.
TEST(AfterPaint, ACallRunsAfterThePaintPostedBeforeItAndEveryNormalCallAndDiesWithItsOwner)
{
    std::vector<int> order;
    AfterPaint paint;
    AfterPaint later;
    paint.post([&] { order.push_back(1); });
    later.post([&] { order.push_back(3); });
    QMetaObject::invokeMethod(qApp, [&] { order.push_back(2); }, Qt::QueuedConnection);
    auto gone = std::make_unique<AfterPaint>();
    gone->post([&] { order.push_back(4); });
    gone.reset();
    turns();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}
