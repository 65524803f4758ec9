// SPDX-License-Identifier: MIT
#include "popup_settings.h"

#include "units.h"

#include <QPixmap>


namespace popup {

namespace {

// The switches both sides hold under the same name.
struct Flag {
    // A pair of member pointers names one switch in each struct, so a single loop can copy in
    // either direction.
    bool PopupOptions::*option;
    bool PopupSettings::*setting;
};
// Both conversions walk this table. A switch missing from it would keep its default in the result,
// whichever way the values go.
constexpr Flag kFlags[] = {
    {&PopupOptions::styleFlag, &PopupSettings::styleFlag},
    {&PopupOptions::autoSize, &PopupSettings::autoSize},
    {&PopupOptions::processMouseOverEvents, &PopupSettings::processMouseOverEvents},
    {&PopupOptions::allowDrag, &PopupSettings::allowDrag},
    {&PopupOptions::rememberDragLocation, &PopupSettings::rememberDragLocation},
    {&PopupOptions::highlightActiveText, &PopupSettings::highlightActiveText},
    {&PopupOptions::lockOnClick, &PopupSettings::lockOnClick},
    {&PopupOptions::showCloseButton, &PopupSettings::showCloseButton},
    {&PopupOptions::showLockButton, &PopupSettings::showLockButton},
    {&PopupOptions::showArrowButton, &PopupSettings::showArrowButton},
};

} // namespace

// Null stands for "no picture" and comes back from iconFrom as a null icon.
PictureRef pictureFrom(const QIcon& icon) {
    if (icon.isNull())
        return nullptr;
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) // scalable: draw it at the sizes a popup uses
        sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64)};
    QList<QImage> images;
    // The ratio 1.0 makes the size count in real pixels: a 32 x 32 request gives no more than 32 x
    // 32, even on a high-density screen.
    for (const QSize& size : sizes)
        images.append(icon.pixmap(size, 1.0).toImage());
    // The picture is const and shared, so holders of the reference can keep the same object
    // without copying its images.
    return std::make_shared<const Picture>(std::move(images));
}

QIcon iconFrom(const PictureRef& picture) { return picture ? picture->icon() : QIcon(); }

PopupOptions optionsFrom(const PopupSettings& s) {
    namespace R = settingRanges;
    PopupOptions o;
    // Clamping comes before the cast, so the enum only receives a number within its range; a
    // stored -3 becomes 0. The other enumerated settings below follow the same pattern.
    o.fadeInStyle = FadeInStyle(R::fadeInStyle.clamp(s.fadeInStyle));
    o.fadeInSpeed = R::speed.clamp(s.fadeInSpeed);
    o.fadeOutSpeed = R::speed.clamp(s.fadeOutSpeed);
    o.delay = R::speed.clamp(s.popupDelay);
    o.speedAdjust = R::speedAdjust.clamp(s.speedAdjust);
    o.style = PopupStyle(R::popupStyle.clamp(s.popupStyle));
    o.colorScheme = ColorScheme(R::colorScheme.clamp(s.colorScheme));
    // Filled by position: body start and end, bar start and end, then buttons. Swapping two lines
    // would swap two colours without a compile error.
    o.customColors = {colorFromBgr(quint32(s.mainFormStartColor)),
                      colorFromBgr(quint32(s.mainFormEndColor)),
                      colorFromBgr(quint32(s.grabBarStartColor)),
                      colorFromBgr(quint32(s.grabBarEndColor)),
                      colorFromBgr(quint32(s.grabBarButtonsColor))};
    o.picture = PopupPicture(R::popupPicture.clamp(s.popupPicture));
    // Only an exact SmallPicture selects the small size; any other number, lower ones included,
    // selects the large one.
    o.pictureSize = s.pictureSize == PopupOptions::SmallPicture ? PopupOptions::SmallPicture
                                                                : PopupOptions::LargePicture;
    o.location = PopupLocation(R::popupLocation.clamp(s.popupLocation));
    // The store holds twips and the options hold pixels, so left and top, like width and height
    // below, are converted on the way.
    o.position = QPoint(int(twipsToPixels(s.popupLeft)), int(twipsToPixels(s.popupTop)));
    o.size = QSize(int(twipsToPixels(s.popupWidth)), int(twipsToPixels(s.popupHeight)));
    o.preventOverlay = PreventOverlay(R::preventOverlay.clamp(s.preventOverlay));
    o.textAlignment = textAlignmentFlag(s.textAlignment);
    for (const Flag& f : kFlags)
        o.*f.option = s.*f.setting;
    return o;
}

PopupSettings settingsFrom(const PopupOptions& o) {
    // An enum or number outside its setting's range is clamped.
    namespace R = settingRanges;
    // Starts from the defaults, and customPicture stays null in the result until the caller sets
    // it.
    PopupSettings s;
    s.fadeInStyle = R::fadeInStyle.clamp(qint32(o.fadeInStyle));
    s.fadeInSpeed = R::speed.clamp(o.fadeInSpeed);
    s.fadeOutSpeed = R::speed.clamp(o.fadeOutSpeed);
    s.popupDelay = R::speed.clamp(o.delay);
    s.speedAdjust = R::speedAdjust.clamp(o.speedAdjust);
    s.popupStyle = R::popupStyle.clamp(qint32(o.style));
    s.colorScheme = R::colorScheme.clamp(qint32(o.colorScheme));
    s.popupPicture = R::popupPicture.clamp(qint32(o.picture));
    s.popupLocation = R::popupLocation.clamp(qint32(o.location));
    s.preventOverlay = R::preventOverlay.clamp(qint32(o.preventOverlay));
    // Splits by threshold, unlike optionsFrom: anything up to SmallPicture is small and anything
    // above it is large, so the result is one of the two accepted values.
    s.pictureSize = o.pictureSize <= PopupOptions::SmallPicture ? PopupOptions::SmallPicture
                                                                : PopupOptions::LargePicture;
    // The colours go back to BGR numbers, the layout in which the store keeps them.
    s.mainFormStartColor = qint32(bgrFromColor(o.customColors.bodyStart));
    s.mainFormEndColor = qint32(bgrFromColor(o.customColors.bodyEnd));
    s.grabBarStartColor = qint32(bgrFromColor(o.customColors.barStart));
    s.grabBarEndColor = qint32(bgrFromColor(o.customColors.barEnd));
    s.grabBarButtonsColor = qint32(bgrFromColor(o.customColors.buttons));
    s.popupLeft = pixelsToTwips(o.position.x());
    s.popupTop = pixelsToTwips(o.position.y());
    s.popupWidth = pixelsToTwips(o.size.width());
    s.popupHeight = pixelsToTwips(o.size.height());
    s.textAlignment = textAlignmentValue(o.textAlignment);
    // The same table as in optionsFrom, read in the opposite direction.
    for (const Flag& f : kFlags)
        s.*f.setting = o.*f.option;
    return s;
}

} // namespace popup
