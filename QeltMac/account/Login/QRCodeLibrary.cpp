/*
 * Loads the qrencode library at run time and turns payloads into black-and-white images with it.
 * open() yields either both function pointers or just an error text, so image() need test only one
 * pointer before casting them back to the types in qrencode.h.
 */
#include "Login/QRCodeLibrary.h"

#include <QtCore/QLibrary>
#include <QtGui/QPainter>

#include <qrencode.h>

#include <mutex>

namespace qelt {

const QRCodeLibrary& QRCodeLibrary::shared()
{
    static QRCodeLibrary library;
    static std::once_flag once;
    std::call_once(once, [] { library = open(QStringLiteral("qrencode"), 4); });
    return library;
}

QRCodeLibrary QRCodeLibrary::open(const QString& name, int version)
{
    QRCodeLibrary library;
    // Kept loaded for the process, as a linked library would be.
    auto* lib = new QLibrary(name, version);
    if (lib->load()) {
        library.m_encode = lib->resolve("QRcode_encodeData");
        library.m_free = lib->resolve("QRcode_free");
    }
    // A failed load leaves both pointers null and ends here too, as does a library lacking one
    // symbol.
    if (!library.m_encode || !library.m_free) {
        library = {};
        library.m_error = QStringLiteral("Не удалось показать QR-код: не найдена библиотека lib") + name
            + QStringLiteral(", переустановите приложение");
        delete lib;
    }
    return library;
}

std::optional<QImage> QRCodeLibrary::image(const QString& payload) const
{
    if (!m_encode)
        return std::nullopt;
    const QByteArray bytes = payload.toUtf8();
    const auto encode = reinterpret_cast<decltype(&QRcode_encodeData)>(m_encode);
    // Version 0 lets the library pick the smallest size that fits; a payload too long gives null.
    QRcode* code = encode(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        return std::nullopt;
    const int modules = code->width;
    // Ten pixels a module, without a quiet zone: 21 modules make 210 by 210.
    QImage image(modules * 10, modules * 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Rows lie end to end, and only a byte's lowest bit means dark.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect(x * 10, y * 10, 10, 10, Qt::black);
    painter.end();
    reinterpret_cast<decltype(&QRcode_free)>(m_free)(code);
    return image;
}

} // namespace qelt
