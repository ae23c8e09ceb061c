#pragma once

class QObject;

// What a program type that board code may not make does when its engine
// makes it: the creation fails with a line that says so.
bool refuseInBoardCode(QObject *object, const char *typeName);
