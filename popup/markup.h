// SPDX-License-Identifier: MIT
#pragma once

/// @file
/// The simple markup a popup's message may be written in (TextFormat::SimpleMarkup).
///
/// `<b>`, `<i>`, `<u>`, `<br>` and `<a href>` are kept; `<img>` stands for its `alt` text;
/// any other tag is dropped and its text kept. `&amp;` `&lt;` `&gt;` `&quot;` `&apos;`,
/// `&nbsp;` and numeric references (`&#233;`, `&#xE9;`) are decoded; a `&` or `<` that starts
/// none of them stands for itself ("R&B", "1 < 2", a link's query). `<br>` and `<img>` need
/// no end tag. Only `http`, `https` and `mailto` links can be opened; any other link is
/// shown as its text. Text that still cannot be read, such as an unclosed `<b>`, is shown
/// as sent.

#include "popup_export.h"

#include <QString>

namespace popup {

/// What `simpleMarkup` reads as, without its tags or links: entities decoded, `<br>` as a
/// line feed, images as their `alt` text. Markup that cannot be read comes back as sent,
/// as a popup would show it.
///
/// @code
/// popup::plainTextOf("<b>R&B</b> &amp; <a href=\"https://example.com\">more</a>");
/// // "R&B & more"
/// @endcode
QUORVEL_POPUP_EXPORT QString plainTextOf(const QString& simpleMarkup);

} // namespace popup
