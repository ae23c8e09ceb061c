#pragma once

// The arithmetic of the number editors, safe for any definition a downloaded
// archive could carry: limits of zero, values that are not finite. No
// conversion here divides by zero or turns a double that does not fit into an
// int. Stored and shown values convert through the parameter itself.
class EditorMath
{
public:
    // v when finite, otherwise fallback.
    static double finite(double v, double fallback = 0.0);
    // Truncated toward zero and held inside the int range; NaN gives 0.
    static int truncToInt(double v);
    // Rounded to the nearest, halves away from zero, inside the int range.
    static int roundToInt(double v);
    // 100 × v / maxVal, or 0 when maxVal cannot serve as the 100 % mark.
    static double percentOf(double v, double maxVal);
    // Held inside the range a spin box can show without overflowing.
    static double boxLimit(double v);
};
