// SPDX-License-Identifier: MIT
#include "center_view.h"

#include "age_label.h"
#include "center_accessible.h"
#include "notification_model.h"

#include "popup/markup_reader.h"
#include "popup/popup_message.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace notifyd {

namespace {

// Sizes in pixels that layout() builds the rows from. Painting, hit tests and the Tab order all
// take their rectangles from there, so a change here moves them together.
constexpr int kEntryIcon = 32;
constexpr int kGroupIcon = 20;
constexpr int kButtonHeight = 26;
constexpr int kMinButton = 40; // a button's least width, "OK" and a one-letter label too
constexpr int kCloseSize = 18;
constexpr int kChildInset = 14; // entries of a group stand in from its header
constexpr int kBodyLines = 4;   // a longer body ends where the popup's would, cut off

// Used for the shades between the theme's background and text: 0.05 for a card, 0.10 for a button,
// 0.55 for faint text.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

int kindOf(const QModelIndex& index) { return index.data(NotificationModel::KindRole).toInt(); }

// The viewport's width, not the option's: drawRow() paints over the full viewport, and a body
// wrapped at another width when measured would not fit the height its row got.
int viewWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

// The line its reply takes on an open entry's row: a field and its send button, as the
// popup has them.
class ReplyRow : public QWidget {
public:
    // Reads "placeholder" and "sendLabel" from the map; a missing key leaves that text empty.
    // Enter in the field and a click on the button both run the same function, which hands the
    // field's text to send as it stands.
    ReplyRow(const QVariantMap& reply, const std::function<void(const QString&)>& send, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("centerReply"));
        auto* field = new Field(this);
        field->setObjectName(QStringLiteral("centerReplyField"));
        field->setMaxLength(popup::PopupReply::MaxLength);
        // Plain text, as QLineEdit shows a placeholder.
        field->setPlaceholderText(reply.value(QStringLiteral("placeholder")).toString());
        field->setAccessibleName(field->placeholderText());
        auto* button = new QPushButton(reply.value(QStringLiteral("sendLabel")).toString(), this);
        button->setObjectName(QStringLiteral("centerReplySend"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(field, 1);
        row->addWidget(button);
        // Takes a copy of send, as the reference ends with the constructor. The field is a child
        // of this row, so the pointer lives as long as the button and the field that use it.
        const auto go = [field, send] { send(field->text()); };
        field->sent = go;
        connect(button, &QPushButton::clicked, this, go);
    }

private:
    class Field : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        // Filled in by ReplyRow after construction, so the key handler tests it before the call.
        std::function<void()> sent;

    protected:
        void keyPressEvent(QKeyEvent* e) override {
            // Taken here: passed on, the list would take Enter as a press on the row.
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                e->accept();
                if (sent)
                    sent();
                return;
            }
            QLineEdit::keyPressEvent(e);
        }
    };
};

} // namespace

// Where the parts of one row stand, in the coordinates of the rectangle given to layout(). A part
// the row lacks keeps its default empty rectangle, and the users test for that instead of asking
// the model again.
struct CenterDelegate::Layout {
    QRect card;
    QRect icon;
    QRect summary;
    QRect age;
    QRect close; // a group's: its clear button
    QRect body;
    QRect arrow; // a group's
    QList<RowPart> actions;
    QRect reply; // an open entry's reply field with its button
    int height = 0;
};

CenterDelegate::CenterDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Only stores the theme. Layouts are worked out anew at each call, so the next paint uses it, but
// the caller has to ask for that paint.
void CenterDelegate::setLook(const popup::PopupTheme& theme) { m_theme = theme; }

// The time set by setNow() keeps the labels of one pass in step; until one is set, the system
// clock is read.
QString CenterDelegate::ageOf(const QModelIndex& index) const {
    return ageLabel(index.data(NotificationModel::TimeRole).toDateTime(),
                    m_now.isValid() ? m_now : QDateTime::currentDateTime());
}

QString CenterDelegate::bodyHtml(const QModelIndex& index) const {
    // The model gives markup whatever the setting: what the popup shows as plain text comes
    // escaped. Through the popup's reader, so that only its tags and checked links go on.
    return popup::markup::richTextOf(index.data(NotificationModel::BodyRole).toString(),
                                     m_theme.accent.value_or(Qt::blue));
}

// The one source of a row's geometry, for sizeHint(), paint(), parts() and the reply field. It
// uses only the left, top and width of rect; the height is a result. Nothing is kept between
// calls, so there is no cache to refresh when the model, the theme or the time changes.
CenterDelegate::Layout CenterDelegate::layout(const QRect& rect, const QModelIndex& index) const {
    Layout l;
    const QFont summaryFont = m_theme.summaryFont.value_or(QFont());
    const QFont bodyFont = m_theme.bodyFont.value_or(QFont());
    const QFontMetrics sfm(summaryFont), bfm(bodyFont);
    // One inset for the rows: the theme's left side.
    const int pad = std::min(m_theme.padding.value_or(QMargins(12, 12, 12, 12)).left(), 16);
    if (kindOf(index) == NotificationModel::Group) {
        // Room for the taller of icon and text, with 8 above and below: a font 18 high gives 20 +
        // 16 = 36.
        l.height = std::max(kGroupIcon, sfm.height()) + 2 * 8;
        l.card = QRect(rect.left(), rect.top(), rect.width(), l.height);
        const QRect inner = l.card.adjusted(4, 8, -4, -8);
        l.arrow = QRect(inner.left(), inner.top(), 14, inner.height());
        l.icon = QRect(l.arrow.right() + 4, inner.center().y() - kGroupIcon / 2, kGroupIcon, kGroupIcon);
        const QString clear = QObject::tr("Clear");
        const int clearWidth = bfm.horizontalAdvance(clear) + 16;
        // QRect::right() is the last pixel inside, so a box that ends flush with it starts at
        // right - width + 1. The name then gets what is left between icon and button.
        l.close = QRect(inner.right() - clearWidth + 1, inner.center().y() - 11, clearWidth, 22);
        l.summary = QRect(l.icon.right() + 8, inner.top(), l.close.left() - l.icon.right() - 16, inner.height());
        return l;
    }
    const int inset = index.parent().isValid() ? kChildInset : 0;
    const int top = rect.top() + 3;
    const int left = rect.left() + inset;
    const int right = rect.right();
    // The bottom of this rectangle means nothing, as the height is not known yet; only its left,
    // top and right are used below.
    const QRect inner(QPoint(left + pad, top + pad), QPoint(right - pad, top + pad + 1000));
    const QIcon icon = index.data(NotificationModel::IconRole).value<QIcon>();
    int textLeft = inner.left();
    if (!icon.isNull()) {
        l.icon = QRect(inner.left(), inner.top(), kEntryIcon, kEntryIcon);
        // With pad 12 and the row at 0 the icon covers 12 to 43 and the text starts at 43 + 1 + 12
        // = 56. Without an icon it starts at 12.
        textLeft = l.icon.right() + 1 + pad;
    }
    l.close = QRect(inner.right() - kCloseSize + 1, inner.top(), kCloseSize, kCloseSize);
    const QString age = ageOf(index);
    const int ageWidth = bfm.horizontalAdvance(age);
    // The top line is filled from the right: close button, age, and the summary takes the rest.
    // With the inner right edge at 347 the button starts at 330, an age 40 wide at 330 - 6 - 40 =
    // 284, and a summary from 56 gets 284 - 8 - 56 = 220.
    l.age = QRect(l.close.left() - 6 - ageWidth, inner.top(), ageWidth, sfm.height());
    l.summary = QRect(textLeft, inner.top(), l.age.left() - 8 - textLeft, sfm.height());
    int bottom = l.summary.bottom();
    if (!index.data(NotificationModel::BodyRole).toString().isEmpty()) {
        QTextDocument doc;
        doc.setDefaultFont(bodyFont);
        doc.setDocumentMargin(0);
        doc.setHtml(bodyHtml(index));
        const int width = inner.right() - textLeft + 1;
        doc.setTextWidth(width);
        // A body is as tall as its text up to four lines: at a line spacing of 17, text 102 high
        // gets 68. paint() clips to this and parts() leaves out links below it.
        const int h = std::min(int(std::ceil(doc.size().height())), bfm.lineSpacing() * kBodyLines);
        l.body = QRect(textLeft, bottom + 3, width, h);
        bottom = l.body.bottom();
    }
    // A short text must not let the card end above the icon's lower edge: with the summary's
    // bottom at 32 and the icon's at 46, the row goes on from 46.
    bottom = std::max(bottom, l.icon.isNull() ? bottom : l.icon.bottom());
    // Entries of another kind get neither buttons nor a reply field, even if the model has data
    // for them.
    if (kindOf(index) == NotificationModel::Open) {
        int x = textLeft;
        const QVariantList actions = index.data(NotificationModel::ActionsRole).toList();
        for (const QVariant& a : actions) {
            const QVariantMap m = a.toMap();
            const QString label = m.value(QStringLiteral("label")).toString();
            const int room = inner.right() - x + 1;
            if (room < kMinButton)
                break; // no room left in the row
            // A label 8 wide gives 32, raised to 40; one 100 wide gives 124, or 90 if that is all
            // the room, and drawButton() then shortens the text. The test above keeps room at 40
            // or more, so the cut never goes below the least width.
            const int w = std::min(std::max(bfm.horizontalAdvance(label) + 24, kMinButton), room);
            l.actions.append({RowPart::Action, QRect(x, bottom + 8, w, kButtonHeight),
                              m.value(QStringLiteral("key")).toString()});
            x += w + 6;
        }
        if (!l.actions.isEmpty())
            bottom += 8 + kButtonHeight;
        if (index.data(NotificationModel::ReplyRole).isValid()) {
            l.reply = QRect(textLeft, bottom + 8, inner.right() - textLeft + 1, kButtonHeight + 2);
            bottom = l.reply.bottom();
        }
    }
    // The row is its card plus a gap of 3 above it. With pad 12 and only a summary 18 high, the
    // card is 12 + 18 + 12 = 42 and the row 45.
    l.height = bottom - top + 1 + pad + 3;
    l.card = QRect(left, top, right - left + 1, bottom + pad - top + 1);
    return l;
}

// The row's top and height are not known yet and do not matter to layout(), so zeros stand for
// them.
QSize CenterDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = viewWidth(option);
    return {width, layout(QRect(0, 0, width, 0), index).height};
}

// Places the widget syncReplies() put on the row. It gets only the strip layout() left for the
// reply, so that the rest of the row stays visible and open to clicks, and it is hidden where
// there is no such strip.
void CenterDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const int width = viewWidth(option);
    const QRect r = layout(QRect(0, option.rect.top(), width, option.rect.height()), index).reply;
    editor->setVisible(!r.isEmpty());
    editor->setGeometry(r);
}

// The order is fixed: actions, links in text order, then the close or clear button. A part's place
// in this list is what m_part, the delegate's focused part and centerRowInterface() count by, so a
// change here moves all three. A group has just its clear button.
QList<RowPart> CenterDelegate::parts(const QRect& rect, const QModelIndex& index) const {
    const Layout l = layout(rect, index);
    QList<RowPart> out = l.actions;
    if (!l.body.isEmpty()) {
        QTextDocument doc;
        // Font, margin and width have to match those in layout() and paint(), or the link
        // rectangles would not lie on the drawn words.
        doc.setDefaultFont(m_theme.bodyFont.value_or(QFont()));
        doc.setDocumentMargin(0);
        doc.setHtml(bodyHtml(index));
        doc.setTextWidth(l.body.width());
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout* tl = b.layout();
            const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().isAnchor())
                    continue;
                // The text layout counts from the start of its block, the fragment from the start
                // of the document.
                const int at = f.position() - b.position();
                const QTextLine line = tl->lineForTextPosition(at);
                if (!line.isValid())
                    continue;
                const qreal x0 = line.cursorToX(at), x1 = line.cursorToX(at + f.length());
                // In text that runs right to left the end lies left of the start, so the smaller x
                // is the left edge and the width is taken without sign.
                const QRect r = QRectF(origin.x() + std::min(x0, x1), origin.y() + line.y(), std::abs(x1 - x0),
                                       line.height())
                                    .toAlignedRect()
                                    .translated(l.body.topLeft());
                // A link on a line cut off by the body's height is left out, so that Tab cannot
                // stop on something that is not drawn.
                if (r.bottom() <= l.body.bottom())
                    out.append({RowPart::Link, r, f.charFormat().anchorHref()});
            }
        }
    }
    out.append({RowPart::Close, l.close, {}});
    return out;
}

void CenterDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Layout l = layout(option.rect, index);
    const QColor bg = m_theme.background.value_or(option.palette.window().color());
    const QColor text = m_theme.text.value_or(option.palette.windowText().color());
    const QColor accent = m_theme.accent.value_or(option.palette.highlight().color());
    const QColor faint = mix(bg, text, 0.55);
    const QFont summaryFont = m_theme.summaryFont.value_or(QFont());
    const QFont bodyFont = m_theme.bodyFont.value_or(QFont());
    // Set by drawRow() for the current row alone, and only while the list has focus. Finding the
    // parts sets the body's text once more, so the other rows skip it.
    const bool current = option.state & QStyle::State_HasFocus;
    const QList<RowPart> all = current ? parts(option.rect, index) : QList<RowPart>();
    // The row may have lost parts since the number was set, so it is checked against the list; out
    // of range means no part is ringed. The pointer is into the local list and good for this call
    // only.
    const RowPart* focused = current && m_focusedPart >= 0 && m_focusedPart < all.size() ? &all[m_focusedPart]
                                                                                       : nullptr;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Measures and draws with the font the painter has at that moment, so the body font must be
    // set before each call, as layout() sized the buttons with it.
    const auto drawButton = [&](const QRect& r, const QString& label, bool focus) {
        p->setPen(focus ? QPen(accent, 2) : QPen(mix(bg, text, 0.25), 1));
        p->setBrush(mix(bg, text, 0.10));
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        p->setPen(text);
        p->drawText(r, Qt::AlignCenter, QFontMetrics(p->font()).elidedText(label, Qt::ElideRight, r.width() - 8));
    };

    if (kindOf(index) == NotificationModel::Group) {
        // The ring is on the header as a whole or on its button, not on both.
        if (current && !focused) {
            p->setPen(QPen(accent, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(l.card).adjusted(1, 1, -1, -1), 6, 6);
        }
        // The arrow: down while the entries show.
        const bool open = option.state & QStyle::State_Open;
        const QPointF c = QRectF(l.arrow).center();
        QPainterPath arrow;
        if (open) {
            arrow.moveTo(c + QPointF(-4, -2));
            arrow.lineTo(c + QPointF(4, -2));
            arrow.lineTo(c + QPointF(0, 3));
        } else {
            arrow.moveTo(c + QPointF(-2, -4));
            arrow.lineTo(c + QPointF(3, 0));
            arrow.lineTo(c + QPointF(-2, 4));
        }
        arrow.closeSubpath();
        p->fillPath(arrow, faint);
        const QIcon icon = index.data(NotificationModel::IconRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(p, l.icon);
        QFont name = summaryFont;
        p->setFont(name);
        p->setPen(text);
        const QString app = index.data(NotificationModel::AppNameRole).toString();
        const QString count = QStringLiteral("  %1").arg(index.data(NotificationModel::CountRole).toInt());
        const QFontMetrics fm(name);
        // Room for the count is taken off before the name is shortened, so a long name loses
        // letters and the number stays: of 200 with a count 20 wide, the name gets 180.
        const QString shown = fm.elidedText(app, Qt::ElideRight, l.summary.width() - fm.horizontalAdvance(count));
        p->drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter, shown);
        p->setFont(bodyFont);
        p->setPen(faint);
        p->drawText(l.summary.adjusted(fm.horizontalAdvance(shown), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, count);
        drawButton(l.close, QObject::tr("Clear"), focused && focused->kind == RowPart::Close);
        p->restore();
        return;
    }

    // The card.
    p->setPen(QPen(current && !focused ? accent : m_theme.border.value_or(mix(bg, text, 0.2)),
                   current && !focused ? 2 : std::max(1, m_theme.borderWidth.value_or(1))));
    p->setBrush(mix(bg, text, 0.05));
    // The theme's corner radius counts up to 16; the card is drawn one pixel inside its rectangle
    // so that a thicker line stays within the row.
    const qreal radius = std::min(m_theme.cornerRadius.value_or(10), 16);
    p->drawRoundedRect(QRectF(l.card).adjusted(1, 1, -1, -1), radius, radius);
    if (index.data(NotificationModel::UrgencyRole).toInt() == 2) {
        p->setPen(Qt::NoPen);
        p->setBrush(m_theme.border.value_or(QColor(0xE0, 0x1B, 0x24)));
        // A bar 3 wide at the card's left edge, from 6 below its top to 6 above its bottom, which
        // keeps it off the rounded corners.
        p->drawRoundedRect(QRectF(l.card.left() + 1, l.card.top() + 6, 3, l.card.height() - 12), 1.5, 1.5);
    }
    if (!l.icon.isNull())
        index.data(NotificationModel::IconRole).value<QIcon>().paint(p, l.icon);
    p->setFont(summaryFont);
    p->setPen(text);
    p->drawText(l.summary, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(summaryFont).elidedText(index.data(NotificationModel::SummaryRole).toString(),
                                                     Qt::ElideRight, l.summary.width()));
    p->setFont(bodyFont);
    p->setPen(faint);
    p->drawText(l.age, Qt::AlignRight | Qt::AlignVCenter,
                ageOf(index));
    // The close button: a cross, ringed when the keyboard is on it.
    const QRectF x = QRectF(l.close).adjusted(5, 5, -5, -5);
    // The button is 18 wide and 5 is taken off each side, so the cross is 8 wide while the whole
    // 18 takes clicks.
    p->setPen(QPen(faint, 1.5));
    p->drawLine(x.topLeft(), x.bottomRight());
    p->drawLine(x.topRight(), x.bottomLeft());
    if (focused && focused->kind == RowPart::Close) {
        p->setPen(QPen(accent, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(QRectF(l.close).adjusted(1, 1, -1, -1));
    }
    if (!l.body.isEmpty()) {
        QTextDocument doc;
        doc.setDefaultFont(bodyFont);
        doc.setDocumentMargin(0);
        // Has to come before setHtml(), as a document applies its default style sheet only to HTML
        // read in afterwards.
        doc.setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(text.name()));
        doc.setHtml(bodyHtml(index));
        doc.setTextWidth(l.body.width());
        p->save();
        p->translate(l.body.topLeft());
        // The document draws all its lines; this cuts off those past the height layout() allowed,
        // which would run into the buttons below.
        p->setClipRect(QRect(QPoint(), l.body.size()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, text);
        ctx.clip = QRect(QPoint(), l.body.size());
        doc.documentLayout()->draw(p, ctx);
        // Lifts the clip before the ring is drawn, which reaches two pixels past the link and
        // would lose its edge at the body's side.
        p->restore();
        if (focused && focused->kind == RowPart::Link) {
            p->setPen(QPen(accent, 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(focused->rect).adjusted(-2, -1, 2, 1), 3, 3);
        }
    }
    // A part carries only the action's key, so its label is looked up in the model's list by that
    // key.
    for (const RowPart& a : l.actions) {
        QString label;
        for (const QVariant& v : index.data(NotificationModel::ActionsRole).toList())
            if (v.toMap().value(QStringLiteral("key")).toString() == a.key)
                label = v.toMap().value(QStringLiteral("label")).toString();
        drawButton(a.rect, label, focused && focused->kind == RowPart::Action && focused->key == a.key);
    }
    p->restore();
}

// --- CenterView ---

CenterView::CenterView(NotificationModel& model, QWidget* parent)
    : QTreeView(parent), m_model(model), m_delegate(new CenterDelegate(this)) {
    // Its rows' buttons and links, drawn by the delegate, are there for a screen reader too.
    static const bool factory = [] {
        // The factory is registered for the whole process, so the static lets only the first view
        // do it.
        QAccessible::installFactory(centerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setObjectName(QStringLiteral("centerList"));
    setAccessibleName(tr("Notifications"));
    // Slots run in the order they were connected. The view connects its own here, ahead of the
    // ones below, which count on the tree having dealt with the change already.
    setModel(&model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // The delegate draws the arrow and sets entries in from their header itself; the tree's indent
    // would come on top of that.
    setIndentation(0);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // By row: only the rows in view are measured, never the thousand below.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setMouseTracking(false);
    // Rows are as tall as their text: the view asks only for those it shows.
    setUniformRowHeights(false);
    // A release already opens or closes a group in mouseReleaseEvent(); the tree must not do it
    // again on a double click.
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    setAllColumnsShowFocus(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // New groups come open.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // Only top rows are opened. An entry that joins a group leaves it as it is, so one the
        // user closed stays closed.
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            setExpanded(m_model.index(row, 0), true);
    });
    connect(&model, &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
    // After the view's own handling: a row taken out took its widget with it.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &CenterView::syncReplies);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &CenterView::syncReplies);
    connect(&model, &QAbstractItemModel::rowsMoved, this, &CenterView::syncReplies);
    connect(&model, &QAbstractItemModel::dataChanged, this, &CenterView::syncReplies);
    connect(&model, &QAbstractItemModel::modelReset, this, &CenterView::syncReplies);
    // Rows the model held before this view came sent no signal, so they are opened and given their
    // reply fields here.
    expandAll();
    syncReplies();
}

// Brings the reply widgets in line with the rows the model says can be answered, and may run after
// any change: with nothing to do it leaves the widgets alone. m_replyRows holds the rows served
// last time, as persistent indexes that follow their rows when these move.
void CenterView::syncReplies() {
    const QModelIndexList wanted = m_model.repliable();
    for (const QPersistentModelIndex& row : std::as_const(m_replyRows))
        if (row.isValid() && !wanted.contains(QModelIndex(row)) && indexWidget(row))
            setIndexWidget(row, nullptr);
    // Filled again from the model's answer, which also drops the indexes of rows that are gone.
    m_replyRows.clear();
    for (const QModelIndex& index : wanted) {
        m_replyRows.append(index);
        // A row that has its field keeps it, with the text and cursor in it, when something else
        // in the model changes.
        if (indexWidget(index))
            continue;
        // The row may have moved by the time the user sends, so the function holds an index that
        // moves with it; a plain one is good only until the model changes.
        const QPersistentModelIndex at(index);
        setIndexWidget(index, new ReplyRow(index.data(NotificationModel::ReplyRole).toMap(),
                                           [this, at](const QString& text) { m_model.reply(at, text); },
                                           viewport()));
    }
}

void CenterView::drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Hands the row to the delegate without the tree's own drawing of branches and selection.
    // Focus and open state are set here because paint() reads them from the option, and the
    // rectangle spans the viewport as sizeHint() assumed.
    QStyleOptionViewItem o = option;
    o.state.setFlag(QStyle::State_HasFocus, hasFocus() && index == currentIndex());
    o.state.setFlag(QStyle::State_Open, isExpanded(index));
    o.rect = QRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    m_delegate->paint(p, o, index);
}

void CenterView::setFocusedPart(int part) {
    // Compared before m_part is overwritten, so that a reader is told of a real move only. -1
    // stands for the row itself.
    const bool moved = part != m_part;
    m_part = part;
    m_delegate->setFocusedPart(part);
    if (currentIndex().isValid())
        viewport()->update(visualRect(currentIndex()));
    if (moved && hasFocus())
        if (QAccessibleInterface* iface = centerRowInterface(this, currentIndex(), part)) {
            QAccessibleEvent event(iface, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
}

void CenterView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A part's number means something only within its own row, so a new current row starts with
    // the focus on the row as a whole.
    m_part = -1;
    m_delegate->setFocusedPart(-1);
    // Not the tree's: its events count rows as its own interface does, ours are told here.
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus())
        if (QAccessibleInterface* iface = centerRowInterface(this, current, -1)) {
            QAccessibleEvent event(iface, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
}

void CenterView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Passes over the tree's version for the same reason as in currentChanged(): it would send
    // accessibility events with its own row count.
    QAbstractItemView::selectionChanged(selected, deselected);
}

// What a click and the keyboard both end in. The model may take the row out during these calls, so
// the index is not used after them.
void CenterView::press(const QModelIndex& index, const RowPart& part) {
    switch (part.kind) {
    case RowPart::Close:
        if (kindOf(index) == NotificationModel::Group)
            m_model.clearGroup(index);
        else
            m_model.dismiss(index);
        break;
    case RowPart::Action:
        m_model.invokeAction(index, part.key);
        break;
    case RowPart::Link:
        // Only what a popup would open, as it would.
        if (const QUrl url = popup::markup::openableLink(QUrl(part.key)); url.isValid())
            QDesktopServices::openUrl(url);
        break;
    }
}

bool CenterView::focusNextPrevChild(bool next) {
    // Tab goes through the current row's buttons and links before it leaves the list.
    // The rows' places are laid out lazily; a key right after a change must see them.
    executeDelayedItemsLayout();
    const QModelIndex current = currentIndex();
    if (hasFocus() && current.isValid()) {
        const int count = int(m_delegate->parts(visualRect(current), current).size());
        // With two actions and a close button there are 3 parts: Tab goes from -1 to 0, 1 and 2,
        // and at 3 leaves the row. Shift+Tab goes back to 0, then to -1, the row itself, and from
        // there out of the list.
        const int to = next ? m_part + 1 : m_part - 1;
        if (to >= -1 && to < count && !(m_part == -1 && !next)) {
            setFocusedPart(to);
            return true;
        }
        // After its parts, its reply field.
        if (QWidget* reply = indexWidget(current); next && to == count && reply && reply->isVisible()) {
            // The ring is taken off before the field gets the focus, so the row does not show two
            // places at once.
            setFocusedPart(-1);
            if (auto* field = reply->findChild<QLineEdit*>())
                field->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // Coming back to the list then starts at the row, not at a part left over from last time.
    setFocusedPart(-1);
    return QTreeView::focusNextPrevChild(next);
}

void CenterView::keyPressEvent(QKeyEvent* e) {
    executeDelayedItemsLayout();
    const QModelIndex current = currentIndex();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!current.isValid())
            break;
        if (m_part >= 0) {
            const QList<RowPart> parts = m_delegate->parts(visualRect(current), current);
            if (m_part < parts.size()) {
                // The part is copied and the focus put back on the row before the press, as that
                // may remove the row and change what the number refers to. A number past the end
                // does nothing.
                const RowPart part = parts[m_part];
                setFocusedPart(-1);
                press(current, part);
            }
        } else if (kindOf(current) == NotificationModel::Group) {
            setExpanded(current, !isExpanded(current));
        } else {
            m_model.activate(current);
        }
        e->accept();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Dismisses the row whichever of its parts has the focus. The key is taken even with no
        // current row, so it goes no further.
        if (current.isValid())
            m_model.dismiss(current);
        e->accept();
        return;
    case Qt::Key_Left:
        // On an entry of a group: up to its header, which Left then closes.
        if (current.isValid() && current.parent().isValid() && kindOf(current) != NotificationModel::Group) {
            setCurrentIndex(current.parent());
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    // The arrows and the other keys keep the tree's handling, so Left on a group's header closes
    // it there.
    QTreeView::keyPressEvent(e);
}

void CenterView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    // A press only makes the row current, which puts the keyboard where the mouse is; the action
    // waits for the release. The tree's own handler is not called, so it starts no selection or
    // drag of its own.
    if (index.isValid())
        setCurrentIndex(index);
    e->accept();
}

void CenterView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    const QModelIndex index = indexAt(at);
    e->accept();
    if (!index.isValid() || e->button() != Qt::LeftButton)
        return;
    // The same rectangles the row is drawn from, so a click lands on what the user sees. The first
    // part under the pointer ends the search; a click beside them all counts for the row: a group
    // opens or closes, an entry is activated.
    for (const RowPart& part : m_delegate->parts(visualRect(index), index))
        if (part.rect.contains(at))
            return press(index, part);
    if (kindOf(index) == NotificationModel::Group)
        setExpanded(index, !isExpanded(index));
    else
        m_model.activate(index);
}

} // namespace notifyd
