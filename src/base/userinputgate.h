#pragma once

#include <QtCore/QObject>

// Whether the program is handling the user's own click, tap or key press in
// one of its windows now: from the moment the window gets it until control
// is back in the event loop. What a board's view hands on to the board
// code's own scene does not count, nor what board code runs later.
class UserInputGate : public QObject
{
public:
    // Once; later calls do nothing.
    static void install();
    static bool handlingUserInput();

    // While input is handed on to board code's scene.
    class ForwardingToBoardCode
    {
    public:
        ForwardingToBoardCode();
        ~ForwardingToBoardCode();
        ForwardingToBoardCode(const ForwardingToBoardCode &) = delete;
        ForwardingToBoardCode &operator=(const ForwardingToBoardCode &) = delete;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserInputGate() = default;
};
