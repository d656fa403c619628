#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the cells of a thumbnail strip lie. A cell is a thumbnail box with a
// text line above and one below; cells stand in a grid, row by row, with the
// spacing between them and around them, the columns centred in the width.
// Coordinates are those of the scrolled content (y = 0 is the top of the
// first row's spacing).
struct TThumbnailLayout
{
    QSize Thumbnail{100, 100};
    int Spacing = 4;
    int TextHeight = 0; // height of each text line
    int Columns = 1;
    int Left = 0; // x of the first column

    // The layout for a viewport of viewportWidth: gridWidth columns, or as
    // many as fit (at least one) when gridWidth is not positive.
    static TThumbnailLayout For(int viewportWidth, QSize thumbnail, int spacing, int textHeight,
                                int gridWidth = -1);

    int RowPitch() const { return Thumbnail.height() + 2 * TextHeight + Spacing; }
    int ColumnPitch() const { return Thumbnail.width() + Spacing; }
    int Rows(int count) const;
    int ContentHeight(int count) const;

    QRect CellRect(int position) const;
    QRect ThumbnailRect(int position) const;
    QRect TopTextRect(int position) const;
    QRect BottomTextRect(int position) const;

    // The position whose cell holds point, or -1 (spacing, or past count).
    int PositionAt(QPoint point, int count) const;

    // The positions [first, end) whose cells meet the band of content rows
    // [top, top + height); first == end when none does.
    void VisibleRange(int top, int height, int count, int &first, int &end) const;
};
