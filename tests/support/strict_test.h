// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QTest>

// Base of every test class: a Qt warning that a test neither expects (QTest::ignoreMessage)
// nor knows to be harmless fails that test. A test class with its own init() calls
// StrictTest::init() first.
class StrictTest : public QObject {
    Q_OBJECT
protected slots:
    void init() {
        // The offscreen platform cannot raise windows, set their opacity or shape, or grab
        // the keyboard, and says so for every popup and list; the tests check those on a
        // real X server instead.
        static const QRegularExpression unexpected(
            QStringLiteral("^(?!This plugin does not support )"),
            QRegularExpression::DotMatchesEverythingOption);
        QTest::failOnWarning(unexpected);
    }
};
