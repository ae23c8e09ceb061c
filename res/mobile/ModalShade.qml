import QtQuick

// What a modal box lays over the page under it. The controls' own shade is
// a light veil in their dark theme, which washes a dark page grey; this one
// darkens the page in either theme.
Rectangle {
    color: "#AA000000"
}
