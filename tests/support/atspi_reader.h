// SPDX-License-Identifier: MIT
#pragma once

#include "process_end.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One object on the accessibility bus: the bus name of the program that exposes it and
// its path there.
struct AtspiObject {
    QString service;
    QString path;
};

// Reads what programs tell assistive technology, the way a screen reader does: over the
// AT-SPI accessibility bus of a private D-Bus session that this reader starts and ends.
class AtspiReader {
public:
    AtspiReader() = default;
    ~AtspiReader();
    AtspiReader(const AtspiReader&) = delete;
    AtspiReader& operator=(const AtspiReader&) = delete;

    // Starts the session bus with `env` and has it start the accessibility bus, as a
    // desktop session does before its programs start.
    bool start(const QProcessEnvironment& env, QString* error);
    void stop();

    // `env` with what a Qt program needs to join this session and always expose itself.
    QProcessEnvironment programEnvironment(QProcessEnvironment env) const;

    // The application object of process `pid`, once it has registered.
    std::optional<AtspiObject> application(qint64 pid) const;

    QList<AtspiObject> children(const AtspiObject& o) const;
    QString name(const AtspiObject& o) const;
    quint32 role(const AtspiObject& o) const;             // AtspiRole
    bool hasState(const AtspiObject& o, int state) const; // AtspiStateType
    QRect screenExtents(const AtspiObject& o) const;
    QStringList actionNames(const AtspiObject& o) const;
    bool doAction(const AtspiObject& o, int index) const;

    // The first object below `root` (depth first, `root` itself excluded) that `match` takes.
    std::optional<AtspiObject> find(const AtspiObject& root,
                                    const std::function<bool(const AtspiObject&)>& match,
                                    int depth = 6) const;

    // From now on, hears the accessible-name changes programs send, as a screen reader that
    // follows them asks to: each object whose name changed, in order. Call before the
    // program starts, so that it knows from the start that someone listens.
    bool listenForNameChanges(QString* error);
    QList<AtspiObject> nameChanges() const;

    // AT-SPI's numbers for what the tests look at.
    static constexpr quint32 kRoleLink = 88;
    static constexpr int kStateFocusable = 11;

private:
    QVariant property(const AtspiObject& o, const char* name) const;

    class Listener;
    Listener* m_listener = nullptr;
    OwnedProcess m_daemon;
    QString m_sessionAddress;
    bool m_connected = false;
};
