#pragma once
// A private home for one test: HOME and the XDG folders point into a fresh
// temporary directory, so nothing a test writes reaches the real user's files.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace qelt::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    QString configHome() const;
    QString cacheHome() const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

} // namespace qelt::test
