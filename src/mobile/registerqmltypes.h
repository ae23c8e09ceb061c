#pragma once

// Makes every program type known to QML, one module each under
// "Holmer.kelb.", plus the compatibility module versions; main calls it once,
// before any QML engine exists.
void registerQmlTypes();

// The types whose subsystems are still being built register here; each row
// is replaced by its subsystem's registration when it lands.
void registerPendingQmlTypes();
