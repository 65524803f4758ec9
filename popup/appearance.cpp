// SPDX-License-Identifier: MIT
#include "appearance.h"


#include <QApplication>
#include <QHash>
#include <QImage>
#include <QIcon>
#include <QLinearGradient>
#include <QPixmap>
#include <QPixmapCache>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace popup {

namespace {

// Takes a packed 0xRRGGBB value and gives an opaque colour; bits above the low 24 are masked off.
// 0x0033CC becomes red 0, green 51, blue 204.
QColor rgb(int v) { return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// Link colour on light bodies, and its light twin for dark custom bodies.
constexpr int kLinkDark = 0x0033CC;
constexpr int kLinkLight = 0x9FD0FF;

const std::array<Scheme, 8>& schemes() {
    // schemeFor() indexes this table by the ColorScheme value, so a row's position is its meaning
    // and the rows must stay in enum order.
    static const std::array<Scheme, 8> t = {{
        {"Blue", rgb(0xE6F0FF), rgb(0xAECBF4), rgb(0x5E8DDB), rgb(0x21479C), rgb(0xFFFFFF),
         rgb(0x0B1F44), rgb(kLinkDark)},
        {"Sand", rgb(0xFCF6E6), rgb(0xE6D3A3), rgb(0xC9A862), rgb(0x82612A), rgb(0xFFFFFF),
         rgb(0x3A2A08), rgb(kLinkDark)},
        {"Grey", rgb(0xF6F6F6), rgb(0xCDCDD2), rgb(0x9A9AA3), rgb(0x55555F), rgb(0xFFFFFF),
         rgb(0x1C1C1C), rgb(kLinkDark)},
        {"Red", rgb(0xFFEDED), rgb(0xF3B8B8), rgb(0xD9534F), rgb(0x9B1D19), rgb(0xFFFFFF),
         rgb(0x480707), rgb(kLinkDark)},
        {"Green", rgb(0xEFF9EB), rgb(0xBCE3AF), rgb(0x5DAA48), rgb(0x2C6A1F), rgb(0xFFFFFF),
         rgb(0x113A0B), rgb(kLinkDark)},
        {"Purple", rgb(0xF5EFFC), rgb(0xD3C0EE), rgb(0x8E6CC8), rgb(0x55308F), rgb(0xFFFFFF),
         rgb(0x2A1050), rgb(kLinkDark)},
        {"Yellow", rgb(0xFFFCE3), rgb(0xF6E48C), rgb(0xF0CF45), rgb(0xB8930C), rgb(0x3B2C00),
         rgb(0x3A3000), rgb(kLinkDark)},
        {"Rust", rgb(0xFCEEE5), rgb(0xEBBB9F), rgb(0xC2653B), rgb(0x7C3114), rgb(0xFFFFFF),
         rgb(0x40160A), rgb(kLinkDark)},
    }};
    return t;
}

// Relative luminance as WCAG defines it: 0 for black, 1 for white, with green weighing most.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        // Undoes the sRGB curve, since the weights below apply to linear light: 128 gives 0.502
        // after the division and about 0.216 here.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The candidate that reads best on both ends of the body gradient.
QColor bestOn(const QColor& a, const QColor& b, std::initializer_list<QColor> candidates) {
    QColor best;
    // Below any real ratio, so the first candidate is always taken; on a tie the earlier one
    // stays. An empty list returns an invalid colour.
    double bestScore = -1;
    for (const QColor& c : candidates) {
        // The worse end decides. On a body running from white to black, white scores 1 and
        // 0x111111 about 1.11, so 0x111111 wins.
        const double score = std::min(contrastRatio(c, a), contrastRatio(c, b));
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

constexpr std::array<StyleMetrics, 3> kStyles = {{
    {"Office 2003", 15, 13, 0, 1, false, 8, StyleMetrics::GripperOnBar},
    {"Windows Messenger", 22, 17, 8, 4, true, 10,
     StyleMetrics::GlossyBar | StyleMetrics::InnerPanel | StyleMetrics::RoundBars},
    // The card's distances come from its theme (card_layout.h); these are its buttons'.
    {"Card", 0, 18, 0, 0, false, 0, StyleMetrics::Flat | StyleMetrics::RoundBars},
}};

// Draws in a unit square stretched onto the target, so all coordinates here are fractions of its
// width and height.
void drawBell(QPainter& p, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width(), r.height());
    // Pen widths are scaled too, so one pixel is 1/width: at 48 wide the outline is 1.5 pixels.
    // Below 12 the divisor stays at 12 and lines thin with the picture; at 8 wide the outline is 1
    // pixel.
    const qreal line = 1.0 / std::max<qreal>(12.0, r.width());
    QPainterPath body;
    body.moveTo(0.5, 0.14);
    body.cubicTo(0.29, 0.14, 0.23, 0.31, 0.23, 0.47);
    body.cubicTo(0.23, 0.62, 0.17, 0.70, 0.08, 0.77);
    body.lineTo(0.92, 0.77);
    body.cubicTo(0.83, 0.70, 0.77, 0.62, 0.77, 0.47);
    body.cubicTo(0.77, 0.31, 0.71, 0.14, 0.5, 0.14);
    QLinearGradient gold(0, 0, 1, 0);
    gold.setColorAt(0.0, rgb(0xFFE98A));
    gold.setColorAt(0.45, rgb(0xF4BC18));
    gold.setColorAt(1.0, rgb(0xA87400));
    const QPen outline(rgb(0x6B4A00), 1.5 * line);
    p.setPen(outline);
    p.setBrush(gold);
    // Back to front: the body hides the knob's lower part, and the rim hides the clapper's top and
    // the body's bottom edge.
    p.drawEllipse(QPointF(0.5, 0.87), 0.085, 0.085); // clapper
    p.drawEllipse(QPointF(0.5, 0.11), 0.055, 0.055); // knob
    p.drawPath(body);
    p.drawRoundedRect(QRectF(0.06, 0.74, 0.88, 0.08), 0.04, 0.04); // rim
    // A soft highlight down the left flank.
    QPainterPath shine;
    shine.moveTo(0.36, 0.24);
    shine.cubicTo(0.31, 0.34, 0.31, 0.52, 0.28, 0.66);
    p.setPen(QPen(QColor(255, 255, 255, 170), 4 * line, Qt::SolidLine, Qt::RoundCap));
    // Without this the open curve would be filled as if closed.
    p.setBrush(Qt::NoBrush);
    p.drawPath(shine);
    p.restore();
}

// Uses the same unit square and pen scaling as drawBell().
void drawEnvelope(QPainter& p, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width(), r.height());
    const qreal line = 1.0 / std::max<qreal>(12.0, r.width());
    const QRectF paper(0.05, 0.2, 0.9, 0.62);
    QLinearGradient fill(0, paper.top(), 0, paper.bottom());
    fill.setColorAt(0, rgb(0xFFFFFF));
    fill.setColorAt(1, rgb(0xD9E1EB));
    p.setPen(QPen(rgb(0x3F5069), 1.5 * line));
    p.setBrush(fill);
    p.drawRoundedRect(paper, 0.05, 0.05);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(0x8796AA), 1.2 * line));
    // The folds stop at y 0.52, just under the flap's edge, which passes x 0.4 and 0.6 at about
    // 0.50.
    p.drawLine(QPointF(paper.left(), paper.bottom()), QPointF(0.4, 0.52));
    p.drawLine(QPointF(paper.right(), paper.bottom()), QPointF(0.6, 0.52));
    QPainterPath flap;
    flap.moveTo(paper.left() + 0.01, paper.top() + 0.01);
    flap.lineTo(0.5, 0.58);
    flap.lineTo(paper.right() - 0.01, paper.top() + 0.01);
    p.setPen(QPen(rgb(0x3F5069), 1.5 * line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient flapFill(0, paper.top(), 0, 0.58);
    flapFill.setColorAt(0, rgb(0xF4F7FB));
    flapFill.setColorAt(1, rgb(0xC9D4E2));
    p.setBrush(flapFill);
    // The path is left open: the brush fills it as a closed triangle, but the pen draws just the
    // two slanting sides.
    p.drawPath(flap);
    p.restore();
}

// The size of the icon's image nearest to `pixels` a side, so a small picture stays sharp
// instead of being scaled from a large one; for a scalable icon, the size it gives for
// `pixels` a side.
QSize nearestSize(const QIcon& icon, int pixels) {
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        return icon.actualSize(QSize(pixels, pixels));
    // A larger image wins over an equally distant smaller one: shrinking looks better.
    const auto score = [pixels](QSize s) {
        const int side = std::max(s.width(), s.height());
        return std::abs(side - pixels) * 2 + (side < pixels ? 1 : 0);
    };
    return *std::min_element(sizes.begin(), sizes.end(),
                             [&](QSize a, QSize b) { return score(a) < score(b); });
}

// Draws the icon's best image for the painter's pixel ratio at its proportions inside `box`,
// scaled once to the pixels it covers: the painter's own scaling would blur it or, shrinking
// a large image, drop most of its pixels.
void paintIcon(QPainter& p, const QRectF& box, const QIcon& icon) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int side = int(std::lround(std::max(box.width(), box.height()) * dpr));
    const QSize best = nearestSize(icon, side);
    const QRectF drawn = fitPicture(best, box, dpr);
    if (drawn.isEmpty())
        return;
    const QSize pixels(int(std::lround(drawn.width() * dpr)), int(std::lround(drawn.height() * dpr)));
    // A popup repaints its picture on every show and expose; the scaled copy is kept.
    const QString key = QStringLiteral("quorvel-picture-%1-%2x%3-%4x%5")
                            .arg(icon.cacheKey())
                            .arg(best.width())
                            .arg(best.height())
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        image = icon.pixmap(best, 1.0);
        if (image.isNull())
            return;
        if (image.size() != pixels)
            image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(key, image);
    }
    image.setDevicePixelRatio(dpr);
    p.drawPixmap(drawn.topLeft(), image);
}

using Artwork = void (*)(QPainter&, const QRectF&);

// Artwork wins over the standard icon when both are set. None and Custom have neither in use, as
// paintPicture() handles them before it reads `standard`.
struct PictureEntry {
    const char* name;
    QStyle::StandardPixmap standard; // used when no artwork is given
    Artwork artwork;
};

// Indexed by the PopupPicture value, so rows must keep the enum's order; kPictureCount relies on
// Custom being the last.
constexpr std::array<PictureEntry, kPictureCount> kPictures = {{
    {"None", QStyle::SP_CustomBase, nullptr},
    {"Critical", QStyle::SP_MessageBoxCritical, nullptr},
    {"Information", QStyle::SP_MessageBoxInformation, nullptr},
    {"Exclamation", QStyle::SP_MessageBoxWarning, nullptr},
    {"Bell", QStyle::SP_CustomBase, &drawBell},
    {"Help", QStyle::SP_MessageBoxQuestion, nullptr},
    {"Envelope", QStyle::SP_CustomBase, &drawEnvelope},
    {"Custom", QStyle::SP_CustomBase, nullptr},
}};

} // namespace

std::span<const Scheme> builtInSchemes() { return schemes(); }

Scheme schemeFor(const PopupOptions& o) {
    // A negative value turns into a huge index, so the one comparison below catches both ends;
    // anything out of range gets the custom colours.
    const auto index = size_t(o.colorScheme);
    if (o.colorScheme != ColorScheme::Custom && index < schemes().size())
        return schemes()[index];
    const PopupColors& k = o.customColors;
    Scheme c{"Custom", k.bodyStart, k.bodyEnd, k.barStart, k.barEnd, k.buttons, {}, {}};
    // Text and link start out invalid and are picked here, because custom options supply only
    // body, bar and button colours.
    c.text = bestOn(c.bodyStart, c.bodyEnd, {rgb(0x111111), rgb(0xFFFFFF)});
    c.link = bestOn(c.bodyStart, c.bodyEnd, {rgb(kLinkDark), rgb(kLinkLight)});
    return c;
}

double contrastRatio(const QColor& a, const QColor& b) {
    // The arguments may come in either order. The 0.05 terms keep black from dividing by zero:
    // black and white give 1.05 / 0.05 = 21.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const StyleMetrics& styleMetrics(PopupStyle style) {
    const auto i = size_t(style);
    return kStyles[i < kStyles.size() ? i : 0];
}

const char* pictureName(PopupPicture picture) {
    const int i = int(picture);
    return i >= 0 && i < kPictureCount ? kPictures[size_t(i)].name : "None";
}

QRectF fitPicture(QSize picture, const QRectF& box, qreal dpr) {
    if (picture.isEmpty() || box.isEmpty() || dpr <= 0)
        return {};
    // In device pixels, so the edges fall on whole pixels and the image is not blurred.
    const QSizeF area = box.size() * dpr;
    const qreal scale = std::min({area.width() / picture.width(), area.height() / picture.height(), dpr});
    const QSizeF size(std::max(1.0, std::round(picture.width() * scale)),
                      std::max(1.0, std::round(picture.height() * scale)));
    const QPointF origin = box.topLeft() * dpr;
    const QPointF at(std::round(origin.x() + (area.width() - size.width()) / 2),
                     std::round(origin.y() + (area.height() - size.height()) / 2));
    return QRectF(at / dpr, size / dpr);
}

PopupTheme cardTheme(const PopupOptions& o, const PopupMessage& message) {
    const auto level = size_t(std::clamp(int(message.urgency), 0, int(o.urgencyThemes.size()) - 1));
    return themeInForce(o.theme, o.urgencyThemes[level], message.theme, message.urgency,
                        QGuiApplication::palette(), QApplication::font());
}

bool hasPicture(const PopupOptions& o) {
    const int i = int(o.picture);
    // Applies the same range limits as paintPicture(), and a custom picture counts only if its
    // icon is set.
    return i > int(PopupPicture::None) && i < kPictureCount &&
           (o.picture != PopupPicture::Custom || !o.customPicture.isNull());
}

void paintPicture(QPainter& p, const QRectF& target, PopupPicture picture, const QIcon& custom) {
    const int index = int(picture);
    if (index <= int(PopupPicture::None) || index >= kPictureCount)
        return;
    const PictureEntry& e = kPictures[size_t(index)];
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (e.artwork) {
        e.artwork(p, target);
    } else if (picture == PopupPicture::Custom) {
        if (!custom.isNull()) {
            paintIcon(p, target, custom);
        }
    } else {
        // One icon per picture and style: each new icon would fill the pixmap cache with
        // another copy of the same image, popup after popup.
        static QPointer<QStyle> cachedFor;
        static QHash<int, QIcon> icons;
        QStyle* style = QApplication::style();
        if (cachedFor != style) {
            icons.clear();
            cachedFor = style;
        }
        auto it = icons.find(int(e.standard));
        if (it == icons.end())
            it = icons.insert(int(e.standard), style->standardIcon(e.standard));
        paintIcon(p, target, *it);
    }
    p.restore();
}

namespace {
// The flat signs' colours where the accent is not theirs.
constexpr QRgb kSignCritical = 0xE5484D;
constexpr QRgb kSignWarning = 0xF5A524;
constexpr qreal kSignMark = 0.62; // the mark's height, of the sign's
} // namespace

namespace {
// The sign in a box of `side` at the origin: the mark cut out of its disc or triangle.
QPainterPath signOutline(PopupPicture picture, qreal side, const QFont& font, const QString& mark) {
    const QRectF box(0, 0, side, side);
    QPainterPath shape;
    if (picture == PopupPicture::Exclamation) {
        shape.moveTo(box.center().x(), box.top() + side * 0.06);
        shape.lineTo(box.right() - side * 0.02, box.bottom() - side * 0.08);
        shape.lineTo(box.left() + side * 0.02, box.bottom() - side * 0.08);
        shape.closeSubpath();
    } else {
        shape.addEllipse(box);
    }
    QPainterPath glyph;
    glyph.addText(0, 0, font, mark);
    const QRectF g = glyph.boundingRect();
    const QPointF centre = picture == PopupPicture::Exclamation
                               ? QPointF(box.center().x(), box.top() + side * 0.6)
                               : box.center();
    glyph.translate(centre - g.center());
    return shape.subtracted(glyph);
}
} // namespace

namespace {
// Where a square of `side` at `topLeft` lands on the device's whole pixels, one for one; its
// place in the painter's coordinates then. Nothing for a scaled or rotated painter.
std::optional<QPoint> onWholePixels(const QPainter& p, QPointF topLeft, qreal side) {
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || side < 1 || side != std::floor(side))
        return std::nullopt;
    const QPointF device = t.map(topLeft);
    if (device.x() != std::floor(device.x()) || device.y() != std::floor(device.y()) ||
        topLeft.x() != std::floor(topLeft.x()) || topLeft.y() != std::floor(topLeft.y()))
        return std::nullopt;
    return topLeft.toPoint();
}
} // namespace

bool paintFlatSign(QPainter& p, const QRectF& target, PopupPicture picture, const QColor& accent) {
    QString mark;
    QColor fill = accent;
    switch (picture) {
    case PopupPicture::Information:
        mark = QStringLiteral("i");
        break;
    case PopupPicture::Help:
        mark = QStringLiteral("?");
        break;
    case PopupPicture::Exclamation:
        mark = QStringLiteral("!");
        fill = QColor(kSignWarning);
        break;
    case PopupPicture::Critical:
        mark = QStringLiteral("!");
        fill = QColor(kSignCritical);
        break;
    default:
        return false;
    }
    const qreal side = std::min(target.width(), target.height());
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, int(side * kSignMark * (picture == PopupPicture::Exclamation ? 0.8 : 1.0))));
    // Every card paints the same few signs: loading and hinting the mark's outline and cutting
    // it out of the disc was most of a card's paint.
    static QHash<QString, QPainterPath> outlines;
    const QString key = QStringLiteral("%1|%2|%3").arg(int(picture)).arg(side).arg(font.key());
    auto it = outlines.constFind(key);
    if (it == outlines.constEnd()) {
        if (outlines.size() >= 32)
            outlines.clear();
        it = outlines.insert(key, signOutline(picture, side, font, mark));
    }
    const QPointF topLeft = target.center() - QPointF(side, side) / 2;
    if (const std::optional<QPoint> at = onWholePixels(p, topLeft, side)) {
        // Where the sign falls on whole pixels, it is drawn once and copied after: filling
        // the outline antialiased was, after the card's body, most of a card's paint.
        static QHash<QString, QImage> pixels;
        const QString imageKey = key + QStringLiteral("|%1").arg(fill.rgba(), 0, 16);
        auto image = pixels.constFind(imageKey);
        if (image == pixels.constEnd()) {
            if (pixels.size() >= 32)
                pixels.clear();
            const int n = int(side);
            QImage sign(n, n, QImage::Format_ARGB32_Premultiplied);
            sign.fill(Qt::transparent);
            QPainter q(&sign);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setBrush(fill);
            q.drawPath(*it);
            q.end();
            image = pixels.insert(imageKey, sign);
        }
        p.drawImage(*at, *image);
        return true;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.translate(topLeft);
    p.drawPath(*it);
    p.restore();
    return true;
}

} // namespace popup
