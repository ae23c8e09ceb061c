#pragma once

#include <QtWidgets/QProxyStyle>

// Makes a slider's own handle exactly as large as the second handle.
class SliderProxy : public QProxyStyle
{
    Q_OBJECT

public:
    explicit SliderProxy(QObject *parent = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
