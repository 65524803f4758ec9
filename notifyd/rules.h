// SPDX-License-Identifier: MIT
#pragma once

#include "notification.h"
#include "style.h"

#include "popup/popup_options.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace notifyd {

// How a notification's body is shown: simple markup, its text without the tags, or as sent.
enum class Markup { Full, Strip, None };

// What a click on a popup's body does (on-button-left and the others).
enum class ClickAction { None, Dismiss, DismissAll, InvokeDefault, InvokeDefaultOrDismiss };

// What the rules say of one notification; unset fields leave the server's settings alone.
struct RuleOutcome {
    bool suppress = false;     // reported closed at once, as a held one is
    bool keepInHistory = true;
    std::optional<popup::Urgency> urgency;
    std::optional<int> timeMs; // in place of whatever the client asked for
    Style style;               // over the settings' style
    std::optional<Markup> markup;
    std::optional<ClickAction> onLeft, onMiddle, onRight, onTouch;
    QStringList run; // program and arguments; empty: nothing to run
};

// A text criterion: a shell-style glob on the whole text, or (written with a leading `~`) a
// regular expression found anywhere in it.
class TextMatch {
public:
    // Null with `error` set when the pattern cannot be compiled.
    static std::optional<TextMatch> parse(const QString& written, QString* error);
    bool matches(const QString& text) const;
    const QString& written() const { return m_written; }

private:
    QString m_written;
    QRegularExpression m_re;
    bool m_glob = false;
};

// One [rule NAME] group of the settings file.
struct Rule {
    QString name;
    int line = 0; // of its [rule NAME] header
    std::optional<TextMatch> appName, desktopEntry, summary, body, category;
    std::optional<popup::Urgency> urgency;
    // What it sets, applied over what earlier rules set.
    std::optional<bool> suppress, keepInHistory;
    std::optional<popup::Urgency> setUrgency;
    std::optional<int> timeMs;
    Style style;
    std::optional<Markup> markup;
    std::optional<ClickAction> onLeft, onMiddle, onRight, onTouch;
    QStringList run;
    // Both halves as understood, "key=value" in the file's order, for the listings.
    QStringList matchText, setText;

    bool matches(const Notification& n) const;
};

// Rules per application, in the order of the settings file: every rule that matches applies,
// a later one over an earlier one. A rule that cannot be read is left out and remembered
// with its line.
class Rules {
public:
    // Reads one group: `lines` are its (line, key, value) in order. False, with the reason
    // kept, when the rule is left out.
    struct Line {
        int number = 0;
        QString key;
        QString value;
    };
    bool read(const QString& name, int line, const QList<Line>& lines, const QString& file);
    // Leaves a rule out for what is wrong on `errorLine`.
    void leaveOut(const QString& name, int line, int errorLine, const QString& error, const QString& file);

    RuleOutcome match(const Notification& n) const;
    bool isEmpty() const { return m_rules.isEmpty(); }
    const QList<Rule>& rules() const { return m_rules; }
    // "FILE:LINE: rule "NAME": what is wrong; left out", one for each rule left out.
    const QStringList& problems() const { return m_problems; }

    // In the file's order, the rules left out too: "name" and "line"; "match" and "set" as
    // understood ("key=value, ..."), or "error".
    QList<QVariantMap> describe() const;

private:
    QList<Rule> m_rules;
    QStringList m_problems;
    QList<QVariantMap> m_skipped;
};

} // namespace notifyd
