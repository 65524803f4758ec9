// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "app/picture_loader.h"
#include "picture_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <unistd.h>

using pictureloader::LoadError;

namespace {

// What loading `file` throws; nullopt when it loads.
std::optional<LoadError> loadError(const QString& file) {
    // The loaded picture is dropped, since only the outcome matters here. Just LoadError is
    // caught, so an exception of another type passes through to the calling test.
    try {
        pictureloader::load(file);
    } catch (const LoadError& e) {
        // Returned by value, so the caller can still read it after the handler has ended.
        return e;
    }
    return std::nullopt;
}

// The bundled icon file; nullopt when it cannot be opened.
std::optional<QByteArray> sampleIcon() {
    // The ":/" prefix is a Qt resource path, so the icon has to be compiled into the test program.
    QFile sample(QStringLiteral(":/icons/sample.ico"));
    if (!sample.open(QIODevice::ReadOnly))
        return std::nullopt;
    return sample.readAll();
}

} // namespace

// Runs pictureloader::load on real files written to a temporary folder. Qt Test pairs each slot
// ending in _data with the slot of the same name and runs that one once per row.
class TestPictureLoader : public StrictTest {
    Q_OBJECT

private slots:
    void loadsEveryImageOfAFile_data();
    void loadsEveryImageOfAFile();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void refusesUnreadableFile();
    void refusesOversizedFileBeforeReadingIt();
    void decidesFormatByContent();

private:
    // One folder for the whole run, deleted with the test object. The tests share it, so a file
    // name picked in one of them is visible to the others.
    QTemporaryDir m_dir;
};

// "images" is the number of images the picture must hold, "size" that of the first one.
void TestPictureLoader::loadsEveryImageOfAFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("images");
    QTest::addColumn<QSize>("size");

    QTest::newRow("png") << fixtures::solid({20, 10}, Qt::red, "PNG") << 1 << QSize(20, 10);
    QTest::newRow("jpeg") << fixtures::encode(fixtures::pattern({33, 17}), "JPEG") << 1
                          << QSize(33, 17);
    QTest::newRow("bmp") << fixtures::encode(fixtures::pattern({7, 5}), "BMP") << 1 << QSize(7, 5);
    QTest::newRow("gif") << fixtures::gif(1) << 1 << QSize(1, 1);
    // The frames of an animation are not sizes of one picture.
    QTest::newRow("animated gif, first frame") << fixtures::gif(3) << 1 << QSize(1, 1);
    const std::optional<QByteArray> ico = sampleIcon();
    // QVERIFY leaves the function when it fails, so the optional is not dereferenced below while
    // empty.
    QVERIFY(ico);
    QTest::newRow("icon keeps all sizes") << *ico << 9 << QSize(48, 48);
    // The longest side that still loads. The 8193 x 1 row of refusesBadFiles is one pixel over, so
    // the two rows together fix the limit.
    QTest::newRow("widest allowed") << fixtures::solid({8192, 1}, Qt::blue, "PNG") << 1
                                    << QSize(8192, 1);
}

void TestPictureLoader::loadsEveryImageOfAFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, images);
    QFETCH(QSize, size);
    // The name has no extension, so it gives the loader no hint of the format.
    const QString file = fixtures::fileIn(m_dir, QStringLiteral("good"), bytes);
    QVERIFY(!file.isEmpty());

    const popup::PictureRef picture = pictureloader::load(file);
    QVERIFY(picture);
    // The count goes first: first() needs a list that is not empty, and a wrong count ends the
    // test here.
    QCOMPARE(picture->images().size(), images);
    QCOMPARE(picture->images().first().size(), size);
}

// Each reason is a fragment the error message must contain, so a file refused for the wrong cause
// fails too.
void TestPictureLoader::refusesBadFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: no file is made
    QTest::addColumn<QString>("reason");

    const QByteArray png = fixtures::encode(fixtures::pattern({64, 64}), "PNG");
    const QByteArray jpeg = fixtures::encode(fixtures::pattern({64, 64}), "JPEG");
    const QByteArray bmp = fixtures::encode(fixtures::pattern({64, 64}), "BMP");
    const std::optional<QByteArray> ico = sampleIcon();
    QVERIFY(ico);
    const QByteArray gif = fixtures::gif(1);

    QTest::newRow("missing") << "missing.png" << QByteArray() << "does not exist";
    // QByteArray("") is empty but not null, unlike the QByteArray() of the row above, so here a
    // file of zero bytes is made.
    QTest::newRow("empty") << "empty.png" << QByteArray("") << "is empty";
    QTest::newRow("text") << "notes.png" << QByteArray("just some words\n")
                          << "not a picture in a format this program reads";
    QTest::newRow("zeros") << "zeros.bmp" << QByteArray(4096, '\0')
                           << "not a picture in a format this program reads";
    QTest::newRow("truncated png") << "cut.png" << png.left(png.size() / 2) << "damaged";
    QTest::newRow("png without pixels") << "head.png" << fixtures::pngHeader(16, 16) << "damaged";
    // Multiplying before dividing keeps the integer arithmetic from giving 0. The last tenth is
    // cut off and the start stays intact, so the file is still taken for a picture.
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() * 9 / 10)
                                    << "incomplete";
    // A single missing byte at the end must be noticed.
    QTest::newRow("truncated bmp") << "cut.bmp" << bmp.chopped(1) << "incomplete";
    QTest::newRow("truncated gif") << "cut.gif" << gif.chopped(1) << "incomplete";
    QTest::newRow("truncated ico") << "cut.ico" << ico->left(ico->size() / 2) << "damaged";
    // The 16 x 16 header above is reported as damaged, this one by its dimensions, so the size has
    // to be judged before the absent pixels are.
    QTest::newRow("huge png") << "huge.png" << fixtures::pngHeader(100000, 100000)
                              << "100000 x 100000 pixels";
    QTest::newRow("huge bmp") << "huge.bmp" << fixtures::bmpHeader(9000, 9000)
                              << "9000 x 9000 pixels";
    QTest::newRow("one side too long") << "long.png" << fixtures::pngHeader(8193, 1)
                                       << "8193 x 1 pixels";
    // A negative height in a BMP header means the rows are stored top to bottom. The limit applies
    // to its absolute value, and the message shows 9000 without the sign.
    QTest::newRow("upside-down bmp too tall") << "tall.bmp" << fixtures::bmpHeader(1, -9000)
                                              << "1 x 9000 pixels";
}

void TestPictureLoader::refusesBadFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = fixtures::fileIn(m_dir, name, bytes);
    QVERIFY(!file.isEmpty());

    const std::optional<LoadError> e = loadError(file);
    if (!e)
        QFAIL("the file was loaded");
    const QString message = QString::fromUtf8(e->what());
    // The message shows the path with the platform's separators, while path() must return it just
    // as it was passed in.
    QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(e->path(), file);
}

void TestPictureLoader::refusesUnreadableFile() {
    QString file = fixtures::fileIn(m_dir, QStringLiteral("locked.png"),
                                    fixtures::solid({4, 4}, Qt::red, "PNG"));
    QVERIFY(!file.isEmpty());
    // An empty permission set takes read access away from everyone, the owner included.
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    if (::geteuid() == 0) {
        // Permissions do not stop root; a sysctl switch that only takes writes does.
        file = QStringLiteral("/proc/sys/vm/compact_memory");
        QFile probe(file);
        // The test is skipped when the file is not there or when root can open it after all, since
        // neither case gives an unreadable file.
        if (!QFileInfo(file).isFile() || probe.open(QIODevice::ReadOnly))
            QSKIP("no file here that this user cannot read");
    }
    const std::optional<LoadError> e = loadError(file);
    if (!e)
        QFAIL("the file was loaded");
    // Only the opening words are compared; the text after them may differ.
    QVERIFY2(e->reason().startsWith(QStringLiteral("the file could not be read")),
             qPrintable(e->reason()));

    // A folder is no picture either.
    QVERIFY_THROWS_EXCEPTION(LoadError, pictureloader::load(m_dir.path()));
}

void TestPictureLoader::refusesOversizedFileBeforeReadingIt() {
    const QString file = m_dir.filePath(QStringLiteral("big.png"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file starts with a complete picture, so its length is the only ground for refusing it.
    QVERIFY(f.write(fixtures::solid({4, 4}, Qt::red, "PNG")) > 0);
    QVERIFY(f.resize(pictureloader::kMaxFileBytes + 1)); // sparse: costs no disk
    // Closing writes out whatever QFile still buffers before the loader looks at the file.
    f.close();
    const std::optional<LoadError> e = loadError(file);
    if (!e)
        QFAIL("the file was loaded");
    QVERIFY2(e->reason().contains(QStringLiteral("larger than 128 MB")), qPrintable(e->reason()));
}

void TestPictureLoader::decidesFormatByContent() {
    // A picture with the wrong name loads; a non-picture with a picture's name does not.
    const QString misnamed = fixtures::fileIn(m_dir, QStringLiteral("photo.txt"),
                                              fixtures::solid({3, 2}, Qt::green, "PNG"));
    QVERIFY(!misnamed.isEmpty());
    // Unequal sides would show up a swap of width and height.
    QCOMPARE(pictureloader::load(misnamed)->images().first().size(), QSize(3, 2));
}

QTEST_MAIN(TestPictureLoader)
#include "tst_picture_loader.moc"
