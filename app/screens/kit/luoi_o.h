#pragma once
// The one set-up of the screens' grids of uniform tiles (the products, the tables, the product
// tab's rows and cards, the floor-plan editor's tables).
class QListView;

namespace luoi_o {

// How the tiles are placed.
enum class Xep {
  luoi,     // the icon mode's grid
  dongBoc,  // a list wrapping left to right, laid out by arithmetic without the icon mode's item
            // tree, so that a new list of thousands of rows is in place at once
};

// Tiles of one size that stay where they are laid out and are laid out again on a resize; no
// selection and no frame; hover tracked; vertical scrolling by the pixel and no horizontal bar;
// a transparent background that the viewport does not fill. The grid's own sizes, margins and
// scroll bar come after.
void datLuoi(QListView* v, Xep xep = Xep::luoi);

}  // namespace luoi_o
