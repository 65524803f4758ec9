// SPDX-License-Identifier: MIT
#pragma once

#include "process_end.h"
#include "wait_for.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>

// A test program fed commands on its standard input and read line by line on its output
// (tests/e2e/layer_host.cpp). It is told to quit, and ended if it does not, when this goes.
class LineProgram {
public:
    bool start(const QProcessEnvironment& env, const QString& program, const QStringList& args = {}) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        return m_process.waitForStarted(10000) && !wait(QStringLiteral("ready")).isEmpty();
    }
    ~LineProgram() {
        if (m_process.state() == QProcess::Running) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000))
                endProcess(m_process);
        }
    }
    void send(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }
    // The next line that starts with `prefix`, after those waited for before; empty if none
    // came.
    QString wait(const QString& prefix, int ms = 10000) {
        QString found;
        pollUntil([&] {
            read();
            for (qsizetype i = m_next; i < m_lines.size() && found.isEmpty(); ++i)
                if (m_lines[i].startsWith(prefix)) {
                    found = m_lines[i];
                    m_next = i + 1;
                }
            return !found.isEmpty();
        }, ms, 20);
        return found;
    }
    // How many lines so far, waited for or not, start with `prefix`.
    qsizetype said(const QString& prefix) {
        read();
        return std::count_if(m_lines.begin(), m_lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }
    // Shows a popup that stays and gives its key.
    QString show(int id, const QString& text) {
        send(QStringLiteral("show %1 %2").arg(id).arg(text));
        return wait(QStringLiteral("key %1 ").arg(id)).section(QLatin1Char(' '), 2);
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    void read() {
        m_process.waitForReadyRead(10);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    OwnedProcess m_process;
    QStringList m_lines;
    qsizetype m_next = 0;
};
