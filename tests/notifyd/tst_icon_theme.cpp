// SPDX-License-Identifier: MIT
// The icon theme the server chooses (XSETTINGS, GTK's settings.ini, what is installed), how a
// name is looked up in it, and the icon a desktop-entry hint leads to.
#include "strict_test.h"
#include "notifyd/history.h"
#include "notifyd/icon_theme.h"
#include "notifyd/notification.h"
#include "notifyd/settings.h"
#include "notifyd/sound.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace notifyd;

// A QFETCH column is stored by its meta type, so both optional types are declared here. The
// optionals let a row tell "nothing said" from "said, but empty": in xsettings_data() an empty
// value expects an engaged empty string, a setting not found expects nullopt.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// An _XSETTINGS_SETTINGS property as a settings manager writes it.
class XSettingsBlob {
public:
    // The byte order is fixed at construction because every record is encoded as it is appended;
    // changing it later would leave a blob of mixed order.
    explicit XSettingsBlob(bool bigEndian = false) : m_big(bigEndian) {}

    // Type 0 with a four-byte value and no length field. The cast to unsigned keeps the bit
    // pattern of a negative value.
    XSettingsBlob& integer(const QByteArray& name, qint32 value) {
        header(0, name);
        card32(quint32(value));
        ++m_count;
        return *this;
    }
    // The length written is that of the value alone, while the bytes that follow are filled up to
    // a multiple of four: "Papirus" is announced as 7 and takes 8.
    XSettingsBlob& string(const QByteArray& name, const QByteArray& value) {
        header(1, name);
        card32(quint32(value.size()));
        padded(value);
        ++m_count;
        return *this;
    }
    // Four 16-bit channels make 8 bytes, so no padding follows. A reader that stepped over only
    // four, as for an integer, would take the rest for the next record.
    XSettingsBlob& colour(const QByteArray& name) {
        header(2, name);
        for (int i = 0; i < 4; ++i)
            card16(0xFFFF);
        ++m_count;
        return *this;
    }
    // A record as given, for shapes a real manager never writes.
    XSettingsBlob& raw(const QByteArray& bytes, int records = 1) {
        // The bytes are neither padded nor put in the blob's byte order, so the caller spells out
        // both. With records = 0 a record can be put together over several calls and counted once,
        // at the last of them.
        m_records += bytes;
        m_count += quint32(records);
        return *this;
    }
    // Changes only the count that bytes() announces; the records stay as they are, so header and
    // content can disagree.
    XSettingsBlob& claiming(quint32 count) {
        m_claimed = count;
        return *this;
    }

    // The header goes into a second blob of the same byte order, so card32() can encode it while
    // this one stays unchanged. It is 12 bytes long: one for the byte order, three unused, then
    // the serial and the record count at four each.
    QByteArray bytes() const {
        XSettingsBlob head(m_big);
        head.m_records += char(m_big ? 1 : 0);
        head.m_records += QByteArray(3, '\0');
        head.card32(7); // serial
        // A claimed count wins over the true one. Because it is an optional, a claim of 0 would be
        // written too and not be taken for "no claim".
        head.card32(m_claimed ? *m_claimed : m_count);
        return head.m_records + m_records;
    }

    // 0x1234 becomes 12 34 in a big-endian blob and 34 12 in a little-endian one.
    void card16(quint16 v) {
        const char hi = char(v >> 8), lo = char(v & 0xFF);
        m_records += m_big ? hi : lo;
        m_records += m_big ? lo : hi;
    }
    // The halves have to change places as well as the bytes within them: little-endian 0x12345678
    // is written as 5678 and then 1234, which gives 78 56 34 12. It is public so that a test can
    // write a length with no matching string behind it.
    void card32(quint32 v) {
        card16(quint16(m_big ? v >> 16 : v));
        card16(quint16(m_big ? v : v >> 16));
    }

private:
    // The part that all record types share. For the 17-byte icon theme name it takes 28 bytes: 4
    // for type, filler and name length, 20 for the padded name and 4 for the serial. The value
    // must follow directly, and the caller counts the record.
    void header(char type, const QByteArray& name) {
        m_records += type;
        m_records += '\0';
        card16(quint16(name.size()));
        padded(name);
        card32(1); // last-change-serial
    }
    void padded(const QByteArray& text) {
        m_records += text;
        // The outer % 4 turns a full 4 into 0, so text that already fits gets no padding: 17 bytes
        // get 3 more, 8 bytes get none, and neither does an empty text.
        m_records += QByteArray((4 - text.size() % 4) % 4, '\0');
    }

    bool m_big;
    QByteArray m_records;
    // Raised once per finished record by the methods that append one; header() leaves it alone.
    quint32 m_count = 0;
    std::optional<quint32> m_claimed;
};

// 17 bytes long, so it needs three bytes of padding in a record. The hand-made records in
// xsettings_data() spell out that length (0x11) and padding, and have to change if this name does.
const QByteArray kIconThemeName("Net/IconThemeName");

// Makes the parent folders first, since opening a file does not create them. The file is closed
// when the helper returns, so a reader called next sees the whole text. A failed open is recorded
// as a test failure and ends only this helper, not its caller.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(text);
}

// A theme of fixed 16 px icons in `folder`, each a square of one colour.
void theme(const QString& folder, const QString& name, const QByteArray& inherits,
           const QList<std::pair<QString, QRgb>>& icons) {
    QByteArray index = "[Icon Theme]\nName=" + name.toUtf8() + "\n";
    // Without a parent the key is left out altogether, rather than written with an empty value.
    if (!inherits.isEmpty())
        index += "Inherits=" + inherits + "\n";
    // The folder named here has to match the one the images are saved in below, or the theme would
    // be found without its icons.
    index += "Directories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n";
    write(folder + QLatin1Char('/') + name + QStringLiteral("/index.theme"), index);
    // write() made only the theme's own folder, and QImage::save() creates none.
    QDir().mkpath(folder + QLatin1Char('/') + name + QStringLiteral("/16x16/apps"));
    for (const auto& [icon, colour] : icons) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral("/16x16/apps/") + icon + QStringLiteral(".png")));
    }
}

// The colour tells which file was drawn. No image gives 0; the OR binds tighter than the ?: and so
// applies only to a real pixel, which makes its alpha 0xFF. Even a fully transparent icon
// therefore reads as 0xFF000000 and not as "none".
QRgb centre(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000;
}

// One string serves two uses: contains() finds the expected text whichever entry holds it, and the
// whole of it is the message when the check fails.
QString joined(const QStringList& problems) {
    return problems.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs initTestCase() once, then each test slot in turn, once for every row its _data()
// slot adds, with init() before each run. The _data() slots run after initTestCase(), so they may
// rely on m_data and m_home and write fixtures of their own. The icon themes and the theme in use
// outlast a single test, which is why tests that look up icons choose their theme first.
class TstIconTheme : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { StrictTest::init(); }

    void xsettings_data();
    void xsettings();
    void xsettingsCutAnywhereIsRejected();
    void gtkSettings_data();
    void gtkSettings();
    void choice_data();
    void choice();
    void setting_data();
    void setting();
    void namesInTheTheme_data();
    void namesInTheTheme();
    void desktopEntry_data();
    void desktopEntry();
    void desktopFileInSubfolders_data();
    void desktopFileInSubfolders();
    void actionIcons_data();
    void actionIcons();
    void actionIconsBackFromHistory();
    void soundTheme_data();
    void soundTheme();

private:
    // Holds all the fixtures the tests share and deletes them with the test object. It is also the
    // folder above m_data, where files lie that a name containing ../ must not reach.
    QTemporaryDir m_dir;
    // The system's data folder and the user's home, both inside m_dir and empty strings until
    // initTestCase() fills them.
    QString m_data, m_home;
};

// A session of our own: its data folders, home and configuration, so no icon or desktop
// file of this machine's decides a result.
void TstIconTheme::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_data = m_dir.filePath(QStringLiteral("data"));
    m_home = m_dir.filePath(QStringLiteral("home"));
    // Set before the first icon lookup, so that search folders derived from these variables lie
    // inside the temporary folder. HOME is needed besides the XDG variables because ~/.icons is an
    // icon folder too.
    qputenv("HOME", m_home.toUtf8());
    qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_DATA_DIRS", m_data.toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toUtf8());
    const QString icons = m_data + QStringLiteral("/icons");
    // "mail" exists in Fixture, Parent and Mine in three different colours, so the colour drawn
    // shows which theme answered. "media-eject" has a plain and a symbolic file, to show which of
    // them a button prefers.
    theme(icons, QStringLiteral("Fixture"), "Parent",
          {{QStringLiteral("mail"), 0xFFFF0000}, {QStringLiteral("org.example.Mail"), 0xFF00FF00},
           {QStringLiteral("media-eject"), 0xFF654321}, {QStringLiteral("media-eject-symbolic"), 0xFF123456}});
    // Parent's "mail" must lose to Fixture's own, while "inherited" is found only by following
    // Inherits.
    theme(icons, QStringLiteral("Parent"), {}, {{QStringLiteral("mail"), 0xFF000080}, {QStringLiteral("inherited"), 0xFF0000FF}});
    // Fixture does not name hicolor as a parent, so finding "everywhere" from there shows the
    // standard fallback at work.
    theme(icons, QStringLiteral("hicolor"), {}, {{QStringLiteral("everywhere"), 0xFFFFFF00}});
    // A theme of the user's own, found before the system's.
    theme(m_home + QStringLiteral("/.local/share/icons"), QStringLiteral("Mine"), {}, {{QStringLiteral("mail"), 0xFF808080}});
    QImage pixmap(16, 16, QImage::Format_RGB32);
    // One image serves for two files: it is saved in this colour first, then refilled and saved
    // again as XPM.
    pixmap.fill(0xFF00FFFF);
    QDir().mkpath(m_data + QStringLiteral("/pixmaps"));
    QVERIFY(pixmap.save(m_data + QStringLiteral("/pixmaps/oldapp.png")));
    pixmap.fill(0xFFFF00FF);
    QVERIFY(pixmap.save(m_data + QStringLiteral("/pixmaps/olderapp.xpm"), "XPM"));
    // The rectangle covers the whole picture, so the middle pixel that centre() reads has the fill
    // colour.
    write(m_data + QStringLiteral("/pixmaps/vectorapp.svg"),
          "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' fill='#ff8000'/></svg>\n");
    // Outside every theme folder: a name must not reach it.
    QImage secret(16, 16, QImage::Format_RGB32);
    // This colour is expected again in desktopEntry_data(), where a desktop file names the picture
    // by its absolute path: the file is readable, so a refused ../../secret is refused for its
    // form.
    secret.fill(0xFF123456);
    QVERIFY(secret.save(m_dir.filePath(QStringLiteral("secret.png"))));
}

// An engaged optional means the setting was found; nullopt stands both for a blob without it and
// for one that is refused.
void TstIconTheme::xsettings_data() {
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<std::optional<QString>>("theme");

    const auto some = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> none;
    // The setting looked for comes last, so the reader must step over an integer, a colour and a
    // string correctly to reach it.
    QTest::newRow("little-endian, among settings of every type")
        << XSettingsBlob()
               .integer("Net/DoubleClickTime", 400)
               .colour("Gtk/Colour")
               .string("Gtk/FontName", "Sans 10")
               .string(kIconThemeName, "Papirus")
               .bytes()
        << some("Papirus");
    QTest::newRow("big-endian") << XSettingsBlob(true).integer("Xft/DPI", 98304).string(kIconThemeName, "Breeze").bytes()
                                << some("Breeze");
    // The longer name comes first: comparing only the first 17 bytes would return "Wrong".
    QTest::newRow("a name that only starts the same")
        << XSettingsBlob().string("Net/IconThemeNameX", "Wrong").string(kIconThemeName, "Right").bytes() << some("Right");
    // The length counts bytes, not characters: 5 bytes here for 4 characters.
    QTest::newRow("a UTF-8 value")
        << XSettingsBlob().string(kIconThemeName, "Th\xc3\xa9m").bytes() << some("Th\u00e9m");
    // The value has length 0 and no padding, so the blob ends right after the length field. That
    // is still a complete record.
    QTest::newRow("empty value") << XSettingsBlob().string(kIconThemeName, "").bytes() << some("");
    QTest::newRow("no such setting") << XSettingsBlob().string("Net/ThemeName", "Adwaita").bytes() << none;
    QTest::newRow("no settings") << XSettingsBlob().bytes() << none;
    QTest::newRow("empty property") << QByteArray() << none;

    QByteArray badOrder = XSettingsBlob().string(kIconThemeName, "Papirus").bytes();
    // The first byte may be 0 (little-endian) or 1 (big-endian); with 7 no length in the blob can
    // be read.
    badOrder[0] = 7;
    QTest::newRow("unknown byte order") << badOrder << none;
    // The theme is complete in the first record, yet the result is none: a value counts only once
    // every claimed record has been read.
    QTest::newRow("more settings claimed than written")
        << XSettingsBlob().string(kIconThemeName, "Papirus").claiming(2).bytes() << none;
    // The count must not drive a loop or an allocation by itself; reading has to stop where the
    // bytes end.
    QTest::newRow("four billion settings claimed")
        << XSettingsBlob().string(kIconThemeName, "Papirus").claiming(0xFFFFFFFF).bytes() << none;
    // Eight bytes: type 5, a filler, an empty name and a serial. The size of an unknown type's
    // value cannot be known, so the whole blob is refused although the theme came before it.
    QTest::newRow("an unknown type after the setting")
        << XSettingsBlob().string(kIconThemeName, "Papirus").raw(QByteArray("\x05\0\0\0\0\0\0\0", 8)).bytes() << none;
    XSettingsBlob longString;
    // A string record made by hand up to its serial: type 1, filler, name length 17, the name and
    // its three bytes of padding. It counts as 0 records here because the call that adds the value
    // counts it.
    longString.raw(QByteArray("\x01\0\x11\0", 4) + kIconThemeName + QByteArray(3, '\0') + QByteArray(4, '\1'), 0);
    // Rounding this length up to a multiple of four in 32 bits would wrap around to 0 and seem to
    // fit, so the bound has to be checked before or in a wider type.
    longString.card32(0xFFFFFFFF); // the value's length: far past the end
    longString.raw("Papi", 1);
    QTest::newRow("a string longer than the blob") << longString.bytes() << none;
    XSettingsBlob longName;
    // The name claims 65535 bytes and 17 follow.
    longName.raw(QByteArray("\x01\0\xff\xff", 4) + kIconThemeName, 1);
    QTest::newRow("a name longer than the blob") << longName.bytes() << none;
    XSettingsBlob huge;
    // The filler alone is as long as the limit, so the blob exceeds it whatever the limit's value.
    // It is otherwise well formed and names the theme first, so size is the one reason to refuse
    // it.
    huge.string(kIconThemeName, "Papirus").string("Filler", QByteArray(kMaxXSettingsBytes, 'x'));
    QTest::newRow("larger than any real one") << huge.bytes() << none;
}

void TstIconTheme::xsettings() {
    QFETCH(QByteArray, blob);
    QFETCH(std::optional<QString>, theme);
    QCOMPARE(xsettingsString(blob, kIconThemeName), theme);
}

// The sound theme from the same XSETTINGS blob, freedesktop where it names none or a name
// that would leave the sound folders.
void TstIconTheme::soundTheme_data() {
    // nullopt means there is no property at all, as opposed to a blob that lacks the setting; both
    // end at freedesktop.
    QTest::addColumn<std::optional<QByteArray>>("blob");
    QTest::addColumn<QString>("theme");
    const QByteArray name = "Net/SoundThemeName";
    // The icon theme stands first in the same blob, so taking the first string instead of the one
    // asked for would give "Papirus".
    QTest::newRow("the desktop's") << std::optional(XSettingsBlob().string(kIconThemeName, "Papirus").string(name, "ubuntu").bytes())
                                   << QStringLiteral("ubuntu");
    QTest::newRow("none said") << std::optional(XSettingsBlob().string(kIconThemeName, "Papirus").bytes())
                               << QStringLiteral("freedesktop");
    QTest::newRow("a path") << std::optional(XSettingsBlob().string(name, "../../tmp").bytes())
                            << QStringLiteral("freedesktop");
    QTest::newRow("not on X11") << std::optional<QByteArray>() << QStringLiteral("freedesktop");
}

void TstIconTheme::soundTheme() {
    QFETCH(std::optional<QByteArray>, blob);
    QFETCH(QString, theme);
    QCOMPARE(chooseSoundTheme(blob), theme);
}

// The property may be changed while it is read, or written by anyone: every cut of a good
// blob is refused, and a blob with any byte changed is read within its bounds (which the
// sanitizer build checks).
void TstIconTheme::xsettingsCutAnywhereIsRejected() {
    for (bool big : {false, true}) {
        const QByteArray whole =
            XSettingsBlob(big).integer("Xft/DPI", 1).colour("Gtk/C").string(kIconThemeName, "Papirus").bytes();
        // The whole blob has to be readable first, or the refusals below would prove nothing about
        // the cuts.
        QCOMPARE(xsettingsString(whole, kIconThemeName), std::optional<QString>(QStringLiteral("Papirus")));
        // The theme is the last record. The longest cut drops only the padding byte after
        // "Papirus", and even that is refused though the value itself is complete.
        for (qsizetype n = 0; n < whole.size(); ++n)
            QVERIFY2(!xsettingsString(whole.left(n), kIconThemeName), qPrintable(QString::number(n)));
        // Any one byte at its lowest or highest: what is read stays inside the blob.
        for (qsizetype n = 0; n < whole.size(); ++n) {
            for (char c : {'\0', '\xff'}) {
                QByteArray changed = whole;
                changed[n] = c;
                const auto read = xsettingsString(changed, kIconThemeName);
                // Some changes leave a valid blob, such as another letter inside "Papirus", so a
                // refusal cannot be demanded here. What can be: a string read from inside the blob
                // is shorter than the blob, which also holds a header and a name.
                QVERIFY2(!read || read->size() < changed.size(), qPrintable(QString::number(n)));
            }
        }
    }
}

// An empty column means that the file is not written, not that it exists and is empty.
void TstIconTheme::gtkSettings_data() {
    QTest::addColumn<QByteArray>("gtk3");
    QTest::addColumn<QByteArray>("gtk4");
    QTest::addColumn<std::optional<QString>>("theme");

    const auto some = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // Blanks around the equals sign are dropped, and the similar gtk-theme-name key must not be
    // taken instead.
    QTest::newRow("gtk-3.0") << QByteArray("[Settings]\ngtk-theme-name=Arc\ngtk-icon-theme-name = Papirus\n")
                             << QByteArray() << some("Papirus");
    QTest::newRow("gtk-3.0 before gtk-4.0") << QByteArray("[Settings]\ngtk-icon-theme-name=Three\n")
                                            << QByteArray("[Settings]\ngtk-icon-theme-name=Four\n") << some("Three");
    // Quotes around the value are not part of the name.
    QTest::newRow("only gtk-4.0") << QByteArray() << QByteArray("[Settings]\ngtk-icon-theme-name=\"Four\"\n")
                                  << some("Four");
    // The fallback goes by the key, not by the file: a gtk-3.0 file that exists without the key
    // does not end the search.
    QTest::newRow("gtk-3.0 without it, gtk-4.0 with it")
        << QByteArray("[Settings]\ngtk-font-name=Sans 10\n") << QByteArray("[Settings]\ngtk-icon-theme-name=Four\n")
        << some("Four");
    QTest::newRow("in another group") << QByteArray("[Other]\ngtk-icon-theme-name=Wrong\n[Settings]\n") << QByteArray()
                                      << std::optional<QString>();
    QTest::newRow("neither file") << QByteArray() << QByteArray() << std::optional<QString>();
}

void TstIconTheme::gtkSettings() {
    QFETCH(QByteArray, gtk3);
    QFETCH(QByteArray, gtk4);
    QFETCH(std::optional<QString>, theme);
    // A new folder for each row, so that no settings.ini of an earlier row is found.
    QTemporaryDir config;
    if (!gtk3.isEmpty())
        write(config.filePath(QStringLiteral("gtk-3.0/settings.ini")), gtk3);
    if (!gtk4.isEmpty())
        write(config.filePath(QStringLiteral("gtk-4.0/settings.ini")), gtk4);
    QCOMPARE(gtkIconThemeName(config.path()), theme);
}

// The rows go down the order of precedence: the server's own setting, XSETTINGS, settings.ini,
// Adwaita, hicolor. A source whose name cannot be used passes the choice on to the next one.
void TstIconTheme::choice_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<std::optional<QByteArray>>("xsettings");
    QTest::addColumn<QByteArray>("gtk3");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("theme");

    const QStringList all{"Papirus", "Breeze", "Adwaita", "hicolor"};
    const auto xs = [](const char* name) { return std::optional(XSettingsBlob().string(kIconThemeName, name).bytes()); };
    const QByteArray gtk("[Settings]\ngtk-icon-theme-name=Breeze\n");
    const std::optional<QByteArray> noX;
    // "Mine" is not among the installed themes and is chosen all the same: the user's setting is
    // not checked against them, unlike the names the desktop gives.
    QTest::newRow("the setting over the desktop's") << "Mine" << xs("Papirus") << gtk << all << "Mine";
    QTest::newRow("XSETTINGS over settings.ini") << "" << xs("Papirus") << gtk << all << "Papirus";
    QTest::newRow("XSETTINGS naming a theme not installed") << "" << xs("Gone") << gtk << all << "Breeze";
    // Five bytes, less than the 12 of a header. A malformed property counts like one that says
    // nothing, so settings.ini decides.
    QTest::newRow("XSETTINGS malformed") << "" << std::optional(QByteArray("\x00\x00\x00\x00\x01", 5)) << gtk << all
                                         << "Breeze";
    QTest::newRow("XSETTINGS naming a path") << "" << xs("../../../tmp/x") << QByteArray() << all << "Adwaita";
    QTest::newRow("no XSETTINGS (Wayland)") << "" << noX << gtk << all << "Breeze";
    QTest::newRow("settings.ini naming a theme not installed")
        << "" << noX << QByteArray("[Settings]\ngtk-icon-theme-name=Gone\n") << all << "Adwaita";
    QTest::newRow("nothing said, Adwaita installed") << "" << noX << QByteArray() << all << "Adwaita";
    QTest::newRow("nothing said, nothing installed") << "" << noX << QByteArray() << QStringList{"hicolor"} << "hicolor";
}

void TstIconTheme::choice() {
    QFETCH(QString, setting);
    QFETCH(std::optional<QByteArray>, xsettings);
    QFETCH(QByteArray, gtk3);
    QFETCH(QStringList, installed);
    QFETCH(QString, theme);
    QTemporaryDir dir;
    // In rows without a gtk3 text this folder is never created, so the choice must also cope with
    // a missing configuration folder.
    const QString config = dir.filePath(QStringLiteral("config"));
    if (!gtk3.isEmpty())
        write(config + QStringLiteral("/gtk-3.0/settings.ini"), gtk3);
    // Installed themes spread over two folders, as in ~/.icons and /usr/share/icons.
    const QStringList folders{dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("two"))};
    // Papirus and Adwaita go to the first folder, Breeze and hicolor to the second when all four
    // are listed, so both folders have to be searched. A theme counts as installed by its
    // index.theme; there are no icons in it.
    for (qsizetype i = 0; i < installed.size(); ++i)
        write(folders.at(i % 2) + QLatin1Char('/') + installed.at(i) + QStringLiteral("/index.theme"), "[Icon Theme]\n");
    QCOMPARE(chooseIconTheme(setting, xsettings, config, folders), theme);
}

// Where taken is false the theme column holds "Before", the value setting() puts in first: a
// refused value must leave the old one standing.
void TstIconTheme::setting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("theme");

    // Blanks around the name are trimmed.
    QTest::newRow("a theme") << " Papirus-Dark " << true << "Papirus-Dark";
    // An empty value is accepted and clears "Before"; it is not treated as a missing one.
    QTest::newRow("empty: the desktop's") << "" << true << "";
    QTest::newRow("a path") << "../../etc" << false << "Before";
    QTest::newRow("a slash") << "Papirus/Dark" << false << "Before";
    QTest::newRow("a hidden folder") << ".icons" << false << "Before";
}

// icon-theme as a line of the settings file or --icon-theme.
void TstIconTheme::setting() {
    QFETCH(QString, value);
    QFETCH(bool, taken);
    QFETCH(QString, theme);
    ServerSettings s;
    QCOMPARE(s.iconTheme, QString());
    // Not empty on purpose, so that a refused value (still "Before") differs from an accepted
    // empty one.
    s.iconTheme = QStringLiteral("Before");
    const auto expected = applySetting(QStringLiteral("icon-theme"), value, s);
    QVERIFY(expected);
    // An empty text in the result means that the value was taken; a refused value gets a text that
    // is not empty.
    QCOMPARE(expected->isEmpty(), taken);
    QCOMPARE(s.iconTheme, theme);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("notifyd.conf"));
    write(config, "icon-theme=" + value.toUtf8() + "\n");
    ServerSettings fromFile;
    QString error;
    FileRead found;
    // The file as a whole is read successfully even with a refused line in it; the line is
    // reported through found.
    QVERIFY(applySettingsFile(config, fromFile, &error, &found));
    QCOMPARE(found.hasBad(), !taken);
    QVERIFY2(taken || found.notes.value(0).text.contains(QStringLiteral("icon-theme")),
             qPrintable(found.notes.value(0).text));
    // The command line names a good theme over the one in the file. It wins if the file's value is
    // good, but it does not excuse a bad one: the exit code is then 2, although that value would
    // have been replaced.
    const SettingsResult read = readSettings(
        {QStringLiteral("quorvel-notifyd"), QStringLiteral("--config"), config, QStringLiteral("--icon-theme=Other")});
    QCOMPARE(read.exitCode, taken ? -1 : 2);
    if (taken)
        QCOMPARE(read.settings.iconTheme, QStringLiteral("Other"));
}

// Colour 0 is what centre() gives for no picture, and an empty problem means that none at all may
// be reported.
void TstIconTheme::namesInTheTheme_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("problem");

    QTest::newRow("in the theme") << "Fixture" << "mail" << QRgb(0xFFFF0000) << "";
    QTest::newRow("in the theme it inherits") << "Fixture" << "inherited" << QRgb(0xFF0000FF) << "";
    QTest::newRow("in hicolor") << "Fixture" << "everywhere" << QRgb(0xFFFFFF00) << "";
    QTest::newRow("a PNG in pixmaps") << "Fixture" << "oldapp" << QRgb(0xFF00FFFF) << "";
    QTest::newRow("an XPM in pixmaps") << "Fixture" << "olderapp" << QRgb(0xFFFF00FF) << "";
    // Most themes (Breeze, Papirus, Adwaita's scalable folders) are drawn in SVG: Qt's SVG
    // plugins (libqt6svg6) read them.
    QTest::newRow("an SVG in pixmaps") << "Fixture" << "vectorapp" << QRgb(0xFFFF8000) << "";
    QTest::newRow("a theme in the user's data folder") << "Mine" << "mail" << QRgb(0xFF808080) << "";
    QTest::newRow("the parent's own") << "Parent" << "mail" << QRgb(0xFF000080) << "";
    // The wording depends on the form of the name: a plain one was looked up and not found, one
    // with a slash is judged as a path, and ".." is neither.
    QTest::newRow("nowhere") << "Fixture" << "no-such-icon" << QRgb(0) << "no such icon in the theme";
    // Joined to the pixmaps folder this would lead to data/pixmaps/../../secret, exactly the
    // secret.png that initTestCase() saved.
    QTest::newRow("out of the folders") << "Fixture" << "../../secret" << QRgb(0) << "not an absolute path";
    QTest::newRow("a relative path") << "Fixture" << "apps/mail" << QRgb(0) << "not an absolute path";
    QTest::newRow("a dot folder") << "Fixture" << ".." << QRgb(0) << "not a file path, file:// URI or icon name";
}

// A name as app_icon and as image-path, looked up in the theme the setting chose.
void TstIconTheme::namesInTheTheme() {
    QFETCH(QString, theme);
    QFETCH(QString, name);
    QFETCH(QRgb, colour);
    QFETCH(QString, problem);
    // The rows use different themes, so each one sets its own and checks that it was taken as
    // named.
    QCOMPARE(useIconTheme(theme), theme);
    const Notification byIcon = readNotification(QStringLiteral("app"), name, QStringLiteral("s"), {}, {}, {}, -1);
    const Notification byPath =
        readNotification(QStringLiteral("app"), {}, QStringLiteral("s"), {}, {}, {{"image-path", name}}, -1);
    for (const Notification& n : {byIcon, byPath}) {
        QCOMPARE(centre(n.picture), colour);
        // The name is kept only if it led to a picture.
        QCOMPARE(n.iconName, colour ? name : QString());
        // Where no problem is expected the list must be empty; otherwise it is enough that the
        // expected text occurs in it.
        QVERIFY2(problem.isEmpty() ? n.problems.isEmpty() : joined(n.problems).contains(problem), qPrintable(joined(n.problems)));
    }
}

// The desktop files are written here, once before the first row, because their folders are known
// only after initTestCase().
void TstIconTheme::desktopEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("appIcon");
    QTest::addColumn<QRgb>("colour");

    const QString system = m_data + QStringLiteral("/applications/");
    const QString user = m_home + QStringLiteral("/.local/share/applications/");
    // The translated key stands first and names an icon that exists, so taking it by mistake would
    // draw blue instead of green.
    write(system + QStringLiteral("org.example.Mail.desktop"),
          "[Desktop Entry]\nName=Mail\nIcon[de]=inherited\nIcon=org.example.Mail\nType=Application\n");
    // The same id in both folders with different icons: yellow would mean that the system's file
    // was read, red that the user's was.
    write(system + QStringLiteral("org.example.Mine.desktop"), "[Desktop Entry]\nIcon=everywhere\n");
    write(user + QStringLiteral("org.example.Mine.desktop"), "[Desktop Entry]\nIcon=mail\n");
    // The Icon here belongs to an action's group, not to [Desktop Entry], and must not be used.
    write(system + QStringLiteral("org.example.Bare.desktop"), "[Desktop Entry]\nName=Bare\n[Desktop Action x]\nIcon=mail\n");
    write(system + QStringLiteral("org.example.Path.desktop"),
          "[Desktop Entry]\nIcon=" + m_dir.filePath(QStringLiteral("secret.png")).toUtf8() + "\n");
    write(system + QStringLiteral("org.example.Escape.desktop"), "[Desktop Entry]\nIcon=../../secret\n");
    // Lies where ../../outside leads from data/applications, so the hint in that row would find a
    // real file if it were joined to the folder unchecked.
    write(m_dir.filePath(QStringLiteral("outside.desktop")), "[Desktop Entry]\nIcon=mail\n");

    QTest::newRow("its Icon, not a translated one") << "org.example.Mail" << "" << QRgb(0xFF00FF00);
    QTest::newRow("with the .desktop suffix") << "org.example.Mail.desktop" << "" << QRgb(0xFF00FF00);
    QTest::newRow("the user's file before the system's") << "org.example.Mine" << "" << QRgb(0xFFFF0000);
    QTest::newRow("app_icon wins") << "org.example.Mail" << "inherited" << QRgb(0xFF0000FF);
    QTest::newRow("no Icon in its entry") << "org.example.Bare" << "" << QRgb(0);
    QTest::newRow("no such file") << "org.example.Gone" << "" << QRgb(0);
    QTest::newRow("an absolute path, read as a file") << "org.example.Path" << "" << QRgb(0xFF123456);
    QTest::newRow("Icon escaping the theme") << "org.example.Escape" << "" << QRgb(0);
    QTest::newRow("a path in the hint") << "../../outside" << "" << QRgb(0);
    QTest::newRow("a slash in the hint") << "applications/org.example.Mail" << "" << QRgb(0);
    QTest::newRow("dots in the hint") << "org..example" << "" << QRgb(0);
    QTest::newRow("a hidden name") << ".org.example.Mail" << "" << QRgb(0);
    // With the suffix this makes 258 characters, more than the 255 bytes that common file systems
    // allow for a name.
    QTest::newRow("a very long hint") << QString(250, QLatin1Char('a')) << "" << QRgb(0);

    // The id of a file in a subfolder has a dash where its path has the slash:
    // kde/org.example.Deep becomes kde-org.example.Deep.
    write(system + QStringLiteral("kde/org.example.Deep.desktop"), "[Desktop Entry]\nIcon=org.example.Mail\n");
    QTest::newRow("an id naming a subfolder") << "kde-org.example.Deep" << "" << QRgb(0xFF00FF00);
}

// A notification without a picture of its own shows its program's icon.
void TstIconTheme::desktopEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, appIcon);
    QFETCH(QRgb, colour);
    useIconTheme(QStringLiteral("Fixture"));
    const Notification n =
        readNotification(QStringLiteral("app"), appIcon, QStringLiteral("s"), {}, {}, {{"desktop-entry", entry}}, -1);
    QCOMPARE(centre(n.picture), colour);
    QCOMPARE(n.desktopEntry, entry); // rules still see the hint as sent
}

// The files these ids are tried against are written in desktopFileInSubfolders(). Several of the
// ids that expect nothing have a file there that a careless lookup would reach.
void TstIconTheme::desktopFileInSubfolders_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("found"); // relative to the applications folder; empty: none

    QTest::newRow("flat") << "org.example.Flat" << "org.example.Flat.desktop";
    QTest::newRow("with the suffix") << "org.example.Flat.desktop" << "org.example.Flat.desktop";
    QTest::newRow("one subfolder") << "kde-foo" << "kde/foo.desktop";
    // Only the first dash becomes a slash, because kde is a folder and kde/foo is not.
    QTest::newRow("a dash kept in the name") << "kde-foo-bar" << "kde/foo-bar.desktop";
    QTest::newRow("two subfolders") << "gnome-games-chess" << "gnome/games/chess.desktop";
    // Both both-app.desktop and both/app.desktop exist, so the row settles the order.
    QTest::newRow("flat before the subfolder") << "both-app" << "both-app.desktop";
    // The folder net exists but leads to no match for tools-ping, so the search must go back and
    // try the next dash, which gives net-tools/ping.desktop.
    QTest::newRow("a dead end, then the next dash") << "net-tools-ping" << "net-tools/ping.desktop";
    // kde/gone is a folder with a desktop file in it, but there is no kde/gone.desktop.
    QTest::newRow("a subfolder holding none") << "kde-gone" << "";
    QTest::newRow("a folder, not a file") << "kde" << "";
    QTest::newRow("no such folder") << "xfce-foo" << "";
    QTest::newRow("a slash") << "kde/foo" << "";
    // Read as folders this would be kde/../outside.desktop, and outside.desktop does exist in the
    // applications folder.
    QTest::newRow("dots") << "kde-..-outside" << "";
    QTest::newRow("a hidden file in a subfolder") << "kde-.hidden" << "";
    QTest::newRow("a leading dash") << "-kde-foo" << "";
    // The file for this id is written, and its name of 208 characters is valid, so the lookup
    // refuses the id for its length and not for want of a file.
    QTest::newRow("too long") << QStringLiteral("kde-") + QString(200, QLatin1Char('a')) << "";
}

// Ids map onto subfolders as the desktop entry rules say, only through folders that exist.
void TstIconTheme::desktopFileInSubfolders() {
    QFETCH(QString, id);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString apps = dir.filePath(QStringLiteral("applications"));
    for (const char* file : {"org.example.Flat.desktop", "kde/foo.desktop", "kde/foo-bar.desktop",
                             "gnome/games/chess.desktop", "both-app.desktop", "both/app.desktop",
                             "net/other.desktop", "net-tools/ping.desktop", "kde/.hidden.desktop",
                             "kde/gone/nothing.desktop", "outside.desktop"})
        write(apps + QLatin1Char('/') + QLatin1String(file), "[Desktop Entry]\nIcon=x\n");
    write(apps + QStringLiteral("/kde/") + QString(200, QLatin1Char('a')) + QStringLiteral(".desktop"),
          "[Desktop Entry]\nIcon=x\n");
    // A folder with the name of a desktop file: for the id "kde" it is not enough that the path
    // exists.
    QDir().mkpath(apps + QStringLiteral("/kde.desktop"));

    const auto path = desktopFileIn(apps, id);
    // No result and an empty path compare equal here, which is what an empty found column stands
    // for.
    QCOMPARE(path.value_or(QString()), found.isEmpty() ? QString() : apps + QLatin1Char('/') + found);
}

void TstIconTheme::actionIcons_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("hint");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("problem");

    QTest::newRow("names an icon") << "mail" << QVariant(true) << QRgb(0xFFFF0000) << "";
    // Symbolic shapes take the label's colour, so they show on any card.
    QTest::newRow("its symbolic shape first") << "media-eject" << QVariant(true) << QRgb(0xFF123456) << "";
    // The suffix is already there, so the name is used as it is.
    QTest::newRow("a symbolic name as sent") << "media-eject-symbolic" << QVariant(true) << QRgb(0xFF123456) << "";
    QTest::newRow("names an inherited icon") << "inherited" << QVariant(true) << QRgb(0xFF0000FF) << "";
    QTest::newRow("names a pixmap") << "oldapp" << QVariant(true) << QRgb(0xFF00FFFF) << "";
    // Some clients send their booleans as numbers.
    QTest::newRow("hint as a number") << "mail" << QVariant(1) << QRgb(0xFFFF0000) << "";
    // The problem starts with the action's key, which shows which button it is about.
    QTest::newRow("names none") << "no-such-icon" << QVariant(true) << QRgb(0)
                                << "action no-such-icon: no such icon in the theme";
    // The key names an existing icon, yet with the hint off nothing is looked up and nothing
    // reported.
    QTest::newRow("hint false") << "mail" << QVariant(false) << QRgb(0) << "";
    QTest::newRow("hint 0") << "mail" << QVariant(0) << QRgb(0) << "";
    // A text is not converted to a boolean; the hint counts as not given and the problem names the
    // type received.
    QTest::newRow("hint not a boolean") << "mail" << QVariant(QStringLiteral("yes")) << QRgb(0)
                                        << "hint action-icons: QString where a boolean was expected";
    // The file exists and can be read as a picture. A desktop file's Icon may name it by its path,
    // an action key may not: only plain icon names count there.
    const QString secret = m_dir.filePath(QStringLiteral("secret.png"));
    QTest::newRow("an absolute path") << secret << QVariant(true) << QRgb(0) << "not an icon name";
    QTest::newRow("a file URI") << QUrl::fromLocalFile(secret).toString() << QVariant(true) << QRgb(0)
                                << "not an icon name";
    QTest::newRow("out of the folders") << "../../secret" << QVariant(true) << QRgb(0) << "not an icon name";
    QTest::newRow("a dot name") << ".hidden" << QVariant(true) << QRgb(0) << "not an icon name";
}

// With the action-icons hint each button's key is looked up as an icon name; a key that
// names none, or is no plain name, keeps the button's label. The label stays either way, as
// the button's tooltip and accessible name.
void TstIconTheme::actionIcons() {
    QFETCH(QString, key);
    QFETCH(QVariant, hint);
    QFETCH(QRgb, colour);
    QFETCH(QString, problem);
    QCOMPARE(useIconTheme(QStringLiteral("Fixture")), QStringLiteral("Fixture"));
    // Actions arrive as a flat list of key and label in turn, so these four strings are two
    // actions.
    const Notification n = readNotification(QStringLiteral("app"), {}, QStringLiteral("s"), {},
                                            {key, QStringLiteral("Label"), QStringLiteral("default"), QStringLiteral("Open")},
                                            {{QStringLiteral("action-icons"), hint}}, -1);
    // The "default" action is not listed among the buttons, so one of the two is left.
    QCOMPARE(n.actions.size(), 1);
    QCOMPARE(n.actions.at(0).key, key);
    QCOMPARE(n.actions.at(0).label, QStringLiteral("Label"));
    QCOMPARE(n.actions.at(0).icon.isNull(), colour == 0);
    QCOMPARE(centre(n.actions.at(0).icon), colour);
    QVERIFY2(problem.isEmpty() ? n.problems.isEmpty() : joined(n.problems).contains(problem), qPrintable(joined(n.problems)));
    // A button's icon must not become the picture of the notification.
    QVERIFY(n.picture.isNull());
}

// Shown again from history, after a restart, a notification that asked for icons shows them
// again, looked up anew; one that did not keeps its labels.
void TstIconTheme::actionIconsBackFromHistory() {
    QCOMPARE(useIconTheme(QStringLiteral("Fixture")), QStringLiteral("Fixture"));
    const QString file = m_dir.filePath(QStringLiteral("history.sqlite"));
    {
        // This object must be gone before the file is opened again below; the closing brace stands
        // for the server's exit.
        History h;
        h.open(file, 10);
        // The entry without the hint is added first, so the one with icons is the newest and comes
        // back first.
        for (const bool icons : {false, true}) {
            QVariantMap hints;
            if (icons)
                hints.insert(QStringLiteral("action-icons"), true);
            h.add(readNotification(QStringLiteral("app"), {}, icons ? QStringLiteral("icons") : QStringLiteral("labels"),
                                   {}, {QStringLiteral("mail"), QStringLiteral("Read")}, hints, -1));
        }
    }
    History h;
    h.open(file, 10);
    // Position 0 is the newest entry. Taking it also removes it from the list, which is why the
    // same call further down returns the older one.
    const std::optional<HistoryEntry> icons = h.take(0);
    QVERIFY(icons);
    QCOMPARE(icons->n.summary, QStringLiteral("icons"));
    QCOMPARE(icons->n.actions.value(0).label, QStringLiteral("Read"));
    // Red is Fixture's own "mail". That theme has no symbolic shape of it, so the plain one is
    // drawn.
    QCOMPARE(centre(icons->n.actions.value(0).icon), QRgb(0xFFFF0000));
    const std::optional<HistoryEntry> labels = h.take(0);
    QVERIFY(labels);
    QCOMPARE(labels->n.summary, QStringLiteral("labels"));
    QVERIFY(labels->n.actions.value(0).icon.isNull());
}

// Supplies main() with an application object, which QPixmap needs before the first icon is drawn.
QTEST_MAIN(TstIconTheme)
#include "tst_icon_theme.moc"
