#pragma once

#include <QtCore/QString>

// The start-up check of --insightsProvider: a preset name, or
// "kind:baseUrl:model" with kind anthropic or openai. Returns the reason the
// text cannot name a provider, or an empty text when it can. It only
// validates; the tuning-insights job builds the provider from the same text.
QString checkProviderText(const QString &text);
