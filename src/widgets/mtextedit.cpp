/*
 * Takes over image data arriving by paste or drop, asks for a width, scales the picture and
 * inserts it as a data URI at the text cursor. Mime data reaches insertFromMimeData, which either
 * hands the decoded image to embedImage or leaves the work to QTextEdit. embedImage can also be
 * called directly, with the format of the caller's choice.
 */
#include "mtextedit.h"

#include "askuser.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <QtGui/QTextCursor>
#include <QtGui/QTextImageFormat>

#include <climits>

MTextEdit::MTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
}

QMimeData *MTextEdit::createMimeDataFromSelection() const
{
    return QTextEdit::createMimeDataFromSelection();
}

bool MTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void MTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Both tests must pass: the data offers an image, and one of its formats is on this list.
    // Otherwise QTextEdit handles it as usual.
    static const QStringList accepted{"image/bmp", "image/jpeg", "image/jpg",  "image/gif", "image/png", "image/pbm",
                                      "image/pgm", "image/ppm",  "image/tiff", "image/xbm", "image/xpm"};
    if (source->hasImage()) {
        for (const QString &format : source->formats()) {
            if (accepted.contains(format)) {
                embedImage(qvariant_cast<QImage>(source->imageData()), QStringLiteral("JPG"));
                return;
            }
        }
    }
    QTextEdit::insertFromMimeData(source);
}

QString MTextEdit::wrappedBase64(const QByteArray &data)
{
    const QString base64 = QString::fromLatin1(data.toBase64());
    QString wrapped;
    // Room for the text plus its line breaks: 161 characters get breaks after indexes 0, 80 and
    // 160, and 161 + 2 + 2 covers them.
    wrapped.reserve(base64.size() + base64.size() / 80 + 2);
    for (int i = 0; i < base64.size(); ++i) {
        wrapped += base64.at(i);
        if (i % 80 == 0) {
            wrapped += QLatin1Char('\n');
        }
    }
    return wrapped;
}

void MTextEdit::embedImage(const QImage &image, const QString &formatName)
{
    // Starts as false, so a prompt that never sets it inserts nothing.
    bool ok = false;
    const int width = AskUser::current()->inputInt(this, tr("Insert Image"),
                                                   tr("Enter image width to use (source width: %1)").arg(image.width()),
                                                   400, 5, 1920, 20, &ok);
    // Without pixels there is no height to keep and nothing to show.
    if (!ok || image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return;
    }
    // Keeps the proportions: 1600 x 900 at width 400 gives 400 * 900 / 1600 = 225. The 64-bit
    // product cannot overflow for large pictures.
    const int height = int(qint64(width) * image.height() / image.width());
    // A very flat picture can divide down to 0, as 4000 x 5 at width 400 does; one row is kept so
    // that the scaled image is not empty.
    const QImage scaled = image.scaled(width, qMax(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, formatName.toLatin1().constData());
    buffer.close();

    QTextImageFormat format;
    format.setWidth(scaled.width());
    format.setHeight(scaled.height());
    // The random number makes it very unlikely that two inserted images share a name prefix.
    format.setName(QStringLiteral("data:image/%1;base64,%2")
                       .arg(QStringLiteral("%1.%2").arg(QRandomGenerator::global()->bounded(INT_MAX)).arg(formatName),
                            wrappedBase64(bytes)));
    textCursor().insertImage(format);
}
