// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "picture_fixtures.h"
#include "window_fixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Picks = QList<int>;
// Lets a list of numbers travel through QVariant, which addColumn and QFETCH use. The same type
// carries scheme positions in one test and mixed steps in another.
Q_DECLARE_METATYPE(Picks)

class TestOptionPanel : public StrictTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autosizeShowsAdditional();
    void customColoursFrameFollowsLastScheme_data();
    void customColoursFrameFollowsLastScheme();
    void previewFollowsPictureAndSize_data();
    void previewFollowsPictureAndSize();

    void swatchOpensDialogOnItsOwnColour_data();
    void swatchOpensDialogOnItsOwnColour();
    void colourAnswerChangesOnlyItsSwatch_data();
    void colourAnswerChangesOnlyItsSwatch();
    void colourConversion_data();
    void colourConversion();

    void resetDragLocationsOncePerPress();

    void firstFileCancelChangesNothing();
    void confirmedFileSharedByBothPreviews();
    void iconFileKeepsAllItsSizes();
    void cancelLoadsLastFileAgain();
    void badFileKeepsPictures_data();
    void badFileKeepsPictures();

private:
    // Valid between init() and cleanup(), while m_fx holds a window.
    Form& f() { return m_fx->window->form(); }
    // Asks whether the widget would be visible if the window were shown, so most tests need not
    // show it. Hidden parents count: a swatch inside the hidden Frame1 is not shown, even if it
    // was not hidden itself.
    bool shown(QWidget* w) { return w->isVisibleTo(m_fx->window.get()); }
    void selectCustomPicture(bool size32);

    std::unique_ptr<WindowFixture> m_fx;
    // Belongs to the test object, not to the fixture, so files written by one test or data row are
    // still there for the next. Tests therefore use different file names, or replace the file.
    QTemporaryDir m_dir;
};

// Runs before each test function and each data row, so a row starts with a new window. The
// recorder is cleared last to drop what building the window sent; resetDragLocationsOncePerPress
// counts its records from zero.
void TestOptionPanel::init() {
    StrictTest::init();
    m_fx = std::make_unique<WindowFixture>();
    m_fx->recorder->clear();
}

// Runs even after a failed check, so a failing row does not hand its window to the next one.
void TestOptionPanel::cleanup() { m_fx.reset(); }

// Clicks the picture size first, then takes the last entry of Combo2, the custom picture. With
// false the 16-pixel preview Image2 is shown, with true the 32-pixel preview Image1.
void TestOptionPanel::selectCustomPicture(bool size32) {
    (size32 ? f().Option2 : f().Option1)->click();
    f().Combo2->setListIndex(f().Combo2->listCount() - 1);
}

void TestOptionPanel::autosizeShowsAdditional() {
    QVERIFY(f().Check1->isChecked());
    QVERIFY(shown(f().Label11));

    f().Check1->click();
    QVERIFY(!shown(f().Label11));
    f().Check1->click();
    QVERIFY(shown(f().Label11));

    // Only an unchecked box hides the caption; a grey one shows it.
    f().Check1->setCheckState(Qt::Unchecked);
    f().Check1->setCheckState(Qt::PartiallyChecked);
    // setCheckState changes the box but does not emit clicked, which only a press or click() does.
    // The signal is emitted by hand because a user's click would also change the state.
    emit f().Check1->clicked();
    QVERIFY(shown(f().Label11));
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::customColoursFrameFollowsLastScheme_data() {
    QTest::addColumn<Picks>("picks");
    QTest::addColumn<bool>("frameShown");

    QTest::newRow("at start") << Picks{} << false;
    QTest::newRow("custom") << Picks{8} << true;
    // Choosing the same scheme twice must leave the frame open: the handler has to set the
    // visibility from the position and not toggle it.
    QTest::newRow("custom again") << Picks{8, 8} << true;
    QTest::newRow("custom, then another") << Picks{8, 3} << false;
    QTest::newRow("every other scheme") << Picks{1, 2, 3, 4, 5, 6, 7} << false;
    QTest::newRow("another, then custom") << Picks{7, 8} << true;
}

void TestOptionPanel::customColoursFrameFollowsLastScheme() {
    QFETCH(Picks, picks);
    QFETCH(bool, frameShown);
    QVERIFY(!shown(f().Frame1));
    // Only the final state is compared, so a row describes the scheme chosen last, whatever came
    // before it.
    for (int p : picks)
        f().Combo1->setListIndex(p);
    QCOMPARE(shown(f().Frame1), frameShown);
    if (frameShown)
        for (QWidget* swatch : {f().Picture2, f().Picture3, f().Picture4, f().Picture5, f().Picture6})
            QVERIFY(shown(swatch));
}

void TestOptionPanel::previewFollowsPictureAndSize_data() {
    // Each step: a picture position (0..7), or -16 / -32 for clicking a picture size.
    QTest::addColumn<Picks>("steps");
    QTest::addColumn<bool>("image1");
    QTest::addColumn<bool>("image2");
    QTest::addColumn<bool>("button");

    QTest::newRow("at start") << Picks{} << false << false << false;
    QTest::newRow("custom at 16") << Picks{7} << false << true << true;
    QTest::newRow("custom at 32") << Picks{-32, 7} << true << false << true;
    QTest::newRow("custom, then 32") << Picks{7, -32} << true << false << true;
    // Traced: -32 clicks Option2, 7 picks the custom picture and shows Image1, then -16 clicks
    // Option1 and the preview moves to Image2. The button stays, because the picture is still the
    // custom one.
    QTest::newRow("custom at 32, then 16") << Picks{-32, 7, -16} << false << true << true;
    // Changing the size alone must not bring up a preview while another picture is chosen.
    QTest::newRow("size switches without custom") << Picks{-32, -16, -32} << false << false
                                                   << false;
    QTest::newRow("custom, then another picture") << Picks{7, 2} << false << false << false;
    QTest::newRow("custom at 32, then None") << Picks{-32, 7, 0} << false << false << false;
    QTest::newRow("custom twice") << Picks{7, 7} << false << true << true;
}

void TestOptionPanel::previewFollowsPictureAndSize() {
    QFETCH(Picks, steps);
    QFETCH(bool, image1);
    QFETCH(bool, image2);
    QFETCH(bool, button);
    for (int s : steps) {
        // The sizes are negative so that they cannot be mistaken for a position in Combo2.
        if (s == -16)
            f().Option1->click();
        else if (s == -32)
            f().Option2->click();
        else
            f().Combo2->setListIndex(s);
        // Checked after each step and not just at the end, so a moment with both previews open is
        // caught even if a later step hides one.
        QVERIFY2(!(shown(f().Image1) && shown(f().Image2)), "both previews shown");
    }
    QCOMPARE(shown(f().Image1), image1);
    QCOMPARE(shown(f().Image2), image2);
    QCOMPARE(shown(f().Command3), button);
}

void TestOptionPanel::swatchOpensDialogOnItsOwnColour_data() {
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<quint32>("initial");

    // Colours are held with blue in the high byte and red in the low one: 0x00FFC0C0 is blue 255,
    // green 192, red 192. These are the colours the swatches start with.
    QTest::newRow("Picture2") << "Picture2" << 0x00FFC0C0u;
    QTest::newRow("Picture3") << "Picture3" << 0x00C00000u;
    QTest::newRow("Picture4") << "Picture4" << 0x00FF8080u;
    QTest::newRow("Picture5") << "Picture5" << 0x00800000u;
    QTest::newRow("Picture6") << "Picture6" << 0x00400000u;
}

void TestOptionPanel::swatchOpensDialogOnItsOwnColour() {
    QFETCH(QString, swatch);
    QFETCH(quint32, initial);
    auto* box = m_fx->get<PictureBox>(swatch);
    QVERIFY(box);
    // Scheme 8 opens Frame1, which holds the swatches.
    f().Combo1->setListIndex(8);

    // The answer must be queued before the click, because the handler asks the dialog while the
    // click is being handled.
    m_fx->dialogs->colours.push_back(0x00336699u);
    QTest::mouseClick(box, Qt::LeftButton);
    // Comparing the whole list also proves that one click opened the dialog exactly once.
    QCOMPARE(m_fx->dialogs->colourOpenedWith, QList<quint32>{initial});
    QCOMPARE(box->backColor(), 0x00336699u);
    QCOMPARE(m_fx->dialogs->color(), 0x00336699u);

    // The keyboard reaches it too: Space opens the same dialog, now on the new colour.
    m_fx->dialogs->colours.push_back(0x00010203u);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(m_fx->dialogs->colourOpenedWith.last(), 0x00336699u);
    QCOMPARE(box->backColor(), 0x00010203u);
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::colourAnswerChangesOnlyItsSwatch_data() {
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QStringList>("earlier"); // swatches confirmed before, each a new colour
    QTest::addColumn<bool>("confirm");

    QTest::newRow("first dialog of the run, cancelled") << "Picture2" << QStringList{} << false;
    QTest::newRow("first dialog of the run, confirmed") << "Picture2" << QStringList{} << true;
    QTest::newRow("own colour confirmed before, cancelled")
        << "Picture2" << QStringList{"Picture2"} << false;
    // The case a shared dialog colour could break: Picture3 is confirmed as red, 0x000000FF, and
    // Com1 now holds red. Picture4 must still open on 0x00FF8080 and keep it after the cancel.
    QTest::newRow("another swatch confirmed before, cancelled")
        << "Picture4" << QStringList{"Picture3"} << false;
    QTest::newRow("another swatch confirmed before, confirmed")
        << "Picture4" << QStringList{"Picture3"} << true;
    QTest::newRow("own colour, then another's, cancelled")
        << "Picture3" << QStringList{"Picture3", "Picture2"} << false;
    QTest::newRow("Picture2 after two others, cancelled")
        << "Picture2" << QStringList{"Picture5", "Picture6"} << false;
    QTest::newRow("last swatch after all others, confirmed")
        << "Picture6" << QStringList{"Picture2", "Picture3", "Picture4", "Picture5"} << true;
}

// Com1 keeps one colour for five swatches; each swatch still opens on its own colour and
// takes only an answer confirmed for it.
void TestOptionPanel::colourAnswerChangesOnlyItsSwatch() {
    QFETCH(QString, swatch);
    QFETCH(QStringList, earlier);
    QFETCH(bool, confirm);
    f().Combo1->setListIndex(8);

    // The starting colours are read from the window, not repeated here, so the test follows a
    // change of the defaults. From here on the map holds what each swatch must show.
    QMap<QString, quint32> expected;
    for (const char* name : {"Picture2", "Picture3", "Picture4", "Picture5", "Picture6"})
        expected.insert(QString::fromLatin1(name), m_fx->get<PictureBox>(name)->backColor());
    quint32 next = 0x000000FFu; // red first, as a user would try
    for (const QString& name : earlier) {
        m_fx->dialogs->colours.push_back(next);
        QTest::mouseClick(m_fx->get<PictureBox>(name), Qt::LeftButton);
        expected[name] = next;
        // Gives each earlier swatch a different colour: 0x000000FF, 0x001020FF, 0x002040FF,
        // 0x003060FF. None equals 0x00123456, the answer for the swatch under test, so a mix-up
        // between swatches shows.
        next += 0x00102000u;
    }

    auto* box = m_fx->get<PictureBox>(swatch);
    const quint32 own = expected.value(swatch);
    // An empty optional stands for a cancelled dialog, a value for a confirmed one.
    m_fx->dialogs->colours.push_back(confirm ? std::optional<quint32>(0x00123456u) : std::nullopt);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs->colourOpenedWith.last(), own);
    if (confirm)
        expected[swatch] = 0x00123456u;

    // All five swatches are compared, so a colour written to the wrong one fails even when the
    // clicked one is right.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(m_fx->get<PictureBox>(it.key())->backColor(), it.value());
    // An answer left over would mean that a click did not open the dialog.
    QVERIFY(m_fx->dialogs->colours.empty());
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::colourConversion_data() {
    QTest::addColumn<quint32>("bgr");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("Picture2's light blue") << 0x00FFC0C0u << QColor(192, 192, 255);
    QTest::newRow("Picture3's dark blue") << 0x00C00000u << QColor(0, 0, 192);
    QTest::newRow("pure red") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("pure green") << 0x0000FF00u << QColor(0, 255, 0);
    // Three different bytes make a swapped order visible: 0x56 is red, 0x34 green and 0x12 blue.
    // Black and white test the ends of the range but look the same in any order.
    QTest::newRow("mixed") << 0x00123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("black") << 0x00000000u << QColor(0, 0, 0);
    QTest::newRow("white") << 0x00FFFFFFu << QColor(255, 255, 255);
}

void TestOptionPanel::colourConversion() {
    QFETCH(quint32, bgr);
    QFETCH(QColor, colour);
    // Both directions are checked on their own, since two conversions with the same wrong byte
    // order would cancel out in a round trip.
    QCOMPARE(colorFromBgr(bgr), colour);
    QCOMPARE(bgrFromColor(colour), bgr);

    // A swatch shows the colour it holds, and the dialog's answer arrives unchanged.
    f().Combo1->setListIndex(8);
    m_fx->dialogs->colours = {bgr};
    QTest::mouseClick(f().Picture2, Qt::LeftButton);
    QCOMPARE(f().Picture2->backColor(), bgr);
    // backColor() is the stored number, the palette is what gets painted; the two must not drift
    // apart.
    QCOMPARE(f().Picture2->palette().color(QPalette::Window), colour);
}

void TestOptionPanel::resetDragLocationsOncePerPress() {
    for (int press = 1; press <= 3; ++press) {
        QTest::mouseClick(f().Command1, Qt::LeftButton);
        // The recorder is not cleared between presses, so after press 3 it must hold exactly 3
        // records. A second call from one press would fail at once.
        QCOMPARE(m_fx->recorder->records().size(), press);
        const auto& r = m_fx->recorder->records().last();
        QCOMPARE(r.kind, popup::RecordingDispatch::Kind::Call);
        QCOMPARE(r.id, popup::DispId::ResetDragLocations);
        QVERIFY(r.args.isEmpty());
    }
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::firstFileCancelChangesNothing() {
    selectCustomPicture(false);
    const popup::PictureRef sample = f().Image1->picture();
    QVERIFY(sample);
    QCOMPARE(f().Image2->picture(), sample);

    // No file is queued, so the dialog answers as cancelled. No earlier name exists either, so
    // there is nothing to load and the sample picture must stay; once a file has been picked, a
    // cancel acts differently, as cancelLoadsLastFileAgain shows.
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs->fileOpenedWith, QStringList{QString()});
    QCOMPARE(f().Image1->picture(), sample);
    QCOMPARE(f().Image2->picture(), sample);
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::confirmedFileSharedByBothPreviews() {
    // isVisible() is used below instead of shown(), and it is true only in a window that is itself
    // shown.
    m_fx->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->window.get()));
    selectCustomPicture(false);
    const popup::PictureRef sample = f().Image1->picture();
    const QString red = fixtures::fileIn(m_dir, QStringLiteral("red.png"),
                                         fixtures::solid({16, 16}, Qt::red, "PNG"));
    QVERIFY(!red.isEmpty());

    m_fx->dialogs->files = {red};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QVERIFY(m_fx->errors.isEmpty());
    QCOMPARE(m_fx->dialogs->fileName(), red);
    QVERIFY(f().Image1->picture() != sample);
    // Both previews must hold the same picture object, not two loads of one file, so a later
    // switch of size needs no new read.
    QCOMPARE(f().Image2->picture(), f().Image1->picture());
    // The load changes no visibility; the shown preview draws the new picture.
    QVERIFY(f().Image2->isVisible());
    QVERIFY(!f().Image1->isVisible());
    QVERIFY(f().Command3->isVisible());
    // Grabs what the widget really paints. The centre pixel is far from any border, so it must
    // have the file's solid red.
    const QImage drawn = f().Image2->grab().toImage();
    QCOMPARE(drawn.pixelColor(drawn.rect().center()), QColor(Qt::red));
}

void TestOptionPanel::iconFileKeepsAllItsSizes() {
    selectCustomPicture(true);
    const QString icon = m_dir.filePath(QStringLiteral("copy.ico"));
    // QFile::copy does not overwrite an existing file, and m_dir outlives a single test, so an
    // earlier copy is removed first.
    QFile::remove(icon);
    QVERIFY(QFile::copy(QStringLiteral(":/icons/sample.ico"), icon));
    m_fx->dialogs->files = {icon};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QVERIFY(m_fx->errors.isEmpty());
    // The whole icon must survive the load, because the two previews take different sizes from the
    // one shared picture: 32 for Image1 and 16 for Image2.
    QCOMPARE(f().Image1->picture()->images().size(), 9);
    QCOMPARE(f().Image1->picture()->nearest(32).size(), QSize(32, 32));
    QCOMPARE(f().Image2->picture()->nearest(16).size(), QSize(16, 16));
}

void TestOptionPanel::cancelLoadsLastFileAgain() {
    selectCustomPicture(true);
    const QString file = fixtures::fileIn(m_dir, QStringLiteral("again.png"),
                                          fixtures::solid({8, 8}, Qt::red, "PNG"));
    QVERIFY(!file.isEmpty());
    m_fx->dialogs->files = {file};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    // Holding this reference keeps the first picture alive, so the later comparison cannot be
    // fooled by a new object at the same address.
    const popup::PictureRef first = f().Image1->picture();

    // The file changes on disk; a cancelled dialog reads it again.
    QVERIFY(fixtures::write(file, fixtures::solid({8, 8}, Qt::blue, "PNG")));
    // The one queued file was used up by the first click, so this dialog is cancelled; it must
    // have opened on the last name.
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs->fileOpenedWith.last(), file);
    QVERIFY(f().Image1->picture() != first);
    QCOMPARE(f().Image2->picture(), f().Image1->picture());
    QCOMPARE(f().Image1->picture()->images().first().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(m_fx->errors.isEmpty());
}

void TestOptionPanel::badFileKeepsPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: the file does not exist
    QTest::addColumn<QString>("reason");

    const QByteArray png = fixtures::encode(fixtures::pattern({32, 32}), "PNG");
    QTest::newRow("missing") << "gone.png" << QByteArray() << "does not exist";
    // QByteArray("") is empty but not null, so the file is created with no bytes in it, unlike the
    // row above.
    QTest::newRow("empty") << "empty.png" << QByteArray("") << "empty";
    // The first half still begins with the PNG signature, so the file is recognised as a picture
    // and must be reported as damaged, not as something else.
    QTest::newRow("truncated") << "cut.png" << png.left(png.size() / 2) << "damaged";
    // The name ends in .png but the bytes are text: the content decides, not the ending.
    QTest::newRow("not an image") << "readme.png" << QByteArray("Hello\r\n") << "not a picture";
    // The header alone promises 60000 x 60000 = 3,600,000,000 pixels, and the message must name
    // that size.
    QTest::newRow("huge") << "huge.png" << fixtures::pngHeader(60000, 60000)
                          << "60000 x 60000 pixels";
}

void TestOptionPanel::badFileKeepsPictures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    selectCustomPicture(false);
    const QString good = fixtures::fileIn(m_dir, QStringLiteral("good.png"),
                                          fixtures::solid({4, 4}, Qt::red, "PNG"));
    QVERIFY(!good.isEmpty());
    m_fx->dialogs->files = {good};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    // A good file is loaded first so that the pictures differ from the sample. A failed load that
    // fell back to the sample would then be noticed.
    const popup::PictureRef loaded = f().Image1->picture();

    const QString bad = fixtures::fileIn(m_dir, name, bytes);
    QVERIFY(!bad.isEmpty());
    m_fx->dialogs->files = {bad};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QCOMPARE(m_fx->errors.size(), 1);
    // The message must carry three things: the name of the action, the path as the platform writes
    // it, and the reason from the data row.
    QVERIFY2(m_fx->errors.first().startsWith(QStringLiteral("Custom Image: ")), qPrintable(m_fx->errors.first()));
    QVERIFY2(m_fx->errors.first().contains(QDir::toNativeSeparators(bad)), qPrintable(m_fx->errors.first()));
    QVERIFY2(m_fx->errors.first().contains(reason), qPrintable(m_fx->errors.first()));
    QCOMPARE(f().Image1->picture(), loaded);
    QCOMPARE(f().Image2->picture(), loaded);
    QCOMPARE(m_fx->dialogs->fileName(), bad);
    // An error must not close the preview or hide the button, or the user could not choose another
    // file.
    QVERIFY(shown(f().Image2) && shown(f().Command3));

    // Com1 keeps the failing name: a cancel tries the same file again.
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QCOMPARE(m_fx->errors.size(), 2);
    // The same file fails with the same words, which shows that the second attempt really went to
    // that file again.
    QCOMPARE(m_fx->errors.last(), m_fx->errors.first());

    // And the program goes on: a good file still loads.
    m_fx->dialogs->files = {good};
    QTest::mouseClick(f().Command3, Qt::LeftButton);
    QCOMPARE(m_fx->errors.size(), 2);
    // The same file was loaded before, but a new load makes a new picture object; an unchanged
    // reference would mean that nothing was loaded.
    QVERIFY(f().Image1->picture() != loaded);
}

QTEST_MAIN(TestOptionPanel)
#include "tst_option_panel.moc"
