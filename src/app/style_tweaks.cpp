/*
 * Wraps Fusion by its style key and swallows the focus-frame primitive before the base style sees
 * it; the rest passes through unchanged.
 */
#include "style_tweaks.h"

Style_tweaks::Style_tweaks()
    : QProxyStyle(QStringLiteral("Fusion"))
{
}

Style_tweaks::~Style_tweaks() = default;

void Style_tweaks::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
