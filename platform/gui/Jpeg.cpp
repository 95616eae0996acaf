#include "platform/gui/Jpeg.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <climits>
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

// Called by libjpeg as it goes; a file with more scans than real encoders
// write is given up as it reaches the first one too many.
void onProgress(j_common_ptr common) {
    if (common->is_decompressor) {
        auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
        if (cinfo->input_scan_number > kJpegMaxScans) {
            auto* err = reinterpret_cast<ErrorManager*>(common->err);
            std::snprintf(err->message, sizeof err->message, "JPEG image has more than %d scans", kJpegMaxScans);
            std::longjmp(err->jump, 1);
        }
    }
}

// Bytes libjpeg takes for the whole image's DCT coefficients when it must
// gather every scan before the first row comes out: each component's blocks,
// its rows and columns rounded up to its sampling factors.
qint64 coefficientBytes(const jpeg_decompress_struct& cinfo) {
    int maxH = 1, maxV = 1;
    for (int i = 0; i < cinfo.num_components; ++i) {
        maxH = std::max(maxH, cinfo.comp_info[i].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[i].v_samp_factor);
    }
    qint64 total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const qint64 h = std::max(c.h_samp_factor, 1), v = std::max(c.v_samp_factor, 1);
        const qint64 columns = (qint64(cinfo.image_width) * h + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
        const qint64 rows = (qint64(cinfo.image_height) * v + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
        total += ((columns + h - 1) / h * h) * ((rows + v - 1) / v * v) * qint64(sizeof(JBLOCK));
    }
    return total;
}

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
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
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
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    // Rows come out as QImage's RGB32 holds them, so no converted copy of a
    // large image is ever made.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.out_color_space = JCS_EXT_BGRX;
#else
    cinfo.out_color_space = JCS_EXT_XRGB;
#endif
    // The claimed size decides before anything is allocated for it.
    unsigned denom = 1;
    const qint64 width = cinfo.image_width, height = cinfo.image_height;
    while (denom <= 8 && ((width + denom - 1) / denom) * ((height + denom - 1) / denom) > maxPixels)
        denom *= 2;
    const qint64 coefficientCap = std::max<qint64>(maxPixels, 0) * kJpegCoefficientBytesPerPixel;
    const bool gathered = jpeg_has_multiple_scans(&cinfo);
    if (denom > 8 || (gathered && coefficientBytes(cinfo) > coefficientCap)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        if (error)
            *error = QStringLiteral("%1JPEG image too large (%2 x %3)")
                         .arg(cinfo.progressive_mode ? QStringLiteral("progressive ") : QString())
                         .arg(width)
                         .arg(height);
        return {};
    }
    // libjpeg's own limit as well: an image needing more than checked above
    // fails inside libjpeg (it has no backing store to spill to) instead of
    // taking the memory.
    cinfo.mem->max_memory_to_use = long(std::min<qint64>(coefficientCap + kJpegMemoryMargin, LONG_MAX));
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    jpeg_start_decompress(&cinfo);
    *image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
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
    QImage out = std::move(*image);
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

QImage readImage(const QString& path, QString* error, qint64 maxPixels) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    // A JPEG starts with its SOI marker and the next marker's FF.
    if (f.peek(3) == QByteArray("\xFF\xD8\xFF", 3))
        return decodeJpeg(f.readAll(), error, maxPixels);
    QImageReader reader(&f);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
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
