#pragma once
// An image source for the call views' tests: it records every address asked for and
// holds the last answer until the test gives it, and is the current source while it lives.

#include "ViewKit/UserAvatar.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace qelt::test {

class RecordingImages final : public KitImageSource {
public:
    RecordingImages() : m_previous(KitImageSource::current()) { KitImageSource::setCurrent(this); }
    ~RecordingImages() override { KitImageSource::setCurrent(m_previous); }

    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        urls << url;
        pending = std::move(deliver);
    }

    std::optional<QString> address(const QString& text) const override
    {
        return addressRule ? addressRule(text) : KitImageSource::address(text);
    }

    QList<QUrl> urls;
    std::function<void(const QImage&)> pending;
    // The application's address rule, when the test gives one.
    std::function<std::optional<QString>(const QString&)> addressRule;

private:
    KitImageSource* m_previous;
};

} // namespace qelt::test
