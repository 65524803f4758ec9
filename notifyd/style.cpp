// SPDX-License-Identifier: MIT
#include "style.h"

#include "icon_theme.h"
#include "named.h"

#include <QDir>
#include <QRegularExpression>

#include <limits>

namespace notifyd {

namespace {

// Turns the text of the settings file into style values and back, and lays one layer of style over
// another. The tables of names below feed small builders, which return a StyleKey whose apply
// parses, checks and stores a value and whose show writes it out again. styleKeys() gathers these
// into one table and styleKey() finds an entry in it by name. Values a layer leaves unset stay
// empty optionals, so over() can fill them from the layer below, with defaultStyle() as the layer
// that sets the basics. The parsers and text writers at the end serve the keys' apply and show.
constexpr Named<popup::PopupLocation> kLocations[] = {
    {"top-left", popup::PopupLocation::TopLeft},
    {"top-middle", popup::PopupLocation::TopMiddle},
    {"top-right", popup::PopupLocation::TopRight},
    {"bottom-left", popup::PopupLocation::BottomLeft},
    {"bottom-middle", popup::PopupLocation::BottomMiddle},
    {"bottom-right", popup::PopupLocation::BottomRight},
    {"left-middle", popup::PopupLocation::LeftMiddle},
    {"right-middle", popup::PopupLocation::RightMiddle},
    {"center", popup::PopupLocation::CenterScreen},
};

constexpr Named<popup::PopupStyle> kStyles[] = {
    {"card", popup::PopupStyle::Card},
    {"office2003", popup::PopupStyle::Office2003},
    {"messenger", popup::PopupStyle::WindowsMessenger},
};

constexpr Named<popup::ColorScheme> kSchemes[] = {
    {"blue", popup::ColorScheme::Blue},     {"sand", popup::ColorScheme::Sand},
    {"grey", popup::ColorScheme::Grey},     {"red", popup::ColorScheme::Red},
    {"green", popup::ColorScheme::Green},   {"purple", popup::ColorScheme::Purple},
    {"yellow", popup::ColorScheme::Yellow}, {"rust", popup::ColorScheme::Rust},
};

// "none" is a value of its own here: it stores Hidden, so a layer can switch off the picture a
// lower layer places. Leaving the key out leaves the field unset instead, and the lower layer's
// place shows through.
constexpr Named<popup::IconPosition> kIconPlaces[] = {
    {"left", popup::IconPosition::Left},
    {"right", popup::IconPosition::Right},
    {"top", popup::IconPosition::Top},
    {"none", popup::IconPosition::Hidden},
};

// The longest time a popup may be asked to stay, as the control takes it: a week.
constexpr qint64 kMaxTimeMs = 7LL * 24 * 60 * 60 * 1000;

// Tests whether the field is set, not whether its value is zero: a fadeSpeed of 0 in the upper
// layer stays 0 over a 10 below. With both unset the field stays unset.
template <typename T> void fillFrom(std::optional<T>& field, const std::optional<T>& below) {
    if (!field)
        field = below;
}

// Builds a key for a field held directly in Style. The lambdas keep a reference to the table,
// which must therefore live as long as the StyleKey does; the constant arrays above do. The member
// pointer is copied, so one body serves different fields of type optional<E>.
template <typename E, std::size_t N>
StyleKey choice(const char* name, const char* help, const Named<E> (&table)[N],
                std::optional<E> Style::*field) {
    return {name, "name", help, [&table, field](Style& s, const QString& v) {
                E value{};
                // A name not in the table returns before the assignment, so a refused value leaves
                // what the style held. The reply is built from the same table and so keeps up with
                // names added to it.
                if (!pick(table, v.trimmed(), value))
                    return QStringLiteral("one of ") + names(table);
                s.*field = value;
                return QString();
            },
            [&table, field](const Style& s) { return s.*field ? nameOf(table, *(s.*field)) : QString(); }};
}

// The same as choice() for a field inside the style's theme. It is separate because a pointer to a
// member of PopupTheme has to be applied to s.theme, not to the Style itself. The table must
// outlive the key here too.
template <typename E, std::size_t N>
StyleKey themeChoice(const char* name, const char* help, const Named<E> (&table)[N],
                     std::optional<E> popup::PopupTheme::*field) {
    return {name, "name", help, [&table, field](Style& s, const QString& v) {
                E value{};
                if (!pick(table, v.trimmed(), value))
                    return QStringLiteral("one of ") + names(table);
                s.theme.*field = value;
                return QString();
            },
            [&table, field](const Style& s) {
                return s.theme.*field ? nameOf(table, *(s.theme.*field)) : QString();
            }};
}

// Reads a whole number within low and high, both included. The entire trimmed text must be the
// number, so "12px" and an empty text give nothing.
std::optional<int> whole(const QString& text, int low, int high) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // The range is checked on the 64-bit value, before it is narrowed: 4294967297 is refused here,
    // where a cast to a 32-bit int first would make it 1.
    if (!ok || v < low || v > high)
        return std::nullopt;
    return int(v);
}

StyleKey pixels(const char* name, const char* help, int low, int high,
                std::optional<int> popup::PopupTheme::*field) {
    // The limits and the member pointer are captured by value, since the parameters are gone by
    // the time the key is used. The same limits appear in the reply, so the two cannot disagree.
    return {name, "px", help, [=](Style& s, const QString& v) {
                const std::optional<int> n = whole(v, low, high);
                if (!n)
                    return QStringLiteral("pixels from %1 to %2").arg(low).arg(high);
                s.theme.*field = *n;
                return QString();
            },
            [field](const Style& s) { return s.theme.*field ? QString::number(*(s.theme.*field)) : QString(); }};
}

StyleKey colour(const char* name, const char* help, std::optional<QColor> popup::PopupTheme::*field) {
    return {name, "#rrggbb[aa]", help, [field](Style& s, const QString& v) {
                const std::optional<QColor> c = parseColor(v);
                if (!c)
                    return QStringLiteral("a colour as #RGB, #RRGGBB or #RRGGBBAA");
                s.theme.*field = *c;
                return QString();
            },
            [field](const Style& s) { return s.theme.*field ? colorText(*(s.theme.*field)) : QString(); }};
}

// Four sides as mako writes them: "all", "vertical,horizontal", "top,horizontal,bottom" or
// "top,right,bottom,left", clockwise from the top.
std::optional<QMargins> sides(const QString& text, int low, int high) {
    // Empty parts are kept, so "4,,4" fails in whole() rather than passing as two values. An empty
    // text still gives one empty part, which fails the same way; past the loop there are one to
    // four numbers.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() > 4)
        return std::nullopt;
    int v[4];
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int> n = whole(parts[i], low, high);
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    // QMargins takes left, top, right, bottom, while the text starts at the top, hence the
    // shuffled indexes. "4,8" becomes QMargins(8, 4, 8, 4), "1,2,3" becomes QMargins(2, 1, 2, 3),
    // and "1,2,3,4" becomes QMargins(4, 1, 2, 3).
    switch (parts.size()) {
    case 1:
        return QMargins(v[0], v[0], v[0], v[0]);
    case 2:
        return QMargins(v[1], v[0], v[1], v[0]);
    case 3:
        return QMargins(v[1], v[0], v[1], v[2]);
    default:
        return QMargins(v[3], v[0], v[1], v[2]);
    }
}

// The shortest of those forms that says `m`.
QString sidesText(const QMargins& m) {
    const auto n = [](int v) { return QString::number(v); };
    // The short forms have one value for left and right together, so they fit only when these are
    // equal. Left 2, top 1, right 2, bottom 3 gives "1,2,3"; with right 5 all four are written, as
    // "1,5,3,2".
    if (m.left() == m.right()) {
        if (m.top() == m.bottom())
            return m.top() == m.left() ? n(m.top()) : n(m.top()) + QLatin1Char(',') + n(m.left());
        return n(m.top()) + QLatin1Char(',') + n(m.left()) + QLatin1Char(',') + n(m.bottom());
    }
    return QStringList{n(m.top()), n(m.right()), n(m.bottom()), n(m.left())}.join(QLatin1Char(','));
}

// sound-name and sound-file: `none` in either mutes.
StyleKey soundKey(const char* name, const char* valueName, const char* help, StyleSound::Kind kind) {
    // Both sound keys write the one field s.sound, so within a layer the key applied last replaces
    // what the other set, a mute included.
    return {name, valueName, help, [kind](Style& s, const QString& v) {
                const QString text = v.trimmed();
                if (text == QLatin1String("none")) {
                    s.sound = StyleSound{StyleSound::Kind::Mute, {}};
                    return QString();
                }
                // A file's path is judged by its form alone; whether the file exists is not looked
                // at here. A line break is refused because show must give the value back as one
                // line of the settings file.
                const bool good = kind == StyleSound::Kind::Name ? isPlainIconName(text)
                                                                 : QDir::isAbsolutePath(text) && !text.contains(QLatin1Char('\n'));
                if (!good)
                    return kind == StyleSound::Kind::Name ? QStringLiteral("a sound's name in the theme, or none")
                                                          : QStringLiteral("an absolute path, or none");
                s.sound = StyleSound{kind, text};
                return QString();
            },
            [kind](const Style& s) {
                if (!s.sound)
                    return QString();
                // A mute does not remember which key set it, so both keys show "none". A sound
                // shows only under the key of its own kind: with a file set, sound-name shows as
                // unset.
                if (s.sound->kind == StyleSound::Kind::Mute)
                    return QStringLiteral("none");
                return s.sound->kind == kind ? s.sound->text : QString();
            }};
}

} // namespace

// The upper layer is copied and just its gaps are filled, so the call goes from top to bottom:
// rule.over(group) lets the rule win. A field added to Style needs a line here, or a lower layer's
// value for it is lost.
Style Style::over(const Style& below) const {
    Style s = *this;
    fillFrom(s.location, below.location);
    fillFrom(s.look, below.look);
    fillFrom(s.colorScheme, below.colorScheme);
    fillFrom(s.fadeSpeed, below.fadeSpeed);
    fillFrom(s.margin, below.margin);
    fillFrom(s.defaultTimeMs, below.defaultTimeMs);
    // The sound is taken as one value, kind and text together: a Mute above counts as set and
    // keeps a lower layer's sound from coming through.
    fillFrom(s.sound, below.sound);
    s.theme = theme.over(below.theme);
    return s;
}

// Built at the first call and constant from then on, so pointers to its entries stay valid until
// the program's static objects are destroyed.
const std::vector<StyleKey>& styleKeys() {
    static const std::vector<StyleKey> table{
        choice("location", "Where popups appear", kLocations, &Style::location),
        choice("style", "How popups look (default card)", kStyles, &Style::look),
        choice("color-scheme", "The colours of the office2003 and messenger styles", kSchemes,
               &Style::colorScheme),
        {"fade-speed", "n", "How fast popups fade in and out: 1 slowest to 10 fastest (0: no fading)",
         [](Style& s, const QString& v) {
             const std::optional<int> n = whole(v, 0, 10);
             if (!n)
                 return QStringLiteral("a whole number from 0 to 10");
             s.fadeSpeed = *n;
             return QString();
         },
         [](const Style& s) { return s.fadeSpeed ? QString::number(*s.fadeSpeed) : QString(); }},
        {"margin", "px", "The distance popups keep from the screen's edges (and panels)",
         [](Style& s, const QString& v) {
             const std::optional<int> n = whole(v, 0, 200);
             if (!n)
                 return QStringLiteral("pixels from 0 to 200");
             s.margin = *n;
             return QString();
         },
         [](const Style& s) { return s.margin ? QString::number(*s.margin) : QString(); }},
        {"default-timeout", "time",
         "How long a popup stays when the client leaves it to us: 500ms, 8s, 2m, 1h or milliseconds "
         "(0: until closed)",
         [](Style& s, const QString& v) {
             const std::optional<qint64> ms = parseDuration(v);
             // A week is 604,800,000 ms, which fits a 32-bit int, so the cast below loses nothing.
             // A higher limit could break that.
             if (!ms || *ms > kMaxTimeMs)
                 return QStringLiteral("a time such as 500ms, 8s, 2m or 1h, at most a week");
             s.defaultTimeMs = int(*ms);
             return QString();
         },
         [](const Style& s) { return s.defaultTimeMs ? durationText(*s.defaultTimeMs) : QString(); }},
        {"font", "font", "The text's font, as \"Sans 11\" or \"DejaVu Sans Bold 10\"",
         [](Style& s, const QString& v) {
             const std::optional<QFont> f = parseFont(v);
             if (!f)
                 return QStringLiteral("a family and a size, as \"Sans 11\"");
             // One value sets two fields: the body takes the font as written and the summary a
             // bold copy. "Sans 11" gives a bold summary over a regular body. Show reads the
             // body's font, since the summary's would add a Bold the user never wrote.
             QFont summary = *f;
             summary.setBold(true);
             s.theme.summaryFont = summary;
             s.theme.bodyFont = *f;
             return QString();
         },
         [](const Style& s) { return s.theme.bodyFont ? fontText(*s.theme.bodyFont) : QString(); }},
        colour("background-color", "The card's background", &popup::PopupTheme::background),
        colour("text-color", "The card's text", &popup::PopupTheme::text),
        colour("border-color", "The card's border", &popup::PopupTheme::border),
        colour("progress-color", "The progress bar, links and the focus ring", &popup::PopupTheme::accent),
        pixels("border-size", "The border's width", 0, 8, &popup::PopupTheme::borderWidth),
        pixels("border-radius", "The corners' radius", 0, 32, &popup::PopupTheme::cornerRadius),
        {"padding", "px[,px...]",
         "Between the border and the content: one value, vertical,horizontal or top,right,bottom,left",
         [](Style& s, const QString& v) {
             const std::optional<QMargins> m = sides(v, 0, 48);
             if (!m)
                 return QStringLiteral("pixels from 0 to 48: one, two, three or four of them, "
                                       "as top,right,bottom,left");
             s.theme.padding = *m;
             return QString();
         },
         [](const Style& s) { return s.theme.padding ? sidesText(*s.theme.padding) : QString(); }},
        pixels("gap", "Between popups", 0, 64, &popup::PopupTheme::spacing),
        pixels("width", "The card's width", popup::PopupTheme::MinWidth, 4096, &popup::PopupTheme::width),
        pixels("height", "The most a card may take; a longer message ends in \"…\"",
               popup::PopupTheme::MinHeight, 4096, &popup::PopupTheme::maxHeight),
        pixels("max-icon-size", "The picture's longest side", popup::PopupTheme::MinIconSize,
               popup::PopupTheme::MaxIconSize, &popup::PopupTheme::iconSize),
        themeChoice("icon-location", "Where the picture stands", kIconPlaces,
                    &popup::PopupTheme::iconPosition),
        soundKey("sound-name", "name",
                 "A sound of the desktop's sound theme to play, such as message-new-instant, when the client "
                 "asks for none; none plays nothing, not even the client's (default: only the client's)",
                 StyleSound::Kind::Name),
        soundKey("sound-file", "path", "The same with a sound file, by absolute path", StyleSound::Kind::File),
    };
    return table;
}

// The name must match exactly, case included. An unknown name gives null, so callers have to test
// the result; a found key belongs to the table and must not be deleted.
const StyleKey* styleKey(const QString& name) {
    for (const StyleKey& k : styleKeys())
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// The fonts and the sound are not set here, so they remain empty after layering unless a layer
// above gives them.
Style defaultStyle(ColorPreference scheme, popup::Urgency urgency) {
    Style s;
    s.location = popup::PopupLocation::BottomRight;
    s.look = popup::PopupStyle::Card;
    s.colorScheme = popup::ColorScheme::Blue;
    // 300 ms in and out: quick, as a notification's fade is on today's desktops, and half
    // the steps a compositor repaints.
    s.fadeSpeed = 10;
    s.margin = 8;
    // 0 keeps a critical popup up until it is closed; low urgency gets 5 seconds and the rest 8.
    s.defaultTimeMs = urgency == popup::Urgency::Critical ? 0
                      : urgency == popup::Urgency::Low    ? 5000
                                                          : 8000;
    popup::PopupTheme& t = s.theme;
    t.borderWidth = 1;
    t.cornerRadius = 10;
    t.padding = QMargins(12, 12, 12, 12);
    t.spacing = 8;
    t.width = 360;
    t.maxHeight = 320;
    t.iconSize = 48;
    t.iconPosition = popup::IconPosition::Left;
    if (scheme == ColorPreference::Dark) {
        t.background = QColor(0x24, 0x27, 0x2E);
        t.text = QColor(0xEC, 0xEF, 0xF4);
        t.border = QColor(0xFF, 0xFF, 0xFF, 28);
        t.accent = QColor(0x78, 0xAE, 0xED);
    } else {
        t.background = QColor(0xF6, 0xF7, 0xF9);
        t.text = QColor(0x1F, 0x23, 0x28);
        t.border = QColor(0x00, 0x00, 0x00, 36);
        t.accent = QColor(0x35, 0x84, 0xE4);
    }
    // Has to follow the colours and the width set above, as it overwrites both. The red is opaque,
    // unlike the faint borders it replaces, whose alpha is 28 or 36 of 255.
    if (urgency == popup::Urgency::Critical) {
        // Red in both, as a desktop's warnings are.
        t.border = scheme == ColorPreference::Dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xE0, 0x1B, 0x24);
        t.borderWidth = 2;
    }
    return s;
}


std::optional<QColor> parseColor(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression form(QStringLiteral("^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    QString hex = m.captured(1);
    // Each digit is doubled, so "f80" becomes "ff8800", that is 255, 136, 0. The code below then
    // has just six or eight digits to deal with.
    if (hex.size() == 3)
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    // Byte i is the pair of digits at 2i. The conversion needs no error check because the pattern
    // has let through hex digits alone.
    const auto byte = [&](int i) { return hex.mid(i * 2, 2).toInt(nullptr, 16); };
    // The alpha comes last, as mako and dunst write it (Qt would read it first).
    return QColor(byte(0), byte(1), byte(2), hex.size() == 8 ? byte(3) : 255);
}

// Picks the largest unit that divides the time with nothing left over, so no precision is lost:
// 7,200,000 gives "2h", 90,000 gives "90s" as it is no whole number of minutes, and 1,500 gives
// "1500ms". Zero is taken first, since it divides evenly by everything and would come out as "0h".
QString durationText(qint64 ms) {
    if (ms == 0)
        return QStringLiteral("0");
    if (ms % (60 * 60 * 1000) == 0)
        return QStringLiteral("%1h").arg(ms / (60 * 60 * 1000));
    if (ms % (60 * 1000) == 0)
        return QStringLiteral("%1m").arg(ms / (60 * 1000));
    if (ms % 1000 == 0)
        return QStringLiteral("%1s").arg(ms / 1000);
    return QStringLiteral("%1ms").arg(ms);
}

QString colorText(const QColor& c) {
    QString text = c.name(QColor::HexRgb);
    // Alpha is added last, as parseColor() reads it, and left out when opaque: white with alpha 28
    // gives "#ffffff1c". It is padded to two digits, since an alpha of 5 written as one would make
    // seven digits, which parseColor() refuses.
    if (c.alpha() != 255)
        text += QStringLiteral("%1").arg(c.alpha(), 2, 16, QLatin1Char('0'));
    return text;
}

// Writes the family, then the style words, then the size, the order parseFont() needs: it takes
// the size from the end and the style words from just before it.
QString fontText(const QFont& font) {
    QStringList words{font.families().value(0, font.family())};
    if (font.weight() >= QFont::Bold)
        words << QStringLiteral("Bold");
    if (font.italic())
        words << QStringLiteral("Italic");
    words << QString::number(font.pointSizeF());
    return words.join(QLatin1Char(' '));
}

std::optional<QFont> parseFont(const QString& text) {
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A family and a size are both required, so a lone "Sans" or "11" is refused.
    if (words.size() < 2)
        return std::nullopt;
    bool ok = false;
    const double size = words.last().toDouble(&ok);
    if (!ok || size < 4 || size > 96)
        return std::nullopt;
    words.removeLast();
    QFont font;
    font.setPointSizeF(size);
    // Style words stand after the family, as Pango writes them.
    static const Named<QFont::Weight> weights[] = {
        {"thin", QFont::Thin},     {"light", QFont::Light},   {"regular", QFont::Normal},
        {"medium", QFont::Medium}, {"semibold", QFont::DemiBold}, {"bold", QFont::Bold},
        {"heavy", QFont::Black},   {"black", QFont::Black},
    };
    // Style words are taken off the end until a word is none. "DejaVu Sans Bold Italic 10", its
    // size already removed, gives up Italic, then Bold, and stops at Sans, leaving "DejaVu Sans".
    // The last remaining word is never taken, so in "Black 12" Black is the family.
    while (words.size() > 1) {
        QFont::Weight w{};
        if (pick(weights, words.last(), w)) {
            font.setWeight(w);
        } else if (words.last().compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0 ||
                   words.last().compare(QLatin1String("oblique"), Qt::CaseInsensitive) == 0) {
            font.setItalic(true);
        } else {
            break;
        }
        words.removeLast();
    }
    font.setFamilies({words.join(QLatin1Char(' '))});
    return font;
}

} // namespace notifyd
