/*
 * Lays out a grid of equal thumbnail cells, each with a text band above and below, centred in the
 * viewport. For fixes the column count and left margin; the other methods derive rows, rectangles,
 * hit tests and the visible range from those values. CellRect is the base that the inner
 * rectangles and PositionAt build on.
 */
#include "picture/thumbnail/ThumbnailLayout.h"

#include <algorithm>

TThumbnailLayout TThumbnailLayout::For(int viewportWidth, QSize thumbnail, int spacing,
                                       int textHeight, int gridWidth)
{
    TThumbnailLayout layout;
    layout.Thumbnail = thumbnail;
    layout.Spacing = std::max(0, spacing);
    layout.TextHeight = std::max(0, textHeight);
    if (gridWidth > 0)
        layout.Columns = gridWidth;
    else
        layout.Columns = std::max(1, (viewportWidth - layout.Spacing) / layout.ColumnPitch());
    // The gap after the last column is not counted: 4 columns of pitch 110 with spacing 10 use
    // 430, so a viewport of 500 gives Left 35.
    const int used = layout.Columns * layout.ColumnPitch() - layout.Spacing;
    layout.Left = std::max(0, (viewportWidth - used) / 2);
    return layout;
}

int TThumbnailLayout::Rows(int count) const
{
    // Rounds up, so 7 items in 3 columns take 3 rows.
    return count <= 0 ? 0 : (count + Columns - 1) / Columns;
}

int TThumbnailLayout::ContentHeight(int count) const
{
    return Spacing + Rows(count) * RowPitch();
}

QRect TThumbnailLayout::CellRect(int position) const
{
    const int row = position / Columns, column = position % Columns;
    return QRect(Left + column * ColumnPitch(), Spacing + row * RowPitch(), Thumbnail.width(),
                 Thumbnail.height() + 2 * TextHeight);
}

QRect TThumbnailLayout::ThumbnailRect(int position) const
{
    const QRect cell = CellRect(position);
    return QRect(QPoint(cell.left(), cell.top() + TextHeight), Thumbnail);
}

QRect TThumbnailLayout::TopTextRect(int position) const
{
    const QRect cell = CellRect(position);
    return QRect(cell.left(), cell.top(), cell.width(), TextHeight);
}

QRect TThumbnailLayout::BottomTextRect(int position) const
{
    const QRect cell = CellRect(position);
    return QRect(cell.left(), cell.top() + TextHeight + Thumbnail.height(), cell.width(),
                 TextHeight);
}

int TThumbnailLayout::PositionAt(QPoint point, int count) const
{
    // Must precede the divisions, which truncate toward zero and would put a slightly negative
    // offset in column or row 0.
    if (point.x() < Left || point.y() < Spacing)
        return -1;
    const int column = (point.x() - Left) / ColumnPitch();
    const int row = (point.y() - Spacing) / RowPitch();
    if (column >= Columns)
        return -1;
    const long long position = static_cast<long long>(row) * Columns + column;
    if (position >= count)
        return -1;
    const int p = static_cast<int>(position);
    // Points in the gaps between cells give -1.
    return CellRect(p).contains(point) ? p : -1;
}

void TThumbnailLayout::VisibleRange(int top, int height, int count, int &first, int &end) const
{
    first = end = 0;
    if (count <= 0 || height <= 0)
        return;
    // Rows whose band [Spacing + r * pitch, Spacing + r * pitch + cell height)
    // meets [top, top + height).
    const int pitch = RowPitch();
    const int cellHeight = pitch - Spacing;
    const int beforeFirst = top - Spacing - cellHeight;
    // With spacing 20 and pitch 120, row 0 covers 20 to 119, so top 120 gives row 1.
    const int firstRow = beforeFirst < 0 ? 0 : beforeFirst / pitch + 1;
    if (top + height - 1 < Spacing)
        return;
    const int lastRow = std::min(Rows(count) - 1, (top + height - 1 - Spacing) / pitch);
    // Holds when the span lies wholly in a gap between rows or below the last row.
    if (lastRow < firstRow)
        return;
    first = std::min(count, firstRow * Columns);
    end = std::min(count, (lastRow + 1) * Columns);
    if (first >= end)
        first = end = 0;
}
