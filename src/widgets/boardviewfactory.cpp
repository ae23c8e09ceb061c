#include "boardviewfactory.h"

#include "boardviewplaceholder.h"

BoardView *BoardViewFactory::create(QWidget *parent)
{
    // The OpenGL board view belongs to the log analysis and map subsystem;
    // until it is built the pages get the placeholder.
    return new BoardViewPlaceholder(parent);
}
