#pragma once

#include <functional>

class QWidget;

// How a page opens the input and motor setup wizards. The wizards embed
// pages, so they live above them; the window that holds both hands each page
// these, and each runs its wizard modally over the given parent.
struct SetupWizardLaunch
{
    std::function<void(QWidget *parent)> app;
    std::function<void(QWidget *parent)> motor;
};
