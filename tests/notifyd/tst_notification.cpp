// SPDX-License-Identifier: MIT
// Reading one Notify call: hints of every type, actions, timeouts, pictures from pixels and
// files, and what a client may send that we must not take.
#include "strict_test.h"
#include "notifyd/notification.h"
#include "notifyd/presenter.h"
#include "notifyd/settings.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace notifyd;
using popup::Urgency;

// Data-driven tests of how a Notify call becomes a Notification. A slot ending in _data fills a
// table, and the slot of the same name fetches one row at a time, reads a notification from it,
// mostly through readWith(), and compares the fields and the recorded problems. Where the outcome
// depends on server settings, the result also goes through popupMessage(). The picture tests build
// raw pixels in memory or write files to one temporary folder that the slots share, so a file name
// used twice means the same file. The metatype declarations let the table columns hold these
// types.
Q_DECLARE_METATYPE(popup::Urgency)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// The defaults stand for a plain call: no actions, no icon and -1 as the timeout, so a test names
// just the part it is about.
Notification readWith(const QVariantMap& hints, const QStringList& actions = {}, int timeout = -1,
                  const QString& appIcon = {}) {
    // The summary and body are fixed because hints() compares them afterwards, to show that no
    // hint in its table changes the texts.
    return readNotification(QStringLiteral("app"), appIcon, QStringLiteral("Summary"), QStringLiteral("Body"),
                            actions, hints, timeout);
}

// An empty text is the stricter question: it holds only when no problem was recorded at all. Any
// other text needs to be part of just one entry, and further problems beside it are tolerated.
bool mentions(const QStringList& problems, const QString& what) {
    if (what.isEmpty())
        return problems.isEmpty();
    for (const QString& p : problems)
        if (p.contains(what))
            return true;
    return false;
}

// Builds a picture whose header and byte count can be made to disagree. Left at -1, the stride is
// a packed row and the data is stride times height: pixels(5, 3, false) gives stride 15 and 45
// bytes. Since a negative argument selects the default, a test that wants a negative rowstride has
// to set the field afterwards.
ImageData pixels(int w, int h, bool alpha, int stride = -1, int bytes = -1) {
    ImageData d;
    d.width = w;
    d.height = h;
    d.hasAlpha = alpha;
    d.channels = alpha ? 4 : 3;
    d.bitsPerSample = 8;
    d.rowstride = stride >= 0 ? stride : w * d.channels;
    // The product is taken in 64 bits. Rows that claim enormous sizes pass a small byte count
    // instead, so the claimed amount is not allocated here.
    const qint64 size = bytes >= 0 ? bytes : qint64(d.rowstride) * h;
    // The same value goes into the alpha bytes where there are any, so such a picture is half
    // transparent. Tests that compare colours use solid() or refill the data.
    d.data = QByteArray(size, char(0x80));
    return d;
}

QVariant v(const ImageData& d) { return QVariant::fromValue(d); }

// The colour at the picture's centre, to tell which source was chosen.
QRgb centre(const QIcon& icon) {
    // Returns 0 when the icon has no picture. The expected colours are fully opaque, so 0 matches
    // none of them and a lost picture fails the comparison.
    const QImage image = icon.pixmap(16, 16).toImage();
    // The alpha bits are forced on so that only red, green and blue decide. The OR belongs to the
    // second branch alone, which leaves the 0 for a null image as it is.
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000;
}

// Three channels and no padding make 4 x 4 x 3 = 48 bytes, so stepping by 3 lands on the start of
// a pixel each time. With padded rows this loop would drift out of step.
ImageData solid(QRgb rgb) {
    ImageData d = pixels(4, 4, false);
    for (int i = 0; i < d.data.size(); i += 3) {
        d.data[i] = char(qRed(rgb));
        d.data[i + 1] = char(qGreen(rgb));
        d.data[i + 2] = char(qBlue(rgb));
    }
    return d;
}

} // namespace

// QTest runs the private slots in the order declared here and calls a _data slot right before the
// rows of its partner. Files made in a _data slot therefore exist when its rows run, and a later
// slot may overwrite them. The two slots without a _data partner run once.
class TstNotification : public StrictTest {
    Q_OBJECT
private slots:
    void hints_data();
    void hints();
    void actions_data();
    void actions();
    void timeouts_data();
    void timeouts();
    void imageData_data();
    void imageData();
    void imageFiles_data();
    void imageFiles();
    void pictureOrder_data();
    void pictureOrder();
    void largePicturesAreReadLater_data();
    void largePicturesAreReadLater();
    void laterReadChecksTheFileAgain();
    void longTextsAreCut();
    void keptForLater_data();
    void keptForLater();

private:
    // Lives as long as the test object, so files pile up from slot to slot and are removed
    // together at the end.
    QTemporaryDir m_dir;
    // Only joins the path and creates nothing, which is how the row for a missing file gets its
    // name.
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Writes over any file already at that name and returns the absolute path. RGB32 has no
    // transparency, so the colour read back is the one given.
    QString png(const QString& name, QRgb colour, QSize size = {8, 8}) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = file(name);
        image.save(path);
        return path;
    }
};

// The values of a row must follow the order of the columns. An empty problem demands that nothing
// was noted, so the rows that clamp a value also show that clamping is silent.
void TstNotification::hints_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<Urgency>("urgency");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("resident");
    QTest::addColumn<bool>("transient");
    QTest::addColumn<std::optional<QPoint>>("position");
    QTest::addColumn<QString>("problem");

    // A value apart from 0, so that a popup without progress can be told from one at 0 percent.
    const int none = popup::PopupMessage::NoProgress;
    QTest::newRow("nothing") << QVariantMap{} << Urgency::Normal << none << false << false
                             << std::optional<QPoint>{} << QString();
    // A QVariant holding uchar is a D-Bus byte, the type the message for a wrong urgency asks for.
    // The next row shows that an int is taken as well.
    QTest::newRow("urgency low as a byte") << QVariantMap{{"urgency", QVariant::fromValue(uchar(0))}}
                                           << Urgency::Low << none << false << false << std::optional<QPoint>{} << QString();
    QTest::newRow("urgency critical as an int") << QVariantMap{{"urgency", 2}} << Urgency::Critical << none << false
                                                << false << std::optional<QPoint>{} << QString();
    QTest::newRow("urgency beyond critical") << QVariantMap{{"urgency", 200}} << Urgency::Critical << none << false
                                             << false << std::optional<QPoint>{} << QString();
    // A wrong type is noted and the field keeps its default; the word "critical" is not
    // interpreted.
    QTest::newRow("urgency as a string") << QVariantMap{{"urgency", QStringLiteral("critical")}} << Urgency::Normal
                                         << none << false << false << std::optional<QPoint>{}
                                         << QStringLiteral("hint urgency: QString where a byte");
    QTest::newRow("value") << QVariantMap{{"value", 42}} << Urgency::Normal << 42 << false << false
                           << std::optional<QPoint>{} << QString();
    // 2 to the power 40 has zeros in its low 32 bits, so narrowing it to int before clamping would
    // give 0 where 100 is expected.
    QTest::newRow("value above 100") << QVariantMap{{"value", qlonglong(1) << 40}} << Urgency::Normal << 100 << false
                                     << false << std::optional<QPoint>{} << QString();
    QTest::newRow("value below 0") << QVariantMap{{"value", -5}} << Urgency::Normal << 0 << false << false
                                   << std::optional<QPoint>{} << QString();
    // A double is refused, not rounded: 42.5 leaves the popup without progress.
    QTest::newRow("value as a double") << QVariantMap{{"value", 42.5}} << Urgency::Normal << none << false << false
                                       << std::optional<QPoint>{} << QStringLiteral("hint value: double");
    QTest::newRow("resident and transient") << QVariantMap{{"resident", true}, {"transient", true}} << Urgency::Normal
                                            << none << true << true << std::optional<QPoint>{} << QString();
    QTest::newRow("resident as a string") << QVariantMap{{"resident", QStringLiteral("yes")}} << Urgency::Normal
                                          << none << false << false << std::optional<QPoint>{}
                                          << QStringLiteral("hint resident: QString where a boolean");
    QTest::newRow("x and y") << QVariantMap{{"x", 100}, {"y", 200}} << Urgency::Normal << none << false << false
                             << std::optional<QPoint>(QPoint(100, 200)) << QString();
    // A position needs both coordinates. One alone is dropped and noted, with no 0 assumed for the
    // other.
    QTest::newRow("x without y") << QVariantMap{{"x", 100}} << Urgency::Normal << none << false << false
                                 << std::optional<QPoint>{} << QStringLiteral("one without the other");
    // Both values are clamped to 100000 on their own side of zero. As with the large progress
    // value, cutting them to 32 bits first would turn both into 0.
    QTest::newRow("huge x and y") << QVariantMap{{"x", qlonglong(1) << 50}, {"y", -(qlonglong(1) << 50)}}
                                  << Urgency::Normal << none << false << false
                                  << std::optional<QPoint>(QPoint(100000, -100000)) << QString();
    // The usable y does not rescue the position: with x refused there is none at all.
    QTest::newRow("x as a list") << QVariantMap{{"x", QStringList{"1"}}, {"y", 2}} << Urgency::Normal << none << false
                                 << false << std::optional<QPoint>{} << QStringLiteral("hint x: QStringList");
    QTest::newRow("image-data as a string") << QVariantMap{{"image-data", QStringLiteral("pixels")}} << Urgency::Normal
                                            << none << false << false << std::optional<QPoint>{}
                                            << QStringLiteral("where (iiibiiay) was expected");
    QTest::newRow("category as a number") << QVariantMap{{"category", 7}} << Urgency::Normal << none << false << false
                                          << std::optional<QPoint>{} << QStringLiteral("hint category: int");
    // Hints that nothing here reads are no problem, so a client sending its own extras leaves no
    // note.
    QTest::newRow("sounds and unknown hints") << QVariantMap{{"sound-file", QStringLiteral("/etc/passwd")},
                                                             {"x-vendor-thing", 3}}
                                              << Urgency::Normal << none << false << false << std::optional<QPoint>{}
                                              << QString();
}

void TstNotification::hints() {
    QFETCH(QVariantMap, hints);
    QFETCH(Urgency, urgency);
    QFETCH(int, progress);
    QFETCH(bool, resident);
    QFETCH(bool, transient);
    QFETCH(std::optional<QPoint>, position);
    QFETCH(QString, problem);

    const Notification n = readWith(hints);
    QCOMPARE(n.urgency, urgency);
    QCOMPARE(n.progress, progress);
    QCOMPARE(n.resident, resident);
    QCOMPARE(n.transient, transient);
    QCOMPARE(n.position, position);
    // On failure the message lists the problems actually recorded, which shows at once whether the
    // text changed or the note is absent.
    QVERIFY2(mentions(n.problems, problem), qPrintable(n.problems.join(QLatin1Char('|'))));
    QCOMPARE(n.summary, QStringLiteral("Summary"));
    QCOMPARE(n.body, QStringLiteral("Body"));
}

// Actions arrive as one flat list in which a key is followed by its label. The buttons column
// writes the expected pairs as key=label, in the order sent.
void TstNotification::actions_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("buttons"); // key=label
    QTest::addColumn<bool>("hasDefault");
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<bool>("activeTextCloses");
    QTest::addColumn<QString>("problem");

    QTest::newRow("none") << QStringList{} << QStringList{} << false << QVariantMap{} << false << QString();
    QTest::newRow("two buttons") << QStringList{"ok", "OK", "later", "Later"} << QStringList{"ok=OK", "later=Later"}
                                 << false << QVariantMap{} << false << QString();
    // The key "default" makes no button. It sets hasDefaultAction instead, and clicking the text
    // then closes the popup unless the notification is resident, as the next row shows.
    QTest::newRow("default is the summary, not a button")
        << QStringList{"default", "Open", "snooze", "Snooze"} << QStringList{"snooze=Snooze"} << true << QVariantMap{}
        << true << QString();
    QTest::newRow("resident default leaves the popup up")
        << QStringList{"default", "Open"} << QStringList{} << true << QVariantMap{{"resident", true}} << false
        << QString();
    QTest::newRow("an empty label shows the key") << QStringList{"go", ""} << QStringList{"go=go"} << false
                                                  << QVariantMap{} << false << QString();
    // The key left without a partner is dropped and named in the problem, while the complete pair
    // before it still becomes a button.
    QTest::newRow("odd length") << QStringList{"ok", "OK", "lonely"} << QStringList{"ok=OK"} << false << QVariantMap{}
                                << false << QStringLiteral("the last key \"lonely\" has no label");
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many << QString::number(i) << QStringLiteral("Action %1").arg(i);
    // Placed last on purpose: reading must go on past the three buttons shown, or the default
    // action would be lost. It is not counted as a button, so the note says 10000 - 3 = 9997.
    many << QStringLiteral("default") << QStringLiteral("Open");
    QTest::newRow("10,000 actions") << many << QStringList{"0=Action 0", "1=Action 1", "2=Action 2"} << true
                                    << QVariantMap{} << true << QStringLiteral("9997 beyond the 3 shown");
}

void TstNotification::actions() {
    QFETCH(QStringList, actions);
    QFETCH(QStringList, buttons);
    QFETCH(bool, hasDefault);
    QFETCH(QVariantMap, hints);
    QFETCH(bool, activeTextCloses);
    QFETCH(QString, problem);

    const Notification n = readWith(hints, actions);
    QStringList shown;
    for (const popup::PopupAction& a : n.actions)
        shown << a.key + QLatin1Char('=') + a.label;
    QCOMPARE(shown, buttons);
    QCOMPARE(n.hasDefaultAction, hasDefault);
    // activeTextCloses belongs to the popup message, not to the notification, so it is checked
    // after the conversion. The id 1 is arbitrary.
    QCOMPARE(popupMessage(1, n, ServerSettings{}).activeTextCloses, activeTextCloses);
    QVERIFY2(mentions(n.problems, problem), qPrintable(n.problems.join(QLatin1Char('|'))));
}

// displayMs is the time the popup gets, where 0 means it stays. The noted column says whether the
// timeout sent was odd enough to be recorded as a problem.
void TstNotification::timeouts_data() {
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("urgency");
    QTest::addColumn<int>("displayMs");
    QTest::addColumn<bool>("noted");

    // The settings in timeouts(): low 1000, normal 2000, critical 0.
    QTest::newRow("-1 low") << -1 << 0 << 1000 << false;
    QTest::newRow("-1 normal") << -1 << 1 << 2000 << false;
    QTest::newRow("-1 critical stays") << -1 << 2 << 0 << false;
    QTest::newRow("0 never expires") << 0 << 1 << 0 << false;
    // A time given by the client wins over the urgency's own: critical would stay, yet 1500 is
    // used.
    QTest::newRow("n ms") << 1500 << 2 << 1500 << false;
    // Exactly the limit is still accepted without a note; the next row goes beyond it and is both
    // shortened and noted.
    QTest::newRow("a day") << kMaxDisplayMs << 1 << kMaxDisplayMs << false;
    QTest::newRow("longer than a day") << std::numeric_limits<int>::max() << 1 << kMaxDisplayMs << true;
    // Only -1 is the regular way to ask for the default. Other negative numbers end up with the
    // same time but are noted.
    QTest::newRow("other negative is the default") << -7 << 1 << 2000 << true;
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << 0 << 1000 << true;
}

void TstNotification::timeouts() {
    QFETCH(int, timeout);
    QFETCH(int, urgency);
    QFETCH(int, displayMs);
    QFETCH(bool, noted);

    ServerSettings settings;
    // The urgency is used as an index into the styles, and the table's 0, 1 and 2 are sent as the
    // hint's byte. The three times differ so that a mix-up would show.
    settings.urgencyStyle[size_t(popup::Urgency::Low)].defaultTimeMs = 1000;
    settings.urgencyStyle[size_t(popup::Urgency::Normal)].defaultTimeMs = 2000;
    settings.urgencyStyle[size_t(popup::Urgency::Critical)].defaultTimeMs = 0;
    const Notification n = readNotification({}, {}, {}, {}, {}, {{"urgency", QVariant::fromValue(uchar(urgency))}},
                                             timeout);
    QCOMPARE(n.expireTimeout, timeout); // kept as sent; the presenter applies the server's times
    QCOMPARE(popupMessage(1, n, settings).displayMs, displayMs);
    QCOMPARE(mentions(n.problems, QStringLiteral("expire_timeout")), noted);
}

// A refused row holds QSize(), which is invalid because both sides are -1, and the test takes its
// expectation from that.
void TstNotification::imageData_data() {
    QTest::addColumn<ImageData>("data");
    QTest::addColumn<QSize>("size"); // empty: refused
    QTest::addColumn<QString>("problem");

    QTest::newRow("rgb") << pixels(5, 3, false) << QSize(5, 3) << QString();
    QTest::newRow("rgba") << pixels(5, 3, true) << QSize(5, 3) << QString();
    QTest::newRow("padded rows") << pixels(5, 3, false, 20) << QSize(5, 3) << QString();
    // The last row may leave out its padding. Two full rows of 20 bytes and one of 5 x 3 = 15 make
    // 55, the least that is enough; the next row has 54 and is refused.
    QTest::newRow("last row unpadded") << pixels(5, 3, false, 20, 20 * 2 + 15) << QSize(5, 3) << QString();
    QTest::newRow("one byte short") << pixels(5, 3, false, 20, 20 * 2 + 14) << QSize() << QStringLiteral("54 bytes of pixels where 55");
    QTest::newRow("no bytes") << pixels(5, 3, true, 20, 0) << QSize() << QStringLiteral("0 bytes of pixels");
    // A row of 5 pixels with 4 channels takes 20 bytes, so a stride of 19 would make rows overlap.
    QTest::newRow("rowstride shorter than a row") << pixels(5, 3, true, 19) << QSize()
                                                  << QStringLiteral("rowstride 19 is shorter");
    // The stride is changed after building, because pixels() would read a negative argument as a
    // request for the default.
    ImageData backwards = pixels(5, 3, true);
    backwards.rowstride = -8;
    QTest::newRow("negative rowstride") << backwards << QSize() << QStringLiteral("rowstride -8 is shorter");
    ImageData wrongChannels = pixels(5, 3, true);
    wrongChannels.channels = 3;
    QTest::newRow("alpha with 3 channels") << wrongChannels << QSize() << QStringLiteral("3 channels with an alpha");
    ImageData sixteen = pixels(5, 3, false);
    sixteen.bitsPerSample = 16;
    QTest::newRow("16 bits a sample") << sixteen << QSize() << QStringLiteral("16 bits per sample");
    QTest::newRow("zero width") << pixels(0, 3, false) << QSize() << QStringLiteral("0 x 3 pixels");
    // Stride and byte count are given outright, since the default size would come out negative
    // with this height.
    QTest::newRow("negative height") << pixels(3, -3, false, 9, 9) << QSize() << QStringLiteral("3 x -3 pixels");
    // The claimed size is refused for itself: the problem names the dimensions, not the 64 bytes
    // that came with them.
    QTest::newRow("claims 100,000 x 100,000") << pixels(100000, 100000, true, 400000, 64) << QSize()
                                              << QStringLiteral("100000 x 100000 pixels");
    // The bytes needed are 4095 x 2147483647 + 4096 x 4 = 8793945550849. The exact number in the
    // message shows that the sum is done in 64 bits; in 32 bits it would wrap and could fall below
    // the 64 bytes present.
    QTest::newRow("stride overflowing 32 bits") << pixels(4096, 4096, true, std::numeric_limits<int>::max(), 64)
                                                << QSize() << QStringLiteral("64 bytes of pixels where 8793945550849");
    // The longer side is brought down to kPictureSide and the shape is kept, so 400 x 200 ends up
    // twice as wide as high.
    QTest::newRow("large picture is scaled down") << pixels(400, 200, true) << QSize(kPictureSide, kPictureSide / 2)
                                                  << QString();
}

void TstNotification::imageData() {
    QFETCH(ImageData, data);
    QFETCH(QSize, size);
    QFETCH(QString, problem);

    QString why;
    const auto image = imageFromData(data, &why);
    QCOMPARE(image.has_value(), size.isValid());
    if (image)
        QCOMPARE(image->size(), size);
    // Success must leave the reason untouched, so an empty problem asks for an empty string, not
    // merely for any text.
    QVERIFY2(problem.isEmpty() ? why.isEmpty() : why.contains(problem), qPrintable(why));

    // Through the hint, a refused picture leaves the popup without one and says why.
    const Notification n = readWith({{"image-data", v(data)}});
    QCOMPARE(n.picture.isNull(), !size.isValid());
    // The reader puts the hint's name before the reason. For a good picture the prefix is left out
    // as well, because only an empty text makes mentions() check that nothing was noted.
    QVERIFY2(mentions(n.problems, problem.isEmpty() ? QString() : QStringLiteral("hint image-data: ") + problem),
             qPrintable(n.problems.join(QLatin1Char('|'))));
}

void TstNotification::imageFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("problem");

    QVERIFY(m_dir.isValid());
    const QString good = png(QStringLiteral("good.png"), 0xFF00FF00);
    QTest::newRow("a png") << good << true << QString();
    QTest::newRow("a file:// URI") << QUrl::fromLocalFile(good).toString() << true << QString();
    // The path starts with a slash, so "elsewhere" becomes the host of the URI. It is refused
    // although the same file is read when no host is given.
    QTest::newRow("a file:// URI with a host") << QStringLiteral("file://elsewhere") + good << false
                                               << QStringLiteral("not a local file:// URI");
    QTest::newRow("a folder") << m_dir.path() << false << QStringLiteral("not a regular file");
    const QString fifo = file(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits until something writes to it, and nothing here
    // does. A reader that opened it in the ordinary way would hang this test instead of failing
    // it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("a FIFO") << fifo << false << QStringLiteral("not a regular file");
    // This device delivers bytes without end, so the refusal has to come from the kind of file and
    // not from reaching its end.
    QTest::newRow("a device") << QStringLiteral("/dev/zero") << false << QStringLiteral("not a regular file");
    const QString huge = file(QStringLiteral("huge.png"));
    {
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2 shifted left by 30 is 2147483648, one more than a 32-bit int holds, so the size in the
        // message also shows that it is kept in a wider type.
        QVERIFY(f.resize(qint64(2) << 30)); // sparse: takes no room on disk
    }
    QTest::newRow("a 2 GB file") << huge << false << QStringLiteral("2147483648 bytes is more");
    // The name ends in .png but the content is text, so the content decides.
    const QString text = file(QStringLiteral("notes.png"));
    {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image at all\n");
    }
    QTest::newRow("not an image") << text << false << QStringLiteral("not an image");
    QTest::newRow("missing") << file(QStringLiteral("missing.png")) << false << QStringLiteral("cannot be opened");
    // A file of this name does exist in the temporary folder, but a relative name is refused
    // before the working directory can matter.
    QTest::newRow("relative path") << QStringLiteral("good.png") << false << QStringLiteral("not an absolute path");
    // Only 4097 pixels in all, so it is the length of a side that is refused here, not the total.
    QTest::newRow("too many pixels") << png(QStringLiteral("wide.png"), 0xFF0000FF, {kMaxImageSide + 1, 1}) << false
                                     << QStringLiteral("4097 x 1 pixels is too large");
}

void TstNotification::imageFiles() {
    QFETCH(QString, name);
    QFETCH(bool, read);
    QFETCH(QString, problem);

    QString why;
    QCOMPARE(imageFromFile(name, &why).has_value(), read);
    QVERIFY2(problem.isEmpty() ? why.isEmpty() : why.contains(problem), qPrintable(why));
    // As image-path and as app_icon, a file that cannot be read leaves the popup without a picture.
    QCOMPARE(readWith({{"image-path", name}}).picture.isNull(), !read);
    // The same name goes in as app_icon with no hints, so no other source can supply the picture.
    QCOMPARE(readWith({}, {}, -1, name).picture.isNull(), !read);
}

// The later column says whether decoding is put off. The shown size and the colour must come out
// the same way on both paths.
void TstNotification::largePicturesAreReadLater_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QString>("appIcon");
    QTest::addColumn<bool>("later");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QRgb>("colour");

    QVERIFY(m_dir.isValid());
    // This name was used for the sparse 2 GB file in imageFiles_data(), and saving replaces it.
    // That works because the rows which needed the old file have already run. A side of exactly
    // kMaxImageSide is still accepted.
    const QString huge = png(QStringLiteral("huge.png"), 0xFFFF0000, {kMaxImageSide, kMaxImageSide});
    const QString wide = png(QStringLiteral("wide2k.png"), 0xFF0000FF, {2048, 1024});
    const QString budget = png(QStringLiteral("budget.png"), 0xFF00FF00, {1024, 1024});
    // Two million pixels, which is enough to be put off, while the 1,048,576 of the 1024 x 1024
    // file are read at once. White sets it apart from that green file in the last row.
    ImageData tall = pixels(1000, 2000, false);
    tall.data.fill(char(0xFF));
    QTest::newRow("4096 x 4096 image-path") << QVariantMap{{"image-path", huge}} << QString() << true
                                            << QSize(kPictureSide, kPictureSide) << QRgb(0xFFFF0000);
    QTest::newRow("2048 x 1024 app_icon") << QVariantMap{} << wide << true << QSize(kPictureSide, kPictureSide / 2)
                                          << QRgb(0xFF0000FF);
    QTest::newRow("1024 x 1024 file, read at once") << QVariantMap{{"image-path", budget}} << QString() << false
                                                    << QSize(kPictureSide, kPictureSide) << QRgb(0xFF00FF00);
    QTest::newRow("1000 x 2000 image-data") << QVariantMap{{"image-data", v(tall)}} << QString() << true
                                            << QSize(kPictureSide / 2, kPictureSide) << QRgb(0xFFFFFFFF);
    // Being ready sooner does not win: the order of the sources holds even when the first one is
    // decoded later and the second could be shown immediately.
    QTest::newRow("a later image-data before a file read at once")
        << QVariantMap{{"image-data", v(tall)}, {"image-path", budget}} << QString() << true
        << QSize(kPictureSide / 2, kPictureSide) << QRgb(0xFFFFFFFF);
}

// Pictures from many pixels are opened and checked with the call, decoded later at the size
// they are shown; the rest at once.
void TstNotification::largePicturesAreReadLater() {
    QFETCH(QVariantMap, hints);
    QFETCH(QString, appIcon);
    QFETCH(bool, later);
    QFETCH(QSize, shown);
    QFETCH(QRgb, colour);

    const Notification n = readWith(hints, {}, -1, appIcon);
    QVERIFY2(n.problems.isEmpty(), qPrintable(n.problems.join(QLatin1Char('|'))));
    // Exactly one of the two is set. A later picture leaves n.picture null until pendingPicture is
    // called.
    QCOMPARE(bool(n.pendingPicture), later);
    QCOMPARE(n.picture.isNull(), later);
    QImage image;
    if (later) {
        QString why;
        // This call does the decoding and scaling. It can still fail, and then gives no image and
        // the reason in why.
        const auto decoded = n.pendingPicture(&why);
        QVERIFY2(decoded, qPrintable(why));
        image = *decoded;
    } else {
        // Asking for the icon's own first size avoids scaling, so the size compared below is the
        // one the reader produced.
        image = n.picture.pixmap(n.picture.availableSizes().value(0)).toImage();
    }
    QCOMPARE(image.size(), shown);
    QCOMPARE(image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000, colour);
    // A file's name is kept for history, whenever it is read.
    const bool fromFile = !hints.contains(QStringLiteral("image-data"));
    QCOMPARE(n.iconName.isEmpty(), !fromFile);
}

// What is read later is opened and checked again: a file swapped for a FIFO meanwhile is
// refused, not waited on.
void TstNotification::laterReadChecksTheFileAgain() {
    QVERIFY(m_dir.isValid());
    // 2048 x 2048 is large enough to be put off. A small file would already be decoded by the time
    // it is swapped, and the second check would never run.
    const QString path = png(QStringLiteral("swapped.png"), 0xFFFF0000, {2048, 2048});
    const Notification n = readWith({{"image-path", path}});
    QVERIFY(n.pendingPicture);
    // mkfifo fails when the path exists, so the picture must go first. The path stays the same,
    // and that is what the later read opens.
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QString why;
    // Has to return with no image. If the second opening waited for a writer, the test would stop
    // here.
    QVERIFY(!n.pendingPicture(&why));
    QVERIFY2(why.contains(QStringLiteral("not a regular file")), qPrintable(why));
}

// Every source gets a colour of its own, so the colour at the centre tells which was used. The
// rows drop the winner one by one: image-data, image-path, app_icon, icon_data.
void TstNotification::pictureOrder_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QString>("appIcon");
    QTest::addColumn<QRgb>("colour");

    const QString red = png(QStringLiteral("red.png"), 0xFFFF0000);
    const QString blue = png(QStringLiteral("blue.png"), 0xFF0000FF);
    const QVariant green = v(solid(0xFF00FF00));
    const QVariant grey = v(solid(0xFF808080));
    QTest::newRow("image-data first") << QVariantMap{{"icon_data", grey}, {"image-path", red}, {"image-data", green}}
                                      << blue << QRgb(0xFF00FF00);
    QTest::newRow("then image-path") << QVariantMap{{"icon_data", grey}, {"image-path", red}} << blue
                                     << QRgb(0xFFFF0000);
    QTest::newRow("then app_icon") << QVariantMap{{"icon_data", grey}} << blue << QRgb(0xFF0000FF);
    QTest::newRow("then icon_data") << QVariantMap{{"icon_data", grey}} << QString() << QRgb(0xFF808080);
    // The spelling with underscores keeps the same rank: image_data still comes before image_path.
    QTest::newRow("old spelling image_data") << QVariantMap{{"image_path", red}, {"image_data", green}} << QString()
                                             << QRgb(0xFF00FF00);
    // The byte count fits the claimed size, so it is the width alone that rules the picture out. A
    // refused source hands over to the next one instead of ending the search.
    QTest::newRow("bad image-data falls to image-path")
        << QVariantMap{{"image-data", v(pixels(100000, 1, true))}, {"image-path", red}} << blue << QRgb(0xFFFF0000);
    QTest::newRow("folder as image-path falls to app_icon")
        << QVariantMap{{"image-path", m_dir.path()}} << blue << QRgb(0xFF0000FF);
}

void TstNotification::pictureOrder() {
    QFETCH(QVariantMap, hints);
    QFETCH(QString, appIcon);
    QFETCH(QRgb, colour);
    QCOMPARE(centre(readWith(hints, {}, -1, appIcon).picture), colour);
}

void TstNotification::longTextsAreCut() {
    // A megabyte of summary and body, cut at a whole character (a surrogate pair stays whole).
    QString summary(kMaxSummaryChars - 1, QLatin1Char('s'));
    summary += QString::fromUtf8("\xF0\x9F\x98\x80"); // one character in two UTF-16 units
    summary += QString(1 << 20, QLatin1Char('s'));
    const QString body(1 << 20, QLatin1Char('b'));
    const Notification n = readNotification({}, {}, summary, body, {}, {}, -1);
    // The whole pair is dropped, leaving 249 units where 250 are allowed. The body has no pairs
    // and is cut to exactly its limit.
    QCOMPARE(n.summary, summary.left(kMaxSummaryChars - 1));
    QCOMPARE(n.body.size(), kMaxBodyChars);
    QVERIFY(mentions(n.problems, QStringLiteral("summary cut to 249")));
    QVERIFY(mentions(n.problems, QStringLiteral("body cut to 2000")));

    // Markup is text like any other: nothing is taken out or read.
    const QString tagged = QStringLiteral("<b>bold</b> <a href=\"file:///etc/passwd\">link</a> <img src=\"/x.png\"/> &amp;");
    const Notification m = readNotification({}, {}, tagged, tagged, {}, {}, -1);
    QCOMPARE(m.summary, tagged);
    QCOMPARE(m.body, tagged);
    // The img tag names a file, yet no picture results: pictures come from hints and app_icon, not
    // from the text.
    QVERIFY(m.picture.isNull());
}

// The kept column is in alphabetical order because a QVariantMap iterates by key, whatever order
// the hints were written in.
void TstNotification::keptForLater_data() {
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QString>("appIcon");
    QTest::addColumn<QString>("iconName"); // what history can keep of the picture
    QTest::addColumn<QStringList>("kept");  // hints kept as name=value

    const QString red = png(QStringLiteral("kept.png"), 0xFFFF0000);
    QTest::newRow("plain hints") << QVariantMap{{"x-kde-origin", QStringLiteral("mail")}, {"x-count", 3},
                                                {"x-flag", true}}
                                 << QString() << QString()
                                 << QStringList{"x-count=3", "x-flag=true", "x-kde-origin=mail"};
    // What already has a field of its own, such as the urgency, or is a picture, is left out of
    // the hints kept.
    QTest::newRow("read hints and pictures are not repeated")
        << QVariantMap{{"urgency", 2}, {"category", QStringLiteral("email")}, {"image-data", v(solid(0xFF00FF00))}}
        << QString() << QString() << QStringList{};
    QTest::newRow("a list is not plain") << QVariantMap{{"x-list", QStringList{"a"}}} << QString() << QString()
                                         << QStringList{};
    // The name follows the source that won: the path from image-path is kept and the app_icon
    // beside it is not.
    QTest::newRow("image-path names the picture") << QVariantMap{{"image-path", red}} << QStringLiteral("dialog-error")
                                                  << red << QStringList{};
    // The app_icon is a readable file, but it was not the picture shown, so its name must not be
    // kept in place of the pixels.
    QTest::newRow("pixels have no name, even beside an app_icon")
        << QVariantMap{{"image-data", v(solid(0xFF00FF00))}} << red << QString() << QStringList{};
    QTest::newRow("app_icon names it") << QVariantMap{} << red << red << QStringList{};
    // A name is kept only if it led to a picture; this one did not, so history gets an empty name.
    QTest::newRow("an app_icon that cannot be read") << QVariantMap{} << QStringLiteral("/nonexistent.png") << QString()
                                                     << QStringList{};
}

void TstNotification::keptForLater() {
    QFETCH(QVariantMap, hints);
    QFETCH(QString, appIcon);
    QFETCH(QString, iconName);
    QFETCH(QStringList, kept);
    // Taken before the call so that the time of receipt can be checked between two readings of the
    // clock; an exact value could not be predicted.
    const QDateTime before = QDateTime::currentDateTime();
    const Notification n = readNotification(QStringLiteral("Mail"), appIcon, QStringLiteral("s"), QStringLiteral("b"),
                                            {}, hints, 1234);
    QCOMPARE(n.iconName, iconName);
    QStringList got;
    // toString() brings the different types to one form: the int 3 becomes "3" and the boolean
    // becomes "true".
    for (auto it = n.hints.cbegin(); it != n.hints.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value().toString();
    QCOMPARE(got, kept);
    QCOMPARE(n.expireTimeout, 1234);
    QVERIFY(n.received >= before && n.received <= QDateTime::currentDateTime());
}

// QPixmap, which the icon checks use, needs a GUI application object, and this macro creates one
// when the test is built with Qt Gui. The moc output is included below because the Q_OBJECT class
// is defined in a source file, not a header.
QTEST_MAIN(TstNotification)
#include "tst_notification.moc"
