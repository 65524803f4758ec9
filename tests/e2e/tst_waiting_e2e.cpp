// SPDX-License-Identifier: MIT
// The waiting count on a real X server with a window manager, watched from outside: five
// popups through a visible limit of two leave a card titled "3 more" just beyond the second
// popup, drawn in the popups' body colour; it says "2 more" once the next popup has shown and
// goes when the queue is empty. A screen reader, over AT-SPI, reads it by that name and hears
// of the new one.
#include "atspi_reader.h"
#include "frame_watch.h"
#include "strict_test.h"
#include "xsession.h"

#include <QtTest>

#include <map>

class TestWaitingOnScreen : public StrictTest {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_x.start(&error), qPrintable(error));
        QVERIFY2(m_watch.start(m_x.display().toLatin1(), &error), qPrintable(error));
        // Read as a screen reader does, which follows changes of names.
        QVERIFY2(m_atspi.start(m_x.env(), &error), qPrintable(error));
        QVERIFY2(m_atspi.listenForNameChanges(&error), qPrintable(error));
        m_host.setProcessEnvironment(m_atspi.programEnvironment(m_x.env()));
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(QUORVEL_WAITING_HOST_PATH), {});
        QVERIFY2(m_host.waitForStarted(10000), "the host program did not start");
        QVERIFY(waitForLine(QStringLiteral("ready")));
    }

    void cleanupTestCase() {
        endProcess(m_host);
        m_watch.stop();
        m_atspi.stop();
    }

    void cardCountsTheQueue() {
        send("show 5");
        for (int id = 1; id <= 5; ++id) {
            QVERIFY(waitForLine(QStringLiteral("key %1 ").arg(id)));
            m_keys[id] = m_lines.last().section(QLatin1Char(' '), 2).toULongLong();
        }
        // Said as each popup is shown, between their keys.
        QVERIFY(m_lines.contains(QStringLiteral("waiting 3")) ||
                waitForLine(QStringLiteral("waiting 3")));

        Seen seen;
        QVERIFY2(XSession::waitFor([&] {
                     return look(&seen) && seen.popups.size() == 2 && seen.title == "3 more";
                 }),
                 qPrintable(m_x.describe()));
        const QString card = seen.card;
        checkBeyondTheStack(seen);
        // Drawn in the popups' colours (the Blue scheme): the body's inside a 1 px border in
        // the grab bar's.
        const QRect r = m_x.clientRect(card);
        quint32 edge = 0, inside = 0;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         const std::vector<quint32> px =
                             m_watch.rootPixels(QRect(r.left(), r.top() + 3, 4, 1));
                         edge = px.size() == 4 ? px[0] & 0xFFFFFF : 0;
                         inside = px.size() == 4 ? px[3] & 0xFFFFFF : 0;
                         return edge == 0x21479C && inside == 0xE6F0FF;
                     },
                     5000),
                 qPrintable(QStringLiteral("edge #%1, inside #%2")
                                .arg(edge, 6, 16, QLatin1Char('0'))
                                .arg(inside, 6, 16, QLatin1Char('0'))));

        // A screen reader finds it by its name.
        std::optional<AtspiObject> app, read;
        QVERIFY2(XSession::waitFor(
                     [&] {
                         app = m_atspi.application(m_host.processId());
                         if (app)
                             for (const AtspiObject& o : m_atspi.children(*app))
                                 if (m_atspi.name(o) == QLatin1String("3 more"))
                                     read = o;
                         return read.has_value();
                     },
                     10000),
                 "no \"3 more\" on the accessibility bus");
        const qsizetype heardBefore = m_atspi.nameChanges().size();

        // The oldest goes: the next popup shows, the card says one less, the same window,
        // still beyond the stack.
        send(QStringLiteral("close %1").arg(m_keys[1]));
        QVERIFY(waitForLine(QStringLiteral("waiting 2")));
        QVERIFY2(XSession::waitFor([&] {
                     return look(&seen) && seen.popups.size() == 2 && seen.title == "2 more" &&
                            placedBeyond(seen);
                 }),
                 qPrintable(m_x.describe()));
        QCOMPARE(seen.card, card);
        checkBeyondTheStack(seen);
        // And hears of the new number: the same object, named anew.
        QVERIFY2(XSession::waitFor(
                     [&] {
                         QCoreApplication::processEvents(); // the bus's signals
                         const QList<AtspiObject> heard = m_atspi.nameChanges().mid(heardBefore);
                         return std::any_of(heard.begin(), heard.end(), [&](const AtspiObject& o) {
                             return o.service == read->service && o.path == read->path;
                         });
                     },
                     5000),
                 "no name change heard from the card");
        QCOMPARE(m_atspi.name(*read), QStringLiteral("2 more"));

        send(QStringLiteral("close %1").arg(m_keys[2]));
        QVERIFY(waitForLine(QStringLiteral("waiting 1")));
        send(QStringLiteral("close %1").arg(m_keys[3]));
        QVERIFY(waitForLine(QStringLiteral("waiting 0")));
        QVERIFY2(XSession::waitFor(
                     [&] { return look(&seen) && seen.popups.size() == 2 && seen.card.isEmpty(); }),
                 qPrintable(m_x.describe()));
        send("quit");
        QVERIFY(m_host.waitForFinished(5000));
    }

  private:
    // What the program shows, from outside: its popups' windows and the card.
    struct Seen {
        QList<QRect> popups; // oldest (lowest) first
        QString card;
        QRect cardRect;
        QByteArray title;
    };

    bool look(Seen* seen) const {
        *seen = {};
        for (const QString& id : m_x.popupWindows(m_host.processId())) {
            const QString name = m_x.property(id, "_NET_WM_NAME");
            static const QRegularExpression more(QStringLiteral("= \"(\\d+ more)\""));
            const QRegularExpressionMatch m = more.match(name);
            if (m.hasMatch()) {
                if (!seen->card.isEmpty())
                    return false; // never two cards
                seen->card = id;
                seen->cardRect = m_x.clientRect(id);
                seen->title = m.captured(1).toUtf8();
            } else {
                seen->popups.append(m_x.clientRect(id));
            }
        }
        std::sort(seen->popups.begin(), seen->popups.end(),
                  [](const QRect& a, const QRect& b) { return a.top() > b.top(); });
        return true;
    }

    // Right above the upper popup, 6 px apart, as wide and as far right; one line tall.
    static bool placedBeyond(const Seen& s) {
        if (s.popups.size() != 2 || s.card.isEmpty())
            return false;
        const QRect upper = s.popups[1], c = s.cardRect;
        return c.bottom() == upper.top() - 7 && c.left() == upper.left() &&
               c.width() == upper.width();
    }

    void checkBeyondTheStack(const Seen& s) {
        QCOMPARE(s.popups.size(), 2);
        const QRect lower = s.popups[0], upper = s.popups[1], c = s.cardRect;
        QVERIFY2(upper.bottom() < lower.top(), "the popups are not stacked");
        QCOMPARE(c.height(), 30);
        QCOMPARE(c.width(), upper.width());
        QCOMPARE(c.left(), upper.left());
        QCOMPARE(c.bottom(), upper.top() - 7);
    }

    void send(const QString& line) {
        m_host.write((line + u'\n').toUtf8());
        m_host.waitForBytesWritten(1000);
    }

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

    XSession m_x;
    AtspiReader m_atspi;
    FrameWatch m_watch;
    OwnedProcess m_host;
    QStringList m_lines;
    std::map<int, quint64> m_keys;
};

QTEST_GUILESS_MAIN(TestWaitingOnScreen)
#include "tst_waiting_e2e.moc"
