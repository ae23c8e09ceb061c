import QtQuick
import QtQuick.Controls

// A raised Button of the program's style. Where the scene graph renders in
// software the style's elevation shadow needs a shader it cannot run; every
// engine of the program that shows these buttons then swaps that effect for
// a flat one (SoftwareEffectInterceptor), so the button keeps its face in a
// capture as it has on screen.
Button {
}
