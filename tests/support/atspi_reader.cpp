// SPDX-License-Identifier: MIT
#include "atspi_reader.h"

#include "process_end.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <utility>

namespace {

// Runs a private session bus in a child process, has it bring up the accessibility bus, and then
// queries and operates programs' accessible objects there with blocking D-Bus calls. start() must
// succeed first, because it opens the two named connections that the later calls look up by name.
// The query methods build on one another: application() finds a program's root object, children()
// and find() walk down from it, and the others ask about single objects. A call that fails yields
// an empty or zero result instead of an error. Name changes are the exception to this pull style:
// a listener object collects them as signals arrive, and stop() ends it all.
const QString kSessionBus = QStringLiteral("quorvel-test-session");
const QString kA11yBus = QStringLiteral("quorvel-test-a11y");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr int kTimeoutMs = 5000;

// Looks the connection up by its registered name, so it works only between connectToBus() and
// disconnectFromBus(). Without a live connection the reply is an error message, which
// firstResult() turns into an invalid value. The caller is blocked for at most kTimeoutMs.
QDBusMessage call(const QString& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return QDBusConnection(bus).call(m, QDBus::Block, kTimeoutMs);
}

QDBusMessage call(const AtspiObject& o, const char* interface, const char* method,
                  const QVariantList& args = {}) {
    return call(kA11yBus, o.service, o.path, QLatin1String(interface), QLatin1String(method), args);
}

// An error reply and a reply without arguments both become an invalid QVariant. Callers rely on
// this: converting it gives an empty string, 0 or false, so a program that vanishes in the middle
// of a query needs no extra handling.
QVariant firstResult(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst()
               : QVariant();
}

} // namespace

// Takes the property-change events off the accessibility bus.
class AtspiReader::Listener : public QObject {
    Q_OBJECT
  public:
    // One entry per event, in order of arrival, so an object whose name changes twice is in here
    // twice.
    QList<AtspiObject> changed;

  public slots:
    // The first argument of the signal says which property changed, and value(0) gives an invalid
    // variant if the message has no arguments. The message's sender and path together identify the
    // object, in the form the query methods take.
    void heard(const QDBusMessage& m) {
        if (m.arguments().value(0).toString() == QLatin1String("accessible-name"))
            changed.append({m.service(), m.path()});
    }
};

AtspiReader::~AtspiReader() {
    stop();
}

bool AtspiReader::listenForNameChanges(QString* error) {
    const QString event = QStringLiteral("object:property-change:accessible-name");
    // The registry tells the programs; their bridges then send these events.
    const QDBusMessage reply =
        call(kA11yBus, QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("RegisterEvent"), {event});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("the registry did not take the listener: ") + reply.errorMessage();
        return false;
    }
    // Created only after the registry has accepted the event, so a refusal leaves no new listener
    // behind. An existing one is kept with the changes it has collected.
    if (!m_listener)
        m_listener = new Listener;
    // The null service and path match any sender and any object. The slot is found by its
    // signature string at run time, which is why Listener needs Q_OBJECT and the moc file included
    // at the end.
    if (!QDBusConnection(kA11yBus).connect(
            QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
            QStringLiteral("PropertyChange"), m_listener, SLOT(heard(QDBusMessage)))) {
        *error = QStringLiteral("no match for the accessibility events");
        return false;
    }
    return true;
}

// Signals reach the listener through the Qt event loop, so the list grows only while the calling
// thread processes events. Before listening has begun the result is empty.
QList<AtspiObject> AtspiReader::nameChanges() const {
    return m_listener ? m_listener->changed : QList<AtspiObject>{};
}

bool AtspiReader::start(const QProcessEnvironment& env, QString* error) {
    m_daemon.setProcessEnvironment(env);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The address may arrive in pieces, so output is gathered until a full line is there. The loop
    // also ends after about ten seconds or when the daemon exits, for instance because it could
    // not start. The short waits let those conditions be checked again.
    while (!out.contains('\n') && t.elapsed() < 10000 && m_daemon.state() != QProcess::NotRunning) {
        m_daemon.waitForReadyRead(200);
        out += m_daemon.readAllStandardOutput();
    }
    if (!out.contains('\n')) {
        *error = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    m_sessionAddress = QString::fromLocal8Bit(out.left(out.indexOf('\n')).trimmed());
    // Set before connecting, so that stop() also removes the connection name when a later step
    // here fails.
    m_connected = true;
    if (!QDBusConnection::connectToBus(m_sessionAddress, kSessionBus).isConnected()) {
        *error = QStringLiteral("no connection to the session bus ") + m_sessionAddress;
        return false;
    }
    // Starts the accessibility bus (at-spi-bus-launcher) on first asking.
    const QDBusMessage reply =
        call(kSessionBus, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QString a11y = firstResult(reply).toString();
    if (a11y.isEmpty()) {
        *error = QStringLiteral("no accessibility bus: ") + reply.errorMessage();
        return false;
    }
    // The accessibility bus is a separate bus with its own address, so it needs a second
    // connection.
    if (!QDBusConnection::connectToBus(a11y, kA11yBus).isConnected()) {
        *error = QStringLiteral("no connection to the accessibility bus ") + a11y;
        return false;
    }
    return true;
}

void AtspiReader::stop() {
    // Destroying the QObject also ends its signal subscription. Clearing the pointer lets stop()
    // run again from the destructor.
    delete std::exchange(m_listener, nullptr);
    if (m_connected) {
        QDBusConnection::disconnectFromBus(kA11yBus);
        QDBusConnection::disconnectFromBus(kSessionBus);
        m_connected = false;
    }
    // The accessibility bus and its registry end with the session bus.
    endProcess(m_daemon);
}

// The two removed variables would undermine the session: AT_SPI_BUS_ADDRESS can send a program to
// another accessibility bus, and NO_AT_BRIDGE can keep it off the bus. Call this after start(),
// which fills in the address.
QProcessEnvironment AtspiReader::programEnvironment(QProcessEnvironment env) const {
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    return env;
}

std::optional<AtspiObject> AtspiReader::application(qint64 pid) const {
    const AtspiObject registry{QStringLiteral("org.a11y.atspi.Registry"),
                               QStringLiteral("/org/a11y/atspi/accessible/root")};
    // The children of the registry's root are the registered applications. They are known by bus
    // name only, so the bus daemon is asked which process owns each name. If an application leaves
    // before it is asked about, the reply is invalid and it is skipped.
    for (const AtspiObject& app : children(registry)) {
        const QVariant owner = firstResult(
            call(kA11yBus, QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {app.service}));
        if (owner.isValid() && owner.toLongLong() == pid)
            return app;
    }
    return std::nullopt;
}

QList<AtspiObject> AtspiReader::children(const AtspiObject& o) const {
    QList<AtspiObject> out;
    const QVariant v = firstResult(call(o, "org.a11y.atspi.Accessible", "GetChildren"));
    if (!v.canConvert<QDBusArgument>())
        return out;
    // Must stay const: on a non-const QDBusArgument, beginStructure() is the overload that writes.
    // The reply is an array of (bus name, object path) pairs, and each structure has to be read in
    // that order and closed before the next.
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        AtspiObject child;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> child.service >> path;
        arg.endStructure();
        child.path = path.path();
        out.append(child);
    }
    arg.endArray();
    return out;
}

QVariant AtspiReader::property(const AtspiObject& o, const char* name) const {
    const QVariant v = firstResult(call(o, "org.freedesktop.DBus.Properties", "Get",
                                        {kAccessible, QString::fromLatin1(name)}));
    // Properties.Get wraps its value in a D-Bus variant, which is unpacked here. After a failed
    // call this is an invalid QVariant.
    return v.value<QDBusVariant>().variant();
}

QString AtspiReader::name(const AtspiObject& o) const {
    return property(o, "Name").toString();
}

quint32 AtspiReader::role(const AtspiObject& o) const {
    return firstResult(call(o, "org.a11y.atspi.Accessible", "GetRole")).toUInt();
}

bool AtspiReader::hasState(const AtspiObject& o, int state) const {
    const QVariant v = firstResult(call(o, "org.a11y.atspi.Accessible", "GetState"));
    // The states come as a bit set in 32-bit words, lowest first. State 11 is bit 11 of word 0,
    // and state 40 would be bit 8 of word 1. A failed call gives no words, so the answer is false.
    const QList<quint32> words = qdbus_cast<QList<quint32>>(v);
    const int word = state / 32;
    return word < words.size() && (words.at(word) >> (state % 32)) & 1u;
}

// A null rectangle means that the call failed, as it does for an object without the Component
// interface.
QRect AtspiReader::screenExtents(const AtspiObject& o) const {
    constexpr quint32 kScreen = 0; // ATSPI_COORD_TYPE_SCREEN
    const QVariant v = firstResult(call(o, "org.a11y.atspi.Component", "GetExtents", {kScreen}));
    if (!v.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument arg = v.value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return {x, y, w, h};
}

QStringList AtspiReader::actionNames(const AtspiObject& o) const {
    QStringList out;
    const QVariant v = firstResult(call(o, "org.a11y.atspi.Action", "GetActions"));
    if (!v.canConvert<QDBusArgument>())
        return out;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString name, description, keys;
        arg.beginStructure();
        // All three strings are read to keep the structure in step, though only the name is kept.
        // A name's position in the result is the index doAction() takes.
        arg >> name >> description >> keys;
        arg.endStructure();
        out.append(name);
    }
    arg.endArray();
    return out;
}

bool AtspiReader::doAction(const AtspiObject& o, int index) const {
    return firstResult(call(o, "org.a11y.atspi.Action", "DoAction", {index})).toBool();
}

// `depth` counts the levels searched: 1 looks at the direct children, 2 at the grandchildren too.
// A child is tested before its own subtree, and the subtree before the next sibling. The limit
// also ends the walk if objects refer back to one another. Each object visited costs at least one
// blocking call, so a tight `root` keeps it quick.
std::optional<AtspiObject> AtspiReader::find(const AtspiObject& root,
                                             const std::function<bool(const AtspiObject&)>& match,
                                             int depth) const {
    if (depth <= 0)
        return std::nullopt;
    for (const AtspiObject& child : children(root)) {
        if (match(child))
            return child;
        if (auto found = find(child, match, depth - 1))
            return found;
    }
    return std::nullopt;
}

#include "atspi_reader.moc"
