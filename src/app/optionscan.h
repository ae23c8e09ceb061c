#pragma once

#include "clioptions.h"

#include <QtCore/QStringList>

#include <optional>

// Walks the argument list once, from index 1 (entry 0 is the program path),
// storing every recognised value in opts. Help, about and version print their
// text and give 0; the first error prints its message (and the help where the
// option asks for it) and gives 1. No value means the scan is over and main
// goes on to choose its mode.
std::optional<int> scanOptions(const QStringList &args, CliOptions &opts);
