/*
 * Fills the colour table of ThemeColors for dark or light mode and lists the font resources to
 * add. applyThemeColors picks one column of the colour table for the whole pass, and appFontFiles
 * only turns paths into strings. Neither loads a font nor touches a window, so both can run before
 * an application object exists.
 */
#include "apptheme.h"

#include "themecolors.h"

#include <QtCore/QStringList>

namespace {

struct ThemeColor
{
    const char *name;
    QRgb dark;
    QRgb light;
};

// Each row is a name, then its dark and its light value as 0xRRGGBB. The name is the key handed to
// ThemeColors, so renaming a row changes which colour is set. A colour that is the same in both
// modes still needs both columns filled.
const ThemeColor kThemeColors[] = {
    {"lightestBackground", 0x505050, 0xc8c8c8},
    {"lightBackground", 0x484848, 0xe1e1e1},
    {"normalBackground", 0x303030, 0xf0f0f0},
    {"darkBackground", 0x272727, 0xffffff},
    {"plotBackground", 0x272727, 0xfafafa},
    {"normalText", 0xb4b4b4, 0x3c143c},
    {"lightText", 0xd7d7d7, 0x212121},
    {"disabledText", 0x7f7f7f, 0x6e6e6e},
    {"lightAccent", 0x00a1dd, 0x0072b2},
    {"tertiary1", 0xe5cf33, 0xe5cf33},
    {"tertiary2", 0x33b4e5, 0x33b4e5},
    {"tertiary3", 0x8833e5, 0x8833e5},
    {"midAccent", 0x006b99, 0x006b99},
    {"darkAccent", 0x004b6b, 0x009bde},
    {"pink", 0xdb628b, 0xdb628b},
    {"red", 0xc83434, 0xc83434},
    {"orange", 0xce7d2c, 0xce7d2c},
    {"yellow", 0xd2d27f, 0xd2d27f},
    {"green", 0x7fc87f, 0x7fc87f},
    {"cyan", 0x4fcbcb, 0x4fcbcb},
    {"blue", 0x4d7fc4, 0x4d7fc4},
    {"magenta", 0x9d7fd2, 0x9d7fd2},
    {"white", 0xffffff, 0xffffff},
    {"black", 0x000000, 0x000000},
    {"brightHighlightActive", 0xe05925, 0xf27648},
    {"brightHighlightInactive", 0xe05925, 0xf27648},
    {"kelbGreenDark", 0x255638, 0x0e873b},
    {"kelbGreenMedium", 0x23683d, 0x18a64d},
    {"kelbBlue", 0x00a0e3, 0x00a0e3},
    {"kelbBlueDark", 0x006a96, 0x006a96},
};

const char *const kFontFiles[] = {
    "://res/fonts/DejaVuSans.ttf",
    "://res/fonts/DejaVuSans-Bold.ttf",
    "://res/fonts/DejaVuSans-BoldOblique.ttf",
    "://res/fonts/DejaVuSans-Oblique.ttf",
    "://res/fonts/DejaVuSansMono.ttf",
    "://res/fonts/DejaVuSansMono-Bold.ttf",
    "://res/fonts/DejaVuSansMono-BoldOblique.ttf",
    "://res/fonts/DejaVuSansMono-Oblique.ttf",
    "://res/fonts/Roboto/Roboto-Regular.ttf",
    "://res/fonts/Roboto/Roboto-Medium.ttf",
    "://res/fonts/Roboto/Roboto-Bold.ttf",
    "://res/fonts/Roboto/Roboto-BoldItalic.ttf",
    "://res/fonts/Roboto/Roboto-Italic.ttf",
    "://res/fonts/Roboto/RobotoMono-VariableFont_wght.ttf",
};

}

void applyThemeColors(bool dark)
{
    ThemeColors::setDarkMode(dark);
    // Qt Quick Controls reads this variable when it loads its configuration, so it has to be set
    // before the first controls are created.
    qputenv("QT_QUICK_CONTROLS_CONF",
            dark ? QByteArrayLiteral(":/qtquickcontrols2_dark.conf") : QByteArrayLiteral(":/qtquickcontrols2.conf"));
    // The alpha byte is added here: normalText in dark mode, 0xb4b4b4, is stored as 0xffb4b4b4.
    for (const ThemeColor &c : kThemeColors) {
        // Opaque, as the table gives no alpha.
        ThemeColors::setAppRgb(QString::fromLatin1(c.name), 0xff000000u | (dark ? c.dark : c.light));
    }
}

QStringList appFontFiles()
{
    QStringList files;
    for (const char *file : kFontFiles) {
        files.append(QString::fromLatin1(file));
    }
    return files;
}
