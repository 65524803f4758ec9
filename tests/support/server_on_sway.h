// SPDX-License-Identifier: MIT
#pragma once

#include "private_bus.h"
#include "process_end.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// The notification server (`program`) as a user's session starts it: settings, state and
// data under `home` (with `conf` as its settings file when given), on a bus of its own beside
// the compositor.
struct ServerOnSway {
    QProcessEnvironment env;
    PrivateBus bus;
    OwnedProcess process;
    QString error; // why it is not running; empty when it is

    ServerOnSway(const QString& program, QProcessEnvironment base, const QTemporaryDir& home,
                 const QStringList& args, const QByteArray& conf = {})
        : env(std::move(base)) {
        for (const char* dir : {"CONFIG", "STATE", "DATA"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(dir)),
                       home.filePath(QString::fromLatin1(dir).toLower()));
        if (!conf.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral("config/quorvel")));
            QFile file(home.filePath(QStringLiteral("config/quorvel/notifyd.conf")));
            if (!file.open(QIODevice::WriteOnly) || file.write(conf) != conf.size()) {
                error = QStringLiteral("cannot write ") + file.fileName();
                return;
            }
        }
        if (!bus.start(&error, {}, env))
            return;
        bus.addTo(env);
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForStarted(10000))
            error = QStringLiteral("the server did not start: ") + process.errorString();
    }
    // What a program run beside the server prints.
    QByteArray run(const QString& program, const QStringList& args) {
        OwnedProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(20000);
        return p.readAllStandardOutput().trimmed();
    }
};
