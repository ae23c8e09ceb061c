#pragma once

#include <algorithm>

// The middle of a run's figures (the upper middle of an even count), or -1
// when there are none: one slow run says more about what else ran then.
template <typename List> double benchMedian(List values)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
