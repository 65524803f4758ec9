// SPDX-License-Identifier: MIT
// The icon files as an icon reader sees them: each directory entry's size and colour depth.
#include "strict_test.h"
#include "process_end.h"
#include "popup/picture.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

// Each directory entry as (size, bits).
using Sizes = QList<QPair<int, int>>;

namespace {

constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString themeIcon(int size) {
    return QStringLiteral("hicolor/%1x%1/apps/com.quorvel.PopupDemo.png").arg(size);
}

// Reads the ICONDIR and each image's BITMAPINFOHEADER (the directory's own bit count may
// be zero in some writers, the header's never).
Sizes readDirectory(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    if (data.size() < 6 || u16(0) != 0 || u16(2) != 1)
        return {};
    Sizes out;
    for (int i = 0; i < u16(4); ++i) {
        const int e = 6 + 16 * i;
        const int w = quint8(data[e]) ? quint8(data[e]) : 256;
        const quint32 offset = u32(e + 12);
        if (offset + 40 > quint32(data.size()) || u32(offset) != 40)
            return {};
        const int headerBits = u16(int(offset) + 14);
        const int headerWidth = int(u32(int(offset) + 4));
        if (headerWidth != w || int(u32(int(offset) + 8)) != 2 * w)
            return {};
        out.append({w, headerBits});
    }
    return out;
}

} // namespace

class TestIcons : public StrictTest {
    Q_OBJECT
private slots:
    void directory_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Sizes>("expected");
        QTest::newRow("window icon") << ":/icons/app.ico" << Sizes{{32, 8}};
        QTest::newRow("sample icon")
            << ":/icons/sample.ico"
            << Sizes{{48, 4}, {48, 8}, {48, 32}, {32, 4}, {32, 8},
                                      {32, 32}, {16, 4}, {16, 8}, {16, 32}};
    }
    void directory() {
        QFETCH(QString, path);
        QFETCH(Sizes, expected);
        QCOMPARE(readDirectory(path), expected);
    }

    // Every image decodes, so the previews can pick any size.
    void decodesEveryImage() {
        const auto picture = popup::Picture::fromFile(QStringLiteral(":/icons/sample.ico"));
        QVERIFY(picture);
        QCOMPARE(picture->images().size(), 9);
        for (int size : {16, 32, 48})
            QCOMPARE(picture->nearest(size).size(), QSize(size, size));
        // The 32-bit images carry real transparency at their corners.
        QCOMPARE(qAlpha(picture->nearest(32).pixel(0, 0)), 0);
    }

    // The committed files are what the generator writes.
    void generatorIsInStep() {
        const QString source = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
        if (source.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("needs the source tree and python3");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tools"))));
        QVERIFY(QFile::copy(source + QStringLiteral("/tools/make_icons.py"),
                            dir.filePath(QStringLiteral("tools/make_icons.py"))));
        OwnedProcess p;
        p.start(QStringLiteral("python3"), {dir.filePath(QStringLiteral("tools/make_icons.py"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        for (const char* name : {"app.ico", "sample.ico"}) {
            QFile made(dir.filePath(QStringLiteral("app/icons/") + QLatin1String(name)));
            QFile committed(QStringLiteral(":/icons/") + QLatin1String(name));
            QVERIFY(made.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
            QVERIFY2(made.readAll() == committed.readAll(), name);
        }
        // PNG bytes depend on the zlib at hand; the pixels must not.
        for (int size : kThemeSizes) {
            const QString path = themeIcon(size);
            const QImage made(dir.filePath(QStringLiteral("app/icons/") + path));
            const QImage committed(source + QStringLiteral("/app/icons/") + path);
            QVERIFY2(!made.isNull() && !committed.isNull(), qPrintable(path));
            QVERIFY2(made.convertToFormat(QImage::Format_RGBA8888) ==
                         committed.convertToFormat(QImage::Format_RGBA8888),
                     qPrintable(path));
        }
    }

    // The desktop's icon is the window icon's artwork at every size the theme asks for: at
    // 32 px it matches the window icon up to the 256-colour palette.
    void themeIconsAreTheWindowIcon() {
        const QString source = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
        if (source.isEmpty())
            QSKIP("needs the source tree");
        for (int size : kThemeSizes) {
            const QImage icon(source + QStringLiteral("/app/icons/") + themeIcon(size));
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
        }
        const QImage png = QImage(source + QStringLiteral("/app/icons/") + themeIcon(32))
                               .convertToFormat(QImage::Format_ARGB32);
        const QImage ico = QImage(QStringLiteral(":/icons/app.ico")).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(ico.size(), png.size());
        int worst = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb a = png.pixel(x, y), b = ico.pixel(x, y);
                QCOMPARE(qAlpha(a) >= 128, qAlpha(b) == 255);
                if (qAlpha(b) == 255)
                    worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 40, qPrintable(QString::number(worst)));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
