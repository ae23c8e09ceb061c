/*
 * Gives a window mode its fonts, style, palette and style sheet through application-wide Qt
 * settings. The fonts come from embedded resources, the colours mostly from the theme by name.
 * applyAppStyle sets both palette and style sheet in either branch, so a second call with the
 * other mode leaves nothing of the first behind.
 */
#include "windowstyle.h"

#include "apptheme.h"
#include "style_tweaks.h"
#include "themecolors.h"

#include <QtCore/QResource>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

namespace {

const char kDarkStyleSheet[] = "QTabBar::tab:selected, QTabBar::tab:hover {"
                               "    background: #3d3d3d;"
                               "    color: #eeeeee;"
                               "}"
                               "QTabBar::tab:!selected {"
                               "    background: #272727;"
                               "    color: #a5a5a5;"
                               "}";

QColor themeColor(const char *name)
{
    return ThemeColors::getAppQColor(QString::fromLatin1(name));
}

// Later calls override earlier ones for the same role, so a Disabled brush has to follow the All
// brush of its role; the other way round, disabled text would look enabled.
QPalette darkPalette()
{
    QPalette p;
    p.setBrush(QPalette::All, QPalette::Window, themeColor("darkBackground"));
    p.setBrush(QPalette::All, QPalette::WindowText, themeColor("lightText"));
    p.setBrush(QPalette::Disabled, QPalette::WindowText, themeColor("disabledText"));
    p.setBrush(QPalette::All, QPalette::Base, themeColor("normalBackground"));
    p.setBrush(QPalette::All, QPalette::AlternateBase, themeColor("lightBackground"));
    p.setBrush(QPalette::All, QPalette::ToolTipBase, themeColor("lightestBackground"));
    p.setBrush(QPalette::All, QPalette::ToolTipText, themeColor("lightText"));
    p.setBrush(QPalette::All, QPalette::Text, themeColor("lightText"));
    p.setBrush(QPalette::Disabled, QPalette::Text, themeColor("disabledText"));
    p.setBrush(QPalette::All, QPalette::Dark, QColor(0x23, 0x23, 0x23));
    p.setBrush(QPalette::All, QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    p.setBrush(QPalette::All, QPalette::Button, themeColor("normalBackground"));
    p.setBrush(QPalette::All, QPalette::ButtonText, themeColor("lightText"));
    p.setBrush(QPalette::Disabled, QPalette::ButtonText, themeColor("disabledText"));
    // Highlight is set for the three groups one by one, with no All call that could overwrite
    // them.
    p.setBrush(QPalette::Disabled, QPalette::Highlight, themeColor("lightestBackground"));
    p.setBrush(QPalette::All, QPalette::HighlightedText, themeColor("white"));
    p.setBrush(QPalette::Inactive, QPalette::Highlight, themeColor("midAccent"));
    p.setBrush(QPalette::Active, QPalette::Highlight, themeColor("darkAccent"));
    p.setBrush(QPalette::Disabled, QPalette::HighlightedText, themeColor("disabledText"));
    p.setBrush(QPalette::All, QPalette::Link, QColor(0x96, 0x96, 0xff));
    p.setBrush(QPalette::All, QPalette::LinkVisited, QColor(0xdc, 0x96, 0xff));
    return p;
}

}

void loadAppFonts()
{
    for (const QString &file : appFontFiles()) {
        // The faces are stored uncompressed in the program: the database
        // reads them in place instead of a copy on the heap.
        const QResource resource(file);
        // fromRawData makes no copy, so the resource's bytes must outlive the font; a compressed
        // face has no such bytes and is unpacked into an array of its own.
        const QByteArray face = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))
            : resource.uncompressedData();
        QFontDatabase::addApplicationFontFromData(face);
    }
    // Asked for by family name, hence after the faces are registered; Qt substitutes another
    // family when the name is unknown.
    QApplication::setFont(QFont(QStringLiteral("Roboto"), 12));
}

void applyAppStyle(QApplication *app, bool dark)
{
    // The application takes ownership of the style. It is set first because the light branch below
    // asks the current style for its standard palette.
    QApplication::setStyle(new Style_tweaks);
    if (dark) {
        app->setPalette(darkPalette());
        app->setStyleSheet(QString::fromLatin1(kDarkStyleSheet));
    } else {
        QPalette p = QApplication::style()->standardPalette();
        // The two accents are swapped against the dark palette: here the active selection takes
        // midAccent and the inactive one darkAccent.
        p.setBrush(QPalette::Inactive, QPalette::Highlight, themeColor("darkAccent"));
        p.setBrush(QPalette::Active, QPalette::Highlight, themeColor("midAccent"));
        app->setPalette(p);
        app->setStyleSheet(QString());
    }
}
