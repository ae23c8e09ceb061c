/*
 * Defines the constructor and destructor of the abstract transport base.
 */
#include "link.h"

Link::Link(QObject *parent)
    : QObject(parent)
{
}

Link::~Link() = default;
