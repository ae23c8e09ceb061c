#pragma once

#include <QtWidgets/QTextEdit>

// The rich-text editor's text area: dropped, pasted and chosen images are
// scaled to a width the user picks and embedded in the document as base64
// data, so the HTML carries its pictures inside itself.
class MTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit MTextEdit(QWidget *parent = nullptr);

    // Asks for the width and inserts the image at the cursor, written in the
    // image format named (e.g. "PNG", "JPG"). An image without pixels
    // inserts nothing.
    void embedImage(const QImage &image, const QString &formatName);

    // The base64 text of the image data, one character on the first line
    // and 80 on every later one.
    static QString wrappedBase64(const QByteArray &data);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
