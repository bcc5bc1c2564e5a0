/*
 * Makes small files for the flows to use: a PNG drawn with Qt and a one-page PDF put together by
 * hand. Both writers throw when the file cannot be written.
 */
#include "Samples.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qelt::e2e {

void writePhoto(const std::string& path, const std::string& colour)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(QString::fromStdString(colour)));
    QPainter painter(&picture);
    painter.fillRect(0, 100, 320, 40, Qt::white);
    // The painter has to let go of the picture before it is saved.
    painter.end();
    if (!picture.save(QString::fromStdString(path), "PNG"))
        throw std::runtime_error("cannot write the photo " + path);
}

void writePDF(const std::string& path, const std::string& text)
{
    // The text goes unescaped into a PDF string in parentheses, so it should hold no backslash or
    // unpaired parenthesis.
    const std::string stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    // The order is fixed: an object's number is its index plus 1, and references such as "3 0 R"
    // count on it.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte where each object begins, so it is noted before
        // the object is written.
        offsets.push_back(static_cast<std::size_t>(pdf.tellp()));
        pdf << i + 1 << " 0 obj\n" << objects[i] << "\nendobj\n";
    }
    const std::size_t table = static_cast<std::size_t>(pdf.tellp());
    // Entry 0 heads the list of free objects, so five objects make a table of 6.
    pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // The format demands entries of exactly 20 bytes, hence the padding zeros and the space
        // before the line break.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << table << "\n%%EOF\n";
    std::ofstream out(path, std::ios::binary);
    out << pdf.str();
    if (!out)
        throw std::runtime_error("cannot write the document " + path);
}

} // namespace qelt::e2e
