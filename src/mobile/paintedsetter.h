#pragma once
// The setter of a painted item's property: a new value is stored, announced
// and drawn; the same value again does nothing.

template <typename Item, typename T, typename Signal>
void setPainted(Item *item, T &member, const T &value, Signal changed)
{
    if (member == value) {
        return;
    }
    member = value;
    emit(item->*changed)();
    item->update();
}
