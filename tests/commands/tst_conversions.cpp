// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "commands/conversions.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace commands;

// Tests the functions that turn text, list positions and check boxes into the values sent to the
// control. Where a result may not fit, the function returns an empty optional; rows with "fits"
// false expect that.
class TestConversions : public StrictTest {
    Q_OBJECT
private slots:
    void number_data();
    void number();
    void leadingNumber_data();
    void leadingNumber();
    void roundToLong_data();
    void roundToLong();
    void listPositionAndSpeed();
    void flag_data();
    void flag();
    void colourAndPictureSize();
    void pictureIsSharedNotCopied();
};

static constexpr qint32 kMax = std::numeric_limits<qint32>::max();
static constexpr qint32 kMin = std::numeric_limits<qint32>::min();

// When "fits" is false the value column is only a filler and is not compared. Text without a
// number is no failure: it gives 0.
void TestConversions::number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint32>("value");

    // The cases users meet.
    QTest::newRow("empty") << "" << true << 0;
    // Reading stops at the first character that cannot continue the number, and what came before
    // it counts.
    QTest::newRow("unit after") << "120 px" << true << 120;
    QTest::newRow("letters after") << "12abc" << true << 12;
    QTest::newRow("blank inside") << "1 000" << true << 1000;
    // A tie goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5 gives 4.
    QTest::newRow("half to even down") << "2.5" << true << 2;
    QTest::newRow("half to even up") << "3.5" << true << 4;
    QTest::newRow("negative half") << "-2.5" << true << -2;
    QTest::newRow("negative half odd") << "-3.5" << true << -4;
    QTest::newRow("exponent") << "1.5E3" << true << 1500;
    QTest::newRow("hex") << "&H1F" << true << 31;
    QTest::newRow("no number") << "abc" << true << 0;

    // Blanks, tabs and line feeds anywhere; other white space ends the number.
    QTest::newRow("tab and line feed") << "\t1\n2 3" << true << 123;
    QTest::newRow("blank after sign") << " - 5" << true << -5;
    QTest::newRow("blanks in exponent") << "1 E + 3" << true << 1000;
    QTest::newRow("carriage return stops") << "1\r2" << true << 1;
    // A no-break space is not skipped like a blank. It ends the number before any digit is read,
    // hence 0 and not 12.
    QTest::newRow("no-break space stops") << QStringLiteral("\u00A012") << true << 0;

    // Sign, point and exponent.
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("two signs") << "--5" << true << 0;
    QTest::newRow("sign alone") << "-" << true << 0;
    QTest::newRow("point alone") << "." << true << 0;
    // 0.5 is a tie between 0 and 1 and goes to the even 0; the 0.6 of the next row is past the
    // tie.
    QTest::newRow("fraction only, half") << ".5" << true << 0;
    QTest::newRow("fraction only") << ".6" << true << 1;
    QTest::newRow("trailing point") << "7." << true << 7;
    QTest::newRow("comma stops, whatever the locale") << "1,5" << true << 1;
    QTest::newRow("second point stops") << "1.2.3" << true << 1;
    // An exponent mark with no digits after it is left out, and the 1 before it still counts.
    QTest::newRow("exponent without digits") << "1e" << true << 1;
    QTest::newRow("exponent sign without digits") << "1e+" << true << 1;
    QTest::newRow("lower-case exponent") << "4.2e1" << true << 42;
    // 25e-1 is 2.5, so the exponent is applied first and the tie then goes to 2.
    QTest::newRow("negative exponent") << "25e-1" << true << 2;
    QTest::newRow("D is no exponent") << "1D3" << true << 1;
    QTest::newRow("leading zeros") << "00000000000000000000042" << true << 42;
    // These are the full-width forms of 1 and 2. Only ASCII digits count.
    QTest::newRow("other scripts' digits") << QStringLiteral("\uFF11\uFF12") << true << 0;

    // Hexadecimal and octal.
    QTest::newRow("hex lower case") << "&h1f" << true << 31;
    QTest::newRow("hex blanks") << "& H 1 F" << true << 31;
    QTest::newRow("hex stops at non-digit") << "&HFG" << true << 15;
    QTest::newRow("hex without digits") << "&H" << true << 0;
    QTest::newRow("octal") << "&o17" << true << 15;
    // Octal 17 is 1 * 8 + 7 = 15; the 8 is no octal digit and ends the number.
    QTest::newRow("octal stops at 8") << "&O178" << true << 15;
    QTest::newRow("ampersand alone") << "&" << true << 0;
    QTest::newRow("ampersand other letter") << "&X1" << true << 0;
    // A sign is not allowed before the ampersand: the result is 0, not -16.
    QTest::newRow("sign before ampersand") << "-&H10" << true << 0;
    QTest::newRow("hex largest") << "&H7FFFFFFF" << true << kMax;
    // This is 2147483648, one over the largest value. It is refused and does not wrap round to a
    // negative number.
    QTest::newRow("hex just over") << "&H80000000" << false << 0;
    QTest::newRow("octal largest") << "&O17777777777" << true << kMax;

    // The 32-bit range.
    QTest::newRow("largest") << "2147483647" << true << kMax;
    QTest::newRow("largest plus one") << "2147483648" << false << 0;
    QTest::newRow("smallest") << "-2147483648" << true << kMin;
    QTest::newRow("smallest minus one") << "-2147483649" << false << 0;
    QTest::newRow("rounds down into range") << "2147483647.4" << true << kMax;
    // The range is checked after rounding. This tie lies between the odd 2147483647 and the even
    // 2147483648, so it rounds up and out of range.
    QTest::newRow("rounds up out of range") << "2147483647.5" << false << 0;
    // Here the even neighbour is -2147483648 itself, so the tie rounds back into range.
    QTest::newRow("smallest half rounds to even") << "-2147483648.5" << true << kMin;
    QTest::newRow("exponent into overflow") << "3e9" << false << 0;
    // Too large for a double, so it does not fit; the opposite case in the next row sinks to 0,
    // which does.
    QTest::newRow("beyond a double") << "1E400" << false << 0;
    QTest::newRow("below a double") << "1E-400" << true << 0;
    // The exponent itself is beyond 32 bits, but zero times any power of ten is still 0.
    QTest::newRow("zero with huge exponent") << "0E999999999999" << true << 0;
    QTest::newRow("400 digits") << "1" + QString(400, u'0') << false << 0;
    // The digits alone are 1e-401, which a double cannot hold. Together with the exponent they
    // make 1e-401 * 1e402 = 10, so the two must not be converted separately.
    QTest::newRow("small mantissa, large exponent")
        << "0." + QString(400, u'0') + "1e402" << true << 10;
}

void TestConversions::number() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(qint32, value);
    const std::optional<qint32> got = convert::number(text);
    // Checked first, so the value is read only when there is one.
    QCOMPARE(got.has_value(), fits);
    if (fits)
        QCOMPARE(*got, value);
}

void TestConversions::leadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("fraction kept") << "0.1" << 0.1;
    QTest::newRow("negative fraction") << "-12.75" << -12.75;
    // There is no 32-bit limit at this stage, and the top bit is not taken as a sign: the result
    // is 4294967295, not -1.
    QTest::newRow("hex is exact") << "&HFFFFFFFF" << 4294967295.0;
    QTest::newRow("too large") << "1e400" << inf;
    QTest::newRow("too large, negative") << "-1e400" << -inf;
    // 300 hex digits take 1200 bits, more than the range of a double, so the result is infinite.
    QTest::newRow("long hex") << "&H" + QString(300, u'F') << inf;
}

void TestConversions::leadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // The qualifier is needed: inside this class the plain name means the test slot. The same goes
    // for roundToLong below.
    QCOMPARE(commands::leadingNumber(convert::utf16View(text)), value);
}

void TestConversions::roundToLong_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint32>("result");
    QTest::newRow("half of zero") << 0.5 << true << 0;
    QTest::newRow("minus half") << -0.5 << true << 0;
    QTest::newRow("just over half") << 0.5000000001 << true << 1;
    QTest::newRow("just under half") << 1.4999999999 << true << 1;
    QTest::newRow("minus one and a half") << -1.5 << true << -2;
    // Rounds to -2147483649, one below the smallest value.
    QTest::newRow("smallest minus a bit") << -2147483648.6 << false << 0;
    // Neither NaN nor an infinity has a 32-bit value, so both give an empty result.
    QTest::newRow("not a number") << std::nan("") << false << 0;
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << false << 0;
}

void TestConversions::roundToLong() {
    QFETCH(double, value);
    QFETCH(bool, fits);
    QFETCH(qint32, result);
    const std::optional<qint32> got = commands::roundToLong(value);
    QCOMPARE(got.has_value(), fits);
    if (fits)
        QCOMPARE(*got, result);
}

void TestConversions::listPositionAndSpeed() {
    // -1, for nothing selected, passes through unchanged.
    QCOMPARE(convert::listPosition(-1), -1);
    QCOMPARE(convert::listPosition(8), 8);
    // The speed is the list position plus one: position 0 gives 1 and position 249 gives 250.
    QCOMPARE(convert::speed(0), 1);
    QCOMPARE(convert::speed(249), 250);
    QCOMPARE(convert::speed(-1), 0); // nothing selected: the control judges 0
    // 32767 + 1 no longer fits in 16 bits, so the result is empty.
    QVERIFY(!convert::speed(std::numeric_limits<qint16>::max()));
}

void TestConversions::flag_data() {
    QTest::addColumn<Qt::CheckState>("state");
    QTest::addColumn<bool>("value");
    QTest::newRow("unchecked") << Qt::Unchecked << false;
    QTest::newRow("checked") << Qt::Checked << true;
    // Only a box that is clearly unchecked gives false.
    QTest::newRow("grey") << Qt::PartiallyChecked << true;
}

void TestConversions::flag() {
    QFETCH(Qt::CheckState, state);
    QFETCH(bool, value);
    QCOMPARE(convert::flag(state), value);
}

void TestConversions::colourAndPictureSize() {
    // The number stays the same; only its type changes from unsigned to signed.
    QCOMPARE(convert::colour(0x00FFC0C0u), 0x00FFC0C0);
    QCOMPARE(convert::colour(0x00000000u), 0);
    QCOMPARE(convert::pictureSize(true), 16);
    QCOMPARE(convert::pictureSize(false), 32);
}

void TestConversions::pictureIsSharedNotCopied() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const popup::PictureRef held = std::make_shared<const popup::Picture>(QList<QImage>{image});
    const popup::PictureRef sent = convert::picture(held);
    // The same address means that the picture was not copied.
    QCOMPARE(sent.get(), held.get());
    // Two owners, held and sent: the conversion keeps no reference of its own.
    QCOMPARE(held.use_count(), 2);
}

// Runs without an application object, which these conversions do not need.
QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
