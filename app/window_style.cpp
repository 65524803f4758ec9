// SPDX-License-Identifier: MIT
#include "window_style.h"

#include "layout.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QProxyStyle>
#include <QStyleFactory>

#include <cmath>

namespace {

QFont dialogFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(8);
    return f;
}

// Fusion with the compact check marks of a classic dialog, so captions fit their boxes, and
// drop-down lists that open below (or above) themselves.
class DemoStyle : public QProxyStyle {
public:
    DemoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        switch (m) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return 3;
        default: return QProxyStyle::pixelMetric(m, o, w);
        }
    }
    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
        // Fusion opens a pick-only list as a column over its current entry, as tall as the
        // screen allows; an ordinary drop-down below the list keeps to its visible rows.
        if (h == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(h, o, w, r);
    }
};

} // namespace

void setupApplication() {
    QApplication::setStyle(new DemoStyle);
    QApplication::setFont(dialogFont());
    QApplication::setApplicationName(QString::fromUtf8(kWindowCaption));
    // Ties the window to its installed menu entry and icon (the Wayland app id).
    QApplication::setDesktopFileName(QStringLiteral("com.quorvel.PopupDemo"));
}

QFont helpFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(9.75);
    return f;
}

QSize captionExtent(const QFont& font, const QString& caption) {
    const QFontMetricsF fm(font);
    return {int(std::ceil(fm.horizontalAdvance(caption))), int(std::ceil(fm.height()))};
}
