#pragma once

#include <QtWidgets/QProxyStyle>

// Fusion without focus frames: every other primitive is drawn as Fusion draws
// it.
class Style_tweaks : public QProxyStyle
{
    Q_OBJECT

public:
    Style_tweaks();
    ~Style_tweaks() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
