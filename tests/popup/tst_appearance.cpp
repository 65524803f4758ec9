// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "popup/appearance.h"
#include "popup/timing.h"

#include <QTest>

using namespace popup;

// Checks colour schemes against contrast limits and the fade and display times against their
// order. The built-in schemes are tested one row each through their index; custom colours go
// through schemeFor(), which also has to choose text and link colours that can be read on the
// given body.
class TestAppearance : public StrictTest {
    Q_OBJECT
private slots:
    void builtInTextIsReadable_data() {
        QTest::addColumn<int>("scheme");
        for (int i = 0; i < int(builtInSchemes().size()); ++i)
            QTest::newRow(builtInSchemes()[size_t(i)].name) << i;
    }
    void builtInTextIsReadable() {
        QFETCH(int, scheme);
        const Scheme& s = builtInSchemes()[size_t(scheme)];
        // Text and links must be readable at both ends of the body's colours. The limits are
        // WCAG's: 4.5 for text, 3.0 for graphic parts such as buttons.
        for (const QColor& body : {s.bodyStart, s.bodyEnd}) {
            QVERIFY2(contrastRatio(s.text, body) >= 4.5, qPrintable(body.name()));
            QVERIFY2(contrastRatio(s.link, body) >= 4.5, qPrintable(body.name()));
        }
        QVERIFY(contrastRatio(s.buttons, s.barEnd) >= 3.0);
    }

    void contrastRatioKnownValues() {
        // Black on white is (1 + 0.05) / (0 + 0.05) = 21; scaling by ten and rounding avoids an
        // exact floating-point comparison.
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(contrastRatio(Qt::red, Qt::red), 1.0);
    }

    void customScheme() {
        PopupOptions s;
        s.colorScheme = ColorScheme::Custom;
        // Five different colours, so two fields mixed up would show.
        s.customColors = {QColor(0x11, 0x22, 0x33), QColor(Qt::black), QColor(Qt::red),
                          QColor(Qt::blue), QColor(Qt::green)};
        const Scheme c = schemeFor(s);
        QCOMPARE(c.bodyStart, QColor(0x11, 0x22, 0x33));
        QCOMPARE(c.bodyEnd, QColor(Qt::black));
        QCOMPARE(c.barStart, QColor(Qt::red));
        QCOMPARE(c.barEnd, QColor(Qt::blue));
        QCOMPARE(c.buttons, QColor(Qt::green));
        // A dark body gets light text.
        QCOMPARE(c.text, QColor(Qt::white));
        QVERIFY(contrastRatio(c.link, c.bodyStart) >= 4.5);

        // With the body turned white, the white text chosen above would have a ratio of 1, so the
        // choice must follow the body.
        s.customColors.bodyStart = s.customColors.bodyEnd = QColor(Qt::white);
        QVERIFY(contrastRatio(schemeFor(s).text, Qt::white) >= 4.5);
    }

    void builtInSchemeIgnoresCustomColours() {
        PopupOptions s;
        s.colorScheme = ColorScheme::Red;
        s.customColors.bodyStart = QColor(Qt::black);
        QCOMPARE(QLatin1String(schemeFor(s).name), QLatin1String("Red"));
    }

    void timingsAreMonotonic() {
        QCOMPARE(fadeDurationMs(0, 1), 0);
        QCOMPARE(displayDurationMs(0, 1), 0);
        for (int v = 2; v <= 10; ++v) {
            QVERIFY(fadeDurationMs(v, 1) < fadeDurationMs(v - 1, 1));
            QVERIFY(displayDurationMs(v, 1) > displayDurationMs(v - 1, 1));
        }
        // Value 1 gives the longest fades and 10 the longest display, so the second argument is
        // tried at those ends.
        for (int a = 2; a <= 250; ++a) {
            QVERIFY(fadeDurationMs(1, a) > fadeDurationMs(1, a - 1));
            QVERIFY(displayDurationMs(10, a) > displayDurationMs(10, a - 1));
        }
        // Even the slowest combination fits in an int of milliseconds and stays sane.
        QVERIFY(displayDurationMs(10, 250) <= 120000);
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
