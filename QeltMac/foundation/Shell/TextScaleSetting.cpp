#include "Shell/TextScaleSetting.h"

#include "Settings/UserDefaults.h"

#include <QtCore/QThread>

namespace qelt {

TextScaleSetting::TextScaleSetting(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scale(TextScale::fromStoredValue(defaults.string(TextScale::storageKey)).value_or(TextScale::defaultValue()))
{
}

void TextScaleSetting::set(double value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const TextScale snapped = TextScale::fromNearest(value);
    if (snapped == m_scale)
        return;
    m_scale = snapped;
    Q_EMIT scaleChanged(m_scale);
    m_defaults.set(TextScale::storageKey, snapped.storedValue());
}

void TextScaleSetting::reload()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto stored = TextScale::fromStoredValue(m_defaults.string(TextScale::storageKey));
    if (!stored || *stored == m_scale)
        return;
    m_scale = *stored;
    Q_EMIT scaleChanged(m_scale);
}

} // namespace qelt
