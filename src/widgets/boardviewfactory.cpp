#include "boardviewfactory.h"

#include "boardviewgl.h"
#include "boardviewpainter.h"

BoardView *BoardViewFactory::create(QWidget *parent)
{
    // A shown OpenGL widget brings down the platforms without a window
    // system; there the painter draws the same board.
    if (BoardViewGl::available()) {
        return new BoardViewGl(parent);
    }
    return new BoardViewPainter(parent);
}
