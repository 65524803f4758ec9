// SPDX-License-Identifier: MIT
#pragma once

// How notifications look, as each layer of the settings says it: the default for the
// desktop's colour scheme, the top of the settings file, an [urgency=NAME] group and every
// [rule NAME] that matches, laid over one another in that order.

#include "duration.h"
#include "popup/popup_message.h"
#include "popup/popup_options.h"
#include "popup/popup_theme.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace notifyd {

// The sound a style gives its popups: a name in the sound theme, a file, or silence, which
// also mutes what a client asks for.
struct StyleSound {
    enum class Kind { Mute, Name, File } kind = Kind::Mute;
    QString text; // the name, or the file's absolute path
    friend bool operator==(const StyleSound&, const StyleSound&) = default;
};

struct Style {
    std::optional<popup::PopupLocation> location;
    std::optional<popup::PopupStyle> look;
    std::optional<popup::ColorScheme> colorScheme;
    std::optional<int> fadeSpeed;
    std::optional<int> margin; // pixels from the screen's work area's edges
    // Milliseconds in full view when the client leaves it to the server; 0 stays.
    std::optional<int> defaultTimeMs;
    // sound-name and sound-file set this one value: the later layer's wins whole.
    std::optional<StyleSound> sound;
    popup::PopupTheme theme; // the card's look

    // This style, with `below`'s values where it has none.
    Style over(const Style& below) const;
    friend bool operator==(const Style&, const Style&) = default;
};

// One key of a style, the same at the top of the settings file, in an urgency group and in a
// rule. `apply` takes the text and returns an empty string, or what the value should be.
struct StyleKey {
    const char* name;
    const char* valueName;
    const char* help;
    std::function<QString(Style&, const QString&)> apply;
    // The value `style` holds, as a line of the file would give it; empty when unset.
    std::function<QString(const Style&)> show;
};
const std::vector<StyleKey>& styleKeys();
const StyleKey* styleKey(const QString& name);

// The desktop's preference, as the settings portal says it.
enum class ColorPreference { Light, Dark };
// What the server draws with no settings: the card, light or dark; a critical card has a red
// border in both.
Style defaultStyle(ColorPreference scheme, popup::Urgency urgency);

// Parsers the style keys share with other settings (times: duration.h).
// #RGB, #RRGGBB or #RRGGBBAA, as mako and dunst write them.
std::optional<QColor> parseColor(const QString& text);
// A family, style words and a size in points, as dunst and mako write a font:
// "DejaVu Sans 10", "Sans Bold 11", "Monospace Italic 9".
std::optional<QFont> parseFont(const QString& text);
// The other way round, as the settings file takes them.
QString durationText(qint64 ms);
QString colorText(const QColor& colour);
QString fontText(const QFont& font);

} // namespace notifyd
