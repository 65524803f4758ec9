// SPDX-License-Identifier: MIT
// The font set-up thread ends in every order of calls, whether or not it was told that the
// application exists (a thread left waiting would hang the program at its end).
#include "strict_test.h"
#include "app/font_preload.h"

#include <QFontDatabase>
#include <QtTest>

class TestFontPreload : public StrictTest {
    Q_OBJECT
private slots:
    void endsInAnyOrder_data() {
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("never told") << QStringList{};
        QTest::newRow("told") << QStringList{"made"};
        QTest::newRow("told, waited") << QStringList{"made", "wait"};
        QTest::newRow("waited, then told") << QStringList{"wait", "made"};
        QTest::newRow("each twice") << QStringList{"made", "made", "wait", "wait"};
    }
    void endsInAnyOrder() {
        QFETCH(QStringList, calls);
        {
            FontPreload fonts;
            for (const QString& call : calls) {
                if (call == QLatin1String("made"))
                    fonts.applicationMade();
                else
                    fonts.wait();
            }
        }
        // The database the thread may have filled answers on this thread.
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Liberation Sans")));
    }
};

QTEST_MAIN(TestFontPreload)
#include "tst_font_preload.moc"
