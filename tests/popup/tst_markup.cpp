// SPDX-License-Identifier: MIT
// Simple markup as a sender may write it, well or badly or with intent: what it reads as, and
// that the rich text handed to Qt is built from nothing of the sender's but escaped text and
// checked links.
#include "strict_test.h"
#include "popup/markup.h"
#include "popup/markup_reader.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextDocument>
#include <QXmlStreamReader>

using namespace popup;

namespace {

// Table-driven checks of the markup reader. Each row gives an input and the runs it should read
// as, written in a short notation that describe() produces from the actual runs. A row expecting
// kAsSent must give no runs at all, and its plain text must be the input unchanged. A readable row
// goes further: its runs are turned into rich text, strayIn() scans that text for foreign elements
// and attributes, and a QTextDocument must read the same words back. The mail link table wraps
// addresses in an anchor and compares through the same notation.
constexpr auto kAsSent = "as sent";

// Runs in a short notation: {b} bold, {i} italic, {u} underlined, {@url} a link, {} none.
QString describe(const QList<markup::Run>& runs) {
    // The flags come out in the fixed order b, i, u, @, so expected strings must follow it.
    // Neighbouring runs are not joined here: "{}xy" matches only if the reader itself returned one
    // run. Braces in the text are not escaped, so a new row should avoid them.
    QString out;
    for (const markup::Run& r : runs) {
        out += u'{';
        if (r.bold)
            out += u'b';
        if (r.italic)
            out += u'i';
        if (r.underline)
            out += u'u';
        if (!r.link.isEmpty())
            out += u'@' + QString::fromLatin1(r.link.toEncoded()); // as the desktop gets it
        out += u'}' + r.text;
    }
    return out;
}

// The rich text's elements and attributes, unless something outside the few we write is in
// it.
QString strayIn(const QString& html) {
    // An empty result means nothing stray. The XML reader is strict on purpose of the check: rich
    // text that is not well-formed, or is empty, ends in an error and is reported as unreadable.
    QXmlStreamReader xml(html);
    // atEnd() also turns true after an error, so the loop stops on broken input and the last line
    // tells the two endings apart.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (!QStringList{"span", "b", "i", "u", "br", "a"}.contains(name))
            return QStringLiteral("element ") + name;
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            // The element is part of the key, so a style that is fine on a span is still stray on
            // a b.
            const QString attr = name + u'.' + a.name().toString();
            const QString value = a.value().toString();
            // Styles are compared whole, so one extra declaration makes them stray. The link
            // colour is the one reads() passes to richText(); change both together. The XML reader
            // has already decoded entities in the href, so opensLink() judges the real address.
            const bool ours = (attr == u"span.style" && value == u"white-space:pre-wrap") ||
                              (attr == u"a.style" && value == u"color:#0033cc") ||
                              (attr == u"a.href" && markup::opensLink(QUrl(value)));
            // Both values go in through one arg() call, so a "%1" inside the attribute's value is
            // not substituted again. The cut at 80 keeps a very long link from flooding the log.
            if (!ours)
                return QStringLiteral("attribute %1=\"%2\"").arg(attr, value.left(80));
        }
    }
    return xml.hasError() ? QStringLiteral("unreadable: ") + xml.errorString() : QString();
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Columns are
// matched by name, so the strings in addColumn and QFETCH must agree.
class TestMarkup : public StrictTest {
    Q_OBJECT
private slots:
    // What each input reads as; "as sent" where it cannot be read.
    void reads_data() {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("runs");
        // The marker cannot be mistaken for runs: what describe() returns is either empty or
        // starts with a brace.
        const QString asSent = QLatin1String(kAsSent);

        QTest::newRow("plain") << "Build finished" << "{}Build finished";
        QTest::newRow("spaces kept") << "a  b\tc" << "{}a  b\tc";
        QTest::newRow("nested") << "<b>a<i>b<u>c</u></i></b>d" << "{b}a{bi}b{biu}c{}d";
        QTest::newRow("upper case tags") << "<B>x</B><I>y</I>" << "{b}x{i}y";
        // All three spellings of the tag give a newline. CR LF counts as one break and a lone CR
        // as one too, hence six letters with five newlines.
        QTest::newRow("line breaks") << "a<br>b<br/>c<BR />d\r\ne\rf"
                                     << "{}a\nb\nc\nd\ne\nf";
        // Dropping a tag leaves no break behind, not even for a paragraph, and the three pieces
        // end up in a single run.
        QTest::newRow("unknown tags dropped, text kept")
            << "<span class=\"x\">a</span><font color=\"red\" size=\"7\">b</font><p>c</p>"
            << "{}abc";
        QTest::newRow("script is text") << "<script>alert(1)</script>" << "{}alert(1)";
        QTest::newRow("style is text") << "<b style=\"color:red\">x</b>" << "{b}x";
        QTest::newRow("image: its alt") << "see <img src=\"file:///etc/passwd\" alt=\"[chart]\"> here"
                                        << "{}see [chart] here";
        // An image without alternative text adds nothing, not even an empty bold run.
        QTest::newRow("image without alt") << "<b><img src=\"x.png\"/></b>x" << "{}x";
        QTest::newRow("image in bold") << "<b><img alt=\"A\"></img></b>" << "{b}A";
        QTest::newRow("comment") << "a<!-- hidden -->b" << "{}ab";
        QTest::newRow("CDATA is text") << "<![CDATA[<b>&]]>" << "{}<b>&";

        // Decimal and hexadecimal references are both read, the latter with either case of x: 65,
        // 0x42 and 0x43 give A, B and C.
        QTest::newRow("entities") << "&lt;b&gt; &amp; &quot; &apos; x&nbsp;y &#65;&#x42;&#X43;"
                                  << "{}<b> & \" ' x\u00A0y ABC";
        QTest::newRow("escaped tags stay text") << "&lt;img src=x onerror=alert(1)&gt;"
                                                << "{}<img src=x onerror=alert(1)>";
        // Decoding happens once. A second pass would turn the result into a bare "<".
        QTest::newRow("escaped entity") << "&amp;lt;" << "{}&lt;";
        QTest::newRow("bare &") << "R&B & soul" << "{}R&B & soul";
        QTest::newRow("unknown entity") << "&copy; &AMP; &#; &#x;" << "{}&copy; &AMP; &#; &#x;";
        // In order: zero, a control character, a surrogate, one past the last code point 0x10FFFF,
        // and a number too big for 32 bits. Each stays as typed instead of failing the whole
        // message.
        QTest::newRow("references XML refuses") << "&#0;&#1;&#xD800;&#x110000;&#99999999999;"
                                                << "{}&#0;&#1;&#xD800;&#x110000;&#99999999999;";
        // Number parsers often accept a sign, which a character reference does not allow.
        QTest::newRow("signed reference") << "&#+65;&#x-41;" << "{}&#+65;&#x-41;";
        QTest::newRow("bare <") << "1 < 2 <= 3 <b>x</b>" << "{}1 < 2 <= 3 {b}x";
        // XML forbids this sequence in ordinary text, so it has to be handled before a strict
        // parser could refuse it.
        QTest::newRow("]]> in text") << "a ]]> b" << "{}a ]]> b";
        // The declaration is shown as text and declares nothing, so the reference after it is not
        // expanded.
        QTest::newRow("document type with an entity")
            << "<!DOCTYPE x [<!ENTITY e \"boom\">]>&e;" << "{}<!DOCTYPE x [<!ENTITY e \"boom\">]>&e;";
        QTest::newRow("processing instruction") << "<?php echo 1; ?>" << "{}<?php echo 1; ?>";

        QTest::newRow("https link") << "<a href=\"https://example.com/a?x=1&y=2\">docs</a>!"
                                    << "{@https://example.com/a?x=1&y=2}docs{}!";
        // Formatting splits the linked text into two runs, and each must carry the link.
        QTest::newRow("http link, formatted inside")
            << "<a href='http://example.com'>a <b>b</b></a>"
            << "{@http://example.com}a {b@http://example.com}b";
        QTest::newRow("mailto link") << "<a href=\"mailto:ops@example.com\">mail</a>"
                                     << "{@mailto:ops@example.com}mail";
        QTest::newRow("scheme in capitals") << "<a href=\"HTTPS://Example.COM/\">x</a>"
                                            << "{@https://example.com/}x";
        QTest::newRow("javascript: link") << "<a href=\"javascript:alert(1)\">x</a>" << "{}x";
        // The first address hides its scheme behind a space and mixed case, the second behind a
        // reference that decodes to a tab. The check has to hold for the decoded value.
        QTest::newRow("javascript: disguised")
            << "<a href=\" JaVaScRiPt:alert(1)\">x</a><a href=\"java&#9;script:alert(1)\">y</a>"
            << "{}xy";
        QTest::newRow("file: link") << "<a href=\"file:///etc/passwd\">x</a>" << "{}x";
        QTest::newRow("data: link") << "<a href=\"data:text/html,&lt;script&gt;\">x</a>" << "{}x";
        QTest::newRow("ftp: link") << "<a href=\"ftp://example.com/\">x</a>" << "{}x";
        // A permitted scheme is not enough: the first address has a path but no host, the second
        // no recipient.
        QTest::newRow("no host") << "<a href=\"https:/x\">x</a><a href=\"mailto:\">y</a>" << "{}xy";
        QTest::newRow("relative link") << "<a href=\"/etc/passwd\">x</a><a href=\"//evil.example\">y</a>"
                                       << "{}xy";
        QTest::newRow("no href") << "<a name=\"x\">x</a><a href=\"\">y</a>" << "{}xy";
        // The outer link covers all the text and the inner address is ignored, so one run comes
        // out.
        QTest::newRow("link in a link")
            << "<a href=\"https://a.example\">x<a href=\"https://b.example\">y</a></a>"
            << "{@https://a.example}xy";
        QTest::newRow("quote in a link") << "<a href='https://e.example/\"><img src=x>'>x</a>"
                                         << asSent; // '<' in an attribute
        // Inside single quotes the double quote is part of the address. It comes out as %22 and
        // the space as %20, so it cannot end the href when the rich text is written.
        QTest::newRow("quote in a link, no tag")
            << "<a href='https://e.example/\" onclick=\"x'>x</a>"
            << "{@https://e.example/%22%20onclick=%22x}x";
        // 20 characters plus 100000. Only the link is given up for its length; the text inside
        // stays.
        const QString longUrl = QStringLiteral("https://example.com/") + QString(100000, u'a');
        QTest::newRow("very long link") << "<a href=\"" + longUrl + "\">x</a>" << "{}x";
        QTest::newRow("very long attribute")
            << "<span title=\"" + QString(100000, u'x') + "\">y</span>" << "{}y";
        // Five thousand levels must neither exhaust the reader nor make it refuse, and they still
        // give one bold run.
        QTest::newRow("deep nesting") << QString("<b>").repeated(5000) + "x" +
                                             QString("</b>").repeated(5000)
                                      << "{b}x";

        // A U+FFFD the sender wrote is ordinary text, although the same character stands in for
        // invalid ones in the rows below.
        QTest::newRow("replacement characters") << "<b>a\uFFFDb</b>" << "{b}a\uFFFDb";
        // Neither half has its partner next to it, since a "b" stands between them, so each is
        // replaced separately.
        QTest::newRow("lone surrogates") << QString("<b>a") + QChar(0xD800) + "b" + QChar(0xDC00) + "</b>"
                                         << "{b}a\uFFFDb\uFFFD";
        QTest::newRow("surrogate pair") << "<i>\U0001F600</i>" << "{i}\U0001F600";
        QTest::newRow("control characters") << QString("a") + QChar(0x1) + "b" + QChar(0xFFFE)
                                            << "{}a\uFFFDb\uFFFD";

        QTest::newRow("unclosed") << "<b>bold" << asSent;
        QTest::newRow("crossed") << "<b><i>x</b></i>" << asSent;
        QTest::newRow("stray end tag") << "x</b>" << asSent;
        QTest::newRow("closes the wrapper") << "a</markup><b>x</b>" << asSent;
        QTest::newRow("tag never ends") << "<a href=\"https://example.com" << asSent;
        // Repeating an attribute is an XML error, so neither address is picked.
        QTest::newRow("attribute twice") << "<a href=\"https://a.example\" href=\"https://b.example\">x</a>"
                                         << asSent;
        QTest::newRow("attribute without quotes") << "<a href=https://example.com>x</a>" << asSent;
    }

    void reads() {
        QFETCH(QString, markup);
        QFETCH(QString, runs);
        // The local string shares its name with the namespace. This compiles because lookup of a
        // name before "::" ignores variables.
        const std::optional<QList<markup::Run>> read = markup::read(markup);
        if (runs == QLatin1String(kAsSent)) {
            // If the input was readable after all, the failure message shows the runs. The value
            // is looked at only when there is one.
            QVERIFY2(!read, qPrintable(read ? describe(*read) : QString()));
            QCOMPARE(plainTextOf(markup), markup);
            return;
        }
        QVERIFY(read);
        QCOMPARE(describe(*read), runs);
        QCOMPARE(plainTextOf(markup), markup::plainText(*read));

        // The rich text carries only our own tags, and Qt reads back exactly the text.
        const QString html = markup::richText(*read, QColor(0x0033CC));
        // This must look at the string itself: QTextDocument quietly skips tags it does not know,
        // so the comparison below would not show them.
        const QString stray = strayIn(html);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
        QTextDocument doc;
        doc.setHtml(html);
        QString expected = markup::plainText(*read);
        expected.replace(QChar(QChar::Nbsp), u' '); // as toPlainText gives it
        QCOMPARE(doc.toPlainText(), expected);
    }

    // A mail link keeps what the message says and to whom copies go; nothing a mail program
    // would take from the disk or send elsewhere, however the field is spelt.
    void mailFields_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("kept"); // empty: not a link
        QTest::newRow("address only") << "mailto:ops@example.com" << "mailto:ops@example.com";
        QTest::newRow("kept fields") << "mailto:ops@example.com?subject=Disk%20full&body=see%20log&cc=a@example.com&bcc=b@example.com"
                                     << "mailto:ops@example.com?subject=Disk%20full&body=see%20log&cc=a@example.com&bcc=b@example.com";
        QTest::newRow("attach") << "mailto:ops@example.com?attach=/etc/passwd"
                                << "mailto:ops@example.com";
        QTest::newRow("attach among kept") << "mailto:ops@example.com?subject=hi&attach=/etc/passwd&body=x"
                                           << "mailto:ops@example.com?subject=hi&body=x";
        // Field names match whatever their case, and a kept one retains the sender's spelling.
        QTest::newRow("attach in capitals") << "mailto:ops@example.com?ATTACH=/etc/passwd&Subject=hi"
                                            << "mailto:ops@example.com?Subject=hi";
        // %61 is "a" and %41 is "A", so names must be decoded before they are judged.
        QTest::newRow("attach percent-encoded") << "mailto:ops@example.com?%61ttach=/etc/passwd&%41TTACHMENT=/x"
                                                << "mailto:ops@example.com";
        QTest::newRow("encoded kept key") << "mailto:ops@example.com?%73ubject=hi"
                                          << "mailto:ops@example.com?subject=hi";
        // "to" goes because it would add a recipient. "subject" has no value and is kept without
        // gaining an equals sign.
        QTest::newRow("other fields") << "mailto:ops@example.com?to=x@evil.example&in-reply-to=1&attachment=/x&subject"
                                      << "mailto:ops@example.com?subject";
        QTest::newRow("key with a space") << "mailto:ops@example.com?attach%20=/etc/passwd&%20attach=/x"
                                          << "mailto:ops@example.com";
        // %26 and %3D stand for "&" and "=". They must stay encoded, or the body would split into
        // a second field.
        QTest::newRow("value that looks like a field")
            << "mailto:ops@example.com?body=%26attach%3D/etc/passwd"
            << "mailto:ops@example.com?body=%26attach%3D/etc/passwd";
        QTest::newRow("fragment") << "mailto:ops@example.com?subject=a#attach=/x"
                                  << "mailto:ops@example.com?subject=a";
        // %3F is an encoded question mark, so the field sits in the address part. The whole link
        // is refused instead of trimmed.
        QTest::newRow("field hidden in the address") << "mailto:ops@example.com%3Fattach=/etc/passwd"
                                                     << QString();
        QTest::newRow("https untouched") << "https://example.com/?attach=/etc/passwd"
                                         << "https://example.com/?attach=/etc/passwd";
    }
    void mailFields() {
        QFETCH(QString, href);
        QFETCH(QString, kept);
        // The address is inserted by a single arg() call, so its own "%20" or "%61" is not taken
        // for a placeholder.
        const std::optional<QList<markup::Run>> read =
            markup::read(QStringLiteral("<a href=\"%1\">mail</a>").arg(href));
        QVERIFY(read);
        // A refused address costs only the link: the word must still be read, as an unformatted
        // run.
        QCOMPARE(describe(*read), kept.isEmpty() ? QStringLiteral("{}mail") : "{@" + kept + "}mail");
    }
};

// QTextDocument works with fonts, which need a GUI application object, so the guiless main would
// not do here.
QTEST_MAIN(TestMarkup)
#include "tst_markup.moc"
