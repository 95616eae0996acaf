#include "platform/gui/Jpeg.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
// jpeglib.h needs size_t and FILE first
#include <jpeglib.h>

namespace hx {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {} // warnings are not shown

} // namespace

QImage decodeJpeg(const QByteArray& data, QString* error, qint64 maxPixels) {
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty JPEG data");
        return {};
    }
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    // Locals changed after setjmp are undefined after the jump: the image
    // lives behind a pointer that is set before it.
    QImage* volatile image = new QImage();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        if (error)
            *error = QString::fromLocal8Bit(err.message);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // The claimed size decides before anything is allocated for it.
    unsigned denom = 1;
    const qint64 width = cinfo.image_width, height = cinfo.image_height;
    while (denom <= 8 && ((width + denom - 1) / denom) * ((height + denom - 1) / denom) > maxPixels)
        denom *= 2;
    if (denom > 8) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        if (error)
            *error = QStringLiteral("JPEG image too large (%1 x %2)").arg(width).arg(height);
        return {};
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    jpeg_start_decompress(&cinfo);
    *image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        if (error)
            *error = QStringLiteral("JPEG image too large");
        return {};
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    QImage out = image->convertToFormat(QImage::Format_RGB32);
    delete image;
    return out;
}

QImage readJpeg(const QString& path, QString* error, qint64 maxPixels) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return decodeJpeg(f.readAll(), error, maxPixels);
}

QByteArray encodeJpeg(const QImage& source, int quality, QString* error) {
    if (source.isNull()) {
        if (error)
            *error = QStringLiteral("empty image");
        return {};
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    // libjpeg allocates the output buffer; it is freed on every path.
    unsigned char* volatile buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        if (error)
            *error = QString::fromLocal8Bit(err.message);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, const_cast<unsigned char**>(&buffer), &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uchar*>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

bool writeJpeg(const QImage& image, const QString& path, int quality, QString* error) {
    const QByteArray data = encodeJpeg(image, quality, error);
    if (data.isEmpty())
        return false;
    std::string why;
    if (!WriteFileWhole(path.toStdString(), std::string_view(data.constData(), size_t(data.size())), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

} // namespace hx
