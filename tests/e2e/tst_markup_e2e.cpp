// SPDX-License-Identifier: MIT
// A popup whose message is simple markup, on a real X server with a window manager: read back
// from the screen (bold is drawn bold, the link in the link colour) and clicked with xdotool.
// The desktop's opener is a stand-in xdg-open first on the program's PATH, which writes down
// what it was given: a click on the link hands it the address, a click elsewhere on the
// message does not.
#include "strict_test.h"
#include "frame_watch.h"
#include "xsession.h"

#include <QtTest>

namespace {

// A line of the popup's text as the screen shows it: its rows, the pixels in the text colour
// and in the link colour, and how far they reach.
struct InkLine {
    int top = 0;
    int bottom = 0;
    int dark = 0;
    int link = 0;
    int left = INT_MAX;
    int right = -1;
    QPoint linkCentre;
};

// Text (#0B1F44 in the Blue scheme) and its anti-aliased edges; the link (#0033CC); the body
// behind both is light.
bool isDark(quint32 p) {
    return ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x90;
}
bool isLink(quint32 p) {
    return (p & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x70;
}

// The lines of ink inside `area`, top to bottom, in root coordinates.
QList<InkLine> inkLines(const FrameWatch& watch, const QRect& area) {
    const std::vector<quint32> pixels = watch.rootPixels(area);
    QList<InkLine> lines;
    bool inLine = false;
    qint64 linkX = 0, linkY = 0;
    for (int y = 0; y < area.height(); ++y) {
        InkLine row;
        for (int x = 0; x < area.width(); ++x) {
            const quint32 p = pixels[size_t(y) * size_t(area.width()) + size_t(x)];
            const bool dark = isDark(p), link = isLink(p);
            row.dark += dark;
            row.link += link;
            if (dark || link) {
                row.left = std::min(row.left, x);
                row.right = std::max(row.right, x);
            }
            if (link) {
                linkX += x;
                linkY += y;
            }
        }
        if (row.dark + row.link == 0) {
            inLine = false;
            continue;
        }
        if (!inLine) {
            lines.append(InkLine{});
            lines.last().top = y;
            linkX = linkY = 0;
        }
        inLine = true;
        InkLine& line = lines.last();
        line.bottom = y;
        line.dark += row.dark;
        line.link += row.link;
        line.left = std::min(line.left, row.left);
        line.right = std::max(line.right, row.right);
        if (line.link)
            line.linkCentre = area.topLeft() + QPoint(int(linkX / line.link), int(linkY / line.link));
    }
    for (InkLine& line : lines) {
        line.top += area.top();
        line.bottom += area.top();
        line.left += area.left();
        line.right += area.left();
    }
    return lines;
}

QString describe(const QList<InkLine>& lines) {
    QStringList out;
    for (const InkLine& l : lines)
        out << QStringLiteral("rows %1-%2 x %3-%4 dark %5 link %6")
                   .arg(l.top).arg(l.bottom).arg(l.left).arg(l.right).arg(l.dark).arg(l.link);
    return out.join(QStringLiteral("; "));
}

} // namespace

class TestMarkupOnScreen : public StrictTest {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_bin.isValid());
        m_opened = m_bin.filePath(QStringLiteral("opened"));
        QFile opener(m_bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$QUORVEL_OPENED\"\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        QVERIFY2(m_watch.start(m_x.display().toLatin1(), &error), qPrintable(error));
        QProcessEnvironment env = m_x.env();
        env.insert(QStringLiteral("PATH"), m_bin.path() + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("QUORVEL_OPENED"), m_opened);
        m_host.setProcessEnvironment(env);
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(QUORVEL_MARKUP_HOST_PATH), {});
        QVERIFY2(m_host.waitForStarted(10000), "the host program did not start");
        QVERIFY(waitForLine(QStringLiteral("ready")));
        QStringList popups;
        QVERIFY(XSession::waitFor([&] {
            popups = m_x.popupWindows(m_host.processId());
            return popups.size() == 1;
        }));
        m_popup = popups.first();
    }

    void cleanupTestCase() {
        endProcess(m_host);
        m_watch.stop();
    }

    // The bold line has the same words as the plain line under it, drawn wider and heavier;
    // the link under them is in the link colour.
    void boldShowsBold() {
        const QRect popup = m_x.clientRect(m_popup);
        QVERIFY(!popup.isEmpty());
        // Below the grab bar, inside the frame.
        const QRect text = popup.adjusted(2, 18, -2, -2);
        QList<InkLine> lines;
        QVERIFY2(XSession::waitFor([&] {
            lines = inkLines(m_watch, text);
            return lines.size() == 4 && lines[3].link > 20;
        }, 5000), qPrintable(describe(lines)));
        const InkLine& bold = lines[1];
        const InkLine& plain = lines[2];
        const QString seen = describe(lines);
        QVERIFY2(bold.dark > plain.dark * 5 / 4, qPrintable(seen));
        QVERIFY2(bold.right - bold.left > plain.right - plain.left, qPrintable(seen));
        QVERIFY2(plain.link == 0 && bold.link == 0 && lines[3].dark < lines[3].link / 4, qPrintable(seen));
        m_bold = QPoint((bold.left + bold.right) / 2, (bold.top + bold.bottom) / 2);
        m_link = lines[3].linkCentre;
    }

    // A click elsewhere on the message is the popup's and opens nothing; a click on the link
    // opens it, once, with the address as sent, and the popup stays.
    void linkOpensOnlyWhenClicked() {
        QVERIFY2(!m_link.isNull(), "boldShowsBold found no link");
        m_x.pointAt(m_bold, true);
        QVERIFY(waitForLine(QStringLiteral("click")));
        m_x.pointAt(m_link, true);
        QVERIFY2(XSession::waitFor([&] { return QFileInfo(m_opened).size() > 0; }, 10000),
                 "xdg-open was not run");
        // Had the first click opened anything, its opener would have written first.
        QFile opened(m_opened);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("https://example.com/docs?a=1&b=2\n"));
        QVERIFY(m_x.popupWindows(m_host.processId()).contains(m_popup));

        // Neither the link's click nor the close button's was the popup's.
        QVERIFY(m_x.closePopup(m_popup, m_host.processId()));
        QVERIFY(m_host.waitForFinished(5000));
        QCOMPARE(m_host.exitCode(), 0);
        while (m_host.canReadLine())
            m_lines << QString::fromLocal8Bit(m_host.readLine()).trimmed();
        QCOMPARE(m_lines, (QStringList{QStringLiteral("ready"), QStringLiteral("click"),
                                       QStringLiteral("closed")}));
    }

private:
    // Waits for a line from the host that starts with `prefix`, after those already seen.
    bool waitForLine(const QString& prefix) {
        return XSession::waitFor(
            [&] {
                m_host.waitForReadyRead(20);
                while (m_host.canReadLine()) {
                    const QString line = QString::fromLocal8Bit(m_host.readLine()).trimmed();
                    m_lines << line;
                    if (line.startsWith(prefix))
                        return true;
                }
                return false;
            },
            10000, 10);
    }

    QTemporaryDir m_bin;
    QString m_opened;
    XSession m_x;
    FrameWatch m_watch;
    OwnedProcess m_host;
    QString m_popup;
    QStringList m_lines;
    QPoint m_bold;
    QPoint m_link;
};

QTEST_GUILESS_MAIN(TestMarkupOnScreen)
#include "tst_markup_e2e.moc"
