#pragma once

#include <QtCore/QObject>

class ConfigParams;

// Whether a configuration holds values the user edited since it was last read
// from the controller, loaded, or written to it: what Exit asks about.
class ConfigEditWatch : public QObject
{
    Q_OBJECT

public:
    explicit ConfigEditWatch(ConfigParams *config, QObject *parent = nullptr);

    bool edited() const { return mEdited; }
    // The controller confirmed the write, or the user let the edits go.
    void clear() { mEdited = false; }

private:
    void changed(QObject *src);

    bool mEdited = false;
};
