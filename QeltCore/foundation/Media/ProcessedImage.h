#pragma once
// A picture written to a file for sending: where, in which format, its pixel size and
// its length.

#include <QtCore/QUrl>

namespace qelt {

enum class ImageFileFormat { jpeg, png, gif, webp };

struct ProcessedImage {
    QUrl url;
    ImageFileFormat format = ImageFileFormat::jpeg;
    int pixelWidth = 0;
    int pixelHeight = 0;
    qint64 sizeBytes = 0;
    friend bool operator==(const ProcessedImage&, const ProcessedImage&) = default;
};

} // namespace qelt
