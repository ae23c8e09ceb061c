#pragma once

// Names the organisation and the application; the settings store and the
// standard folders are keyed by these names, so this comes before any of them.
void setAppIdentity();
