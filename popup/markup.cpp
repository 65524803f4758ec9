// SPDX-License-Identifier: MIT
#include "markup.h"
#include "markup_reader.h"

#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <utility>

namespace popup {

namespace markup {

namespace {

// Longer links are not links: nothing real needs more, and the rich text stays small.
constexpr qsizetype kMaxLinkLength = 2048;

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the character at `i` and steps past it. What XML refuses (control characters,
// lone surrogates from broken UTF-8) becomes U+FFFD, so that one bad byte does not cost
// the whole message its markup.
void copyChar(QStringView in, qsizetype& i, QString& out) {
    const QChar c = in[i];
    if (c.isHighSurrogate() && i + 1 < in.size() && in[i + 1].isLowSurrogate()) {
        out += c;
        out += in[i + 1];
        i += 2;
        return;
    }
    out += c.isSurrogate() || !allowedInXml(c.unicode()) ? QChar(QChar::ReplacementCharacter) : c;
    ++i;
}

// A numeric reference's digits: at most 8 ("&#x10FFFF;" is the last character there is).
constexpr qsizetype kMaxDigits = 8;

// The character a numeric reference's digits name, or 0 when they name none XML allows.
char32_t referencedChar(QStringView digits, int base) {
    if (digits.isEmpty() || digits.size() > kMaxDigits)
        return 0;
    // toUInt would also take signs, spaces and other scripts' digits.
    for (QChar d : digits)
        if (!((d >= u'0' && d <= u'9') ||
              (base == 16 && ((d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F')))))
            return 0;
    const uint c = digits.toUInt(nullptr, base);
    return allowedInXml(c) ? c : 0;
}

// At a '&': appends the reference that starts there as XML reads it, or "&amp;" when the
// '&' starts none and so stands for itself.
void copyReference(QStringView in, qsizetype& i, QString& out) {
    static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 6> named{{
        {u"amp;", u"&amp;"},
        {u"lt;", u"&lt;"},
        {u"gt;", u"&gt;"},
        {u"quot;", u"&quot;"},
        {u"apos;", u"&apos;"},
        {u"nbsp;", u"&#160;"}, // not one of XML's own
    }};
    const QStringView rest = in.mid(i + 1);
    for (const auto& [name, as] : named) {
        if (rest.startsWith(QStringView(name))) {
            out += QStringView(as);
            i += 1 + qsizetype(name.size());
            return;
        }
    }
    if (rest.startsWith(u'#')) {
        const bool hex = rest.size() > 1 && (rest[1] == u'x' || rest[1] == u'X');
        const qsizetype from = hex ? 2 : 1;
        // Looked for only as far as a reference can reach, so a long text full of "&#"
        // costs no more than one without.
        const qsizetype end = rest.left(from + kMaxDigits + 1).indexOf(u';');
        const QStringView digits = end > from ? rest.mid(from, end - from) : QStringView();
        if (referencedChar(digits, hex ? 16 : 10)) {
            // XML spells hexadecimal with a small x only; HTML takes either.
            out += (hex ? QStringLiteral("&#x") : QStringLiteral("&#")) + digits.toString() + u';';
            i += end + 2;
            return;
        }
    }
    out += QStringLiteral("&amp;");
    ++i;
}

bool startsName(QStringView in, qsizetype at) {
    return at < in.size() && (in[at].isLetter() || in[at] == u'_' || in[at] == u':');
}

// HTML's elements without end tags; XML wants them closed.
bool isVoid(QStringView name) {
    return name.compare(u"br", Qt::CaseInsensitive) == 0 ||
           name.compare(u"img", Qt::CaseInsensitive) == 0;
}

QStringView tagName(QStringView in, qsizetype from) {
    qsizetype end = from;
    while (end < in.size() && !in[end].isSpace() && in[end] != u'/' && in[end] != u'>')
        ++end;
    return in.mid(from, end - from);
}

// Copies from `i` through `terminator`, or to the end when it never comes.
void copyThrough(QStringView in, qsizetype& i, QStringView terminator, QString& out) {
    const qsizetype end = in.indexOf(terminator, i);
    const qsizetype stop = end < 0 ? in.size() : end + terminator.size();
    while (i < stop)
        copyChar(in, i, out);
}

// At a '<' that starts a tag: copies it through its '>', the attributes' quotes respected,
// and closes <br> and <img>. A tag that never ends is copied as it is, for the reader to
// refuse.
void copyStartTag(QStringView in, qsizetype& i, QString& out) {
    const bool closeIt = isVoid(tagName(in, i + 1));
    QChar quote;
    while (i < in.size()) {
        const QChar c = in[i];
        if (c == u'&') {
            copyReference(in, i, out);
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            if (closeIt && !out.endsWith(u'/'))
                out += u'/';
            out += c;
            ++i;
            return;
        }
        copyChar(in, i, out);
    }
}

// The sender's text made fit for an XML reader without changing what it says: a '&' or '<'
// that starts nothing stands for itself, &nbsp; becomes its number, characters XML forbids
// become U+FFFD, and <br> and <img> need no end tag. Declarations and processing
// instructions are text, so no document type can define entities of its own. What is left
// is for the reader to accept or refuse.
QString readyForXml(QStringView in) {
    QString out;
    out.reserve(in.size() + in.size() / 8 + 16);
    qsizetype i = 0;
    while (i < in.size()) {
        const QChar c = in[i];
        if (c == u'&') {
            copyReference(in, i, out);
        } else if (c == u'>') {
            // "]]>" may not stand in XML text; any '>' of the text may be written so.
            out += QStringLiteral("&gt;");
            ++i;
        } else if (c != u'<') {
            copyChar(in, i, out);
        } else if (in.mid(i).startsWith(u"<!--")) {
            copyThrough(in, i, u"-->", out);
        } else if (in.mid(i).startsWith(u"<![CDATA[")) {
            copyThrough(in, i, u"]]>", out);
        } else if (in.mid(i).startsWith(u"</") && startsName(in, i + 2)) {
            if (const qsizetype end = in.indexOf(u'>', i); end >= 0 && isVoid(tagName(in, i + 2))) {
                i = end + 1;
            } else {
                copyThrough(in, i, u">", out);
            }
        } else if (startsName(in, i + 1)) {
            copyStartTag(in, i, out);
        } else {
            out += QStringLiteral("&lt;");
            ++i;
        }
    }
    return out;
}

enum class Tag { Other, Bold, Italic, Underline, Break, Link, Image };

Tag tagOf(QStringView name) {
    static constexpr std::array<std::pair<std::u16string_view, Tag>, 6> known{{
        {u"b", Tag::Bold},
        {u"i", Tag::Italic},
        {u"u", Tag::Underline},
        {u"br", Tag::Break},
        {u"a", Tag::Link},
        {u"img", Tag::Image},
    }};
    for (const auto& [n, tag] : known)
        if (name.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return tag;
    return Tag::Other;
}

bool sameFormat(const Run& a, const Run& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.link == b.link;
}

QUrl linkFrom(QStringView href) {
    href = href.trimmed();
    if (href.isEmpty() || href.size() > kMaxLinkLength)
        return {};
    const QUrl url(href.toString());
    return opensLink(url) ? withSafeMailFields(url) : QUrl();
}

} // namespace

std::optional<QList<Run>> read(const QString& markup) {
    // One root around the fragment; a sender's own closing of it leaves content after the
    // root, which the reader refuses.
    QXmlStreamReader xml(QStringLiteral("<markup>") + readyForXml(markup) +
                         QStringLiteral("</markup>"));
    xml.setNamespaceProcessing(false);
    QList<Run> runs;
    // The format inside each open element; the first is the root's.
    QList<Run> formats;
    const auto add = [&runs, &formats](QString text) {
        if (text.isEmpty())
            return;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (!runs.isEmpty() && sameFormat(runs.last(), formats.last())) {
            runs.last().text += text;
            return;
        }
        Run run = formats.last();
        run.text = text;
        runs.append(run);
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Run format = formats.isEmpty() ? Run() : formats.last();
            if (!formats.isEmpty()) {
                switch (tagOf(xml.name())) {
                case Tag::Bold:
                    format.bold = true;
                    break;
                case Tag::Italic:
                    format.italic = true;
                    break;
                case Tag::Underline:
                    format.underline = true;
                    break;
                case Tag::Break:
                    add(QStringLiteral("\n"));
                    break;
                case Tag::Link:
                    // A link inside a link stays part of the outer one.
                    if (format.link.isEmpty())
                        format.link = linkFrom(xml.attributes().value(QLatin1StringView("href")));
                    break;
                case Tag::Image:
                    add(xml.attributes().value(QLatin1StringView("alt")).toString());
                    break;
                case Tag::Other:
                    break;
                }
            }
            formats.append(format);
            break;
        }
        case QXmlStreamReader::EndElement:
            formats.removeLast();
            break;
        case QXmlStreamReader::Characters:
            add(xml.text().toString());
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return runs;
}

QString plainText(const QList<Run>& runs) {
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

QString richText(const QList<Run>& runs, QColor link) {
    // Spaces and tabs as sent, as plain text keeps them.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const Run& run : runs) {
        QString text = run.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>"));
        if (run.underline)
            text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
        if (run.italic)
            text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        if (run.bold)
            text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        if (opensLink(run.link)) {
            // Qt draws links in its own blue whatever the palette says.
            text = QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                       .arg(QString::fromLatin1(run.link.toEncoded()).toHtmlEscaped(),
                            link.name(), text);
        }
        html += text;
    }
    return html + QStringLiteral("</span>");
}

QString richTextOf(const QString& simpleMarkup, QColor link) {
    if (const std::optional<QList<Run>> runs = read(simpleMarkup))
        return richText(*runs, link);
    return QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>")
        .arg(simpleMarkup.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>")));
}

QUrl openableLink(const QUrl& url) { return opensLink(url) ? withSafeMailFields(url) : QUrl(); }

QUrl withSafeMailFields(const QUrl& url) {
    if (url.scheme() != u"mailto")
        return url;
    // Mail programs act on fields such as attach= (a local file sent along) or to=; a
    // sender may only fill in the text of the message and its copies.
    static constexpr std::array<QLatin1StringView, 4> kKept = {
        QLatin1StringView("subject"), QLatin1StringView("body"), QLatin1StringView("cc"),
        QLatin1StringView("bcc")};
    // An address that hides a field of its own ("a@b%3Fattach=...") is no address.
    if (url.path(QUrl::FullyDecoded).contains(u'?'))
        return {};
    QStringList kept;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView field : QStringView(query).split(u'&', Qt::SkipEmptyParts)) {
        const QStringView key = field.left(field.indexOf(u'='));
        const QString name = QUrl::fromPercentEncoding(key.toLatin1()).toLower();
        if (std::ranges::find(kKept, name) != kKept.end())
            kept << field.toString();
    }
    QUrl safe = url;
    safe.setFragment(QString());
    if (kept.isEmpty())
        safe.setQuery(QString());
    else
        safe.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return safe;
}

bool opensLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace markup

QString plainTextOf(const QString& simpleMarkup) {
    const std::optional<QList<markup::Run>> runs = markup::read(simpleMarkup);
    return runs ? markup::plainText(*runs) : simpleMarkup;
}

} // namespace popup
