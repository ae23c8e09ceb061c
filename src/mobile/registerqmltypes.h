#pragma once

// Makes every program type known to QML, one module each under
// "Holmer.kelb.", plus the compatibility module versions; main calls it once,
// before any QML engine exists.
void registerQmlTypes();

// The types that the desktop pages' subsystems offer to QML (map and board
// view, motor detection, throttle check, inputs).
void registerPageQmlTypes();
