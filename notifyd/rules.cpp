// SPDX-License-Identifier: MIT
#include "rules.h"

#include "settings.h"

#include <QProcess>

#include <functional>

namespace notifyd {

namespace {

// Qt 6.4 reads globs as file paths, where `*` and `?` stop at `/`; a notification's texts are
// no paths, so `/` is swapped for a character of Unicode's private use area on both sides.
constexpr QChar kSlash(0xF8FF);

QString withoutSlashes(QString text) { return text.replace(QLatin1Char('/'), kSlash); }

// Indexed by the enum's value and cast back from the index in urgencyNamed(), so the order here
// must follow popup::Urgency from 0 to 2.
constexpr const char* kUrgencies[] = {"low", "normal", "critical"}; // by popup::Urgency

// Case is ignored but spaces are not, so callers trim first: "Critical" gives index 2, " critical"
// gives nothing.
std::optional<popup::Urgency> urgencyNamed(const QString& text) {
    for (int i = 0; i < 3; ++i)
        if (text.compare(QLatin1String(kUrgencies[i]), Qt::CaseInsensitive) == 0)
            return popup::Urgency(i);
    return std::nullopt;
}

// The three texts go in with one arg() call, so a `%1` inside the user's value is printed as it
// stands and not filled in again.
QString badValue(const QString& key, const QString& value, const QString& expected) {
    return QStringLiteral("%1: \"%2\" is not valid; expected %3").arg(key, value, expected);
}

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Each key a rule may hold: what it does with the value, and how it is listed. An empty
// return means it was taken, otherwise why not.
struct Field {
    const char* key;
    // Decides whether read() lists the entry under what the rule matches or under what it sets,
    // and whether understood() shows it as written.
    bool criterion;
    // Writes into the Rule it is given even when it then refuses the value, so a rule that got an
    // error must be thrown away whole.
    std::function<QString(Rule&, const QString&)> take;
};

// The value is passed on untrimmed: spaces in a pattern count. On failure parse() fills in the
// error and the field is left unset.
std::function<QString(Rule&, const QString&)> text(std::optional<TextMatch> Rule::*field) {
    return [field](Rule& r, const QString& v) {
        QString error;
        r.*field = TextMatch::parse(v, &error);
        return error;
    };
}

// A value the server's own settings also take (location, style, ...), read the same way.
template <typename T>
std::function<QString(Rule&, const QString&)> setting(const char* key, T ServerSettings::*from,
                                                      std::optional<T> Rule::*to) {
    return [key, from, to](Rule& r, const QString& v) {
        // A throwaway ServerSettings takes the value, so the server's own settings stay untouched
        // and just the one member is copied into the rule.
        ServerSettings scratch;
        const QString expected = applySetting(QString::fromLatin1(key), v, scratch).value_or(QString());
        if (!expected.isEmpty())
            return badValue(QString::fromLatin1(key), v, expected);
        r.*to = scratch.*from;
        return QString();
    };
}

std::function<QString(Rule&, const QString&)> urgency(std::optional<popup::Urgency> Rule::*field, const char* key) {
    return [field, key](Rule& r, const QString& v) {
        // The result is stored first and then tested: an unknown word leaves the optional empty,
        // and that is what produces the error.
        r.*field = urgencyNamed(v.trimmed());
        return r.*field ? QString() : badValue(QString::fromLatin1(key), v, QStringLiteral("low, normal or critical"));
    };
}

std::function<QString(Rule&, const QString&)> flag(std::optional<bool> Rule::*field, const char* key) {
    return [field, key](Rule& r, const QString& v) {
        // An explicit "off" is stored as a set optional holding false, which differs from an
        // absent key: match() lets it undo an earlier rule's "on".
        r.*field = switchValue(v);
        return r.*field ? QString() : badValue(QString::fromLatin1(key), v, QStringLiteral("on or off"));
    };
}

std::vector<Field> ownFields();

// Every style key is something a rule sets, read as the settings read it.
const std::vector<Field>& fields() {
    static const std::vector<Field> table = [] {
        std::vector<Field> rows = ownFields();
        for (const StyleKey& key : styleKeys())
            rows.push_back({key.name, false, [&key](Rule& r, const QString& v) {
                                const QString expected = key.apply(r.style, v);
                                return expected.isEmpty() ? QString()
                                                          : badValue(QString::fromLatin1(key.name), v, expected);
                            }});
        return rows;
    }();
    return table;
}

std::vector<Field> ownFields() {
    std::vector<Field> table{
        {"app-name", true, text(&Rule::appName)},
        {"desktop-entry", true, text(&Rule::desktopEntry)},
        {"summary", true, text(&Rule::summary)},
        {"body", true, text(&Rule::body)},
        {"category", true, text(&Rule::category)},
        {"match-urgency", true, urgency(&Rule::urgency, "match-urgency")},
        {"urgency", false, urgency(&Rule::setUrgency, "urgency")},
        {"time", false,
         [](Rule& r, const QString& v) {
             const std::optional<qint64> ms = parseDuration(v);
             if (!ms || *ms > kMaxDisplayMs)
                 return badValue(QStringLiteral("time"), v,
                                 QStringLiteral("milliseconds from 0 (until closed) to %1, or a time as "
                                                "500ms, 8s or 2m").arg(kMaxDisplayMs));
             r.timeMs = int(*ms);
             return QString();
         }},
        {"markup", false, setting("markup", &ServerSettings::markup, &Rule::markup)},
        {"on-button-left", false, setting("on-button-left", &ServerSettings::onButtonLeft, &Rule::onLeft)},
        {"on-button-middle", false, setting("on-button-middle", &ServerSettings::onButtonMiddle, &Rule::onMiddle)},
        {"on-button-right", false, setting("on-button-right", &ServerSettings::onButtonRight, &Rule::onRight)},
        {"on-touch", false, setting("on-touch", &ServerSettings::onTouch, &Rule::onTouch)},
        {"suppress", false, flag(&Rule::suppress, "suppress")},
        {"history", false, flag(&Rule::keepInHistory, "history")},
        {"run", false,
         [](Rule& r, const QString& v) {
             // Words as a shell would split them, quotes kept together; no shell ever runs it.
             r.run = QProcess::splitCommand(v);
             return r.run.isEmpty() ? QStringLiteral("run: a program is needed") : QString();
         }},
    };
    return table;
}

// How a value reads back in a listing: names as the settings take them.
QString understood(const Rule& r, const QString& key, const QString& written) {
    // The optionals below are dereferenced unchecked. That holds because read() calls this only
    // after `take` accepted the same key, which leaves its field set.
    if (key == QLatin1String("urgency"))
        return QString::fromLatin1(kUrgencies[int(*r.setUrgency)]);
    if (key == QLatin1String("match-urgency"))
        return QString::fromLatin1(kUrgencies[int(*r.urgency)]);
    if (key == QLatin1String("suppress"))
        return onOff(*r.suppress);
    if (key == QLatin1String("history"))
        return onOff(*r.keepInHistory);
    if (key == QLatin1String("time"))
        return QString::number(*r.timeMs);
    // Words with a space, and empty ones, get quotes so that the word boundaries stay visible: the
    // two words `log` and `a b` are listed as `log "a b"`.
    if (key == QLatin1String("run")) {
        QStringList words;
        for (const QString& w : r.run)
            words << (w.contains(QLatin1Char(' ')) || w.isEmpty() ? QLatin1Char('"') + w + QLatin1Char('"') : w);
        return words.join(QLatin1Char(' '));
    }
    const bool criterion = std::any_of(fields().begin(), fields().end(),
                                       [&](const Field& f) { return f.criterion && key == QLatin1String(f.key); });
    // Patterns keep their case and spaces, which matter when matching; other values are evened
    // out, so " Strip " is listed as "strip".
    return criterion ? written : written.trimmed().toLower();
}

} // namespace

// `error` must point to a string, as it is written without a check, and only on failure.
std::optional<TextMatch> TextMatch::parse(const QString& written, QString* error) {
    TextMatch m;
    m.m_written = written;
    m.m_glob = !written.startsWith(QLatin1Char('~'));
    if (m.m_glob) {
        // The conversion anchors the expression at both ends: "mail*" fits "mail/inbox" but not
        // "new mail", and an empty glob fits only an empty text.
        m.m_re.setPattern(QRegularExpression::wildcardToRegularExpression(withoutSlashes(written)));
    } else {
        // Not anchored, and slashes stay as they are: "~err" is found in "3 errors".
        m.m_re.setPattern(written.mid(1));
    }
    if (!m.m_re.isValid()) {
        *error = QStringLiteral("\"%1\" is not a valid %2: %3 at %4")
                     .arg(written, m.m_glob ? QStringLiteral("pattern") : QStringLiteral("regular expression"),
                          m.m_re.errorString(), QString::number(m.m_re.patternErrorOffset()));
        return std::nullopt;
    }
    // Compiles the expression now, while settings are read, and not during the first
    // notifications.
    m.m_re.optimize();
    return m;
}

// The text gets the same slash swap as its pattern did in parse(), and only for globs.
bool TextMatch::matches(const QString& text) const {
    return m_re.match(m_glob ? withoutSlashes(text) : text).hasMatch();
}

bool Rule::matches(const Notification& n) const {
    // An absent criterion always fits, so a rule with none matches every notification, while one
    // that is present is tested even against an empty text.
    const auto fits = [](const std::optional<TextMatch>& m, const QString& text) { return !m || m->matches(text); };
    return fits(appName, n.appName) && fits(desktopEntry, n.desktopEntry) && fits(summary, n.summary) &&
           fits(body, n.body) && fits(category, n.category) && (!urgency || *urgency == n.urgency);
}

bool Rules::read(const QString& name, int line, const QList<Line>& lines, const QString& file) {
    Rule rule;
    rule.name = name;
    rule.line = line;
    QString error;
    // Starts at the header, so that a missing name is reported there; once a key is being read it
    // points to that key's line.
    int errorLine = line;
    if (name.isEmpty())
        error = QStringLiteral("a rule needs a name: [rule NAME]");
    for (const Line& l : lines) {
        // Stops at the first error, the missing name included, which keeps errorLine on the
        // offending line and gives one problem for each rule.
        if (!error.isEmpty())
            break;
        errorLine = l.number;
        const auto field = std::find_if(fields().begin(), fields().end(),
                                        [&](const Field& f) { return l.key == QLatin1String(f.key); });
        if (field == fields().end()) {
            error = QStringLiteral("%1: not something a rule matches or sets").arg(l.key);
            break;
        }
        error = field->take(rule, l.value);
        if (error.isEmpty()) {
            // Because the old entry is removed and the new one appended, a repeated key moves to
            // the end: time=5, markup=strip, time=9 is listed as "markup=strip, time=9".
            QStringList& listed = field->criterion ? rule.matchText : rule.setText;
            const QString entry = l.key + QLatin1Char('=') + understood(rule, l.key, l.value);
            // A key given twice counts once, as its last line says.
            listed.erase(std::remove_if(listed.begin(), listed.end(),
                                        [&](const QString& e) { return e.startsWith(l.key + QLatin1Char('=')); }),
                         listed.end());
            listed << entry;
        }
    }
    if (!error.isEmpty()) {
        leaveOut(name, line, errorLine, error, file);
        return false;
    }
    // Appending keeps the file's order, which is also the order of precedence in match().
    m_rules << rule;
    return true;
}

// Records the rule twice: as a finished sentence for the log, and as a map for describe(). The
// map's "line" is the header's, for sorting; the faulty line goes into the error text.
void Rules::leaveOut(const QString& name, int line, int errorLine, const QString& error, const QString& file) {
    m_problems << QStringLiteral("%1:%2: rule \"%3\": %4; the rule is left out").arg(file).arg(errorLine).arg(name, error);
    m_skipped << QVariantMap{{QStringLiteral("name"), name},
                             {QStringLiteral("line"), uint(line)},
                             {QStringLiteral("error"), QStringLiteral("line %1: %2").arg(errorLine).arg(error)}};
}

RuleOutcome Rules::match(const Notification& n) const {
    RuleOutcome out;
    for (const Rule& r : m_rules) {
        if (!r.matches(n))
            continue;
        const auto over = [](auto& to, const auto& from) {
            if (from)
                to = *from;
        };
        over(out.suppress, r.suppress);
        over(out.keepInHistory, r.keepInHistory);
        over(out.urgency, r.setUrgency);
        over(out.timeMs, r.timeMs);
        out.style = r.style.over(out.style);
        over(out.markup, r.markup);
        over(out.onLeft, r.onLeft);
        over(out.onMiddle, r.onMiddle);
        over(out.onRight, r.onRight);
        over(out.onTouch, r.onTouch);
        if (!r.run.isEmpty())
            out.run = r.run;
    }
    return out;
}

QList<QVariantMap> Rules::describe() const {
    QList<QVariantMap> out;
    for (const Rule& r : m_rules)
        out << QVariantMap{{QStringLiteral("name"), r.name},
                           {QStringLiteral("line"), uint(r.line)},
                           {QStringLiteral("match"), r.matchText.join(QStringLiteral(", "))},
                           {QStringLiteral("set"), r.setText.join(QStringLiteral(", "))}};
    // The left-out rules are added at the end and sorted back among the others by header line;
    // "line" is a uint in both kinds of map, as the comparison expects.
    out += m_skipped;
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("line")).toUInt() < b.value(QStringLiteral("line")).toUInt();
    });
    return out;
}

} // namespace notifyd
