#include "platform/ui/long_text_view.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace dravenlok::ui {

namespace {

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kControlPictures = 0x2400;  // U+2400 + c for c < 0x20
constexpr char16_t kDeletePicture = 0x2421;
constexpr int kTabColumns = 8;

// Marks that draw on the character before them and take no room of their own.
bool IsZeroWidthMark(QChar c) noexcept
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

// The text as drawn: control characters other than tab and the line breaks
// become their pictures, so nothing in a row is invisible or moves the pen
// on its own. Same length as the text, so positions carry over.
QString Shown(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            c = QChar(static_cast<char16_t>(kControlPictures + u));
        } else if (u == 0x7F) {
            c = QChar(kDeletePicture);
        }
    }
    return shown;
}

}  // namespace

LongTextView::LongTextView(const QString& text, QWidget* parent)
    : QAbstractScrollArea(parent), m_text(text), m_shown(Shown(text)), m_advances(0x10000, -1.0F)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    const QFontMetricsF metrics(font());
    m_rowHeight = std::max(1, static_cast<int>(metrics.lineSpacing() + 0.5));
    m_tabWidth = metrics.horizontalAdvance(QLatin1Char(' ')) * kTabColumns;
}

QString LongTextView::selectedText() const
{
    const qsizetype from = std::min(m_cursor, m_anchor);
    const qsizetype to = std::max(m_cursor, m_anchor);
    return m_text.mid(from, to - from);
}

qsizetype LongTextView::LineBreakLength(qsizetype i) const noexcept
{
    const char16_t c = m_text.at(i).unicode();
    if (c == u'\r') {
        return i + 1 < m_text.size() && m_text.at(i + 1) == QLatin1Char('\n') ? 2 : 1;
    }
    return c == u'\n' || c == kLineSeparator || c == kParagraphSeparator ? 1 : 0;
}

qreal LongTextView::Advance(qsizetype i) const
{
    const QChar c = m_shown.at(i);
    if (c.isLowSurrogate()) {
        return 0;  // counted with its high surrogate
    }
    if (c == QLatin1Char('\t')) {
        return m_tabWidth;
    }
    if (c.isHighSurrogate()) {
        const QFontMetricsF metrics(font());
        return i + 1 < m_shown.size() ? metrics.horizontalAdvance(m_shown.mid(i, 2)) : metrics.horizontalAdvance(c);
    }
    if (IsZeroWidthMark(c)) {
        return 0;
    }
    float& advance = m_advances[c.unicode()];
    if (advance < 0) {
        advance = static_cast<float>(QFontMetricsF(font()).horizontalAdvance(c));
    }
    return advance;
}

int LongTextView::naturalWidth(int cap) const
{
    qreal widest = 0;
    qreal x = 0;
    for (qsizetype i = 0; i < m_shown.size() && widest < cap; ++i) {
        if (const qsizetype breakLength = LineBreakLength(i); breakLength != 0) {
            x = 0;
            i += breakLength - 1;
            continue;
        }
        x += Advance(i);
        widest = std::max(widest, x);
    }
    return std::min(cap, static_cast<int>(widest + 0.999));
}

void LongTextView::Wrap(int width)
{
    m_wrapWidth = width;
    m_rows.clear();
    // A pixel to spare: shaping may round a row a little wider than the sum.
    const qreal available = std::max(1, width - 2 * m_margin - 2);
    const qsizetype n = m_shown.size();
    qsizetype position = 0;
    for (;;) {
        qsizetype rowStart = position;
        qsizetype lastBreak = -1;  // just after the row's last space
        qreal x = 0;
        qsizetype i = position;
        for (; i < n && LineBreakLength(i) == 0; ++i) {
            const qreal advance = Advance(i);
            const qsizetype count = i - rowStart;
            const QChar c = m_shown.at(i);
            const bool full = count >= kMaxRowChars;
            // Never between the halves of a surrogate pair; before a mark
            // only when the row is full (a run of marks has no width).
            if (count > 0 && (full || x + advance > available) && !c.isLowSurrogate() &&
                (full || !IsZeroWidthMark(c))) {
                const qsizetype cut = lastBreak > rowStart ? lastBreak : i;
                m_rows.push_back({static_cast<std::int32_t>(rowStart), static_cast<std::int32_t>(cut - rowStart)});
                x = 0;
                for (qsizetype k = cut; k < i; ++k) {
                    x += Advance(k);
                }
                rowStart = cut;
                lastBreak = -1;
            }
            x += advance;
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                lastBreak = i + 1;
            }
        }
        m_rows.push_back({static_cast<std::int32_t>(rowStart), static_cast<std::int32_t>(i - rowStart)});
        if (i >= n) {
            break;
        }
        position = i + LineBreakLength(i);
        if (position >= n) {
            m_rows.push_back({static_cast<std::int32_t>(n), 0});  // the empty line after a last line break
            break;
        }
    }
}

int LongTextView::heightForViewportWidth(int width)
{
    if (width != m_wrapWidth) {
        Wrap(width);
    }
    const long long height = static_cast<long long>(m_rows.size()) * m_rowHeight + 2LL * m_margin;
    return static_cast<int>(std::min<long long>(height, 1 << 24));
}

int LongTextView::VisibleRows() const
{
    return std::max(1, (viewport()->height() - 2 * m_margin) / m_rowHeight);
}

void LongTextView::UpdateScrollRange()
{
    const int visible = VisibleRows();
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

int LongTextView::RowOf(qsizetype position) const
{
    const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), position,
                                        [](qsizetype p, const Row& row) { return p < row.start; });
    return std::max(0, static_cast<int>(after - m_rows.begin()) - 1);
}

void LongTextView::LayOutRow(QTextLayout& layout, int row) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    layout.setText(m_shown.mid(r.start, r.length));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabWidth);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

qsizetype LongTextView::PositionInRowAt(int row, qreal x) const
{
    if (m_rows.empty()) {
        return 0;
    }
    QTextLayout layout;
    LayOutRow(layout, row);
    const QTextLine line = layout.lineAt(0);
    const qsizetype start = m_rows[static_cast<std::size_t>(row)].start;
    return line.isValid() ? start + line.xToCursor(x - m_margin) : start;
}

qsizetype LongTextView::PositionAt(const QPoint& point) const
{
    if (m_rows.empty()) {
        return 0;
    }
    const int offset = point.y() < m_margin ? -1 : (point.y() - m_margin) / m_rowHeight;
    const int row = std::clamp(verticalScrollBar()->value() + offset, 0, rowCount() - 1);
    return PositionInRowAt(row, point.x());
}

qreal LongTextView::XOf(qsizetype position) const
{
    if (m_rows.empty()) {
        return m_margin;
    }
    const int row = RowOf(position);
    QTextLayout layout;
    LayOutRow(layout, row);
    const QTextLine line = layout.lineAt(0);
    const int offset = static_cast<int>(position - m_rows[static_cast<std::size_t>(row)].start);
    return m_margin + (line.isValid() ? line.cursorToX(offset) : 0);
}

qsizetype LongTextView::NextPosition(qsizetype position) const
{
    const qsizetype n = m_text.size();
    if (position >= n) {
        return n;
    }
    if (const qsizetype breakLength = LineBreakLength(position); breakLength != 0) {
        return position + breakLength;
    }
    ++position;
    while (position < n && (m_shown.at(position).isLowSurrogate() || IsZeroWidthMark(m_shown.at(position)))) {
        ++position;
    }
    return position;
}

qsizetype LongTextView::PreviousPosition(qsizetype position) const
{
    if (position <= 0) {
        return 0;
    }
    --position;
    if (m_text.at(position) == QLatin1Char('\n') && position > 0 && m_text.at(position - 1) == QLatin1Char('\r')) {
        return position - 1;
    }
    if (LineBreakLength(position) != 0) {
        return position;
    }
    while (position > 0 && (m_shown.at(position).isLowSurrogate() || IsZeroWidthMark(m_shown.at(position)))) {
        --position;
    }
    return position;
}

void LongTextView::EnsureCursorVisible()
{
    const int row = RowOf(m_cursor);
    const int first = verticalScrollBar()->value();
    const int visible = VisibleRows();
    if (row < first) {
        verticalScrollBar()->setValue(row);
    } else if (row >= first + visible) {
        verticalScrollBar()->setValue(row - visible + 1);
    }
}

void LongTextView::MoveTo(qsizetype position, bool extend, bool keepGoalX)
{
    m_cursor = std::clamp<qsizetype>(position, 0, m_text.size());
    if (!extend) {
        m_anchor = m_cursor;
    }
    if (!keepGoalX) {
        m_goalX = -1;
    }
    EnsureCursorVisible();
    if (extend) {
        ExportSelection();
    }
    viewport()->update();
}

void LongTextView::ExportSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr && clipboard->supportsSelection() && m_cursor != m_anchor) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void LongTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        m_cursor = m_text.size();
        ExportSelection();
        viewport()->update();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard != nullptr && m_cursor != m_anchor) {
            clipboard->setText(selectedText());
        }
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool whole = (event->modifiers() & Qt::ControlModifier) != 0;
    const int row = RowOf(m_cursor);
    const int lastRow = rowCount() - 1;
    auto toRow = [&](int target) {
        if (m_goalX < 0) {
            m_goalX = XOf(m_cursor);
        }
        if (target < 0) {
            MoveTo(0, extend, true);
        } else if (target > lastRow) {
            MoveTo(m_text.size(), extend, true);
        } else {
            MoveTo(PositionInRowAt(target, m_goalX), extend, true);
        }
    };
    switch (event->key()) {
    case Qt::Key_Left:
        MoveTo(PreviousPosition(m_cursor), extend);
        break;
    case Qt::Key_Right:
        MoveTo(NextPosition(m_cursor), extend);
        break;
    case Qt::Key_Up:
        toRow(row - 1);
        break;
    case Qt::Key_Down:
        toRow(row + 1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int step = event->key() == Qt::Key_PageUp ? -VisibleRows() : VisibleRows();
        // The page scrolls with the caret, as in an editor.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
        toRow(std::clamp(row + step, 0, std::max(0, lastRow)));
        break;
    }
    case Qt::Key_Home:
        MoveTo(whole || m_rows.empty() ? 0 : m_rows[static_cast<std::size_t>(row)].start, extend);
        break;
    case Qt::Key_End: {
        const Row* r = m_rows.empty() ? nullptr : &m_rows[static_cast<std::size_t>(row)];
        MoveTo(whole || r == nullptr ? m_text.size() : r->start + r->length, extend);
        break;
    }
    default:
        // Tab, Enter and Escape belong to the box.
        event->ignore();
        return;
    }
    event->accept();
}

void LongTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    MoveTo(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
    m_dragging = true;
}

void LongTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    const QPoint point = event->position().toPoint();
    QScrollBar* bar = verticalScrollBar();
    if (point.y() < 0) {
        bar->setValue(bar->value() - 1);
    } else if (point.y() > viewport()->height()) {
        bar->setValue(bar->value() + 1);
    }
    m_cursor = PositionAt(point);
    viewport()->update();
}

void LongTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        ExportSelection();
    }
}

void LongTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LongTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LongTextView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    viewport()->update();
}

void LongTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != m_wrapWidth) {
        Wrap(viewport()->width());
    }
    UpdateScrollRange();
}

void LongTextView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::WindowText));
    const qsizetype selectionStart = std::min(m_cursor, m_anchor);
    const qsizetype selectionEnd = std::max(m_cursor, m_anchor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int caretRow = hasFocus() ? RowOf(m_cursor) : -1;

    const int first = verticalScrollBar()->value();
    const int last = std::min(rowCount(), first + VisibleRows() + 1);
    for (int row = first; row < last; ++row) {
        const Row& r = m_rows[static_cast<std::size_t>(row)];
        QTextLayout layout;
        LayOutRow(layout, row);
        QList<QTextLayout::FormatRange> ranges;
        const qsizetype from = std::max<qsizetype>(selectionStart, r.start);
        const qsizetype to = std::min<qsizetype>(selectionEnd, r.start + r.length);
        if (from < to) {
            ranges.append({static_cast<int>(from - r.start), static_cast<int>(to - from), selected});
        }
        const QPointF origin(m_margin, m_margin + (row - first) * m_rowHeight);
        layout.draw(&painter, origin, ranges);
        if (row == caretRow) {
            layout.drawCursor(&painter, origin, static_cast<int>(m_cursor - r.start));
        }
    }
}

}  // namespace dravenlok::ui
