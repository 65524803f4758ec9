// SPDX-License-Identifier: MIT
#pragma once

// Simple markup read into runs of text, and the rich text a label is given, rebuilt from
// those runs alone: nothing a sender writes reaches Qt's rich-text engine but escaped text
// and links that were checked.

#include "popup_internal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace popup::markup {

// A stretch of text in one format. Line breaks are line feeds.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QUrl link; // empty unless a link the popup may open

    friend bool operator==(const Run&, const Run&) = default;
};

// The runs `markup` reads as; nothing when it cannot be read.
std::optional<QList<Run>> read(const QString& markup);

QString plainText(const QList<Run>& runs);
// Runs as rich text: a fixed handful of tags around escaped text; links drawn in `link`.
QString richText(const QList<Run>& runs, QColor link);

// Whether a click may hand `url` to the desktop: http and https with a host, mailto with an
// address.
bool opensLink(const QUrl& url);

// `url` with only the subject, body, cc and bcc fields of a mailto link; other links as
// they are. Nothing for a mailto address with a field hidden in it.
QUrl withSafeMailFields(const QUrl& url);

// For a view that draws messages itself (the server's notification centre): the rich text
// for `simpleMarkup`, links in `link`, or the text as sent, escaped, when it cannot be read;
// and a clicked link as it may be opened, empty when it may not.
QUORVEL_POPUP_INTERNAL QString richTextOf(const QString& simpleMarkup, QColor link);
QUORVEL_POPUP_INTERNAL QUrl openableLink(const QUrl& url);

} // namespace popup::markup
