// The message box's text: a read-only, selectable plain-text view for any
// text a probe can hand over (a megabyte in one line, in line feeds, in
// combining marks), laid out in time and memory linear in its length.
//
// Qt's text widgets lay out a paragraph as one unit, which costs time
// growing with the square of a line's length. Here the text is broken once
// into rows by summed character advances (word boundaries first, anywhere
// in a word longer than a row, and never more than kMaxRowChars characters
// in a row); only the rows on screen are shaped, when they are painted. The
// text stays whole: every character is in exactly one row, control
// characters are drawn as their visible pictures (U+2400 block), and
// selecting and copying hand out the original characters.
//
// Keyboard: Tab reaches it; arrows, PageUp/PageDown, Home/End (with Ctrl
// for the whole text) move a caret and scroll, Shift extends the selection,
// Ctrl+A selects all and Ctrl+C copies. Enter, Escape and Tab go on to the
// box.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QTextLayout;

namespace dravenlok::ui {

class LongTextView final : public QAbstractScrollArea {
public:
    static constexpr int kMaxRowChars = 400;

    explicit LongTextView(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const noexcept { return m_text; }
    [[nodiscard]] QString selectedText() const;
    // Caret and anchor as character positions in text().
    [[nodiscard]] qsizetype cursorPosition() const noexcept { return m_cursor; }
    [[nodiscard]] qsizetype anchorPosition() const noexcept { return m_anchor; }
    [[nodiscard]] int rowCount() const noexcept { return static_cast<int>(m_rows.size()); }
    // Start and length of a row's characters in text().
    [[nodiscard]] std::pair<qsizetype, qsizetype> rowRange(int row) const
    {
        const Row& r = m_rows.at(static_cast<std::size_t>(row));
        return {r.start, r.length};
    }

    // The widest line in pixels, stopping at `cap`.
    [[nodiscard]] int naturalWidth(int cap) const;
    // Height in pixels of the text wrapped into a viewport `width` wide.
    [[nodiscard]] int heightForViewportWidth(int width);
    // Margin around the text inside the viewport.
    [[nodiscard]] int margin() const noexcept { return m_margin; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row {
        std::int32_t start;
        std::int32_t length;
    };

    [[nodiscard]] qreal Advance(qsizetype i) const;
    [[nodiscard]] qsizetype LineBreakLength(qsizetype i) const noexcept;
    void Wrap(int width);
    void UpdateScrollRange();
    [[nodiscard]] int RowOf(qsizetype position) const;
    [[nodiscard]] int VisibleRows() const;
    void LayOutRow(QTextLayout& layout, int row) const;
    [[nodiscard]] qsizetype PositionAt(const QPoint& point) const;
    [[nodiscard]] qreal XOf(qsizetype position) const;
    [[nodiscard]] qsizetype PositionInRowAt(int row, qreal x) const;
    [[nodiscard]] qsizetype NextPosition(qsizetype position) const;
    [[nodiscard]] qsizetype PreviousPosition(qsizetype position) const;
    void MoveTo(qsizetype position, bool extend, bool keepGoalX = false);
    void EnsureCursorVisible();
    void ExportSelection() const;

    QString m_text;   // as given
    QString m_shown;  // the same length, control characters as pictures
    std::vector<Row> m_rows;
    int m_wrapWidth = -1;
    int m_margin = 4;
    int m_rowHeight = 1;
    qreal m_tabWidth = 0;
    mutable std::vector<float> m_advances;  // per BMP character, < 0: not yet measured
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    qreal m_goalX = -1;  // the column kept by Up/Down and PageUp/PageDown
    bool m_dragging = false;
};

}  // namespace dravenlok::ui
