/*
 * Hands the choice straight to applyThemeColors() and keeps no state.
 */
#include "quicktheme.h"

#include "apptheme.h"

void QuickTheme::apply(bool dark)
{
    applyThemeColors(dark);
}
