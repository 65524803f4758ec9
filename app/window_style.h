// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// Application-wide look: style and fonts the layout is measured with.
void setupApplication();

// The larger font of the help panel.
QFont helpFont();

// The one-line extent of a caption: what a label that fits its caption takes.
QSize captionExtent(const QFont& font, const QString& caption);
