#include "Shell/FontsAhead.h"

#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace qelt;

// The first texts' fonts are looked up on the fonts thread once the application is made;
// a program whose application never came ends without them, and without waiting for it.
TEST(FontsAhead, LooksTheFirstFontsUpOnItsThreadOnlyOnceTheApplicationIsMade)
{
    std::atomic<QThread*> lookedUpOn = nullptr;
    {
        FontsAhead fonts([&lookedUpOn] { lookedUpOn = QThread::currentThread(); });
        fonts.applicationMade();
        fonts.applicationMade();
    }
    ASSERT_NE(lookedUpOn.load(), nullptr);
    EXPECT_NE(lookedUpOn.load(), QThread::currentThread());

    std::atomic<bool> called = false;
    {
        FontsAhead fonts([&called] { called = true; });
    }
    EXPECT_FALSE(called);
}
