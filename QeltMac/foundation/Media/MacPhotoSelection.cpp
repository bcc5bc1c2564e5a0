/*
 * Checks a picked file's kind and size before asking for the temporary folder, then copies it
 * under a fresh UUID, so two picks of one file get separate copies.
 */
#include "Media/MacPhotoSelection.h"

#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace qelt {

std::optional<MacPhotoSelection> MacPhotoSelection::importFile(const QUrl& picked)
{
    if (!picked.isLocalFile())
        return std::nullopt;
    const QFileInfo source(picked.toLocalFile());
    if (!source.isFile() || source.size() < 1 || source.size() > maxBytes)
        return std::nullopt;
    const QString folder = tempMediaDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    const QString suffix = source.suffix();
    // The suffix is what follows the last dot: "a.tar.gz" keeps "gz", and a name without one gets
    // no dot.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    const QString target = folder + u'/' + name;
    // A failed copy removes what it wrote.
    if (!copyPrivateFile(source.filePath(), target))
        return std::nullopt;
    return MacPhotoSelection{QUrl::fromLocalFile(target)};
}

} // namespace qelt
