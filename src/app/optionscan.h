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

// The arguments as text, decoded as the system decodes file names. An
// argument (beyond the program path) whose bytes that decoding cannot give
// back would name another file than the one meant: it is reported and no
// list is returned.
std::optional<QStringList> decodeArguments(int argc, const char *const *argv);
