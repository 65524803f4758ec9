// SPDX-License-Identifier: MIT
#include "strict_test.h"
#include "widgets/common_dialog.h"
#include "app/mainfrm.h"
#include "widgets/widgets.h"
#include "commands/form.h"
#include "recording_dispatch.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Com1's real dialogs, answered the way a user would: the test waits for the modal dialog
// to come up, looks at it, then confirms or cancels it.
class TestCommonDialog : public StrictTest {
    Q_OBJECT

private slots:
    void filterListsPictureTypesThenAllFiles();
    void colourDialogOpensOnInitialColour();
    void fileDialogKeepsLastConfirmedFile();
    void cancelledSwatchKeepsItsColour();

private:
    // Runs `answer` on the next modal dialog of type T once it is shown.
    template <typename T>
    void whenShown(std::function<void(T*)> answer);
    bool m_answered = false;
    int m_round = 0;
};

template <typename T>
void TestCommonDialog::whenShown(std::function<void(T*)> answer) {
    m_answered = false;
    const int round = ++m_round;
    auto* poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [this, poll, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            m_answered = true;
            answer(dialog); // a failed check inside returns early: the guard below closes it
        }
    });
    poll->start();
    // A dialog that never comes up, or that an answer left open, fails the test instead of
    // leaving it waiting.
    QTimer::singleShot(10000, this, [this, round, poll = QPointer<QTimer>(poll)] {
        if (round != m_round)
            return;
        if (poll)
            poll->stop();
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
}

void TestCommonDialog::filterListsPictureTypesThenAllFiles() {
    const QString filter = QtCommonDialog::imageFilter();
    const QStringList entries = filter.split(QStringLiteral(";;"));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.last(), QStringLiteral("All files (*)"));
    for (const char* suffix : {"png", "jpg", "jpeg", "bmp", "gif", "ico"}) {
        QVERIFY2(entries.first().contains(QStringLiteral("*.%1 ").arg(QLatin1String(suffix))), suffix);
        QVERIFY2(entries.first().contains(QStringLiteral("*.%1").arg(QLatin1String(suffix).toString().toUpper())), suffix);
    }
}

void TestCommonDialog::colourDialogOpensOnInitialColour() {
    QtCommonDialog com1;

    // First dialog cancelled: the kept colour is the one it opened on.
    QColor opened;
    whenShown<QColorDialog>([&opened](QColorDialog* d) {
        opened = d->currentColor();
        QVERIFY(d->isModal());
        d->reject();
    });
    QVERIFY(!com1.showColor(nullptr, 0x00FFC0C0u));
    QVERIFY(m_answered);
    QCOMPARE(opened, QColor(192, 192, 255));
    QCOMPARE(com1.color(), 0x00FFC0C0u);

    whenShown<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(0x11, 0x22, 0x33));
        d->accept();
    });
    QVERIFY(com1.showColor(nullptr, 0x00C00000u));
    QCOMPARE(com1.color(), 0x00332211u);

    // A later cancel keeps the confirmed colour, whatever the dialog opened on.
    whenShown<QColorDialog>([](QColorDialog* d) { d->reject(); });
    QVERIFY(!com1.showColor(nullptr, 0x00400000u));
    ++m_round;
    QCOMPARE(com1.color(), 0x00332211u);
}

void TestCommonDialog::fileDialogKeepsLastConfirmedFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture.png"));
    QImage(4, 4, QImage::Format_RGB32).save(file);
    QtCommonDialog com1;

    whenShown<QFileDialog>([&file](QFileDialog* d) {
        QCOMPARE(d->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(d->isModal());
        // Typed into the name field, as a user would: selectFile() leaves the field alone
        // while it has focus, and when the dialog gets focus varies from run to run.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(file);
        QCOMPARE(d->selectedFiles(), QStringList{file});
        static_cast<QDialog*>(d)->accept(); // the dialog's own Open, which checks the file exists
    });
    QVERIFY(com1.showOpen(nullptr));
    QVERIFY(m_answered);
    QCOMPARE(com1.fileName(), file);

    // The next dialog opens where the last file was; a cancel keeps it.
    QString folder;
    whenShown<QFileDialog>([&folder](QFileDialog* d) {
        folder = d->directory().absolutePath();
        d->reject();
    });
    QVERIFY(!com1.showOpen(nullptr));
    ++m_round;
    QCOMPARE(folder, QFileInfo(file).absolutePath());
    QCOMPARE(com1.fileName(), file);
}

// The window's swatches with Qt's own dialog: red confirmed on "Main Form: End", then
// "Grab Bar: Start" opened and cancelled.
void TestCommonDialog::cancelledSwatchKeepsItsColour() {
    MainFrm window(MainFrm::Services{std::make_unique<popup::RecordingDispatch>(), nullptr});
    Form& f = window.form();
    f.Combo1->setListIndex(8);

    whenShown<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(Qt::red);
        d->accept();
    });
    QTest::mouseClick(f.Picture3, Qt::LeftButton);
    QVERIFY(m_answered);
    QCOMPARE(f.Picture3->backColor(), 0x000000FFu);

    QColor opened;
    whenShown<QColorDialog>([&opened](QColorDialog* d) {
        opened = d->currentColor();
        d->reject();
    });
    QTest::mouseClick(f.Picture4, Qt::LeftButton);
    ++m_round;
    QVERIFY(m_answered);
    QCOMPARE(opened, colorFromBgr(0x00FF8080u));
    QCOMPARE(f.Picture4->backColor(), 0x00FF8080u);
    QCOMPARE(f.Picture3->backColor(), 0x000000FFu);
}

QTEST_MAIN(TestCommonDialog)
#include "tst_common_dialog.moc"
